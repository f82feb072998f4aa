// The processor's loudness meter option: what its two meters measure, that it leaves the sound
// alone, and what starts them over.
#include "Loudness.h"
#include "PluginProcessor.h"
#include "state/ParameterTable.h"
#include "support/ProcessInBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr float minusInfinity = -std::numeric_limits<float>::infinity();

// Master is set to −3 dB so that the output meter can be shown to read after it, and the meter
// option is set before prepareToPlay so that it is on from the first block.
std::unique_ptr<OstrelAudioProcessor> makeProcessor (bool meter)
{
    auto processor = std::make_unique<OstrelAudioProcessor>();
    processor->setParamValue (ParamIDs::oversampling, 2.0f);
    processor->setParamValue (ParamIDs::master, -3.0f);
    processor->setLoudnessMeter (meter);
    processor->prepareToPlay (rate, blockSize);
    return processor;
}

/** Two channels of a chord with a bright top under a slow swell, loud enough to be clipped. */
juce::AudioBuffer<float> makeMusic (double seconds)
{
    const int length = (int) (seconds * rate);
    juce::AudioBuffer<float> buffer (2, length);
    // A fixed seed gives every call the same noise, so two buffers made with the same length are
    // identical.
    juce::Random random (3);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
        {
            const double t = (double) i / rate;
            // The swell runs between 0.2 and 1.0 at 0.4 Hz, with each channel's phase offset by c
            // radians; with component peaks of 0.5, 0.3 and 0.2, the sample peak stays at or under
            // 1.0 before the processor drives it.
            const double swell = 0.6 + 0.4 * std::sin (juce::MathConstants<double>::twoPi * 0.4 * t + c);
            buffer.setSample (c, i,
                              (float) (swell
                                       * (0.5 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * t)
                                          + 0.3 * std::sin (juce::MathConstants<double>::twoPi * 5000.0 * t + c)
                                          + 0.2 * (2.0 * random.nextDouble() - 1.0))));
        }

    return buffer;
}

LoudnessFigures figuresOf (const juce::AudioBuffer<float>& buffer)
{
    // Reference figures are measured offline over the whole buffer at once, to compare against the
    // processor's block-by-block readings.
    FileLoudness loudness (2, rate, 1.0f);
    loudness.add (buffer.getArrayOfReadPointers(), buffer.getNumSamples());
    return loudness.figures();
}
} // namespace

TEST (LoudnessMeterOption, MeasuresTheInputAndTheOutputAfterMasterAndLeavesTheSoundAlone)
{
    const auto input = makeMusic (6.0);
    auto metered = input, unmetered = input;

    auto on = makeProcessor (true);
    processInBlocks (*on, metered, blockSize);
    auto off = makeProcessor (false);
    processInBlocks (*off, unmetered, blockSize);

    // The processed audio must match bit for bit with the meter on and off; ASSERT stops the test
    // here, because comparing readings means little if the sound changed.
    for (int c = 0; c < 2; ++c)
        ASSERT_EQ (0, std::memcmp (metered.getReadPointer (c), unmetered.getReadPointer (c),
                                   sizeof (float) * (size_t) input.getNumSamples()));

    const auto in = figuresOf (input), out = figuresOf (metered);
    const auto inputReadings = on->getInputLoudness(), outputReadings = on->getOutputLoudness();
    EXPECT_NEAR (inputReadings.integratedLufs, in.integratedLufs, 0.1);
    // Short-term loudness covers only the latest stretch, while the swell keeps changing the
    // level, so it is held to the whole file's integrated figure within 1 LU rather than 0.1.
    EXPECT_NEAR (inputReadings.shortTermLufs, in.integratedLufs, 1.0);
    EXPECT_NEAR (outputReadings.integratedLufs, out.integratedLufs, 0.1);
    EXPECT_NEAR (outputReadings.truePeakDbtp, out.truePeakDb, 0.1);
    // The gain is exactly the output's integrated reading minus the input's, with no smoothing, so
    // float equality holds.
    EXPECT_FLOAT_EQ (on->getLoudnessGainLu(), outputReadings.integratedLufs - inputReadings.integratedLufs);

    // The clipper made it louder, even after MASTER's −3 dB.
    EXPECT_GT (on->getLoudnessGainLu(), 0.5f);

    // Off, nothing is measured.
    EXPECT_EQ (off->getOutputLoudness().integratedLufs, minusInfinity);
    EXPECT_EQ (off->getOutputLoudness().truePeakDbtp, minusInfinity);
    EXPECT_EQ (off->getInputLoudness().integratedLufs, minusInfinity);
    // With both integrated readings at minus infinity, their difference is −inf − (−inf), which is
    // NaN.
    EXPECT_TRUE (std::isnan (off->getLoudnessGainLu()));
}

TEST (LoudnessMeterOption, DeltaListeningChangesWhatIsHeardButNotTheOutputReadings)
{
    const auto input = makeMusic (4.0);
    auto normal = input, delta = input;

    auto plain = makeProcessor (true);
    processInBlocks (*plain, normal, blockSize);
    auto listening = makeProcessor (true);
    listening->setDeltaListening (true);
    processInBlocks (*listening, delta, blockSize);

    // Only channel 0 is compared; the test goes on only if delta listening really changed what was
    // heard.
    ASSERT_NE (0, std::memcmp (normal.getReadPointer (0), delta.getReadPointer (0),
                               sizeof (float) * (size_t) input.getNumSamples()));

    // The meter reads what a bounce would write, whichever of the two is heard.
    const auto heard = plain->getOutputLoudness(), bounced = listening->getOutputLoudness();
    // Exact equality holds only if the output meter is fed the normal output in both processors,
    // not the delta signal.
    EXPECT_EQ (bounced.integratedLufs, heard.integratedLufs);
    EXPECT_EQ (bounced.shortTermLufs, heard.shortTermLufs);
    EXPECT_EQ (bounced.momentaryLufs, heard.momentaryLufs);
    EXPECT_EQ (bounced.truePeakDbtp, heard.truePeakDbtp);
}

TEST (LoudnessMeterOption, ResetSessionLoadEditorRequestAndSwitchingOnStartTheMetersOver)
{
    // Each case is an event paired with whether it must clear both meters' integrated readings.
    const struct
    {
        const char* name;
        std::function<void (OstrelAudioProcessor&)> event;
        bool startsOver;
    } cases[] = {
        { "nothing (the host's transport stopping and starting)", [] (OstrelAudioProcessor&) {}, false },
        { "the editor's request", [] (OstrelAudioProcessor& p) { p.resetLoudnessMeter(); }, true },
        { "reset", [] (OstrelAudioProcessor& p) { p.reset(); }, true },
        { "a session load",
          [] (OstrelAudioProcessor& p)
          {
              // A save followed by a load of the processor's own state counts as a session load.
              juce::MemoryBlock blob;
              p.getStateInformation (blob);
              p.setStateInformation (blob.getData(), (int) blob.getSize());
          },
          true },
        { "switching off, one block, on again",
          [] (OstrelAudioProcessor& p)
          {
              // The block processed while the meter is off lets the audio side see it switched off
              // before it is switched on again.
              p.setLoudnessMeter (false);
              juce::AudioBuffer<float> block (2, blockSize);
              block.clear();
              juce::MidiBuffer midi;
              p.processBlock (block, midi);
              p.setLoudnessMeter (true);
          },
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets a fresh processor and one second of music, which is longer than a 400 ms
        // gating block, so integrated loudness is finite before the event.
        auto processor = makeProcessor (true);
        auto music = makeMusic (1.0);
        processInBlocks (*processor, music, blockSize);
        ASSERT_TRUE (std::isfinite (processor->getOutputLoudness().integratedLufs));

        c.event (*processor);

        // After a block of silence, meters that started over have no 400 ms block to gate yet.
        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();
        processInBlocks (*processor, silence, blockSize);

        // One block is 512 samples, about 10.7 ms at 48 kHz, so a restarted meter still has no
        // block to gate and reads minus infinity, while a meter that kept its history stays
        // finite.
        EXPECT_EQ (c.startsOver, processor->getInputLoudness().integratedLufs == minusInfinity);
        EXPECT_EQ (c.startsOver, processor->getOutputLoudness().integratedLufs == minusInfinity);
    }
}
