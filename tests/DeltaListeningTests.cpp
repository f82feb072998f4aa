// Delta listening: what it outputs (the take-off that completes the normal output to the unclipped
// chain's), its silence under the knee, its latency and its crossfade (MatchLoudnessTests: that no
// session keeps it).
#include "PluginProcessor.h"
#include "state/ParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int fadeLength = 960; // 20 ms at 48 kHz

struct Settings
{
    float oversampling = 2.0f;
    bool truePeak = false;
    float mix = 100.0f;
    bool delta = false;
    float shape = 40.0f; // set after preparing, so it moves over the first 30 ms when not 40
    bool clean = false;
};

std::unique_ptr<OstrelAudioProcessor> makeProcessor (const Settings& s)
{
    auto processor = std::make_unique<OstrelAudioProcessor>();
    processor->setParamValue (ParamIDs::mode, 1.0f); // Hard
    processor->setParamValue (ParamIDs::oversampling, s.oversampling);
    processor->setParamValue (ParamIDs::mix, s.mix);
    processor->setParamValue (ParamIDs::edge, 40.0f);
    processor->setTruePeakCeiling (s.truePeak);
    processor->setCleanClipping (s.clean);
    processor->prepareToPlay (rate, blockSize);
    processor->setParamValue (ParamIDs::shape, s.shape);
    processor->setDeltaListening (s.delta);
    return processor;
}

/** Two different sines with some noise on the two channels, at the given peak level. */
juce::AudioBuffer<float> makeSignal (int numSamples, float level, float noise = 0.15f)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (5);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
        {
            const double phase = juce::MathConstants<double>::twoPi * (c == 0 ? 110.0 : 1370.0) * i / rate;
            buffer.setSample (
                c, i, level * ((1.0f - noise) * (float) std::sin (phase) + noise * (2.0f * random.nextFloat() - 1.0f)));
        }

    return buffer;
}

/** Processes the buffer in place in blocks; before block number switchAt[k], delta listening is
    set to the opposite of what it was.
*/
void process (OstrelAudioProcessor& processor, juce::AudioBuffer<float>& buffer,
              std::initializer_list<int> switchAt = {})
{
    juce::MidiBuffer midi;

    for (int start = 0, block = 0; start < buffer.getNumSamples(); start += blockSize, ++block)
    {
        if (std::find (switchAt.begin(), switchAt.end(), block) != switchAt.end())
            processor.setDeltaListening (! processor.isDeltaListening());

        const int n = std::min (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start, n);
        processor.processBlock (view, midi);
    }
}

/** The largest |x[i] − x[i − 1]| over both channels from sample start to end. */
float largestStep (const juce::AudioBuffer<float>& x, int start, int end)
{
    float step = 0.0f;

    for (int c = 0; c < 2; ++c)
        for (int i = std::max (1, start); i < end; ++i)
            step = std::max (step, std::abs (x.getSample (c, i) - x.getSample (c, i - 1)));

    return step;
}

TEST (DeltaListening, AddedToTheNormalOutputGivesTheChainThatNothingClips)
{
    // Hard mode, up to 12 dB into the curve; the unclipped chain is the same chain with the input
    // 40 dB down (far under the knee, where Hard is linear) and its output 40 dB up again. The
    // shape moves at first, so the knee does too; the chains' latencies have passed after 256
    // samples.
    const float level = 3.0f, down = 0.01f, shape = 80.0f;
    const int length = blockSize * 24, settled = 256;

    for (const float oversampling : { 0.0f, 1.0f, 2.0f, 3.0f })
        for (const bool truePeak : { false, true })
            for (const float mix : { 100.0f, 50.0f })
                for (const bool clean : { false, true })
                {
                    SCOPED_TRACE ("oversampling " + std::to_string ((int) oversampling) + ", true peak "
                                  + std::to_string (truePeak) + ", mix " + std::to_string ((int) mix) + ", clean "
                                  + std::to_string (clean));

                    auto normal = makeSignal (length, level), delta = normal, linear = normal;
                    linear.applyGain (down);

                    process (*makeProcessor ({ oversampling, truePeak, mix, false, shape, clean }), normal);
                    process (*makeProcessor ({ oversampling, truePeak, mix, true, shape, clean }), delta);
                    process (*makeProcessor ({ oversampling, truePeak, mix, false, shape, clean }), linear);
                    linear.applyGain (1.0f / down);

                    const float peak = linear.getMagnitude (settled, length - settled);
                    float takeOff = 0.0f, error = 0.0f;

                    for (int c = 0; c < 2; ++c)
                        for (int i = settled; i < length; ++i)
                        {
                            takeOff = std::max (takeOff, std::abs (delta.getSample (c, i)));
                            error = std::max (error, std::abs (normal.getSample (c, i) + delta.getSample (c, i)
                                                               - linear.getSample (c, i)));
                        }

                    EXPECT_GT (takeOff, 0.1f * peak) << "the clipper takes off nothing";
                    EXPECT_LE (error, peak * std::pow (10.0f, -90.0f / 20.0f)) << "peak " << peak;
                }
}

TEST (DeltaListening, UnderTheKneeOfTheHardCurveItIsSilentFromTheFirstSampleAndTheLatencyStays)
{
    // Shape 40: the knee is at 0.7645; the signal stays under it at every factor.
    const float level = 0.4f;

    for (const float oversampling : { 0.0f, 1.0f, 2.0f, 3.0f })
        for (const bool truePeak : { false, true })
            for (const bool clean : { false, true })
            {
                auto off = makeProcessor ({ oversampling, truePeak, 100.0f, false, 40.0f, clean });
                auto on = makeProcessor ({ oversampling, truePeak, 100.0f, true, 40.0f, clean });
                auto a = makeSignal (blockSize * 8, level), b = a;
                process (*off, a);
                process (*on, b);

                EXPECT_EQ (off->getLatencySamples(), on->getLatencySamples());
                EXPECT_LE (b.getMagnitude (0, b.getNumSamples()), level * 1.0e-6f)
                    << "oversampling " << oversampling << ", true peak " << truePeak << ", clean " << clean;
            }
}

TEST (DeltaListening, SwitchingMidStreamCrossfadesAndOffAgainIsTodaysOutputExactly)
{
    for (const bool truePeak : { false, true })
    {
        SCOPED_TRACE ("true peak " + std::to_string (truePeak));
        const int onAt = 16, offAt = 32, blocks = 48;

        // Smooth sines, so that a step from the clipped output to the take-off would stand out.
        auto never = makeSignal (blockSize * blocks, 3.0f, 0.0f), switched = never;
        auto today = makeProcessor ({ 2.0f, truePeak, 100.0f, false });
        auto listener = makeProcessor ({ 2.0f, truePeak, 100.0f, false });
        process (*today, never);
        const int latency = listener->getLatencySamples();
        process (*listener, switched, { onAt, offAt });
        EXPECT_EQ (latency, listener->getLatencySamples());

        // Within each steady stretch the output moves by at most this much from one sample to the
        // next; the fades add at most the distance between the two over the fade's length.
        const float steady = std::max (largestStep (switched, blockSize * 4, blockSize * onAt),
                                       largestStep (switched, blockSize * onAt + fadeLength, blockSize * offAt));
        const float across = std::max (largestStep (switched, blockSize * onAt - 8, blockSize * onAt + fadeLength),
                                       largestStep (switched, blockSize * offAt - 8, blockSize * offAt + fadeLength));
        EXPECT_LE (across, 1.25f * steady);

        const int back = blockSize * offAt + fadeLength;
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (0, std::memcmp (never.getReadPointer (c, back), switched.getReadPointer (c, back),
                                       sizeof (float) * (size_t) (never.getNumSamples() - back)))
                << "channel " << c;
    }
}
} // namespace
