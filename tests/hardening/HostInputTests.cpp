/*
 * Feeds the processor hostile host input and requires finite output and in-range meters. The input
 * covers NaN and infinite samples, huge finite samples, processing before prepareToPlay, buffers
 * with fewer channels than the layout, and many sample rates and block sizes. Most cases run two
 * or three processors with identical settings side by side. Bad samples go to one processor and
 * zeros or clean audio to the others, and the outputs are compared bit for bit or within a
 * tolerance. The helpers keep those comparisons short and make failures name the first offending
 * sample or meter.
 */
#include "PluginProcessor.h"
#include "state/ParameterTable.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace
{
// The phase comes from the absolute sample index start + i. Consecutive blocks therefore continue
// one wave, and buffers filled with the same start are identical. Channel c runs at c + 1 times
// 0.031 rad per sample, about 237 Hz at 48 kHz for channel 0.
void fillSine (juce::AudioBuffer<float>& buffer, int start, float amplitude = 0.8f)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, amplitude * std::sin (0.031f * (float) (start + i) * (float) (c + 1)));
}

::testing::AssertionResult allFinite (const juce::AudioBuffer<float>& buffer)
{
    // Returns an AssertionResult so a failure reports the first non-finite sample and its channel.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return ::testing::AssertionFailure()
                       << "sample " << i << " of channel " << c << " is " << buffer.getSample (c, i);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult metersFiniteAndInRange (const OstrelAudioProcessor& p)
{
    const float values[] = { p.inputLevel[0].load(), p.inputLevel[1].load(), p.outputLevel[0].load(),
                             p.outputLevel[1].load(), p.clipAmount.load() };

    // The test is written as a negated range check so NaN fails as well. Both comparisons with NaN
    // are false.
    for (float v : values)
        if (! (v >= 0.0f && v <= 1.0f))
            return ::testing::AssertionFailure() << "meter value " << v;

    return ::testing::AssertionSuccess();
}

// Reads b at a's channel and sample counts, so b must be at least as large as a.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return largest;
}

// memcmp compares raw bits, so +0 against −0 or differing NaN bits count as differences. That is
// stricter than comparing with ==.
bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

// 60 blocks of 512 samples are 30720 samples, 0.64 s at 48 kHz.
constexpr int blockSize = 512;

// Two processors whose 18 Hz high-pass filters have different histories never agree bit for bit
// again: in single precision that filter's rounding error reaches about 1e-3 at low frequencies.
// Agreement within this is what "the filters have forgotten" can mean.
constexpr float recoveredTolerance = 2.0e-2f;
constexpr float nanValue = std::numeric_limits<float>::quiet_NaN();
constexpr float infValue = std::numeric_limits<float>::infinity();
} // namespace

//==============================================================================
TEST (HostInput, NonFiniteSamplesSoundLikeSilenceAndLeaveNoTrace)
{
    struct Case
    {
        const char* name;
        float bad;
        bool wholeBlock;
    };

    // The partial cases hit the first and last sample plus every 37th sample. The whole-block
    // cases replace all 512 samples of both channels.
    const Case cases[] = {
        { "NaN samples", nanValue, false },    { "+Inf samples", infValue, false },
        { "-Inf samples", -infValue, false },  { "a block of NaN", nanValue, true },
        { "a block of +Inf", infValue, true },
    };

    for (const auto& badCase : cases)
    {
        // Oversampling indices 0 to 3. The last test shows latency is zero only at index 0.
        for (int factor = 0; factor < 4; ++factor)
        {
            SCOPED_TRACE (std::string (badCase.name) + ", oversampling index " + std::to_string (factor));

            // hit gets the bad samples, silenced gets zeros in their place, clean gets neither.
            OstrelAudioProcessor hit, silenced, clean;
            juce::MidiBuffer midi;

            // All three processors get the same settings and preparation, so they start identical
            // and differ only in what block 3 holds.
            for (auto* p : { &hit, &silenced, &clean })
            {
                p->setParamValue (ParamIDs::oversampling, (float) factor);
                p->setParamValue (ParamIDs::input, 12.0f);
                p->prepareToPlay (48000.0, blockSize);
            }

            juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize), c (2, blockSize);

            for (int block = 0; block < 60; ++block)
            {
                for (auto* buffer : { &a, &b, &c })
                    fillSine (*buffer, block * blockSize);

                if (block == 3)
                {
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < blockSize; ++i)
                            if (badCase.wholeBlock || i == 0 || i == blockSize - 1 || i % 37 == ch)
                            {
                                a.setSample (ch, i, badCase.bad);
                                b.setSample (ch, i, 0.0f);
                            }
                }

                hit.processBlock (a, midi);
                silenced.processBlock (b, midi);
                clean.processBlock (c, midi);

                ASSERT_TRUE (allFinite (a)) << "block " << block;
                ASSERT_TRUE (metersFiniteAndInRange (hit)) << "block " << block;
                // Asserting bit equality on every block, including those after block 3, requires
                // the bad samples to have been treated exactly as zeros. Any difference in filter
                // state would show up later.
                ASSERT_TRUE (bitIdentical (a, b)) << "block " << block;
                // The meters must also match the silenced processor, not only the audio.
                EXPECT_EQ (hit.outputLevel[0].load(), silenced.outputLevel[0].load());
                EXPECT_EQ (hit.clipAmount.load(), silenced.clipAmount.load());

                // Half a second later the filters have forgotten the silence.
                if (block >= 50)
                {
                    // Compared with the processor that never saw the bad block, not bit for bit
                    // but within recoveredTolerance.
                    EXPECT_LT (largestDifference (a, c), recoveredTolerance) << "block " << block;
                }
            }
        }
    }
}

TEST (HostInput, SamplesBeyondTheAudioRangeCannotPoisonTheChain)
{
    // Finite samples up to ±1e6 are audio and are processed; larger ones (a finite sample near the
    // float limit overflowed the filters and left NaN in them for good) count as silence. With mix
    // 0 the output is the dry input itself, so what came out shows which of the two happened.
    struct Case
    {
        float sample;
        bool processed;
    };

    // The cases bracket the limit: up to ±1e6 and the smallest normal float are processed. From
    // 1e7 up to ±FLT_MAX the sample counts as silence.
    const Case cases[] = { { FLT_MIN, true },  { 1.0e6f, true },   { -1.0e6f, true },  { 1.0e7f, false },
                           { 1.0e30f, false }, { FLT_MAX, false }, { -FLT_MAX, false } };

    for (const auto& hugeCase : cases)
    {
        SCOPED_TRACE (hugeCase.sample);
        OstrelAudioProcessor processor, reference;
        juce::MidiBuffer midi;

        for (auto* p : { &processor, &reference })
        {
            p->setParamValue (ParamIDs::oversampling, 0.0f);
            p->setParamValue (ParamIDs::mix, 0.0f);
            p->setParamValue (ParamIDs::input, 24.0f);
            p->prepareToPlay (48000.0, blockSize);
        }

        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        // One sample on channel 0 at index 10, with everything else silent.
        buffer.setSample (0, 10, hugeCase.sample);
        processor.processBlock (buffer, midi);
        // With mix 0 a processed sample comes out unchanged, and one counted as silence comes out
        // as 0.
        EXPECT_EQ (buffer.getSample (0, 10), hugeCase.processed ? hugeCase.sample : 0.0f);

        // The chain recovers: 0.6 s later it sounds like a processor that never saw the sample.
        for (int block = 0; block < 60; ++block)
        {
            juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
            fillSine (a, block * blockSize);
            fillSine (b, block * blockSize);
            processor.processBlock (a, midi);
            reference.processBlock (b, midi);
            ASSERT_TRUE (allFinite (a)) << "block " << block;
            ASSERT_TRUE (metersFiniteAndInRange (processor));

            // From block 50, about 0.53 s after the huge sample, output must match the reference
            // within the tolerance.
            if (block >= 50)
            {
                EXPECT_LT (largestDifference (a, b), recoveredTolerance) << "block " << block;
            }
        }
    }
}

//==============================================================================
TEST (HostInput, ProcessingBeforePrepareToPlayPassesFiniteInputThrough)
{
    // prepareToPlay is never called on this processor.
    OstrelAudioProcessor processor;
    juce::MidiBuffer midi;

    // Includes an empty block and 10000 samples, longer than any size a prepare would have given.
    for (int length : { 0, 1, 512, 10000 })
    {
        juce::AudioBuffer<float> buffer (2, length), expected (2, length);
        fillSine (buffer, 0);
        fillSine (expected, 0);

        // Only the last sample of channel 1 is NaN. The zero-length block has no sample to spoil.
        if (length > 0)
        {
            buffer.setSample (1, length - 1, nanValue);
            expected.setSample (1, length - 1, 0.0f);
        }

        processor.processBlock (buffer, midi);
        // Unprepared, the output must equal the input except that the NaN became zero.
        EXPECT_TRUE (bitIdentical (buffer, expected)) << "block of " << length;
    }
}

TEST (HostInput, AHostAskingForNoInputChannelsKeepsAWorkingLayout)
{
    OstrelAudioProcessor processor;
    juce::MidiBuffer midi;

    // The layout without inputs is refused, so preparing and processing continue in stereo.
    juce::AudioProcessor::BusesLayout noInputs;
    noInputs.inputBuses.add (juce::AudioChannelSet::disabled());
    noInputs.outputBuses.add (juce::AudioChannelSet::stereo());
    // Both the set and the support check refuse the layout with a disabled input bus.
    EXPECT_FALSE (processor.setBusesLayout (noInputs));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (noInputs));

    processor.prepareToPlay (48000.0, 256);
    // The refused layout left the stereo input in place.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);

    // A host that hands over fewer channels than the layout has, or none at all.
    for (int channels : { 0, 1, 2 })
    {
        // A zero-channel buffer gives processBlock no channel data at all. Amplitude 2 drives the
        // input past full scale.
        juce::AudioBuffer<float> buffer (channels, 256);
        fillSine (buffer, 0, 2.0f);
        processor.processBlock (buffer, midi);
        EXPECT_TRUE (allFinite (buffer)) << channels << " channels";
        EXPECT_TRUE (metersFiniteAndInRange (processor));
    }
}

TEST (HostInput, EverySampleRateAndBlockSizeAValidatorTriesGivesFiniteOutput)
{
    OstrelAudioProcessor processor;
    juce::MidiBuffer midi;
    processor.setParamValue (ParamIDs::input, 24.0f);

    for (double rate : { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0,
                         192000.0, 352800.0, 384000.0 })
    {
        for (int size : { 1, 2, 3, 16, 64, 100, 128, 441, 512, 1024, 2048, 4096, 8192 })
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, " + std::to_string (size) + " samples");
            // The same processor is re-prepared for every rate and size pair, so state from the
            // previous pair carries into the next.
            processor.prepareToPlay (rate, size);

            for (int factor = 0; factor < 4; ++factor)
            {
                processor.setParamValue (ParamIDs::oversampling, (float) factor);

                // A full block, then a single sample, then a full block again: fewer samples than
                // prepared, followed by a return to the full size.
                for (int length : { size, 1, size })
                {
                    juce::AudioBuffer<float> buffer (2, length);
                    fillSine (buffer, 0, 1.5f);
                    processor.processBlock (buffer, midi);
                    ASSERT_TRUE (allFinite (buffer));
                    ASSERT_TRUE (metersFiniteAndInRange (processor));
                }

                EXPECT_GE (processor.getLatencySamples(), 0);
                // Latency is never negative and is zero exactly when the oversampling index is 0.
                EXPECT_EQ (processor.getLatencySamples() == 0, factor == 0);
            }
        }
    }
}
