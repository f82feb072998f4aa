/*
 * Checks the processor from outside, through its parameters, bus layouts, reported latency,
 * meters, preset record and the exact samples it writes. The Settings helper starts from
 * ReferenceChain's defaults, and makePrepared applies a Settings before prepareToPlay, so each
 * processor starts settled at those values. Signals come from makeSignal with a fixed seed, so two
 * processors given copies of one buffer can be compared bit for bit. Expected latencies come from
 * oversamplerLatency, which builds its own oversampler, and many checks compare the output with
 * the input delayed by that latency.
 */
#include "DemoLoop.h"
#include "PluginProcessor.h"
#include "state/ParameterTable.h"
#include "support/ProcessInBlocks.h"
#include "support/ReferenceChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Used both to prepare every processor and to generate the test signals, so ramp lengths and sine
// phases in samples follow from it; for example, 20 ms is 960 samples.
constexpr double sampleRate = 48000.0;

/** A full set of parameter values in their own units, starting from the defaults. */
struct Settings
{
    // Holds every parameter's value in its own units, keyed by ID, so applyTo can set the whole
    // set at once.
    ReferenceSettings values = ReferenceChain::defaults();

    // Returns a modified copy and leaves this one unchanged, so calls chain and shared bases such
    // as base and soft in the ramp test can be extended per case. at() only looks up an entry that
    // already exists, so a mistyped ID cannot add a new one.
    Settings with (const char* id, float value) const
    {
        auto copy = *this;
        copy.values.at (id) = value;
        return copy;
    }

    float operator[] (const char* id) const { return values.at (id); }

    // Goes through setParamValue, so values are given in their own units (for example ceiling -3,
    // not 0.75).
    void applyTo (OstrelAudioProcessor& processor) const
    {
        for (const auto& [id, value] : values)
            processor.setParamValue (id, value);
    }
};

/** A processor with the given settings, prepared afterwards (so no ramp is running). */
std::unique_ptr<OstrelAudioProcessor>
makePrepared (const Settings& settings, int samplesPerBlock = 512,
              const juce::AudioChannelSet& layout = juce::AudioChannelSet::stereo())
{
    // Input and output get the same set; EXPECT_TRUE only records a failure, so an unsupported
    // layout still returns a processor.
    auto processor = std::make_unique<OstrelAudioProcessor>();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    EXPECT_TRUE (processor->setBusesLayout (buses));
    // Applied before prepareToPlay, so the prepared processor starts at these values instead of
    // ramping towards them from the defaults.
    settings.applyTo (*processor);
    processor->prepareToPlay (sampleRate, samplesPerBlock);
    return processor;
}

/** Noise plus a sine, different on each channel, reproducible. */
juce::AudioBuffer<float> makeSignal (int numChannels, int numSamples, float noiseLevel, float sineLevel,
                                     float sineHz = 220.0f)
{
    // The fixed seed makes every call with the same arguments return identical samples. The noise
    // stream runs on from channel 0 into channel 1, and each channel's sine is shifted by its
    // index in radians, so the channels differ. Peaks reach at most sineLevel + noiseLevel, for
    // example 1.0 for 0.5 and 0.5.
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (1234);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (
                c, i,
                sineLevel
                        * std::sin (juce::MathConstants<float>::twoPi * sineHz * (float) i / (float) sampleRate
                                    + (float) c)
                    + noiseLevel * (2.0f * random.nextFloat() - 1.0f));

    return buffer;
}

// A zero-length block carries no audio, so any meter change it causes comes from per-block decay
// alone.
void processEmptyBlock (OstrelAudioProcessor& processor)
{
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    processor.processBlock (empty, midi);
}

/** The latency of a freshly built oversampler as the processor configures it. */
int oversamplerLatency (int osIndex)
{
    // Arguments are two channels, osIndex halving stages (factor 2^osIndex), equiripple half-band
    // FIR, maximum quality and integer latency. This only matches the processor's latency if the
    // processor builds its oversampler the same way; callers treat index 0 as no oversampling and
    // latency 0 without calling this.
    juce::dsp::Oversampling<float> os (2, (size_t) osIndex, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                       true, true);
    os.initProcessing (512);
    os.setUsingIntegerLatency (true);
    return (int) std::lround (os.getLatencyInSamples());
}

// For example, -6 dB gives about 0.501 and -1 dB about 0.891.
float gainFromDb (float db) { return juce::Decibels::decibelsToGain (db); }

// Walks a's channels and samples, so b must be at least as large; a result of 0 means the finite
// samples agree exactly.
float maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));

    return worst;
}
} // namespace

//==============================================================================
TEST (ProcessorIdentity, FreshInstanceReportsItsIdentityAndParameters)
{
    // A processor that is never prepared, so everything read here comes from construction alone.
    OstrelAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Ostrel");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    // The tail is a fixed 50 ms, independent of the oversampling choice.
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 0.05);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");

    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    struct Expected
    {
        const char* id;
        const char* name;
        float min, max, defaultValue;
        bool isChoice, isBool;
    };

    // Listed in the processor's parameter order: entry i is checked against getParameters()[i] and
    // ParamIDs::all[i]. The later notification check depends on ceiling being at index 4.
    const Expected expected[] = {
        { "power", "Power", 0, 1, 1, false, true },
        { "mode", "Mode", 0, 2, 2, true, false },
        { "input", "Input", -24, 24, 0, false, false },
        { "shape", "Shape", 0, 100, 40, false, false },
        { "ceiling", "Ceiling", -12, 0, -1, false, false },
        { "output", "Output", -24, 24, 0, false, false },
        { "master", "Master", -24, 24, 0, false, false },
        { "mix", "Mix", 0, 100, 100, false, false },
        { "edge", "Edge", -100, 100, 0, false, false },
        { "lowProtect", "Low Protect", 0, 100, 50, false, false },
        { "oversampling", "Oversampling", 0, 3, 2, true, false },
    };

    const auto& params = processor.getParameters();
    // ASSERT stops the test here, so the loop below never reads past the table.
    ASSERT_EQ (params.size(), (int) std::size (expected));

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& e = expected[i];
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (param, nullptr);
        SCOPED_TRACE (e.id);

        EXPECT_EQ (param->getParameterID(), e.id);
        EXPECT_EQ (juce::String (ParamIDs::all[(size_t) i]), e.id);
        EXPECT_EQ (param->getName (100), e.name);
        EXPECT_EQ (param->getVersionHint(), 1);
        EXPECT_TRUE (param->isAutomatable());
        EXPECT_EQ (param->getLabel(), "");
        EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (param) != nullptr, e.isChoice);
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (param) != nullptr, e.isBool);

        const auto& range = param->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.min);
        EXPECT_FLOAT_EQ (range.end, e.max);

        // Only continuous parameters have a 0.01 step and linear mapping; choice and bool ranges
        // keep their own.
        if (! e.isChoice && ! e.isBool)
        {
            EXPECT_FLOAT_EQ (range.interval, 0.01f);
            EXPECT_FLOAT_EQ (range.skew, 1.0f);
        }

        // The default is checked twice: as the raw value the tree holds, and as the normalised
        // default mapped back into its own units.
        EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue (e.id)->load(), e.defaultValue);
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (param->getDefaultValue()), e.defaultValue);
    }
}

TEST (ProcessorIdentity, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;

    struct Case
    {
        Set in, out;
        bool supported;
    };

    // Only matching mono-to-mono and stereo-to-stereo layouts are accepted; mixed, disabled,
    // surround and discrete sets are all refused.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::disabled(), Set::mono(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::discreteChannels (2), Set::discreteChannels (2), false },
    };

    OstrelAudioProcessor processor;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (ProcessorParameters, SetParamValueAppliesOwnUnitsAndNotifiesTheHost)
{
    // Records each parameter change a host would be told of, as index and normalised value.
    struct Recorder : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            changes.push_back ({ index, value });
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        std::vector<std::pair<int, float>> changes;
    };

    OstrelAudioProcessor processor;
    Recorder host;
    processor.addListener (&host);

    // Ceiling spans -12 to 0, so -3 dB normalises to (-3 + 12) / 12 = 0.75, and the host hears of
    // index 4.
    processor.setParamValue ("ceiling", -3.0f);

    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("ceiling")->load(), -3.0f);
    EXPECT_FLOAT_EQ (processor.apvts.getParameter ("ceiling")->getValue(), 0.75f);
    ASSERT_EQ (host.changes.size(), 1u);
    EXPECT_EQ (host.changes[0].first, 4);
    EXPECT_FLOAT_EQ (host.changes[0].second, 0.75f);

    // Snapshot of every normalised value, to show that unknown IDs change nothing.
    std::vector<float> before;
    for (auto* param : processor.getParameters())
        before.push_back (param->getValue());

    // An unknown ID and an empty ID are both ignored: no value changes and the host is not
    // notified again.
    processor.setParamValue ("nonexistent", 1.0f);
    processor.setParamValue ("", 1.0f);

    EXPECT_EQ (host.changes.size(), 1u);
    for (int i = 0; i < processor.getParameters().size(); ++i)
        EXPECT_EQ (processor.getParameters()[i]->getValue(), before[(size_t) i]);

    processor.removeListener (&host);
}

TEST (ProcessorParameters, StoredChoiceValuesAreRoundedAndClamped)
{
    // A stored choice value acts exactly like the index it rounds to (halves away from zero),
    // clamped to the list. Observed through the audio and the reported latency.
    struct Case
    {
        const char* id;
        float stored;
        float index;
    };

    // Worked cases: 0.5 rounds up to 1 and 0.4 down to 0; -1 and -0.7 clamp to 0; 5 clamps to
    // mode's last index 2 and 9 to oversampling's last index 3; 2.5 rounds to 3.
    const Case cases[] = {
        { "mode", 1.6f, 2.0f },          { "mode", 0.5f, 1.0f },         { "mode", 0.4f, 0.0f },
        { "mode", -1.0f, 0.0f },         { "mode", 5.0f, 2.0f },         { "oversampling", 1.6f, 2.0f },
        { "oversampling", -0.7f, 0.0f }, { "oversampling", 2.5f, 3.0f }, { "oversampling", 9.0f, 3.0f },
    };

    const auto input = makeSignal (2, 2048, 0.3f, 0.5f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " stored as " + juce::String (c.stored));

        // Both processors start from mode 1 and oversampling 1, so a stored value that rounds to 2
        // or 0 really changes what is heard.
        auto stored = makePrepared (Settings {}.with ("mode", 1.0f).with ("oversampling", 1.0f));
        // Writes the raw atomic directly after preparation, with no parameter notification, so the
        // processor sees the value only when it reads the raw parameter during processing.
        stored->apvts.getRawParameterValue (c.id)->store (c.stored);
        auto exact = makePrepared (Settings {}.with ("mode", 1.0f).with ("oversampling", 1.0f).with (c.id, c.index));

        auto a = input, b = input;
        processInBlocks (*stored, a, 512);
        processInBlocks (*exact, b, 512);

        // Latency shows the oversampling choice; the audio shows the mode choice, and both must
        // match the exact index.
        EXPECT_EQ (stored->getLatencySamples(), exact->getLatencySamples());
        EXPECT_EQ (maxAbsDifference (a, b), 0.0f);
    }
}

//==============================================================================
TEST (ProcessorPreparation, PreparesRingsAndReportsTheLatencyOfTheOversamplingChoice)
{
    // Largest latency over the three oversampling factors; the expected ring size uses it whatever
    // the current choice.
    int maxLatency = 0;
    for (int k = 1; k <= 3; ++k)
        maxLatency = std::max (maxLatency, oversamplerLatency (k));

    struct Case
    {
        int samplesPerBlock;
        int oversampling;
        int ringSize;
        int latency;
    };

    // Expected ring size is max(block + largest latency, 504) + 8. For block 0 that is 512 unless
    // some oversampler's latency exceeds 504; for block 2048 the block always dominates.
    const Case cases[] = {
        { 512, 2, std::max (512 + maxLatency, 504) + 8, oversamplerLatency (2) },
        { 0, 0, std::max (maxLatency, 504) + 8, 0 }, // 512 unless an oversampler is slower than 504 samples
        { 2048, 1, 2048 + maxLatency + 8, oversamplerLatency (1) },
        { 256, 3, std::max (256 + maxLatency, 504) + 8, oversamplerLatency (3) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("block " + std::to_string (c.samplesPerBlock) + ", oversampling "
                      + std::to_string (c.oversampling));
        auto processor = makePrepared (Settings {}.with ("oversampling", (float) c.oversampling), c.samplesPerBlock);
        EXPECT_EQ (processor->getDelayRingSize(), c.ringSize);
        EXPECT_EQ (processor->getLatencySamples(), c.latency);
        // getLatencySamples and getCurrentLatency must agree, so both report the same value.
        EXPECT_EQ (processor->getCurrentLatency(), c.latency);
    }
}

TEST (ProcessorPreparation, ReactivationDoesNotDropTheReportedLatency)
{
    // A host answers a latency change by re-activating the plug-in. Preparing again must report
    // the latency the current choice needs, so that the next block reports no further change,
    // and the dry path must restart from silence delayed by exactly that latency.
    struct LatencyRecorder : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor* p, const ChangeDetails& details) override
        {
            if (details.latencyChanged)
                reported.push_back (p->getLatencySamples());
        }

        std::vector<int> reported;
    };

    // 512 samples, so each re-activation pass below covers two 256-sample blocks.
    const auto input = makeSignal (2, 512, 0.5f, 0.5f);

    for (const float oversampling : { 0.0f, 1.0f, 2.0f, 3.0f })
    {
        SCOPED_TRACE (oversampling);
        const int latency = oversampling == 0.0f ? 0 : oversamplerLatency ((int) oversampling);

        // Mix 0 with master at its default 0 dB makes the output the dry signal delayed,
        // comparable exactly.
        auto processor = makePrepared (Settings {}.with ("oversampling", oversampling).with ("mix", 0.0f));
        auto first = input;
        processInBlocks (*processor, first, 512);
        ASSERT_EQ (processor->getLatencySamples(), latency);

        // Attached after the first block, so the latency reported on first preparation is not
        // counted; any later report means re-activation changed it.
        LatencyRecorder host;
        processor->addListener (&host);

        for (int activation = 0; activation < 3; ++activation)
        {
            // Released and prepared with a smaller block each time, as a host would after a
            // latency change.
            processor->releaseResources();
            processor->prepareToPlay (sampleRate, 256);
            EXPECT_EQ (processor->getLatencySamples(), latency);

            auto output = input;
            processInBlocks (*processor, output, 256);
            EXPECT_EQ (processor->getLatencySamples(), latency);

            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                // The first latency samples must be exactly zero: the dry delay restarts from
                // silence on every preparation.
                const float dry = i >= latency ? input.getSample (0, i - latency) : 0.0f;
                ASSERT_EQ (output.getSample (0, i), dry) << i;
            }
        }

        // The streamed message is only evaluated when the expectation fails, so front() is never
        // called on an empty vector.
        EXPECT_TRUE (host.reported.empty()) << "the host was told " << host.reported.front();
        processor->removeListener (&host);
    }
}

TEST (ProcessorPreparation, PreparingAfterAChoiceChangedWhileInactiveReportsTheNewLatency)
{
    // Prepared at the default oversampling choice 2 and run once, so the new choices below really
    // change the latency.
    auto processor = makePrepared ({});
    auto audio = makeSignal (2, 512, 0.1f, 0.1f);
    processInBlocks (*processor, audio, 512);
    ASSERT_EQ (processor->getLatencySamples(), oversamplerLatency (2));

    for (const float oversampling : { 0.0f, 3.0f })
    {
        processor->setParamValue ("oversampling", oversampling);
        // No block is processed before the check, so prepareToPlay itself must pick up the choice
        // made while inactive.
        processor->prepareToPlay (sampleRate, 256);
        EXPECT_EQ (processor->getLatencySamples(), oversampling == 0.0f ? 0 : oversamplerLatency (3));
    }
}

TEST (ProcessorPreparation, EachSmootherReachesItsTargetAfterItsRampLength)
{
    // One processor is prepared and then has a parameter changed, so that parameter ramps; the
    // other is prepared with the new value already. From the ramp's last step on, the two must
    // agree exactly, and one sample earlier they must not. Everything but the input gain acts
    // after the filters, so the output shows it; the input gain is seen at the input meter.
    struct Case
    {
        const char* id;
        float value;
        // Selects which ramp length ReferenceChain reports for this parameter.
        ClipperChain::Value chainValue; // the value that ramps, and so its ramp time
        Settings setup;
        // When set, the input is replaced by a constant, so the meter reading changes only as the
        // input gain ramps.
        bool watchInputMeter; // fed a constant, so the meter follows the gain sample by sample
    };

    // No oversampling, so latency is 0 and each one-sample block advances every smoother by
    // exactly one step.
    const Settings base = Settings {}.with ("oversampling", 0.0f);
    // Soft mode well below the ceiling, so that the clipper's input shows in the output.
    const Settings soft = base.with ("mode", 0.0f).with ("output", -6.0f);

    // Each setup lets its parameter reach the output: ceiling 0 keeps OUTPUT from being clipped
    // back, +12 dB input makes CEILING act, and for POWER mix 0 and master -6 dB make on and off
    // differ.
    const Case cases[] = {
        { "input", 6.0f, ClipperChain::inputGain, base, true },
        { "shape", 80.0f, ClipperChain::shape, soft, false },
        { "output", -6.0f, ClipperChain::outputGain, base.with ("ceiling", 0.0f), false },
        { "master", -6.0f, ClipperChain::masterGain, base, false },
        { "mix", 50.0f, ClipperChain::mix, base, false },
        { "edge", 50.0f, ClipperChain::edge, soft, false },
        { "lowProtect", 0.0f, ClipperChain::lowProtect, base, false },
        { "ceiling", -12.0f, ClipperChain::ceiling, base.with ("input", 12.0f), false },
        { "power", 0.0f, ClipperChain::power, base.with ("mix", 0.0f).with ("master", -6.0f), false },
    };

    // A Nyquist-rate square wave keeps every band and the clipper busy on every sample.
    juce::AudioBuffer<float> input (2, 2500);
    // Samples alternate between +0.3 and -0.3 plus a 0.2 sine at 100 Hz, so peaks reach 0.5.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (c, i,
                             ((i & 1) != 0 ? 0.3f : -0.3f)
                                 + 0.2f * std::sin (juce::MathConstants<float>::twoPi * 100.0f * (float) i / 48000.0f));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);

        // Prepared at the setup's value and then changed, so its smoother ramps; settled is
        // prepared at the new value and does not ramp.
        auto ramping = makePrepared (c.setup);
        ramping->setParamValue (c.id, c.value);
        auto settled = makePrepared (c.setup.with (c.id, c.value));

        const auto observe = [&] (OstrelAudioProcessor& processor)
        {
            std::vector<float> seen;
            auto audio = input;

            if (c.watchInputMeter)
                for (int ch = 0; ch < 2; ++ch)
                    juce::FloatVectorOperations::fill (audio.getWritePointer (ch), 0.25f, audio.getNumSamples());
            juce::MidiBuffer midi;

            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                // A one-sample view into the audio at offset i, processed in place, so each sample
                // is read right after the smoothers step once.
                juce::AudioBuffer<float> one (audio.getArrayOfWritePointers(), 2, i, 1);
                processor.processBlock (one, midi);
                // Reads either the left input meter or the processed left sample.
                seen.push_back (c.watchInputMeter ? processor.inputLevel[0].load() : audio.getSample (0, i));
            }

            return seen;
        };

        const auto a = observe (*ramping);
        const auto b = observe (*settled);

        // Index of the last sample where the two processors disagree, or -1 if none.
        int lastDifference = -1;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i])
                lastDifference = (int) i;

        // For example, a 20 ms ramp is 960 samples, so the last difference must fall at sample
        // 958; from 959 on the two must be identical.
        const int rampSamples = (int) std::lround (ReferenceChain::rampSeconds (c.chainValue) * sampleRate);
        EXPECT_EQ (lastDifference, rampSamples - 2);
    }
}

TEST (ProcessorPreparation, MonoLayoutProcessesOneChannelLikeStereoDoes)
{
    // 3000 samples gives five full 512-sample blocks and one of 440.
    const auto input = makeSignal (2, 3000, 0.4f, 0.6f);

    auto stereo = makePrepared ({});
    auto stereoOut = input;
    processInBlocks (*stereo, stereoOut, 512);

    // A second channel handed to a mono instance is not part of its layout and stays untouched.
    auto mono = makePrepared ({}, 512, juce::AudioChannelSet::mono());
    EXPECT_EQ (mono->getTotalNumInputChannels(), 1);
    auto monoOut = input;
    processInBlocks (*mono, monoOut, 512);

    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        // The left channel must match the stereo instance's left channel exactly, so processing
        // one channel does not depend on the other.
        ASSERT_EQ (monoOut.getSample (0, i), stereoOut.getSample (0, i)) << i;
        ASSERT_EQ (monoOut.getSample (1, i), input.getSample (1, i)) << i;
    }

    // The right meters were never fed, so they stay at their initial 0 while the left input meter
    // reads the signal.
    EXPECT_EQ (mono->inputLevel[1].load(), 0.0f);
    EXPECT_EQ (mono->outputLevel[1].load(), 0.0f);
    EXPECT_GT (mono->inputLevel[0].load(), 0.0f);
}

TEST (ProcessorPreparation, RightMetersOnlyDecayAfterSwitchingToMono)
{
    // Run in stereo first so the right meters hold a level when the layout changes.
    auto processor = makePrepared ({});
    auto loud = makeSignal (2, 512, 0.5f, 0.5f);
    processInBlocks (*processor, loud, 512);

    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // The layout can only be changed while released; prepareToPlay after it must not clear the
    // right meters.
    processor->releaseResources();
    ASSERT_TRUE (processor->setBusesLayout (mono));
    processor->prepareToPlay (sampleRate, 512);

    for (int block = 0; block < 5; ++block)
    {
        const float in = processor->inputLevel[1].load(), out = processor->outputLevel[1].load();
        // A level must remain, or the decay below would prove nothing.
        ASSERT_GT (in, 0.0f);

        auto audio = makeSignal (1, 512, 0.5f, 0.5f);
        processInBlocks (*processor, audio, 512);

        // The right meters get no new input and fall by exactly 0.87 per block.
        EXPECT_FLOAT_EQ (processor->inputLevel[1].load(), in * 0.87f);
        EXPECT_FLOAT_EQ (processor->outputLevel[1].load(), out * 0.87f);
    }
}

//==============================================================================
TEST (ProcessorChain, OneUlpInputScalingLeavesNoLowFrequencyNoiseAboveMinus120dBFS)
{
    // The mastering engineer's null test: scale every input sample down by one unit in the last
    // place, process, scale back and subtract. Filters whose poles sit close to z = 1 amplify
    // their rounding errors; computed in single precision, the 18 Hz and 150 Hz sections left a
    // signal-dependent difference near -60 dBFS, nearly all of it below 30 Hz.
    const auto demo = DemoLoop::render();
    // The largest float below 1 (1 - 2^-24), so each sample shrinks by about one unit in its last
    // place.
    constexpr float scale = 0.99999994f;

    const std::pair<const char*, Settings> cases[] = {
        { "defaults", Settings {} },
        { "Hard at 1x, no low protect",
          Settings {}.with ("mode", 1.0f).with ("oversampling", 0.0f).with ("lowProtect", 0.0f) },
    };

    for (const auto& [name, settings] : cases)
    {
        SCOPED_TRACE (name);

        auto plain = demo, scaled = demo;

        for (int c = 0; c < scaled.getNumChannels(); ++c)
            juce::FloatVectorOperations::multiply (scaled.getWritePointer (c), scale, scaled.getNumSamples());

        // Two freshly prepared processors, so neither carries filter state from the other run.
        processInBlocks (*makePrepared (settings), plain, 512);
        processInBlocks (*makePrepared (settings), scaled, 512);

        double peak = 0.0;

        for (int c = 0; c < plain.getNumChannels(); ++c)
            for (int i = 0; i < plain.getNumSamples(); ++i)
                peak = std::max (peak, std::abs ((double) scaled.getSample (c, i) / (double) scale
                                                 - (double) plain.getSample (c, i)));

        // The 1e-30 floor keeps log10 finite when the outputs agree exactly; -120 dBFS is a peak
        // difference of 1e-6.
        const double peakDb = 20.0 * std::log10 (std::max (peak, 1.0e-30));
        std::printf ("[ null test ] %s: difference peak %.1f dBFS\n", name, peakDb);
        EXPECT_LE (peakDb, -120.0);
    }
}

TEST (ProcessorChain, OverlongBlockEqualsPreparedSizeBlocksIncludingMeters)
{
    // 1200 samples is more than twice the 512 the processors are prepared for.
    const auto input = makeSignal (2, 1200, 0.5f, 0.5f);

    auto whole = makePrepared ({}, 512);
    auto pieces = makePrepared ({}, 512);
    auto a = input, b = input;

    // Given 1200-sample blocks while prepared for 512.
    processInBlocks (*whole, a, 1200);

    juce::MidiBuffer midi;
    // The same samples as prepared-size blocks: 512, 512 and a final 176, each a view into b.
    for (int start : { 0, 512, 1024 })
    {
        const int n = std::min (512, 1200 - start);
        juce::AudioBuffer<float> block (b.getArrayOfWritePointers(), 2, start, n);
        pieces->processBlock (block, midi);
    }

    // Samples, latency and every meter must be identical, so an overlong block must behave exactly
    // like the same samples given in prepared-size pieces.
    EXPECT_EQ (maxAbsDifference (a, b), 0.0f);
    EXPECT_EQ (whole->getLatencySamples(), pieces->getLatencySamples());

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (whole->inputLevel[c].load(), pieces->inputLevel[c].load());
        EXPECT_EQ (whole->outputLevel[c].load(), pieces->outputLevel[c].load());
    }

    EXPECT_EQ (whole->clipAmount.load(), pieces->clipAmount.load());
}

TEST (ProcessorChain, ZeroMixGivesLatencyAlignedDryTimesMaster)
{
    for (int os = 0; os <= 3; ++os)
    {
        SCOPED_TRACE (os);
        // Mix 0 makes the output the dry path only; master -6 dB shows that MASTER still scales
        // it.
        auto processor =
            makePrepared (Settings {}.with ("oversampling", (float) os).with ("mix", 0.0f).with ("master", -6.0f));
        const int latency = os == 0 ? 0 : oversamplerLatency (os);
        const float m = gainFromDb (-6.0f);

        const auto input = makeSignal (2, 2000, 0.7f, 0.3f);
        auto output = input;
        // Blocks of 256, half the prepared size.
        processInBlocks (*processor, output, 256);

        ASSERT_EQ (processor->getLatencySamples(), latency);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                const float dry = i >= latency ? input.getSample (c, i - latency) : 0.0f;
                // Exact equality: the dry sample delayed by the latency, times the master gain,
                // with zeros before the latency has passed.
                ASSERT_EQ (output.getSample (c, i), dry * m) << "channel " << c << ", sample " << i;
            }
    }
}

TEST (ProcessorChain, PowerOffGivesTheDryInputBitForBitAfterTheRamp)
{
    const int ramp = 960; // 20 ms at 48 kHz

    for (int os = 0; os <= 3; ++os)
    {
        SCOPED_TRACE (os);
        // +12 dB input makes the wet path clearly unlike the dry input, so any residue of it would
        // show.
        auto processor = makePrepared (Settings {}.with ("oversampling", (float) os).with ("input", 12.0f));
        // Switched off after preparation, so POWER ramps down from on during the first 960
        // samples.
        processor->setParamValue ("power", 0.0f);
        const int latency = os == 0 ? 0 : oversamplerLatency (os);

        const auto input = makeSignal (2, 3000, 0.7f, 0.5f);
        auto output = input;
        processInBlocks (*processor, output, 512);

        for (int c = 0; c < 2; ++c)
        {
            const auto dry = [&] (int i) { return i >= latency ? input.getSample (c, i - latency) : 0.0f; };
            // Two samples before the ramp ends, the output must still differ from the dry signal,
            // so the ramp really lasts its full length.
            EXPECT_NE (output.getSample (c, ramp - 2), dry (ramp - 2));

            // From the ramp's last sample on, the output is the delayed input, bit for bit.
            for (int i = ramp - 1; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (c, i), dry (i)) << "channel " << c << ", sample " << i;
        }
    }
}

TEST (ProcessorChain, HotInputNeverExceedsTheCeiling)
{
    // Raw samples up to 8 (+18 dBFS) also make the dry samples in the mix large, which is where
    // rounding once pushed a fully wet output past the ceiling.
    const float limit = 0.891251f; // -1 dB
    // Peaks up to 8, at 3 kHz; with +24 dB input gain (about 15.85 times) the clipper sees peaks
    // above 120.
    const auto input = makeSignal (2, 4096, 4.0f, 4.0f, 3000.0f);

    for (int mode = 0; mode <= 2; ++mode)
    {
        for (int os = 0; os <= 3; ++os)
        {
            for (float shape : { 0.0f, 100.0f })
            {
                SCOPED_TRACE ("mode " + std::to_string (mode) + ", oversampling " + std::to_string (os) + ", shape "
                              + std::to_string (shape));
                // Extreme settings on every control that raises level or shapes the clip, across
                // every mode, oversampling factor and both shape ends.
                auto processor = makePrepared (Settings {}
                                                   .with ("mode", (float) mode)
                                                   .with ("oversampling", (float) os)
                                                   .with ("shape", shape)
                                                   .with ("input", 24.0f)
                                                   .with ("output", 24.0f)
                                                   .with ("edge", 100.0f)
                                                   .with ("lowProtect", 100.0f));
                auto output = input;
                processInBlocks (*processor, output, 512);

                EXPECT_LE (output.getMagnitude (0, output.getNumSamples()), limit);
                // The output must also stay above 0.8, so a silenced output cannot pass.
                EXPECT_GT (output.getMagnitude (0, output.getNumSamples()), 0.8f);
            }
        }
    }
}

TEST (ProcessorChain, LatencyFollowsTheOversamplingSwitchAndPathsStayAligned)
{
    // Starts without oversampling and with mix 0, so the output is the delayed dry signal and can
    // be compared exactly.
    auto processor = makePrepared (Settings {}.with ("oversampling", 0.0f).with ("mix", 0.0f));
    const auto input = makeSignal (2, 512, 0.5f, 0.5f);

    struct Step
    {
        float oversampling;
        int latency;
    };

    // Switches up, back to none, to the largest factor and straight down to the smallest, so every
    // kind of change is covered.
    const Step steps[] = { { 0.0f, 0 },
                           { 2.0f, oversamplerLatency (2) },
                           { 0.0f, 0 },
                           { 3.0f, oversamplerLatency (3) },
                           { 1.0f, oversamplerLatency (1) } };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.oversampling);
        processor->setParamValue ("oversampling", step.oversampling);

        // The first block after a switch reports the new latency, and its dry path restarts from
        // silence delayed by exactly that latency.
        auto output = input;
        processInBlocks (*processor, output, 512);
        EXPECT_EQ (processor->getLatencySamples(), step.latency);

        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            // The dry path restarts from silence on each switch, so the first latency samples are
            // exactly zero.
            const float dry = i >= step.latency ? input.getSample (0, i - step.latency) : 0.0f;
            ASSERT_EQ (output.getSample (0, i), dry) << i;
        }
    }
}

TEST (ProcessorChain, WetPathIsTimeAlignedWithTheDryPath)
{
    // Hard mode below its threshold is a plain gain of 1 / 0.95, so with the bands out of the way
    // the wet output is the input, delayed by the reported latency, scaled by that gain. One
    // sample of misalignment would show as an error of about 0.12.
    const auto input = makeSignal (2, 4096, 0.0f, 0.3f, 3000.0f);

    // Factors 1 to 3 only; without oversampling latency is 0 and alignment would not be tested.
    for (int os = 1; os <= 3; ++os)
    {
        SCOPED_TRACE (os);
        // Hard mode, shape 0, no low protect and a 0 dB ceiling leave the wet path as the 1 / 0.95
        // gain for a 0.3 peak.
        auto processor = makePrepared (Settings {}
                                           .with ("oversampling", (float) os)
                                           .with ("mode", 1.0f)
                                           .with ("shape", 0.0f)
                                           .with ("lowProtect", 0.0f)
                                           .with ("ceiling", 0.0f));
        auto output = input;
        processInBlocks (*processor, output, 512);

        const int latency = processor->getLatencySamples();
        ASSERT_EQ (latency, oversamplerLatency (os));

        float worst = 0.0f;
        // Starts at sample 2048 so the filters' start-up transient is left out. A one-sample shift
        // of a 0.3 sine at 3 kHz changes a sample by up to 2 * 0.3 * sin(pi * 3000 / 48000) /
        // 0.95, about 0.12.
        for (int i = 2048; i < input.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (output.getSample (0, i) - input.getSample (0, i - latency) / 0.95f));

        EXPECT_LT (worst, 0.01f);
    }
}

TEST (ProcessorChain, EmptyBlockUpdatesLatencyAndMetersAndWritesNothing)
{
    // +12 dB input makes the clipper act, so clipAmount has something to decay.
    auto processor = makePrepared (Settings {}.with ("oversampling", 0.0f).with ("input", 12.0f));
    auto loud = makeSignal (2, 512, 0.5f, 0.5f);
    processInBlocks (*processor, loud, 512);

    const float in0 = processor->inputLevel[0], in1 = processor->inputLevel[1];
    const float out0 = processor->outputLevel[0], out1 = processor->outputLevel[1];
    const float clip = processor->clipAmount;
    ASSERT_GT (clip, 0.0f);

    // The choice changes just before the empty block, so only that block can update the reported
    // latency.
    processor->setParamValue ("oversampling", 2.0f);

    // A host buffer with one non-zero sample; the zero-length view below points into it, and
    // nothing in it may change.
    juce::AudioBuffer<float> host (2, 64);
    host.clear();
    host.setSample (0, 0, 0.25f);
    const auto untouched = host;

    juce::AudioBuffer<float> empty (host.getArrayOfWritePointers(), 2, 0, 0);
    juce::MidiBuffer midi;
    processor->processBlock (empty, midi);

    EXPECT_EQ (processor->getLatencySamples(), oversamplerLatency (2));
    // One empty block decays each level meter by 0.87 and the clip meter by 0.86, as a silent
    // block would.
    EXPECT_FLOAT_EQ (processor->inputLevel[0], in0 * 0.87f);
    EXPECT_FLOAT_EQ (processor->inputLevel[1], in1 * 0.87f);
    EXPECT_FLOAT_EQ (processor->outputLevel[0], out0 * 0.87f);
    EXPECT_FLOAT_EQ (processor->outputLevel[1], out1 * 0.87f);
    EXPECT_FLOAT_EQ (processor->clipAmount, clip * 0.86f);
    EXPECT_EQ (maxAbsDifference (host, untouched), 0.0f);
}

TEST (ProcessorChain, NonFiniteInputDoesNotPoisonLaterBlocks)
{
    auto processor = makePrepared ({});
    auto bad = makeSignal (2, 512, 0.5f, 0.5f);
    // A NaN on the left and an infinity on the right, both in the first block.
    bad.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    bad.setSample (1, 200, std::numeric_limits<float>::infinity());
    processInBlocks (*processor, bad, 512);

    // The following blocks are ordinary audio; any non-finite value left in filters or meters
    // would spread into them.
    auto good = makeSignal (2, 2048, 0.5f, 0.5f);
    processInBlocks (*processor, good, 512);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < good.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (good.getSample (c, i))) << c << ", " << i;

    // Meters must be finite too, not just the audio.
    EXPECT_TRUE (std::isfinite (processor->inputLevel[0].load()));
    EXPECT_TRUE (std::isfinite (processor->clipAmount.load()));
}

//==============================================================================
namespace
{
/** Runs buffer samples from `start` on through the host's bypass, as blocks of blockSize. */
void processBypassedInBlocks (OstrelAudioProcessor& processor, juce::AudioBuffer<float>& buffer, int start,
                              int blockSize)
{
    // Each step takes a view into the buffer; the last view is shorter when the length is not a
    // multiple of blockSize.
    juce::MidiBuffer midi;

    for (; start < buffer.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        processor.processBlockBypassed (block, midi);
    }
}

// Expected bypass output for a sample: non-finite values become 0, finite ones pass unchanged.
float sanitised (float x) { return std::isfinite (x) ? x : 0.0f; }
} // namespace

TEST (ProcessorBypass, BypassedOutputIsTheInputDelayedByTheReportedLatency)
{
    struct Case
    {
        int oversampling, preparedBlock, hostBlock;
    };

    // Host blocks smaller, larger and not a multiple of the prepared size, across all four
    // oversampling choices.
    const Case cases[] = { { 0, 512, 512 }, { 1, 512, 256 }, { 2, 512, 1200 }, { 3, 256, 1000 } };

    auto input = makeSignal (2, 4096, 0.5f, 0.5f);
    // Non-finite samples in the bypassed part, after the first 1024 processed samples.
    input.setSample (0, 2500, std::numeric_limits<float>::quiet_NaN());
    input.setSample (1, 2600, std::numeric_limits<float>::infinity());
    constexpr int processed = 1024;

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("oversampling " + std::to_string (c.oversampling) + ", blocks of " + std::to_string (c.hostBlock)
                      + ", prepared for " + std::to_string (c.preparedBlock));
        auto processor = makePrepared (Settings {}.with ("oversampling", (float) c.oversampling), c.preparedBlock);
        const int latency = c.oversampling == 0 ? 0 : oversamplerLatency (c.oversampling);

        // Processed first, then bypassed: the delay runs on without a gap across the switch.
        auto output = input;
        // A view of only the first 1024 samples, processed normally before bypass begins.
        juce::AudioBuffer<float> head (output.getArrayOfWritePointers(), 2, 0, processed);
        processInBlocks (*processor, head, c.preparedBlock);
        processBypassedInBlocks (*processor, output, processed, c.hostBlock);

        EXPECT_EQ (processor->getLatencySamples(), latency);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = processed; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), sanitised (input.getSample (ch, i - latency))) << ch << ", " << i;
    }
}

TEST (ProcessorBypass, BypassedMetersFallOncePerPreparedChunkAsForSilence)
{
    struct Case
    {
        int blockLength, chunks;
    };

    // 1200 samples are three prepared-size chunks (512, 512, 176); an empty block still counts as
    // one chunk.
    for (const auto& c : { Case { 512, 1 }, Case { 1200, 3 }, Case { 0, 1 } })
    {
        SCOPED_TRACE (c.blockLength);
        // +12 dB input makes the clipper act, so clipAmount is above zero before the bypass.
        auto processor = makePrepared (Settings {}.with ("input", 12.0f), 512);
        auto loud = makeSignal (2, 512, 0.5f, 0.5f);
        processInBlocks (*processor, loud, 512);

        const float in0 = processor->inputLevel[0], out1 = processor->outputLevel[1];
        const float clip = processor->clipAmount;
        ASSERT_GT (clip, 0.0f);

        auto bypassed = makeSignal (2, c.blockLength, 0.5f, 0.5f);
        juce::MidiBuffer midi;
        processor->processBlockBypassed (bypassed, midi);

        // Each chunk decays the level meters by 0.87 and the clip meter by 0.86, so n chunks give
        // 0.87^n and 0.86^n.
        EXPECT_FLOAT_EQ (processor->inputLevel[0], in0 * std::pow (0.87f, (float) c.chunks));
        EXPECT_FLOAT_EQ (processor->outputLevel[1], out1 * std::pow (0.87f, (float) c.chunks));
        EXPECT_FLOAT_EQ (processor->clipAmount, clip * std::pow (0.86f, (float) c.chunks));
    }
}

TEST (ProcessorBypass, UnpreparedBypassPassesTheInputThroughMadeSafe)
{
    // Never prepared, so the bypass has no delay line and no latency to report.
    OstrelAudioProcessor processor;
    auto input = makeSignal (2, 300, 0.5f, 0.5f);
    input.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    input.setSample (1, 20, -std::numeric_limits<float>::infinity());

    auto output = input;
    juce::MidiBuffer midi;
    processor.processBlockBypassed (output, midi);

    EXPECT_EQ (processor.getLatencySamples(), 0);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), sanitised (input.getSample (ch, i))) << ch << ", " << i;
}

//==============================================================================
TEST (ProcessorMeters, LevelScaleIsLinearInDecibelsFromMinus60To0)
{
    // The scale maps |x| from -60 dB to 0 dB onto 0 to 1. So -30 dB gives 0.5, -20 dB gives 40 /
    // 60, and -54 dB gives 6 / 60 = 0.1. 0.001 is -60 dB and gives 0; quieter samples also give 0.
    // Peaks over 1 clamp to 1, the sign is ignored, and NaN gives 0.
    const std::pair<float, float> cases[] = {
        { 0.0f, 0.0f },
        { 0.000001f, 0.0f },
        { 0.001f, 0.0f },
        { 0.0001f, 0.0f },
        { gainFromDb (-30.0f), 0.5f },
        { -gainFromDb (-30.0f), 0.5f },
        { gainFromDb (-20.0f), 2.0f / 3.0f },
        { gainFromDb (-54.0f), 0.1f },
        { 1.0f, 1.0f },
        { 4.0f, 1.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };

    for (const auto& [sample, level] : cases)
        EXPECT_NEAR (OstrelAudioProcessor::levelFromSample (sample), level, 1.0e-5f) << sample;
}

TEST (ProcessorMeters, InputMeterReadsThePeakAfterTheInputGain)
{
    struct Case
    {
        float inputDb, peak, expected;
    };

    // The meter reads peak plus input gain: +6 dB on -36 dB gives -30 dB, so 0.5; -12 dB on 1.0
    // gives 0.8; +24 dB on 0.5 clamps to 1; 0.0000005 is about -126 dB, so 0.
    const Case cases[] = {
        { 0.0f, gainFromDb (-30.0f), 0.5f },
        { 6.0f, gainFromDb (-36.0f), 0.5f },
        { -12.0f, 1.0f, 0.8f },
        { 0.0f, 1.0f, 1.0f },
        { 24.0f, 0.5f, 1.0f },
        { 0.0f, 0.0000005f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.inputDb);
        auto processor = makePrepared (Settings {}.with ("input", c.inputDb));
        juce::AudioBuffer<float> audio (2, 512);
        audio.clear();
        // The peaks fall on different samples with opposite signs, so each channel's meter is
        // checked on its own.
        audio.setSample (0, 300, c.peak);
        audio.setSample (1, 10, -c.peak);
        processInBlocks (*processor, audio, 512);

        EXPECT_NEAR (processor->inputLevel[0].load(), c.expected, 1.0e-5f);
        EXPECT_NEAR (processor->inputLevel[1].load(), c.expected, 1.0e-5f);
    }
}

TEST (ProcessorMeters, MetersFallByTheirFactorPerBlock)
{
    // Mix 0 makes the output the exact dry signal, so silence in is silence out.
    auto processor = makePrepared (Settings {}.with ("oversampling", 0.0f).with ("mix", 0.0f).with ("master", -6.0f));
    // Prepared for 256 samples and run in blocks of 256.
    juce::AudioBuffer<float> audio (2, 256);
    audio.clear();
    audio.setSample (0, 17, 1.0f);
    audio.setSample (1, 99, -0.5f);
    processInBlocks (*processor, audio, 256);

    // A full-scale peak of 1.0 reads exactly 1; the output reads the same peak after -6 dB of
    // master, about 0.9 on the scale.
    EXPECT_FLOAT_EQ (processor->inputLevel[0], 1.0f);
    EXPECT_NEAR (processor->inputLevel[1], OstrelAudioProcessor::levelFromSample (0.5f), 1.0e-6f);
    EXPECT_NEAR (processor->outputLevel[0], OstrelAudioProcessor::levelFromSample (gainFromDb (-6.0f)), 1.0e-6f);

    const float out0 = processor->outputLevel[0], in1 = processor->inputLevel[1];

    for (int block = 0; block < 10; ++block)
    {
        juce::AudioBuffer<float> silence (2, 256);
        silence.clear();
        processInBlocks (*processor, silence, 256);
    }

    // Ten silent blocks decay the left input meter from 1 to 0.87^10, about 0.2484.
    EXPECT_NEAR (processor->inputLevel[0], 0.2484f, 1.0e-4f);
    EXPECT_NEAR (processor->inputLevel[1], in1 * std::pow (0.87f, 10.0f), 1.0e-6f);
    EXPECT_NEAR (processor->outputLevel[0], out0 * std::pow (0.87f, 10.0f), 1.0e-6f);
}

TEST (ProcessorMeters, ClipAmountIsSixTimesTheMeanExcessOverTheCeiling)
{
    // A Nyquist-rate square wave, hot enough that Hard mode clips every sample to exactly ±1:
    // with no low band protected, each sample exceeds the ceiling by 1 - ceiling.
    struct Case
    {
        float ceilingDb;
        int channels;
        bool power;
    };

    // Worked values: a -1 dB ceiling gives 6 * (1 - 0.891) = 0.652, and -0.5 dB gives about 0.335.
    // -12 dB gives 6 * 0.749 = 4.49, which is capped at 1. Mono must give the same value as
    // stereo, so the excess is averaged over channels, and the power-off case expects it
    // unchanged.
    const Case cases[] = {
        { -1.0f, 2, true }, { -0.5f, 2, true }, { -1.0f, 1, true }, { -1.0f, 2, false }, { -12.0f, 2, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ceilingDb);
        const auto layout = c.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        auto processor = makePrepared (Settings {}
                                           .with ("oversampling", 0.0f)
                                           .with ("mode", 1.0f)
                                           .with ("lowProtect", 0.0f)
                                           .with ("input", 6.0f)
                                           .with ("ceiling", c.ceilingDb)
                                           .with ("power", c.power ? 1.0f : 0.0f),
                                       512, layout);

        // ±0.9 on alternate samples; with +6 dB of input each sample is about ±1.8, above the clip
        // point.
        juce::AudioBuffer<float> audio (c.channels, 512);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < 512; ++i)
                audio.setSample (ch, i, (i & 1) != 0 ? 0.9f : -0.9f);

        processInBlocks (*processor, audio, 512);

        // The reading is capped at 1 for a very low ceiling.
        const float expected = std::min (1.0f, 6.0f * (1.0f - gainFromDb (c.ceilingDb)));
        EXPECT_NEAR (processor->clipAmount.load(), expected, 1.0e-4f);

        processEmptyBlock (*processor);
        // An empty block decays the reading by 0.86.
        EXPECT_NEAR (processor->clipAmount.load(), expected * 0.86f, 1.0e-4f);
    }
}

//==============================================================================
TEST (PresetRecord, FreshInstanceHasNoPreset)
{
    OstrelAudioProcessor processor;
    // With no preset record, the name reads "Presets" and neither flag is set.
    EXPECT_EQ (processor.getCurrentPresetName(), "Presets");
    EXPECT_FALSE (processor.isCurrentPresetUser());
    EXPECT_FALSE (processor.isCurrentPresetModified());
}

TEST (PresetRecord, SetCurrentPresetInfoStoresTheWholeRecord)
{
    struct Case
    {
        const char* name;
        bool isUser, modified;
        const char* storedName;
    };

    // An empty name is stored as "Presets" while both flags are kept; a name of spaces is stored
    // as given.
    const Case cases[] = {
        { "", true, true, "Presets" },
        { "   ", false, false, "   " },
        { "Punchy Drums", false, true, "Punchy Drums" },
        { "My Bus", true, false, "My Bus" },
    };

    // One processor for every case; each call replaces the whole record, including both flags.
    OstrelAudioProcessor processor;

    for (const auto& c : cases)
    {
        processor.setCurrentPresetInfo (c.name, c.isUser, c.modified);
        EXPECT_EQ (processor.getCurrentPresetName(), c.storedName);
        EXPECT_EQ (processor.isCurrentPresetUser(), c.isUser);
        EXPECT_EQ (processor.isCurrentPresetModified(), c.modified);
    }
}

TEST (PresetRecord, ParameterChangesMarkModifiedExceptWhileStateIsRestored)
{
    OstrelAudioProcessor source;
    // Mix and mode differ from their defaults (100 and 2), so restoring them into a default
    // processor changes exactly these two parameters.
    source.setParamValue ("mix", 25.0f);
    source.setParamValue ("mode", 0.0f);
    source.setCurrentPresetInfo ("Punchy Drums", false, false);
    juce::MemoryBlock state;
    source.getStateInformation (state);

    OstrelAudioProcessor processor;
    // A different record beforehand, so the restore must replace name, user flag and modified flag
    // together.
    processor.setCurrentPresetInfo ("Other", true, false);

    // Restoring changes parameters, but those changes are not modifications: the flag stays
    // false while each change is announced, not only once the stored record is applied.
    struct Watcher : juce::AudioProcessorValueTreeState::Listener
    {
        // Records the modified flag each time a parameter change is announced during the restore.
        explicit Watcher (OstrelAudioProcessor& p) : processor (p) {}
        void parameterChanged (const juce::String&, float) override
        {
            seenModified.push_back (processor.isCurrentPresetModified());
        }

        OstrelAudioProcessor& processor;
        std::vector<bool> seenModified;
    } watcher (processor);

    // Listens to every parameter, so a change to any of them would add an entry.
    for (auto* id : ParamIDs::all)
        processor.apvts.addParameterListener (id, &watcher);

    processor.setStateInformation (state.getData(), (int) state.getSize());

    for (auto* id : ParamIDs::all)
        processor.apvts.removeParameterListener (id, &watcher);

    // Two entries because only mix and mode changed, and both saw the flag false.
    EXPECT_EQ (watcher.seenModified, std::vector<bool> (2, false));
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("mix")->load(), 25.0f);
    EXPECT_EQ (processor.getCurrentPresetName(), "Punchy Drums");
    EXPECT_FALSE (processor.isCurrentPresetUser());
    EXPECT_FALSE (processor.isCurrentPresetModified());

    // Any parameter afterwards marks the preset modified, master and power included.
    for (const auto* id : { "master", "power", "oversampling" })
    {
        SCOPED_TRACE (id);
        // The record is reset before each change, so each parameter must set the modified flag on
        // its own.
        processor.setCurrentPresetInfo ("Punchy Drums", false, false);
        auto* param = processor.apvts.getParameter (id);
        // Flips the parameter to the opposite end of its normalised range, so its value always
        // changes.
        param->setValueNotifyingHost (param->getValue() > 0.5f ? 0.0f : 1.0f);
        EXPECT_TRUE (processor.isCurrentPresetModified());
        // Marking the preset modified leaves its name unchanged.
        EXPECT_EQ (processor.getCurrentPresetName(), "Punchy Drums");
    }
}
