#include "PluginProcessor.h"
#include "RealtimeProbe.h"
#include "state/ParameterTable.h"

#if OSTREL_LV2_RUN_TESTS
#include "lv2/Lv2Instance.h"
#include "support/Lv2PortBuffers.h"
#endif

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int preparedSize = 256;

/** A processor prepared for the given width, with its audio and MIDI buffers made beforehand so
    that only processBlock runs while the probe is armed.
*/
struct Rig
{
    explicit Rig (int channels)
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        EXPECT_TRUE (processor.setBusesLayout (layout));
        processor.prepareToPlay (sampleRate, preparedSize);
        buffer.setSize (channels, 4 * preparedSize);
    }

    /** Processes numSamples samples of a loud sine (with one NaN, so the sanitising runs too)
        with the probe armed, and returns what it counted.
    */
    RealtimeProbe::Counts process (int numSamples)
    {
        buffer.setSize (buffer.getNumChannels(), numSamples, false, false, true);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (c, i, 1.5f * std::sin (0.05f * (float) (phase + i) + (float) c));

        if (numSamples > 0)
            buffer.setSample (0, numSamples / 2, std::nanf (""));

        phase += numSamples;

        RealtimeProbe::arm();
        processor.processBlock (buffer, midi);
        return RealtimeProbe::disarm();
    }

    OstrelAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int phase = 0;
};

void expectNothingAsked (const RealtimeProbe::Counts& counts, const std::string& where)
{
    EXPECT_EQ (counts.allocations, 0) << where;
    EXPECT_EQ (counts.deallocations, 0) << where;
    EXPECT_EQ (counts.mutexLocks, 0) << where;
}

// Block lengths: single samples, odd lengths, exactly the prepared size, none at all, and longer
// than prepared (processed in pieces).
constexpr int blockLengths[] = { 1, 2, 17, preparedSize - 1, preparedSize, 0, preparedSize + 1, 3 * preparedSize + 5 };
} // namespace

TEST (Realtime, ProbeSeesAllocationsAndLocksOfTheArmedThread)
{
    OstrelAudioProcessor processor;
    juce::CriticalSection watched;

    RealtimeProbe::arm (&watched);
    auto* volatile object = new int (1);
    delete object;
    void* volatile block = std::malloc (64);
    std::free (block);
    const auto name = processor.getCurrentPresetName(); // the record's own lock
    {
        const juce::ScopedLock lock (watched);
    }
    const auto counts = RealtimeProbe::disarm();

    EXPECT_GE (counts.allocations, 2);
    EXPECT_GE (counts.deallocations, 2);
    EXPECT_EQ (counts.watchedLocks, 1);
    EXPECT_GE (counts.mutexLocks, counts.watchedLocks + 1);
    EXPECT_EQ (name, "Presets");

    // Nothing is counted once disarmed.
    delete new int (2);
    EXPECT_EQ (RealtimeProbe::disarm().allocations, counts.allocations);
}

TEST (Realtime, ProcessBlockNeitherAllocatesNorLocksInAnyModeFactorWidthOrBlockLength)
{
    for (int channels : { 1, 2 })
    {
        Rig rig (channels);

        for (int mode = 0; mode < 3; ++mode)
        {
            for (int factor = 0; factor < 4; ++factor)
            {
                rig.processor.setParamValue (ParamIDs::mode, (float) mode);
                rig.processor.setParamValue (ParamIDs::oversampling, (float) factor);

                for (int length : blockLengths)
                    expectNothingAsked (rig.process (length), "channels " + std::to_string (channels) + ", mode "
                                                                  + std::to_string (mode) + ", factor "
                                                                  + std::to_string (factor) + ", block of "
                                                                  + std::to_string (length));

                EXPECT_EQ (rig.processor.getLatencySamples() == 0, factor == 0);

                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < rig.buffer.getNumSamples(); ++i)
                        ASSERT_TRUE (std::isfinite (rig.buffer.getSample (c, i)));
            }
        }
    }
}

TEST (Realtime, SwitchingTheFactorWhileRunningNeitherAllocatesNorLocks)
{
    Rig rig (2);
    std::set<int> latenciesSeen;
    int step = 0;

    // Every transition between the four factors, each followed by blocks of several lengths; the
    // latency change (and the delay-ring restart) happens inside the first block after a switch.
    for (int from = 0; from < 4; ++from)
    {
        for (int to = 0; to < 4; ++to)
        {
            for (int factor : { from, to })
            {
                rig.processor.setParamValue (ParamIDs::oversampling, (float) factor);
                rig.processor.setParamValue (ParamIDs::shape, (float) (step++ * 7 % 100));

                for (int length : { 1, preparedSize, 2 * preparedSize + 3 })
                    expectNothingAsked (rig.process (length), "switch " + std::to_string (from) + " -> "
                                                                  + std::to_string (to) + ", block of "
                                                                  + std::to_string (length));

                latenciesSeen.insert (rig.processor.getLatencySamples());
            }
        }
    }

    // Off and the three oversamplers each reported their own latency.
    EXPECT_EQ (latenciesSeen.size(), 4u);
}

TEST (Realtime, InstanceOptionsAndResetNeitherAllocateNorLock)
{
    struct Options
    {
        bool truePeak, delta, meter, match, clean;
    };

    // Each option switched on and off while running, alone and together, at every factor: the
    // latency change, the stage's restart, the delta's crossfade, the crossfade between the ways of
    // clipping, the meters' start and the match's start and fade-out happen inside the blocks after
    // each switch; the loudness meter is also asked to start over each time.
    const Options sequence[] = {
        { true, false, false, false, false },  { false, false, false, false, false },
        { true, false, false, false, false },  { true, true, false, false, false },
        { false, true, false, false, false },  { false, false, true, false, false },
        { true, true, true, false, false },    { false, false, false, true, false },
        { false, false, false, false, false }, { false, true, true, true, false },
        { false, false, false, false, false }, { true, false, true, true, false },
        { false, false, false, false, true },  { false, false, false, false, false },
        { false, false, false, false, true },  { true, false, false, false, true },
        { true, true, false, false, false },   { false, true, false, true, true },
        { true, false, true, true, true },
    };

    for (int channels : { 1, 2 })
    {
        Rig rig (channels);

        for (int factor = 0; factor < 4; ++factor)
        {
            rig.processor.setParamValue (ParamIDs::oversampling, (float) factor);

            for (const auto& options : sequence)
            {
                rig.processor.setTruePeakCeiling (options.truePeak);
                rig.processor.setDeltaListening (options.delta);
                rig.processor.setLoudnessMeter (options.meter);
                rig.processor.setMatchLoudness (options.match);
                rig.processor.setCleanClipping (options.clean);
                rig.processor.resetLoudnessMeter();

                for (int length : blockLengths)
                    expectNothingAsked (
                        rig.process (length),
                        "channels " + std::to_string (channels) + ", factor " + std::to_string (factor) + ", true peak "
                            + std::to_string (options.truePeak) + ", delta " + std::to_string (options.delta)
                            + ", meter " + std::to_string (options.meter) + ", match " + std::to_string (options.match)
                            + ", clean " + std::to_string (options.clean) + ", block of " + std::to_string (length));
            }

            RealtimeProbe::arm();
            rig.processor.reset();
            const auto counts = RealtimeProbe::disarm();
            expectNothingAsked (counts, "reset at factor " + std::to_string (factor));

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < rig.buffer.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (rig.buffer.getSample (c, i)));
        }

        // The sequence ends with the meter on. The NaN in every input block was measured as
        // silence, not carried into the readings (a 100 ms step has passed since the reset above).
        for (int block = 0; block < 20; ++block)
            rig.process (preparedSize);

        EXPECT_TRUE (std::isfinite (rig.processor.getInputLoudness().momentaryLufs));
    }
}

#if OSTREL_LV2_RUN_TESTS
// The LV2 entry's run as a host calls it: control ports moved between runs (taken into the
// parameters on the audio thread), blocks of any length up to and beyond the entry's pieces, the
// same buffer as input and output, and the latency port written after each run.
TEST (Realtime, Lv2RunNeitherAllocatesNorLocksWhileItsPortsMove)
{
    const LV2_Feature* const noFeatures[] = { nullptr };
    Lv2Instance plugin (sampleRate, noFeatures);

    constexpr int longest = 2 * Lv2Instance::maxPiece + 7;
    Lv2PortBuffers ports (plugin, longest);
    auto& [controls, left, right, latency] = ports;

    const auto mode = Parameters::indexOf (ParamIDs::mode), factor = Parameters::indexOf (ParamIDs::oversampling),
               input = Parameters::indexOf (ParamIDs::input), power = Parameters::indexOf (ParamIDs::power);
    int step = 0;

    for (int length : { 1, 17, 512, Lv2Instance::maxPiece, Lv2Instance::maxPiece + 1, longest, 0 })
    {
        for (int i = 0; i < longest; ++i)
            left[(size_t) i] = right[(size_t) i] = 1.5f * std::sin (0.05f * (float) i);

        controls[mode] = (float) (step % 3);
        controls[factor] = (float) (step % 4);
        controls[input] = (float) (step % 7) * 3.0f - 9.0f;
        controls[power] = step % 5 == 4 ? 0.0f : 1.0f;
        ++step;

        RealtimeProbe::arm();
        plugin.run ((std::uint32_t) length);
        expectNothingAsked (RealtimeProbe::disarm(), "run of " + std::to_string (length));

        EXPECT_EQ (latency == 0.0f, controls[factor] == 0.0f) << "run of " << length;

        for (int i = 0; i < length; ++i)
            ASSERT_TRUE (std::isfinite (left[(size_t) i]) && std::isfinite (right[(size_t) i]));
    }
}
#endif
