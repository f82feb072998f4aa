// The three parts of the true-peak stage on their own: the top band's split (its delay, its fade
// and hold, the detector's readings taking effect), the detector (its latency and the points it
// reads, its gate) and the gain ramp (never over a need, back to exactly 1).
#include "dsp/PeakGainRamp.h"
#include "dsp/TopBandSplit.h"
#include "dsp/TruePeakDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

struct SplitRun
{
    std::vector<float> out, cuts;
};

/** The split over a mono signal with threshold 1, in batches of four (or fewer at a chunk's end),
    noting the detector's reading of sample readAt as near.
*/
SplitRun runSplit (const std::vector<float>& input, int readAt)
{
    TopBandSplit split;
    split.prepare (sampleRate, 0);

    const int n = (int) input.size();
    SplitRun run { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    const std::vector<float> thresholds ((size_t) n, 1.0f);
    const float* const channels[1] = { input.data() };

    for (int chunkStart = 0; chunkStart < n; chunkStart += TopBandSplit::chunk)
    {
        const int chunkEnd = std::min (n, chunkStart + TopBandSplit::chunk);
        split.write<1> (channels, chunkStart, chunkEnd - chunkStart);

        for (int start = chunkStart; start < chunkEnd; start += 3)
        {
            const int count = std::min (3, chunkEnd - start);
            float* const out[1] = { run.out.data() + start };
            split.process<1> (count, thresholds.data() + start, out, run.cuts.data() + start);

            bool near[4] {};
            for (int j = 0; j < count; ++j)
                near[j] = start + j == readAt;
            split.noteReadings (near, count);
        }
    }

    return run;
}

std::vector<float> quietNoise (int n)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> level (-0.1f, 0.1f);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = level (random);
    return x;
}

TEST (TopBandSplit, PassesSamplesDelayedThenFadesOutTheBandAroundANearSampleAndHoldsItOut)
{
    constexpr int n = 30000, loud = 100, half = TopBandSplit::half;
    constexpr int hold = (int) (sampleRate * 0.5 + 0.5);
    auto input = quietNoise (n);
    input[loud] = 0.96f; // over the trigger, 0.949511
    const auto run = runSplit (input, -1);
    const auto taps = TopBandSplit::designTaps();

    for (int i = 0; i < n; ++i)
    {
        const int k = i - loud;
        const float expectedCut = k < 0             ? 0.0f
                                  : k < half        ? (float) (k + 1) / (float) half
                                  : k < hold        ? 1.0f
                                  : k < hold + half ? (float) (hold + half - 1 - k) / (float) half
                                                    : 0.0f;
        ASSERT_EQ (run.cuts[(size_t) i], expectedCut) << i;

        // The sample half back, less its top band by the cut: the low band summed over the taps in
        // order.
        const float delayed = i >= half ? input[(size_t) (i - half)] : 0.0f;
        float low = 0.0f;
        for (int t = 0; t < TopBandSplit::length; ++t)
            low += taps[(size_t) t] * (i >= t ? input[(size_t) (i - t)] : 0.0f);

        ASSERT_EQ (run.out[(size_t) i], expectedCut > 0.0f ? delayed - expectedCut * (delayed - low) : delayed) << i;
    }
}

TEST (TopBandSplit, ActsOnTheDetectorsReadingTheDelayLater)
{
    constexpr int read = 200;
    const auto run = runSplit (quietNoise (400), read);

    EXPECT_EQ (run.cuts[read + TopBandSplit::readingDelay - 1], 0.0f);
    EXPECT_EQ (run.cuts[read + TopBandSplit::readingDelay], 1.0f / (float) TopBandSplit::half);
}

/** The detector's peaks over a stereo signal (right at half the left), a sample at a time. */
std::vector<float> detect (const std::vector<float>& left, float floor)
{
    TruePeakDetector detector;
    detector.prepare (sampleRate, 0);
    detector.setFloor (floor);

    std::vector<float> peaks (left.size());

    for (size_t i = 0; i < left.size(); ++i)
    {
        const float right = 0.5f * left[i];
        const float* const samples[2] = { &left[i], &right };
        detector.process<2> (samples, 1, &peaks[i]);
    }

    return peaks;
}

TEST (TruePeakDetector, ReadsAnImpulseLatencySamplesLate)
{
    std::vector<float> x (300, 0.0f);
    x[100] = 0.5f;
    const auto peaks = detect (x, 0.0f);

    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (peaks[(size_t) i], 0.0f) << i;

    const auto largest = std::max_element (peaks.begin(), peaks.end());
    EXPECT_EQ (largest - peaks.begin(), 100 + TruePeakDetector::latency);
    EXPECT_EQ (*largest, 0.5f);
}

TEST (TruePeakDetector, ReadsTheCrestBetweenTheSamplesUnlessTheFloorIsOutOfReach)
{
    // A quarter of the sample rate, a quarter cycle off: samples at ±0.707, crests of 1 between.
    std::vector<float> x (600);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) std::sin (1.5707963267948966 * (double) i + 0.7853981633974483);

    const auto open = detect (x, 0.5f);
    const auto gated = detect (x, 100.0f);

    for (size_t i = 200; i < x.size(); ++i)
    {
        ASSERT_NEAR (open[i], 1.0f, 0.01f) << i;
        ASSERT_LE (gated[i], 0.7072f) << i;
    }
}

TEST (PeakGainRamp, GivesEachSampleAtMostItsNeedAndReturnsToExactlyOne)
{
    PeakGainRamp ramp;
    ramp.prepare (sampleRate);
    const int length = ramp.getLength();
    ASSERT_EQ (length, PeakGainRamp::lengthFor (sampleRate));

    constexpr int n = 400, first = 100, deepest = 103;
    std::vector<float> needs ((size_t) n, 1.0f), gains ((size_t) n);
    needs[first] = 0.5f;
    needs[deepest] = 0.25f;

    for (int start = 0, count = 1; start < n; start += count, count = count % PeakGainRamp::maxCount + 1)
        ramp.process (needs.data() + start, std::min (count, n - start), gains.data() + start);

    // The gain given with need m is for sample m − (length − 1).
    for (int m = 0; m < n; ++m)
    {
        const int sample = m - (length - 1);
        ASSERT_LE (gains[(size_t) m], sample >= 0 ? needs[(size_t) sample] : 1.0f) << m;
        ASSERT_EQ (gains[(size_t) m] == 1.0f, m < first || m >= deepest + 2 * length - 1) << m;
    }

    EXPECT_EQ (gains[(size_t) (deepest + length - 1)], 0.25f);
}
} // namespace
