#include "TruePeakCeiling.h"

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
constexpr std::int64_t unitGain = std::int64_t { 1 } << 30;

/** The modified Bessel function I0 by its power series, to full double precision. */
double besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;
    const double quarterSquare = 0.25 * x * x;

    for (int k = 1; k < 200 && term > sum * 1.0e-18; ++k)
    {
        term *= quarterSquare / ((double) k * (double) k);
        sum += term;
    }

    return sum;
}

/** The Kaiser window at r (−1 … 1, 0 at its centre). */
double kaiserWindow (double beta, double r) noexcept
{
    return besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) * (1.0 / besselI0 (beta));
}

// Samples taken in at once before their gains: the history keeps batch − 1 more.
constexpr int batch = 4;
// The detector's readings wait in a ring of 8 for one batch (see process).
static_assert (2 * batch <= 8);
// Samples whose input enters the ring before the rest of their work, so that the top band's split
// sums many samples at once: each of its sums is a chain of topBandLength additions.
constexpr int chunk = 32;
static_assert (chunk % batch == 0 && chunk % 8 == 0);
using TopBandTaps = std::array<float, TruePeakCeiling::topBandLength>;

#if OSTREL_FLOAT8_AVX2
/** The low band of 8 · groups consecutive samples, newest[0] the first one's newest input. */
template <int groups>
__attribute__ ((target ("avx2"), flatten)) void lowBandAvx2 (const TopBandTaps& taps, const float* newest,
                                                             float* lows) noexcept
{
    Float8 sums[(size_t) groups];

    for (int g = 0; g < groups; ++g)
        sums[g] = Float8::broadcast (0.0f);

    for (int k = 0; k < TruePeakCeiling::topBandLength; ++k)
    {
        const Float8 tap = Float8::broadcast (taps[(size_t) k]);

        for (int g = 0; g < groups; ++g)
            sums[g] = sums[g] + tap * Float8::load (newest + 8 * g - k);
    }

    for (int g = 0; g < groups; ++g)
        sums[g].store (lows + 8 * g);
}
#endif

/** The low band of count consecutive samples of a ring that holds each sample twice, ringLength
    apart; the first one's newest input is at firstNewest. Every sum runs over the taps in order
    from zero, so each path gives the same bits.
*/
void lowBand (const TopBandTaps& taps, const float* ring, int ringLength, int firstNewest, int count,
              float* lows) noexcept
{
    // The run may cross the ring's end; its copy ringLength before does not.
    const float* const newest = ring + (firstNewest + count > 2 * ringLength ? firstNewest - ringLength : firstNewest);
    int i = 0;

#if OSTREL_FLOAT8_AVX2
    if (availableLanes == LaneInstructions::avx2)
    {
        static_assert (chunk / 8 == 4);

        switch (count / 8)
        {
            case 4:
                lowBandAvx2<4> (taps, newest, lows);
                break;
            case 3:
                lowBandAvx2<3> (taps, newest, lows);
                break;
            case 2:
                lowBandAvx2<2> (taps, newest, lows);
                break;
            case 1:
                lowBandAvx2<1> (taps, newest, lows);
                break;
            default:
                break;
        }

        i = count / 8 * 8;
    }
#endif

    for (; i + 4 <= count; i += 4)
    {
        Float4 sum = Float4::zero();
        for (int k = 0; k < TruePeakCeiling::topBandLength; ++k)
            sum = sum + Float4::broadcast (taps[(size_t) k]) * Float4::load (newest + i - k);
        sum.store (lows + i);
    }

    for (; i < count; ++i)
    {
        float sum = 0.0f;
        for (int k = 0; k < TruePeakCeiling::topBandLength; ++k)
            sum += taps[(size_t) k] * newest[i - k];
        lows[i] = sum;
    }
}

using FoldedTaps = TruePeakCeiling::FoldedTaps;
constexpr int foldedLength = TruePeakCeiling::foldedLength, foldedRows = TruePeakCeiling::foldedRows;
constexpr int lastTap = TruePeakCeiling::tapsPerPhase - 1;
static_assert (foldedLength == 32 && foldedRows == 7, "the lanes below hold 4 runs of 8 and 8 rows");

/** The meter's taps with the phases in lanes (taps[p][k] at byDelay[k][p]), the rows in use and
    how far back from the newest sample the first row reads.
*/
struct MeterDelayTaps
{
    const std::array<std::array<float, TruePeakCeiling::meterPhases>, TruePeakCeiling::meterMaxRows>& byDelay;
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

TruePeakCeiling::PhaseTaps TruePeakCeiling::designTaps()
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

            const double window = kaiserWindow (kaiserBeta, u * (double) phases / (double) centre);
            phaseTaps[k] = (t == centre ? 1.0 : DesignMath::sin (pi * u) / (pi * u)) * window;
            sum += phaseTaps[k];
        }

        // Each phase passes a steady signal unchanged.
        for (int k = 0; k < tapsPerPhase; ++k)
            result[(size_t) p][(size_t) k] = (float) (phaseTaps[k] / sum);
    }

    return result;
}

TruePeakCeiling::FoldedTaps TruePeakCeiling::designFoldedTaps (const PhaseTaps& phaseTaps)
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

std::array<float, TruePeakCeiling::topBandLength> TruePeakCeiling::designTopBandTaps()
{
    constexpr double cutoff = 0.9, beta = 8.0;

    double lowPass[topBandLength] {};
    double sum = 0.0;

    for (int k = 0; k < topBandLength; ++k)
    {
        const double u = (double) (k - topBandHalf);
        const double window = kaiserWindow (beta, u / (double) topBandHalf);
        lowPass[k] = (k == topBandHalf ? 1.0 : DesignMath::sin (pi * cutoff * u) / (pi * cutoff * u)) * window;
        sum += lowPass[k];
    }

    std::array<float, topBandLength> result {};
    for (int k = 0; k < topBandLength; ++k)
        result[(size_t) k] = (float) (lowPass[k] / sum);

    return result;
}

TruePeakCeiling::MeterTaps TruePeakCeiling::designMeterTaps (double sampleRate)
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

void TruePeakCeiling::prepare (double sampleRate)
{
    topBandTaps = designTopBandTaps();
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

    rampLength = std::max (12, (int) (sampleRate * 0.00025 + 0.5));
    holdLength = (int) (sampleRate * 0.5 + 0.5);
    const int detectorLatency = tapsPerPhase / 2 + rampLength - 1;
    latency = topBandHalf + detectorLatency;
    historyLength = std::max (tapsPerPhase, detectorLatency + 1) + batch - 1;
    inputLength = std::max (topBandLength, latency + 1) + chunk - 1;

    for (auto& h : history)
        h.assign ((size_t) (2 * historyLength), 0.0f);

    wholeCut.assign ((size_t) (2 * historyLength), false);

    for (auto& h : input)
        h.assign ((size_t) (2 * inputLength), 0.0f);

    needRingLength = rampLength + batch - 1;
    needs.assign ((size_t) (2 * needRingLength), 1.0f);
    averageRing.assign ((size_t) rampLength, unitGain);

    reset();
}

void TruePeakCeiling::reset() noexcept
{
    for (auto& h : history)
        std::fill (h.begin(), h.end(), 0.0f);

    for (auto& h : input)
        std::fill (h.begin(), h.end(), 0.0f);

    std::fill (wholeCut.begin(), wholeCut.end(), false);
    historyPosition = 0;
    inputPosition = 0;
    cutUntil = 0;
    cutBits = 0;
    cutCount = 0;
    detectorNear.fill (false);
    previousBetween = 0.0f;
    std::fill (needs.begin(), needs.end(), 1.0f);
    needPosition = 0;
    sampleCount = 0;
    hotUntil = 0;
    gateLevel = 0.0f;
    std::fill (averageRing.begin(), averageRing.end(), unitGain);
    averagePosition = 0;
    averageSum = unitGain * rampLength;
}

float TruePeakCeiling::process (float* const* channels, int numChannels, int numSamples,
                                const float* thresholds) noexcept
{
    if (numSamples <= 0)
        return 0.0f;

    return numChannels >= 2 ? processChannels<2> (channels, numSamples, thresholds)
                            : processChannels<1> (channels, numSamples, thresholds);
}

template <int channelCount>
float TruePeakCeiling::processChannels (float* const* channels, int numSamples, const float* thresholds) noexcept
{
    // Both channels' rings; with one channel the right reads the left.
    float* const ins[2] = { input[0].data(), input[(size_t) (channelCount - 1)].data() };
    float* const histories[2] = { history[0].data(), history[(size_t) (channelCount - 1)].data() };

    const MeterDelayTaps meterTaps { meterTapsByDelay, meterRows, meterStart };

    // No point between the samples can exceed the largest sample in the filter's reach times the
    // largest sum of |taps|; while every sample in reach stays under the block's lowest threshold
    // over that sum, the detector has nothing to find.
    float lowestThreshold = thresholds[0];
    for (int i = 1; i < numSamples; ++i)
        lowestThreshold = std::min (lowestThreshold, thresholds[i]);

    const float newGateLevel = lowestThreshold * triggerRatio / tapsMagnitudeSum;

    if (newGateLevel < gateLevel)
        hotUntil = sampleCount + tapsPerPhase;

    gateLevel = newGateLevel;

    float taken = 0.0f;

    for (int chunkStart = 0; chunkStart < numSamples; chunkStart += chunk)
    {
        const int chunkCount = std::min (chunk, numSamples - chunkStart);
        int chunkInputs[chunk];

        for (int i = 0; i < chunkCount; ++i)
        {
            for (int c = 0; c < channelCount; ++c)
                ins[c][inputPosition] = ins[c][inputPosition + inputLength] = channels[c][chunkStart + i];

            chunkInputs[i] = inputPosition + inputLength;
            inputPosition = inputPosition + 1 == inputLength ? 0 : inputPosition + 1;
        }

        // The low band of each channel's samples topBandHalf back, known from lowsFrom on: summed
        // at the first batch whose top band is cut, for the rest of the chunk.
        float chunkLows[2][chunk];
        int lowsFrom = chunkCount;

        for (int start = chunkStart; start < chunkStart + chunkCount; start += batch)
        {
            const int count = std::min (batch, chunkStart + chunkCount - start);
            const int offset = start - chunkStart;
            const int* const newestInputs = chunkInputs + offset;
            const float* lefts[batch];
            const float* rights[batch];
            float peaksBetween[batch] {};
            int newests[batch];
            bool hots[batch];
            int hotCount = 0;

            // First how far each sample's top band is cut.
            float cuts[batch];
            bool anyCut = false;

            for (int j = 0; j < count; ++j)
            {
                const std::int64_t at = sampleCount + j;
                const float trigger = thresholds[start + j] * triggerRatio;
                bool near = false;

                for (int c = 0; c < channelCount; ++c)
                    near = near || std::abs (channels[c][start + j]) > trigger;

                // The detector's reading of sample at − batch is known by now for any split into
                // blocks (it is read in the batch before this one at the latest).
                if (near || detectorNear[(size_t) ((at - batch) & 7)])
                    cutUntil = at + holdLength;

                // The top band of the sample topBandHalf back fades by the share of cut samples among
                // the topBandHalf after it.
                const bool cutNow = at < cutUntil, cutLeaving = (cutBits >> (topBandHalf - 1)) & 1u;
                cutBits = ((cutBits << 1) | (cutNow ? 1u : 0u)) & ((1u << topBandHalf) - 1u);
                cutCount += (cutNow ? 1 : 0) - (cutLeaving ? 1 : 0);
                cuts[j] = (float) cutCount / (float) topBandHalf;
                anyCut = anyCut || cutCount > 0;
            }

            if (anyCut && offset < lowsFrom)
            {
                for (int c = 0; c < channelCount; ++c)
                    lowBand (topBandTaps, ins[c], inputLength, newestInputs[0], chunkCount - offset,
                             chunkLows[c] + offset);

                lowsFrom = offset;
            }

            const float* const lows[2] = { chunkLows[0] + offset, chunkLows[1] + offset };

            // Then the samples the detector reads.
            for (int j = 0; j < count; ++j)
            {
                const int newest = historyPosition + historyLength;
                const std::int64_t at = sampleCount + j;
                bool hot = at < hotUntil;

                for (int c = 0; c < channelCount; ++c)
                {
                    float x = ins[c][newestInputs[j] - topBandHalf];

                    if (cuts[j] > 0.0f)
                        x -= cuts[j] * (x - lows[c][j]);

                    float* const h = histories[c];
                    h[historyPosition] = x;
                    h[newest] = x;

                    if (std::abs (x) > gateLevel)
                    {
                        hotUntil = at + tapsPerPhase;
                        hot = true;
                    }
                }

                wholeCut[(size_t) historyPosition] = wholeCut[(size_t) newest] = cuts[j] == 1.0f;
                newests[j] = newest;
                lefts[j] = histories[0] + newest;
                rights[j] = histories[1] + newest;
                hots[j] = hot;
                hotCount += hot ? 1 : 0;
                historyPosition = historyPosition + 1 == historyLength ? 0 : historyPosition + 1;
            }

#if OSTREL_FLOAT8_AVX2
            if (availableLanes == LaneInstructions::avx2 && hotCount == batch)
                detectPeaksAvx2<channelCount> (foldedTaps, meterTaps, lefts, rights, peaksBetween);
            else
#endif
                for (int j = 0; j < count; ++j)
                    if (hots[j])
                        peaksBetween[j] = detectPeak<channelCount> (foldedTaps, meterTaps, lefts[j], rights[j]);

            // First each sample's need, into the ring of needs (twice over, needRingLength apart, so
            // that any rampLength of them can be read as one run).
            int windowStarts[batch];

            for (int j = 0; j < count; ++j)
            {
                const int i = start + j;
                const int newest = newests[j];
                const float peakBetween = peaksBetween[j];
                float peakHere = 0.0f;

                for (int c = 0; c < channelCount; ++c)
                    peakHere = std::max (peakHere, std::abs (histories[c][newest - tapsPerPhase / 2]));

                // The sample tapsPerPhase / 2 back, with the points on either side of it.
                const float peak = std::max (peakHere, std::max (peakBetween, previousBetween));
                previousBetween = peakBetween;
                const bool near = peak > thresholds[i] * triggerRatio;
                detectorNear[(size_t) ((sampleCount + j) & 7)] = near;

                const bool uncut = near && ! wholeCut[(size_t) (newest - tapsPerPhase / 2)];
                const float bound = thresholds[i] * margin * (uncut ? uncutMargin : 1.0f);
                const float need = peak > bound ? bound / peak : 1.0f;

                needs[(size_t) needPosition] = needs[(size_t) (needPosition + needRingLength)] = need;
                const int windowStart = needPosition - rampLength + 1;
                windowStarts[j] = windowStart < 0 ? windowStart + needRingLength : windowStart;
                needPosition = needPosition + 1 == needRingLength ? 0 : needPosition + 1;
            }

            // Then the gains, from the smallest need of each sample's last rampLength samples: the ring
            // is longer than that by a batch, so the needs written ahead lie outside each window.
            std::int64_t sum = averageSum;
            int position = averagePosition;

            for (int j = 0; j < count; ++j)
            {
                const int i = start + j;
                const float* const window = needs.data() + windowStarts[j];

                // Runs of four from both ends; where they overlap the minimum is the same.
                Float4 smallestLanes = Float4::load (window + rampLength - 4);

                for (int k = 0; k + 4 < rampLength; k += 4)
                    smallestLanes = Float4::min (smallestLanes, Float4::load (window + k));

                float lanes[4];
                smallestLanes.store (lanes);
                const float smallest = std::min (std::min (lanes[0], lanes[1]), std::min (lanes[2], lanes[3]));

                // Rounded down, so the average never exceeds any need it covers.
                const auto units = (std::int64_t) ((double) smallest * (double) unitGain);
                sum += units - averageRing[(size_t) position];
                averageRing[(size_t) position] = units;
                position = position + 1 == rampLength ? 0 : position + 1;

                const float gain = (float) ((double) sum / (double) (unitGain * rampLength));

                for (int c = 0; c < channelCount; ++c)
                {
                    const float y = histories[c][newests[j] - (latency - topBandHalf)] * gain;
                    channels[c][i] = y;
                    taken += std::abs (ins[c][newestInputs[j] - latency] - y);
                }
            }

            averageSum = sum;
            averagePosition = position;
            sampleCount += count;
        }
    }

    return taken;
}
