#include "TopBandSplit.h"

#include "DesignMath.h"
#include "lanes/Float8.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int length = TopBandSplit::length;
using Taps = TopBandSplit::Taps;

#if OSTREL_FLOAT8_AVX2
/** The low band of 8 · groups consecutive samples, newest[0] the first one's newest input. */
template <int groups>
__attribute__ ((target ("avx2"), flatten)) void lowBandAvx2 (const Taps& taps, const float* newest,
                                                             float* lows) noexcept
{
    Float8 sums[(size_t) groups];

    for (int g = 0; g < groups; ++g)
        sums[g] = Float8::broadcast (0.0f);

    for (int k = 0; k < length; ++k)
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
void lowBand (const Taps& taps, const float* ring, int ringLength, int firstNewest, int count, float* lows) noexcept
{
    // The run may cross the ring's end; its copy ringLength before does not.
    const float* const newest = ring + (firstNewest + count > 2 * ringLength ? firstNewest - ringLength : firstNewest);
    int i = 0;

#if OSTREL_FLOAT8_AVX2
    if (availableLanes == LaneInstructions::avx2)
    {
        static_assert (TopBandSplit::chunk / 8 == 4);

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
        for (int k = 0; k < length; ++k)
            sum = sum + Float4::broadcast (taps[(size_t) k]) * Float4::load (newest + i - k);
        sum.store (lows + i);
    }

    for (; i < count; ++i)
    {
        float sum = 0.0f;
        for (int k = 0; k < length; ++k)
            sum += taps[(size_t) k] * newest[i - k];
        lows[i] = sum;
    }
}
} // namespace

TopBandSplit::Taps TopBandSplit::designTaps()
{
    constexpr double pi = 3.141592653589793, cutoff = 0.9, beta = 8.0;

    double lowPass[length] {};
    double sum = 0.0;

    for (int k = 0; k < length; ++k)
    {
        const double u = (double) (k - half);
        const double window = DesignMath::kaiserWindow (beta, u / (double) half);
        lowPass[k] = (k == half ? 1.0 : DesignMath::sin (pi * cutoff * u) / (pi * cutoff * u)) * window;
        sum += lowPass[k];
    }

    Taps result {};
    for (int k = 0; k < length; ++k)
        result[(size_t) k] = (float) (lowPass[k] / sum);

    return result;
}

void TopBandSplit::prepare (double sampleRate, int longestDelay)
{
    taps = designTaps();
    holdLength = (int) (sampleRate * 0.5 + 0.5);
    ringLength = std::max (length, longestDelay + 1) + chunk - 1;

    for (auto& ring : inputs)
        ring.assign ((size_t) (2 * ringLength), 0.0f);

    reset();
}

void TopBandSplit::reset() noexcept
{
    for (auto& ring : inputs)
        std::fill (ring.begin(), ring.end(), 0.0f);

    ringPosition = 0;
    chunkCount = next = lowsFrom = 0;
    sampleCount = 0;
    cutUntil = 0;
    cutBits = 0;
    cutCount = 0;
    readings.fill (false);
}

template <int channelCount>
void TopBandSplit::write (const float* const* channels, int first, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        for (int c = 0; c < channelCount; ++c)
        {
            float* const ring = inputs[(size_t) c].data();
            ring[ringPosition] = ring[ringPosition + ringLength] = channels[c][first + i];
        }

        chunkInputs[(size_t) i] = ringPosition + ringLength;
        ringPosition = ringPosition + 1 == ringLength ? 0 : ringPosition + 1;
    }

    chunkCount = lowsFrom = count;
    next = 0;
}

template <int channelCount>
void TopBandSplit::process (int count, const float* thresholds, float* const* out, float* cuts) noexcept
{
    const int* const newestInputs = chunkInputs.data() + next;
    bool anyCut = false;

    // First how far each sample's top band is cut.
    for (int j = 0; j < count; ++j)
    {
        const std::int64_t at = sampleCount + j;
        const float trigger = thresholds[j] * triggerRatio;
        bool near = false;

        for (int c = 0; c < channelCount; ++c)
            near = near || std::abs (inputs[(size_t) c][(size_t) newestInputs[j]]) > trigger;

        // The detector's reading of sample at − readingDelay is known by now for any split into
        // blocks: it was noted after the call to process before this one at the latest.
        if (near || readings[(size_t) ((at - readingDelay) & 7)])
            cutUntil = at + holdLength;

        // The top band of the sample half back fades by the share of cut samples among the half
        // after it.
        const bool cutNow = at < cutUntil, cutLeaving = (cutBits >> (half - 1)) & 1u;
        cutBits = ((cutBits << 1) | (cutNow ? 1u : 0u)) & ((1u << half) - 1u);
        cutCount += (cutNow ? 1 : 0) - (cutLeaving ? 1 : 0);
        cuts[j] = (float) cutCount / (float) half;
        anyCut = anyCut || cutCount > 0;
    }

    if (anyCut && next < lowsFrom)
    {
        for (int c = 0; c < channelCount; ++c)
            lowBand (taps, inputs[(size_t) c].data(), ringLength, newestInputs[0], chunkCount - next,
                     lows[(size_t) c].data() + next);

        lowsFrom = next;
    }

    // Then the samples half back, with their top band cut.
    for (int c = 0; c < channelCount; ++c)
    {
        const float* const ring = inputs[(size_t) c].data();
        const float* const low = lows[(size_t) c].data() + next;

        for (int j = 0; j < count; ++j)
        {
            float x = ring[newestInputs[j] - half];

            if (cuts[j] > 0.0f)
                x -= cuts[j] * (x - low[j]);

            out[c][j] = x;
        }
    }

    next += count;
    sampleCount += count;
}

template void TopBandSplit::write<1> (const float* const*, int, int) noexcept;
template void TopBandSplit::write<2> (const float* const*, int, int) noexcept;
template void TopBandSplit::process<1> (int, const float*, float* const*, float*) noexcept;
template void TopBandSplit::process<2> (int, const float*, float* const*, float*) noexcept;
