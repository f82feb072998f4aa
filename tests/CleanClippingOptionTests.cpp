// The processor's Clean clipping option while audio runs: the latency it reports, the crossfade
// when it is switched, and Classic's output once it is switched off again. Its session state and
// presets are with the other options (TruePeakOptionTests); the chain's own checks are in
// dsp/CleanClipperTests.
#include "PluginProcessor.h"
#include "state/ParameterTable.h"
#include "support/ProcessInBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;
constexpr int fadeLength = 882; // 20 ms at 44.1 kHz

std::unique_ptr<OstrelAudioProcessor> makeProcessor (float oversampling, bool clean, bool truePeak = false)
{
    auto processor = std::make_unique<OstrelAudioProcessor>();
    processor->setParamValue (ParamIDs::oversampling, oversampling);
    processor->setCleanClipping (clean);
    processor->setTruePeakCeiling (truePeak);
    processor->prepareToPlay (rate, blockSize);
    return processor;
}

/** Two smooth sines driven into the ceiling, different on the two channels. */
juce::AudioBuffer<float> makeSignal (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (
                c, i,
                2.5f * (float) std::sin (juce::MathConstants<double>::twoPi * (c == 0 ? 187.0 : 1290.0) * i / rate));

    return buffer;
}

/** Processes in blocks, switching Clean before each block listed. */
void processSwitching (OstrelAudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                       std::initializer_list<int> switchAt)
{
    juce::MidiBuffer midi;

    for (int start = 0, block = 0; start < buffer.getNumSamples(); start += blockSize, ++block)
    {
        if (std::find (switchAt.begin(), switchAt.end(), block) != switchAt.end())
            processor.setCleanClipping (! processor.isCleanClipping());

        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start,
                                       std::min (blockSize, buffer.getNumSamples() - start));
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

TEST (CleanClippingOption, ReportsItsLatencyWhileOnAtMostOneMillisecondMore)
{
    for (const float oversampling : { 0.0f, 1.0f, 2.0f, 3.0f })
        for (const bool truePeak : { false, true })
        {
            auto processor = makeProcessor (oversampling, false, truePeak);
            auto silence = makeSignal (blockSize);
            silence.clear();
            processInBlocks (*processor, silence, blockSize);
            const int classic = processor->getLatencySamples();

            processor->setCleanClipping (true);
            processInBlocks (*processor, silence, blockSize);
            const int clean = processor->getLatencySamples();
            EXPECT_GT (clean, classic) << "oversampling " << oversampling << ", true peak " << truePeak;
            EXPECT_LE (clean - classic, (int) (rate * 0.001)) << "oversampling " << oversampling;

            // Prepared with it on, it reports the same.
            EXPECT_EQ (clean, makeProcessor (oversampling, true, truePeak)->getLatencySamples());

            processor->setCleanClipping (false);
            processInBlocks (*processor, silence, blockSize);
            EXPECT_EQ (classic, processor->getLatencySamples());
        }
}

TEST (CleanClippingOption, SwitchingWhileAudioRunsCrossfadesWithoutAStep)
{
    for (const float oversampling : { 0.0f, 1.0f, 3.0f })
        for (const bool truePeak : { false, true })
        {
            SCOPED_TRACE ("oversampling " + std::to_string ((int) oversampling) + ", true peak "
                          + std::to_string (truePeak));
            const int onAt = 16, offAt = 32, blocks = 48;
            auto switched = makeSignal (blockSize * blocks);
            auto processor = makeProcessor (oversampling, false, truePeak);
            processSwitching (*processor, switched, { onAt, offAt });

            // Within each steady stretch the output moves by at most this much from one sample to
            // the next; across each switch (its path's filling, then the fade) no more than that.
            const int settle = 2 * fadeLength;
            const float steady = std::max ({ largestStep (switched, blockSize * 4, blockSize * onAt),
                                             largestStep (switched, blockSize * onAt + settle, blockSize * offAt),
                                             largestStep (switched, blockSize * offAt + settle, blockSize * blocks) });
            const float across = std::max (largestStep (switched, blockSize * onAt - 8, blockSize * onAt + settle),
                                           largestStep (switched, blockSize * offAt - 8, blockSize * offAt + settle));
            EXPECT_LE (across, 1.25f * steady);
        }
}

TEST (CleanClippingOption, SwitchedOffAgainTheOutputIsClassicsOnceTheFadeIsOver)
{
    // At 2x the Classic path holds nothing that lasts longer than its filters, so once it has
    // filled them and faded in, it is where it would have been had Clean never been switched on.
    const int onAt = 10, offAt = 20, blocks = 30;
    auto never = makeSignal (blockSize * blocks), switched = never;
    auto classic = makeProcessor (1.0f, false);
    auto processor = makeProcessor (1.0f, false);
    processSwitching (*classic, never, {});
    processSwitching (*processor, switched, { onAt, offAt });

    const int back = blockSize * offAt + 2 * fadeLength;
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (0, std::memcmp (never.getReadPointer (c, back), switched.getReadPointer (c, back),
                                   sizeof (float) * (size_t) (never.getNumSamples() - back)))
            << "channel " << c;
}
} // namespace
