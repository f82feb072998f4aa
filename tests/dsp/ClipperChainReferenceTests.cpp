// Guards the processing chain against changes of its output: ClipperChain, and processBlock on top
// of it, must give, bit for bit, what a plain, unoptimised rendition of the chain gives, over a
// table of modes, oversampling factors, values, parameter moves and block sizes. Any speed work on
// the chain has to keep these tests passing.
#include "PluginProcessor.h"
#include "dsp/ClipperChain.h"
#include "support/ReferenceChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// Each case builds a processor with a mono or stereo layout and the case's start settings,
// prepares it, and feeds it a fixed signal in host-sized blocks. A copy of every block goes
// through the reference in prepared-size chunks. Samples and meters are compared exactly after
// each block, and latency once at the end.
TEST (RenderChainReference, ProcessBlockOutputMetersAndLatencyEqualThePlainChain)
{
    struct Case
    {
        const char* name;
        int channels;
        // preparedBlock goes to prepareToPlay and hostBlock to each processBlock call; cases where
        // they differ check the chunking.
        int preparedBlock, hostBlock;
        ReferenceSettings start;
        ReferenceSettings later;
        bool laterAtOnce; // applied right after preparing, else from the second third of the blocks on
    };

    // Every parameter moves right after preparing, so all ramps run across block boundaries, also
    // for host blocks shorter and longer than the prepared size.
    const ReferenceSettings allMoving { { "input", 6.0f },  { "shape", 70.0f },     { "ceiling", -3.0f },
                                        { "output", 2.0f }, { "master", -1.5f },    { "mix", 80.0f },
                                        { "edge", 30.0f },  { "lowProtect", 90.0f } };
    // The arguments come as hostBlock, then preparedBlock, so "blocks of 700 prepared for 512"
    // passes 700, 512; allMoving is applied at block 0.
    const auto movingAtOnce =
        [&allMoving] (const char* name, int oversampling, int mode, int hostBlock, int preparedBlock)
    {
        return Case { name,
                      2,
                      preparedBlock,
                      hostBlock,
                      { { "oversampling", (float) oversampling }, { "mode", (float) mode } },
                      allMoving,
                      true };
    };

    const double rate = 48000.0;
    // Some later settings change oversampling mid-run, for example 3 to 0 in "punch 8x mono", so
    // latency and the resampling path switch while audio is flowing.
    const Case cases[] = {
        { "soft 1x", 2, 512, 512, { { "mode", 0.0f }, { "oversampling", 0.0f } }, { { "shape", 90.0f } }, false },
        { "hard 1x mono",
          1,
          64,
          64,
          { { "mode", 1.0f }, { "oversampling", 0.0f }, { "input", 9.0f } },
          { { "mix", 40.0f }, { "power", 0.0f } },
          false },
        { "punch 1x", 2, 100, 100, { { "oversampling", 0.0f }, { "edge", 60.0f } }, { { "ceiling", -6.0f } }, false },
        { "soft 2x",
          2,
          2048,
          2048,
          { { "mode", 0.0f }, { "oversampling", 1.0f }, { "lowProtect", 100.0f } },
          { { "input", 12.0f }, { "master", -3.0f } },
          false },
        { "hard 4x",
          2,
          512,
          512,
          { { "mode", 1.0f }, { "shape", 100.0f }, { "edge", -80.0f } },
          { { "oversampling", 3.0f }, { "output", 4.0f } },
          false },
        { "punch 4x",
          2,
          64,
          64,
          { { "input", 6.0f } },
          { { "shape", 5.0f }, { "mix", 70.0f }, { "edge", 30.0f } },
          false },
        { "punch 8x mono",
          1,
          333,
          333,
          { { "oversampling", 3.0f }, { "input", 10.0f } },
          { { "oversampling", 0.0f }, { "power", 0.0f } },
          false },
        { "soft 8x to 2x",
          2,
          256,
          256,
          { { "mode", 0.0f }, { "oversampling", 3.0f }, { "shape", 70.0f } },
          { { "oversampling", 1.0f }, { "lowProtect", 0.0f }, { "ceiling", -12.0f } },
          false },
        movingAtOnce ("punch 1x, all moving", 0, 2, 512, 512),
        movingAtOnce ("soft 1x, all moving, blocks of 1", 0, 0, 1, 512),
        movingAtOnce ("hard 1x, all moving, blocks of 17", 0, 1, 17, 512),
        movingAtOnce ("punch 1x, all moving, blocks of 700 prepared for 512", 0, 2, 700, 512),
        movingAtOnce ("soft 2x, all moving", 1, 0, 512, 512),
        movingAtOnce ("punch 4x, all moving", 2, 2, 512, 512),
        movingAtOnce ("hard 4x, all moving, blocks of 1", 2, 1, 1, 512),
        movingAtOnce ("punch 4x, all moving, blocks of 17", 2, 2, 17, 512),
        movingAtOnce ("soft 4x, all moving, blocks of 700 prepared for 512", 2, 0, 700, 512),
        movingAtOnce ("punch 4x, all moving, blocks of 100 prepared for 0", 2, 2, 100, 0),
        movingAtOnce ("hard 8x, all moving, blocks of 333 prepared for 256", 3, 1, 333, 256),
        movingAtOnce ("punch 8x, all moving, blocks of 64", 3, 2, 64, 64),
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // The case's values override the defaults, and the same map goes to the processor and the
        // reference, so both begin from identical settings.
        auto start = ReferenceChain::defaults();
        for (const auto& [id, value] : c.start)
            start[id] = value;

        OstrelAudioProcessor processor;
        const auto set = c.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        // ASSERT_TRUE returns from the whole test, so a rejected layout skips the remaining cases
        // as well.
        ASSERT_TRUE (processor.setBusesLayout (layout));

        for (const auto& [id, value] : start)
            processor.setParamValue (id, value);

        processor.setRateAndBufferSizeDetails (rate, c.preparedBlock);
        processor.prepareToPlay (rate, c.preparedBlock);
        // The processor runs a host block longer than the prepared size as prepared-size chunks, the
        // meters falling once per chunk; the reference is fed the same chunks.
        const int chunk = std::max (1, c.preparedBlock);
        // For "prepared for 0", chunk is max (1, 0) = 1, so the reference is set up for and fed
        // one sample at a time.
        ReferenceChain reference (c.channels, rate, chunk, start);

        // A fixed seed makes every run draw the same noise; both sides still get identical input,
        // because expected is copied from actual.
        juce::Random random (11);
        juce::MidiBuffer midi;
        // This gives about half a second at 48 kHz whatever the block size: 17 gives 1411 + 3 =
        // 1414 blocks, and 2048 gives 11 + 3 = 14.
        const int blocks = 24000 / c.hostBlock + 3;
        // For 14 blocks, laterFrom is 4; for laterAtOnce cases it is 0, so the changes land before
        // any audio.
        const int laterFrom = c.laterAtOnce ? 0 : blocks / 3;
        std::int64_t mismatches = 0, meterMismatches = 0;
        juce::String firstMismatch;

        for (int b = 0; b < blocks; ++b)
        {
            // Both sides take the later settings at the same block boundary, before that block is
            // processed.
            if (b == laterFrom)
                for (const auto& [id, value] : c.later)
                {
                    processor.setParamValue (id, value);
                    reference.set (id, value);
                }

            juce::AudioBuffer<float> actual (c.channels, c.hostBlock);
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < c.hostBlock; ++i)
                {
                    // t counts samples from the start of the run, so the sines continue unbroken
                    // across blocks. The two sines plus ±0.3 noise can peak near 1.25.
                    const double t = (double) (b * c.hostBlock + i) / rate;
                    actual.setSample (ch, i,
                                      (float) (0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t)
                                               + 0.35 * std::sin (2.0 * juce::MathConstants<double>::pi * 3100.0 * t))
                                          + 0.3f * (random.nextFloat() * 2.0f - 1.0f));
                }

            // The copy is made before processBlock, so the reference works on the same input the
            // processor saw.
            juce::AudioBuffer<float> expected (actual);
            processor.processBlock (actual, midi);

            // The last piece may be short: a host block of 700 with chunk 512 gives pieces of 512
            // and 188. Each piece refers to expected's memory, so reference.process writes its
            // output there.
            for (int from = 0; from < c.hostBlock; from += chunk)
            {
                juce::AudioBuffer<float> piece (expected.getArrayOfWritePointers(), c.channels, from,
                                                std::min (chunk, c.hostBlock - from));
                reference.process (piece);
            }

            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < c.hostBlock; ++i)
                    if (actual.getSample (ch, i) != expected.getSample (ch, i))
                    {
                        // Every mismatch is counted, but only the first is described, to keep the
                        // message short.
                        if (mismatches++ == 0)
                            firstMismatch << "block " << b << ", channel " << ch << ", sample " << i << ": "
                                          << actual.getSample (ch, i) << " instead of " << expected.getSample (ch, i);
                    }

            // Meters are read only after the whole host block, and compared with != on floats, so
            // any difference at all counts.
            meterMismatches += processor.inputLevel[0].load() != reference.inputLevel[0]
                               || processor.inputLevel[1].load() != reference.inputLevel[1]
                               || processor.outputLevel[0].load() != reference.outputLevel[0]
                               || processor.outputLevel[1].load() != reference.outputLevel[1]
                               || processor.clipAmount.load() != reference.clipAmount;
        }

        EXPECT_EQ (mismatches, 0) << firstMismatch;
        EXPECT_EQ (meterMismatches, 0);
        // Latency is checked after the last settings, so it reflects the final oversampling
        // choice.
        EXPECT_EQ (processor.getLatencySamples(), reference.getLatency());
    }
}

// This test drives ClipperChain directly with explicit values instead of parameters. Every third
// block is steady; the others ramp or jitter. Output samples, per-channel peaks and clipSum must
// all equal the reference's.
TEST (ClipperChainReference, OutputAndMeasuresEqualThePlainChainForSteadyAndRampingValues)
{
    // Each block's values are either steady or ramp from the last block's to new ones; "jitter"
    // blocks give every sample values of its own, so the curve changes from sample to sample.
    struct Case
    {
        const char* name;
        int channels;
        int blockSize;
        int mode;
        // With three indices and 29 blocks, b * 3 / 29 selects index 0 for blocks 0–9, 1 for 10–19
        // and 2 for 20–28.
        std::vector<int> osIndices; // one after another, a third of the blocks each
        bool jitter;
    };

    const Case cases[] = {
        { "soft 1x, blocks of 1", 2, 1, 0, { 0 }, false },     { "hard 2x then 1x, mono", 1, 61, 1, { 1, 0 }, false },
        { "punch 4x, 8x, 2x", 2, 512, 2, { 2, 3, 1 }, false }, { "soft 8x, jitter", 2, 97, 0, { 3 }, true },
        { "punch 1x, jitter, mono", 1, 256, 2, { 0 }, true },
    };

    const double rate = 44100.0;
    using Values = ReferenceChain::Values;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        auto start = ReferenceChain::defaults();
        // The reference starts on the first oversampling index; later changes reach it through
        // processWith's osIndex.
        start["oversampling"] = (float) c.osIndices.front();
        ReferenceChain reference (c.channels, rate, c.blockSize, start);
        ClipperChain chain;
        // The argument order here is rate, block size, channels, unlike the reference
        // constructor's channels-first order.
        chain.prepare (rate, c.blockSize, c.channels);

        juce::Random random (5);
        // Nine values per call: four gains drawn in dB, a value from 1 to 8, three fractions (one
        // signed) and a 0-or-1 flag.
        const auto randomValues = [&random]
        {
            const auto between = [&random] (float low, float high) { return low + (high - low) * random.nextFloat(); };
            return Values { juce::Decibels::decibelsToGain (between (-24.0f, 24.0f)),
                            between (1.0f, 8.0f),
                            juce::Decibels::decibelsToGain (between (-24.0f, 24.0f)),
                            juce::Decibels::decibelsToGain (between (-24.0f, 24.0f)),
                            between (0.0f, 1.0f),
                            between (-1.0f, 1.0f),
                            between (0.0f, 1.0f),
                            juce::Decibels::decibelsToGain (between (-12.0f, 0.0f)),
                            random.nextBool() ? 1.0f : 0.0f };
        };

        // For blocks of 1 this gives 12006 blocks, and for 61 it gives 196 + 6 = 202.
        const int blocks = 12000 / c.blockSize + 6;
        Values previous = randomValues();
        int latency = -1;
        std::int64_t mismatches = 0, measureMismatches = 0;

        for (int b = 0; b < blocks; ++b)
        {
            // Integer division splits the blocks into equal runs, one per entry of osIndices, in
            // order.
            const int osIndex = c.osIndices[(size_t) (b * (int) c.osIndices.size() / blocks)];

            // The chain's owner applies a latency change; the reference does it by itself.
            if (chain.latencyFor (osIndex) != latency)
            {
                // latency starts at -1, so the first block always applies one; afterwards only a
                // change of osIndex does.
                latency = chain.latencyFor (osIndex);
                chain.applyLatency (osIndex);
            }

            // Steady blocks are 0, 3, 6 and so on. For these, next equals previous, so the
            // following ramp starts from the held values.
            const bool steady = b % 3 == 0;
            const Values next = steady ? previous : randomValues();
            std::vector<Values> perSample ((size_t) c.blockSize);
            std::array<std::vector<float>, ClipperChain::numValues> arrays;

            for (size_t k = 0; k < ClipperChain::numValues; ++k)
            {
                arrays[k].resize ((size_t) c.blockSize);

                for (int i = 0; i < c.blockSize; ++i)
                {
                    // With t = (i + 1) / blockSize, a block of 4 gives 0.25, 0.5, 0.75, 1. The
                    // first sample is already one step past previous, and the last reaches next.
                    const float t = (float) (i + 1) / (float) c.blockSize;
                    // In jitter blocks each sample of each value calls randomValues afresh and
                    // keeps only the k-th entry, so values jump from sample to sample.
                    const float value =
                        c.jitter && ! steady ? randomValues()[k] : previous[k] + (next[k] - previous[k]) * t;
                    // The same number goes in column-wise for the chain's per-value arrays and
                    // row-wise for the reference's per-sample Values.
                    arrays[k][(size_t) i] = perSample[(size_t) i][k] = steady ? previous[k] : value;
                }
            }

            previous = next;

            juce::AudioBuffer<float> actual (c.channels, c.blockSize);
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < c.blockSize; ++i)
                {
                    const double t = (double) (b * c.blockSize + i) / rate;
                    float x = (float) (0.7 * std::sin (2.0 * juce::MathConstants<double>::pi * 80.0 * t))
                              + 0.4f * (random.nextFloat() * 2.0f - 1.0f);

                    // Now and then a sample that is not audio, which both take as silence.
                    if (random.nextInt (500) == 0)
                        x = random.nextBool() ? std::numeric_limits<float>::quiet_NaN() : 3.0e7f;

                    actual.setSample (ch, i, x);
                }

            juce::AudioBuffer<float> expected (actual);
            ClipperChain::Measures measured;

            // Steady blocks use the overload taking one Values for the whole block; the others
            // pass one pointer per value, into arrays.
            if (steady)
                measured = chain.process (actual.getArrayOfWritePointers(), c.channels, c.blockSize, c.mode, osIndex,
                                          previous);
            else
            {
                // ramps only points into arrays, which must stay alive until process returns.
                ClipperChain::RampingValues ramps;
                for (size_t k = 0; k < ClipperChain::numValues; ++k)
                    ramps[k] = arrays[k].data();

                measured =
                    chain.process (actual.getArrayOfWritePointers(), c.channels, c.blockSize, c.mode, osIndex, ramps);
            }

            // The reference processes expected in place, using the same per-sample values, and
            // returns its own measures.
            const auto wanted = reference.processWith (expected, c.mode, osIndex, perSample);

            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < c.blockSize; ++i)
                    mismatches += actual.getSample (ch, i) != expected.getSample (ch, i);

            // Peaks are compared per channel and exactly, so any difference in level detection
            // counts.
            for (int ch = 0; ch < c.channels; ++ch)
                measureMismatches +=
                    measured.inputPeak[ch] != wanted.inputPeak[ch] || measured.outputPeak[ch] != wanted.outputPeak[ch];

            // clipSum must match bit for bit too, which requires the chain to sum in the same
            // order as the reference.
            measureMismatches += measured.clipSum != wanted.clipSum;
        }

        EXPECT_EQ (mismatches, 0);
        EXPECT_EQ (measureMismatches, 0);
    }
}
