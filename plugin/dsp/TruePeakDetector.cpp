#include "TruePeakDetector.h"

#include "DesignMath.h"
#include "lanes/Float8.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793;
// A low beta and a cut-off at the Nyquist frequency keep the response near it high: clipped
// material carries much of its inter-sample peak there, and a detector that reads it low lets it
// through (measured with sweeps and noise driven into a hard clip).
constexpr double kaiserBeta = 6.0;

constexpr int batch = TruePeakDetector::batch;
using FoldedTaps = TruePeakDetector::FoldedTaps;
constexpr int foldedLength = TruePeakDetector::foldedLength, foldedRows = TruePeakDetector::foldedRows;
constexpr int lastTap = TruePeakDetector::tapsPerPhase - 1;
static_assert (foldedLength == 32 && foldedRows == 7, "the lanes below hold 4 runs of 8 and 8 rows");

/** The meter's taps with the phases in lanes (taps[p][k] at byDelay[k][p]), the rows in use and
    how far back from the newest sample the first row reads.
*/
struct MeterDelayTaps
{
    const std::array<std::array<float, TruePeakDetector::meterPhases>, TruePeakDetector::meterMaxRows>& byDelay;
    int rows;
    int start;
};

/** The largest of longPeaks (magnitudes of the long detector's points) and of the magnitudes of
    the meter's four points of each channel.
*/
inline float largestPoint (Float4 longPeaks, Float4 leftMeter, Float4 rightMeter) noexcept
{
    float points[4];
    Float4::max (longPeaks, Float4::max (Float4::abs (leftMeter), Float4::abs (rightMeter))).store (points);
    return std::max (std::max (points[0], points[1]), std::max (points[2], points[3]));
}

/** Sums of neighbouring lanes: a0 + a1, a2 + a3, b0 + b1, b2 + b3 (as Float8::pairSums in each half). */
inline Float4 pairSums (Float4 a, Float4 b) noexcept { return Float4::evenLanes (a, b) + Float4::oddLanes (a, b); }

/** The magnitudes of the points of the long detector that folds as described at designFoldedTaps,
    for the channel whose newest sample is newest[0]: phases 1 … 4 and 7 … 4 in the lanes.
*/
inline Float4 foldedPeaks (const FoldedTaps& rows, const float* newest) noexcept
{
    float sums[foldedLength], differences[foldedLength];

    for (int j = 0; j < foldedLength; ++j)
    {
        sums[j] = newest[-j] + newest[j - lastTap];
        differences[j] = newest[-j] - newest[j - lastTap];
    }

    // Each row's eight lanes as two halves; row 7 is zero, so that rows 4 … 7 reduce like 0 … 3.
    Float4 low[8], high[8];

    for (int r = 0; r < foldedRows; ++r)
    {
        const float* const values = r < 4 ? sums : differences;
        const float* const row = rows[(size_t) r].data();
        low[r] = Float4::load (row) * Float4::load (values);
        high[r] = Float4::load (row + 4) * Float4::load (values + 4);

        for (int j = 8; j < foldedLength; j += 8)
        {
            low[r] = low[r] + Float4::load (row + j) * Float4::load (values + j);
            high[r] = high[r] + Float4::load (row + j + 4) * Float4::load (values + j + 4);
        }
    }

    low[7] = high[7] = Float4::zero();

    // Lanes 0 + 1, 2 + 3, 4 + 5, 6 + 7 of each row; then of two rows their two halves' sums; then
    // of four rows those halves added.
    Float4 pairs[8], halves[4], totals[2];

    for (int r = 0; r < 8; ++r)
        pairs[r] = pairSums (low[r], high[r]);

    for (int r = 0; r < 4; ++r)
        halves[r] = pairSums (pairs[2 * r], pairs[2 * r + 1]);

    for (int r = 0; r < 2; ++r)
        totals[r] = pairSums (halves[2 * r], halves[2 * r + 1]);

    return Float4::max (Float4::abs (totals[0] + totals[1]), Float4::abs (totals[0] - totals[1]));
}

/** largestPoint with the meter's points of the newest samples left[0] and right[0] (with one
    channel, right is left and is not summed again).
*/
template <int channelCount>
inline float largestPoint (Float4 longPeaks, const MeterDelayTaps& meterTaps, const float* left,
                           const float* right) noexcept
{
    Float4 leftMeter = Float4::zero(), rightMeter = Float4::zero();
    const int meterStart = meterTaps.start;

    for (int k = 0; k < meterTaps.rows; ++k)
    {
        const Float4 taps = Float4::load (meterTaps.byDelay[(size_t) k].data());
        leftMeter = leftMeter + taps * Float4::broadcast (left[-meterStart - k]);

        if constexpr (channelCount == 2)
            rightMeter = rightMeter + taps * Float4::broadcast (right[-meterStart - k]);
    }

    return largestPoint (longPeaks, leftMeter, channelCount == 2 ? rightMeter : leftMeter);
}

/** The largest magnitude of the detector's points of the newest sample (left[0], right[0]) and
    the ones before. With one channel, right is left and is not summed again.
*/
template <int channelCount>
float detectPeak (const FoldedTaps& rows, const MeterDelayTaps& meterTaps, const float* left,
                  const float* right) noexcept
{
    Float4 longPeaks = foldedPeaks (rows, left);

    if constexpr (channelCount == 2)
        longPeaks = Float4::max (longPeaks, foldedPeaks (rows, right));

    return largestPoint<channelCount> (longPeaks, meterTaps, left, right);
}

#if OSTREL_FLOAT8_AVX2
/** foldedPeaks with each row's eight lanes in one register: the same arithmetic lane for lane,
    so the same bits.
*/
OSTREL_AVX2 inline Float4 foldedPeaksAvx2 (const FoldedTaps& rows, const float* newest) noexcept
{
    Float8 lanes[8];

    for (int j = 0; j < foldedLength; j += 8)
    {
        const Float8 recent = Float8::reverse (Float8::load (newest - j - 7)); // newest[-j - l] in lane l
        const Float8 early = Float8::load (newest + j - lastTap);              // newest[j + l - lastTap]
        const Float8 sums = recent + early, differences = recent - early;

        for (int r = 0; r < foldedRows; ++r)
        {
            const Float8 product = Float8::load (rows[(size_t) r].data() + j) * (r < 4 ? sums : differences);
            lanes[r] = j == 0 ? product : lanes[r] + product;
        }
    }

    lanes[7] = Float8::broadcast (0.0f);

    const Float8 rows0to3 =
        Float8::pairSums (Float8::pairSums (lanes[0], lanes[1]), Float8::pairSums (lanes[2], lanes[3]));
    const Float8 rows4to7 =
        Float8::pairSums (Float8::pairSums (lanes[4], lanes[5]), Float8::pairSums (lanes[6], lanes[7]));
    const Float8 totals = Float8::lowHalves (rows0to3, rows4to7) + Float8::highHalves (rows0to3, rows4to7);
    const Float4 s = totals.lowHalf(), d = totals.highHalf();

    return Float4::max (Float4::abs (s + d), Float4::abs (s - d));
}

/** detectPeak for the `batch` samples whose newest points lefts[j][0] and rights[j][0] are. */
template <int channelCount>
__attribute__ ((target ("avx2"), flatten)) void
detectPeaksAvx2 (const FoldedTaps& rows, const MeterDelayTaps& meterTaps, const float* const* lefts,
                 const float* const* rights, float* peaks) noexcept
{
    Float4 longPeaks[batch];

    for (int j = 0; j < batch; ++j)
    {
        longPeaks[j] = foldedPeaksAvx2 (rows, lefts[j]);

        if constexpr (channelCount == 2)
            longPeaks[j] = Float4::max (longPeaks[j], foldedPeaksAvx2 (rows, rights[j]));
    }

    // The meter's points with the left channel in the low half and the right in the high one.
    Float8 meterSums[batch];

    for (int j = 0; j < batch; ++j)
        meterSums[j] = Float8::broadcast (0.0f);

    for (int k = 0; k < meterTaps.rows; ++k)
    {
        const Float4 half = Float4::load (meterTaps.byDelay[(size_t) k].data());
        const Float8 t = Float8::fromHalves (half, half);
        const int delay = meterTaps.start + k;

        for (int j = 0; j < batch; ++j)
        {
            const Float8 x =
                Float8::fromHalves (Float4::broadcast (lefts[j][-delay]), Float4::broadcast (rights[j][-delay]));
            meterSums[j] = meterSums[j] + t * x;
        }
    }

    for (int j = 0; j < batch; ++j)
        peaks[j] = largestPoint (longPeaks[j], meterSums[j].lowHalf(), meterSums[j].highHalf());
}
#endif
} // namespace

TruePeakDetector::PhaseTaps TruePeakDetector::designTaps()
{
    constexpr int centre = phases * tapsPerPhase / 2;

    PhaseTaps result {};

    for (int p = 0; p < phases; ++p)
    {
        double phaseTaps[tapsPerPhase] {};
        double sum = 0.0;

        for (int k = 0; k < tapsPerPhase; ++k)
        {
            const int t = k * phases + p;
            const double u = (double) (t - centre) / (double) phases;

            const double window = DesignMath::kaiserWindow (kaiserBeta, u * (double) phases / (double) centre);
            phaseTaps[k] = (t == centre ? 1.0 : DesignMath::sin (pi * u) / (pi * u)) * window;
            sum += phaseTaps[k];
        }

        // Each phase passes a steady signal unchanged.
        for (int k = 0; k < tapsPerPhase; ++k)
            result[(size_t) p][(size_t) k] = (float) (phaseTaps[k] / sum);
    }

    return result;
}

TruePeakDetector::FoldedTaps TruePeakDetector::designFoldedTaps (const PhaseTaps& phaseTaps)
{
    FoldedTaps result {};

    for (int j = 0; j < foldedLength; ++j)
        for (int p = 1; p <= 4; ++p)
        {
            const auto& phase = phaseTaps[(size_t) p];
            const double tap = phase[(size_t) j], mirrored = phase[(size_t) (tapsPerPhase - 1 - j)];
            result[(size_t) p - 1][(size_t) j] = (float) (0.5 * (tap + mirrored));

            if (p < 4)
                result[(size_t) p + 3][(size_t) j] = (float) (0.5 * (tap - mirrored));
        }

    return result;
}

TruePeakDetector::MeterTaps TruePeakDetector::designMeterTaps (double sampleRate)
{
    const int factor = sampleRate < 96000.0 ? 4 : sampleRate < 192000.0 ? 2 : 1;
    MeterTaps result;

    if (factor == 1)
        return result;

    // 4×: 13 taps a phase; 2×: the 24 odd taps. Both are symmetric about the centre row.
    constexpr int length = 49, centre = length / 2;
    static_assert (meterMaxRows == length / 2);
    result.rows = factor == 4 ? (length + 3) / 4 : length / 2;
    result.centre = result.rows / 2;

    for (int j = 0; j < length; ++j)
    {
        const double m = (double) (j - centre) * pi / (double) factor;
        const double hann = 0.5 * (1.0 - DesignMath::sin (pi / 2.0 - 2.0 * pi * (double) j / (double) (length - 1)));
        const auto tap = (float) ((j == centre ? 1.0 : DesignMath::sin (m) / m) * hann);

        // At 2× the odd taps make the midpoint; the even ones only pass the samples themselves.
        if (factor == 4)
            result.taps[(size_t) (j % 4)][(size_t) (j / 4)] = tap;
        else if (j % 2 == 1)
            result.taps[2][(size_t) (j / 2)] = tap;
    }

    return result;
}

void TruePeakDetector::prepare (double sampleRate, int longestDelay)
{
    const auto phaseTaps = designTaps();
    foldedTaps = designFoldedTaps (phaseTaps);

    tapsMagnitudeSum = 1.0f;
    for (const auto& phase : phaseTaps)
    {
        float sum = 0.0f;
        for (float tap : phase)
            sum += std::abs (tap);
        tapsMagnitudeSum = std::max (tapsMagnitudeSum, sum);
    }

    const auto meter = designMeterTaps (sampleRate);
    meterRows = meter.rows;
    meterStart = tapsPerPhase / 2 - meter.centre;

    for (int k = 0; k < meterMaxRows; ++k)
        for (int p = 0; p < meterPhases; ++p)
            meterTapsByDelay[(size_t) k][(size_t) p] = meter.taps[(size_t) p][(size_t) k];

    for (const auto& phase : meter.taps)
    {
        float sum = 0.0f;
        for (float tap : phase)
            sum += std::abs (tap);
        tapsMagnitudeSum = std::max (tapsMagnitudeSum, sum);
    }

    historyLength = std::max (tapsPerPhase, longestDelay + 1) + batch - 1;

    for (auto& h : history)
        h.assign ((size_t) (2 * historyLength), 0.0f);

    reset();
}

void TruePeakDetector::reset() noexcept
{
    for (auto& h : history)
        std::fill (h.begin(), h.end(), 0.0f);

    historyPosition = 0;
    batchNewest.fill (historyLength);
    previousBetween = 0.0f;
    sampleCount = 0;
    hotUntil = 0;
    gateLevel = 0.0f;
}

void TruePeakDetector::setFloor (float floor) noexcept
{
    const float newGateLevel = floor / tapsMagnitudeSum;

    // A lower gate wakes the detector for the samples already in its reach.
    if (newGateLevel < gateLevel)
        hotUntil = sampleCount + tapsPerPhase;

    gateLevel = newGateLevel;
}

template <int channelCount>
void TruePeakDetector::process (const float* const* samples, int count, float* peaks) noexcept
{
    // Both channels' histories; with one channel the right reads the left.
    float* const histories[2] = { history[0].data(), history[(size_t) (channelCount - 1)].data() };
    const MeterDelayTaps meterTaps { meterTapsByDelay, meterRows, meterStart };

    const float* lefts[batch];
    const float* rights[batch];
    bool hots[batch];
    int hotCount = 0;

    for (int j = 0; j < count; ++j)
    {
        const int newest = historyPosition + historyLength;
        const std::int64_t at = sampleCount + j;
        bool hot = at < hotUntil;

        for (int c = 0; c < channelCount; ++c)
        {
            const float x = samples[c][j];
            float* const h = histories[c];
            h[historyPosition] = x;
            h[newest] = x;

            if (std::abs (x) > gateLevel)
            {
                hotUntil = at + tapsPerPhase;
                hot = true;
            }
        }

        batchNewest[(size_t) j] = newest;
        lefts[j] = histories[0] + newest;
        rights[j] = histories[1] + newest;
        hots[j] = hot;
        hotCount += hot ? 1 : 0;
        historyPosition = historyPosition + 1 == historyLength ? 0 : historyPosition + 1;
    }

    float peaksBetween[batch] {};

#if OSTREL_FLOAT8_AVX2
    if (availableLanes == LaneInstructions::avx2 && hotCount == batch)
        detectPeaksAvx2<channelCount> (foldedTaps, meterTaps, lefts, rights, peaksBetween);
    else
#endif
        for (int j = 0; j < count; ++j)
            if (hots[j])
                peaksBetween[j] = detectPeak<channelCount> (foldedTaps, meterTaps, lefts[j], rights[j]);

    // The sample latency back, with the points on either side of it.
    for (int j = 0; j < count; ++j)
    {
        float peakHere = 0.0f;

        for (int c = 0; c < channelCount; ++c)
            peakHere = std::max (peakHere, std::abs (histories[c][batchNewest[(size_t) j] - latency]));

        peaks[j] = std::max (peakHere, std::max (peaksBetween[j], previousBetween));
        previousBetween = peaksBetween[j];
    }

    sampleCount += count;
}

template void TruePeakDetector::process<1> (const float* const*, int, float*) noexcept;
template void TruePeakDetector::process<2> (const float* const*, int, float*) noexcept;
