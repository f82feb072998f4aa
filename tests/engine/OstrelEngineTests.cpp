// The engine on its own, as a format drives it: no processor, editor or host. Its output, meters
// and latency equal the plain rendition of the chain bit for bit over any split into blocks; options
// and holds take effect at the next block.
#include "engine/OstrelEngine.h"
#include "support/ReferenceChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

void setAll (OstrelEngine& engine, const ReferenceSettings& settings)
{
    for (const auto& [id, value] : settings)
        engine.setParameter (Parameters::indexOf (id), value);
}

/** A 55 Hz and a 3.1 kHz tone and noise, beyond full scale at its peaks. */
juce::AudioBuffer<float> programme (int channels, int length)
{
    juce::AudioBuffer<float> buffer (channels, length);
    juce::Random random (11);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const double t = (double) i / rate;
            buffer.setSample (ch, i,
                              (float) (0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t)
                                       + 0.35 * std::sin (2.0 * juce::MathConstants<double>::pi * 3100.0 * t))
                                  + 0.3f * (random.nextFloat() * 2.0f - 1.0f));
        }

    return buffer;
}
} // namespace

TEST (Engine, OutputMetersAndLatencyEqualThePlainChainForAnySplitIntoBlocks)
{
    struct Case
    {
        const char* name;
        int channels, preparedBlock, hostBlock;
        ReferenceSettings start, later; // later: from the second third of the signal on
    };

    const Case cases[] = {
        { "punch 4x, blocks of 17", 2, 512, 17, { { "input", 6.0f } }, { { "shape", 5.0f }, { "mix", 70.0f } } },
        { "hard 1x, blocks of 700 prepared for 512",
          2,
          512,
          700,
          { { "mode", 1.0f }, { "oversampling", 0.0f } },
          { { "ceiling", -6.0f }, { "oversampling", 2.0f } } },
        { "soft 8x mono, blocks of 333 prepared for 256",
          1,
          256,
          333,
          { { "mode", 0.0f }, { "oversampling", 3.0f } },
          { { "lowProtect", 0.0f }, { "power", 0.0f } } },
        { "soft 2x, blocks of 1", 2, 64, 1, { { "oversampling", 1.0f } }, { { "edge", 30.0f }, { "master", -2.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto start = ReferenceChain::defaults();
        for (const auto& [id, value] : c.start)
            start[id] = value;

        OstrelEngine engine;
        setAll (engine, start);
        engine.prepare (rate, c.preparedBlock, c.channels);
        ReferenceChain reference (c.channels, rate, c.preparedBlock, start);

        const int length = 24000;
        auto actual = programme (c.channels, length);
        auto expected = actual;
        std::int64_t mismatches = 0, meterMismatches = 0;

        for (int from = 0; from < length; from += c.hostBlock)
        {
            if (from / c.hostBlock == (length / c.hostBlock) / 3)
                for (const auto& [id, value] : c.later)
                {
                    engine.setParameter (Parameters::indexOf (id), value);
                    reference.set (id, value);
                }

            const int n = std::min (c.hostBlock, length - from);
            float* channels[2] = { actual.getWritePointer (0, from),
                                   c.channels > 1 ? actual.getWritePointer (1, from) : nullptr };
            engine.process (channels, c.channels, n);

            // The engine runs a block longer than the prepared size as prepared-size pieces.
            for (int piece = from; piece < from + n; piece += c.preparedBlock)
            {
                juce::AudioBuffer<float> view (expected.getArrayOfWritePointers(), c.channels, piece,
                                               std::min (c.preparedBlock, from + n - piece));
                reference.process (view);
            }

            const auto readings = engine.getReadings();
            meterMismatches +=
                readings.inputLevel[0] != reference.inputLevel[0] || readings.inputLevel[1] != reference.inputLevel[1]
                || readings.outputLevel[0] != reference.outputLevel[0]
                || readings.outputLevel[1] != reference.outputLevel[1] || readings.clipAmount != reference.clipAmount;
            EXPECT_EQ (readings.latency, reference.getLatency());
        }

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < length; ++i)
                mismatches += actual.getSample (ch, i) != expected.getSample (ch, i);

        EXPECT_EQ (mismatches, 0);
        EXPECT_EQ (meterMismatches, 0);
    }
}

// The options are no host parameters: each switches at the next block and brings its latency, and
// only a change tells the caller so.
TEST (Engine, OptionsAndTheOversamplingChoiceBringTheirLatencyAtTheNextBlock)
{
    OstrelEngine engine;
    engine.setParameter (Parameters::indexOf (ParamIDs::oversampling), 0.0f);
    engine.prepare (rate, 256, 2);
    ASSERT_EQ (engine.getLatency(), 0);

    auto buffer = programme (2, 256);
    const auto run = [&]
    {
        engine.process (buffer.getArrayOfWritePointers(), 2, 256);
        return engine.getLatency();
    };

    EXPECT_TRUE (engine.setOption (OstrelEngine::Option::truePeakCeiling, true));
    EXPECT_FALSE (engine.setOption (OstrelEngine::Option::truePeakCeiling, true));
    EXPECT_EQ (engine.getLatency(), 0);
    const int truePeak = run();
    EXPECT_GT (truePeak, 0);

    engine.setParameter (Parameters::indexOf (ParamIDs::oversampling), 3.0f);
    const int truePeakAt8x = run();
    EXPECT_GT (truePeakAt8x, truePeak);

    engine.setOption (OstrelEngine::Option::truePeakCeiling, false);
    const int at8x = run();
    EXPECT_LT (at8x, truePeakAt8x);
    EXPECT_GT (at8x, 0);

    // Monitoring aids bring no latency.
    engine.setOption (OstrelEngine::Option::deltaListening, true);
    engine.setOption (OstrelEngine::Option::matchLoudness, true);
    EXPECT_EQ (run(), at8x);
    EXPECT_TRUE (engine.getOption (OstrelEngine::Option::deltaListening));
}

// A preset or a session applied as one holds processing off: blocks meanwhile are silence, and the
// engine carries on where it was once the hold ends.
TEST (Engine, BlocksWhileAHoldLivesAreSilence)
{
    OstrelEngine engine;
    engine.prepare (rate, 128, 2);
    auto held = programme (2, 128), after = programme (2, 128);

    {
        const OstrelEngine::ProcessingHold hold (engine);
        engine.process (held.getArrayOfWritePointers(), 2, 128);
        engine.processBypassed (held.getArrayOfWritePointers(), 2, 128);
    }

    EXPECT_EQ (held.getMagnitude (0, 128), 0.0f);

    engine.process (after.getArrayOfWritePointers(), 2, 128);
    EXPECT_GT (after.getMagnitude (0, 128), 0.1f);
}

// Outside every host's contract, a block before prepare passes through with unusable samples
// silenced, and nothing is measured.
TEST (Engine, BeforePreparingTheInputPassesThroughMadeSafe)
{
    OstrelEngine engine;
    std::vector<float> left { 0.5f, std::numeric_limits<float>::quiet_NaN(), -0.25f,
                              std::numeric_limits<float>::infinity() };
    std::vector<float> right (left.rbegin(), left.rend());
    float* channels[] = { left.data(), right.data() };

    engine.process (channels, 2, 4);

    EXPECT_EQ (left, (std::vector<float> { 0.5f, 0.0f, -0.25f, 0.0f }));
    EXPECT_EQ (right, (std::vector<float> { 0.0f, -0.25f, 0.0f, 0.5f }));
    EXPECT_EQ (engine.getReadings().inputLevel[0], 0.0f);
    EXPECT_EQ (engine.getLatency(), 0);
}
