#include "LoudnessMeter.h"

#include "DesignMath.h"
#include "lanes/Double2.h"
#include "lanes/Double4.h"
#include "lanes/Float4.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr double pi = 0x1.921fb54442d18p+1;

/** −0.691 + 10 · log10 (energy): the loudness of a mean K-weighted energy (summed over channels). */
float lufsOf (double energy) noexcept
{
    return energy > 0.0 ? (float) (-0.691 + 10.0 * std::log10 (energy)) : -std::numeric_limits<float>::infinity();
}

double energyOf (double lufs) noexcept { return DesignMath::exp10 ((lufs + 0.691) / 10.0); }

const double absoluteGateEnergy = energyOf (LoudnessMeter::lowestLufs);

/** The largest magnitude of the samples line[0 … numSamples − 1] and of the points between them
    that the folded taps make (see LoudnessMeter's members), as many samples at a time as Lanes has
    lanes; past the end the loads read the room left for them, and those samples are left out.
*/
template <typename Lanes, bool outerPhases, typename FoldedTaps>
float largestPoint (const FoldedTaps& middle, const FoldedTaps& even, const FoldedTaps& odd, const float* line,
                    int numSamples) noexcept
{
    constexpr int width = (int) (sizeof (Lanes) / sizeof (float));
    constexpr int tapLength = outerPhases ? TruePeakCeiling::meterMaxRows / 2 : TruePeakCeiling::meterMaxRows;
    Lanes largest = Lanes::broadcast (0.0f);
    float partial = 0.0f;

    for (int i = 0; i < numSamples; i += width)
    {
        // Each sum starts from its first term (from 0 it could only turn −0 into +0, which the
        // magnitudes ignore).
        Lanes midpoint {}, sum {}, difference {};
        const auto accumulate = [] (Lanes& total, int k, Lanes term) { total = k == 0 ? term : total + term; };

        for (int k = 0; k < tapLength / 2; ++k)
        {
            const Lanes newer = Lanes::load (line + i - k), older = Lanes::load (line + i - tapLength + 1 + k);
            const Lanes both = newer + older;
            accumulate (midpoint, k, Lanes::broadcast (middle[(size_t) k]) * both);

            if (outerPhases)
            {
                accumulate (sum, k, Lanes::broadcast (even[(size_t) k]) * both);
                accumulate (difference, k, Lanes::broadcast (odd[(size_t) k]) * (newer - older));
            }
        }

        // max (|S + D|, |S − D|) = |S| + |D|.
        Lanes group = Lanes::max (Lanes::abs (Lanes::load (line + i)), Lanes::abs (midpoint));

        if (outerPhases)
            group = Lanes::max (group, Lanes::abs (sum) + Lanes::abs (difference));

        if (i + width <= numSamples)
        {
            largest = Lanes::max (largest, group);
        }
        else
        {
            float values[(size_t) width];
            group.store (values);
            partial = *std::max_element (values, values + (numSamples - i));
        }
    }

    float values[(size_t) width];
    largest.store (values);
    return std::max (partial, *std::max_element (values, values + width));
}

#if OSTREL_FLOAT8_AVX2
template <bool outerPhases, typename FoldedTaps>
__attribute__ ((target ("avx2"), flatten)) float largestPointAvx2 (const FoldedTaps& middle, const FoldedTaps& even,
                                                                   const FoldedTaps& odd, const float* line,
                                                                   int numSamples) noexcept
{
    return largestPoint<Float8, outerPhases> (middle, even, odd, line, numSamples);
}
#endif

/** The K-weighting in every lane of V, in double precision, in direct form I: the coefficients
    and the state in the order of LoudnessMeter's members. Each output waits for one multiplication
    and one subtraction (or one fused multiply-subtract) after the one before it; the rest of its
    sum is made ahead.
*/
template <typename V>
struct KWeighting
{
    V b0, b1, b2, a1, a2, highA1, highA2;
    V x1, x2, y1, y2, w1, w2, energy;

    /** coefficient (j) and state (j) give the lanes of the j-th of each. */
    template <typename Coefficient, typename State>
    static KWeighting gather (Coefficient coefficient, State state) noexcept
    {
        return { coefficient (0), coefficient (1), coefficient (2), coefficient (3), coefficient (4),
                 coefficient (5), coefficient (6), state (0),       state (1),       state (2),
                 state (3),       state (4),       state (5),       state (6) };
    }

    /** Hands each piece of the state to keep (j, lanes). */
    template <typename Keep>
    void scatter (Keep keep) const noexcept
    {
        const V parts[] = { x1, x2, y1, y2, w1, w2, energy };

        for (size_t j = 0; j < 7; ++j)
            keep (j, parts[j]);
    }

    void weigh (const V& x) noexcept
    {
        const V shelved = ((b0 * x + b1 * x1 + b2 * x2) - a2 * y2) - a1 * y1;
        // The high-pass's numerator 1, −2, 1 makes exact products, so this is its sum as written.
        const V weighted = (((shelved - (y1 + y1)) + y2) - highA2 * w2) - highA1 * w1;
        advance (x, shelved, weighted);
        energy = energy + weighted * weighted;
    }

    /** weigh with the products fused into the sums: two thirds of the operations. */
    void weighFused (const V& x) noexcept
    {
        const V shelved = V::subtractProduct (
            V::subtractProduct (V::multiplyAdd (b2, x2, V::multiplyAdd (b1, x1, b0 * x)), a2, y2), a1, y1);
        const V weighted = V::subtractProduct (V::subtractProduct ((shelved - (y1 + y1)) + y2, highA2, w2), highA1, w1);
        advance (x, shelved, weighted);
        energy = V::multiplyAdd (weighted, weighted, energy);
    }

    void advance (const V& x, const V& shelved, const V& weighted) noexcept
    {
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = shelved;
        w2 = w1;
        w1 = weighted;
    }
};

#if OSTREL_FLOAT8_AVX2
using Weighting = std::array<double, 7>;
using WeightingState = std::array<std::array<double, 2>, 7>;

/** Two meters' K-weighting in one chain of four lanes, with fused multiply-adds: the first's two
    channels (lines[0] and lines[1]) in lanes 0 and 1, the second's in lanes 2 and 3.
*/
__attribute__ ((target ("avx2,fma"), flatten)) void
weighFourChannels (const Weighting& firstWeighting, WeightingState& firstState, const Weighting& secondWeighting,
                   WeightingState& secondState, const std::array<const float*, 4>& lines, int numSamples) noexcept
{
    auto k = KWeighting<Double4>::gather (
        [&] (size_t j) {
            return Double4::fromHalves (Double2::broadcast (firstWeighting[j]),
                                        Double2::broadcast (secondWeighting[j]));
        },
        [&] (size_t j)
        { return Double4::fromHalves (Double2::load (firstState[j].data()), Double2::load (secondState[j].data())); });
    int i = 0;

    for (; i + 4 <= numSamples; i += 4)
    {
        const Float4 a = Float4::load (lines[0] + i), b = Float4::load (lines[1] + i);
        const Float4 c = Float4::load (lines[2] + i), d = Float4::load (lines[3] + i);
        const Float4 ab0 = Float4::interleaveLow (a, b), cd0 = Float4::interleaveLow (c, d);
        const Float4 ab1 = Float4::interleaveHigh (a, b), cd1 = Float4::interleaveHigh (c, d);
        k.weighFused (Double4::fromFloats ({ _mm_movelh_ps (ab0.v, cd0.v) }));
        k.weighFused (Double4::fromFloats ({ _mm_movehl_ps (cd0.v, ab0.v) }));
        k.weighFused (Double4::fromFloats ({ _mm_movelh_ps (ab1.v, cd1.v) }));
        k.weighFused (Double4::fromFloats ({ _mm_movehl_ps (cd1.v, ab1.v) }));
    }

    for (; i < numSamples; ++i)
    {
        const float frame[] = { lines[0][i], lines[1][i], lines[2][i], lines[3][i] };
        k.weighFused (Double4::fromFloats (Float4::load (frame)));
    }

    k.scatter (
        [&] (size_t j, const Double4& lanes)
        {
            lanes.lowHalf().store (firstState[j].data());
            lanes.highHalf().store (secondState[j].data());
        });
}
#endif
} // namespace

void LoudnessMeter::prepare (double sampleRate, int maxBlock, int numChannels, bool measurePeak,
                             [[maybe_unused]] Lanes lanes)
{
    peakMeasured = measurePeak;
#if OSTREL_FLOAT8_AVX2
    eightLanes = lanes == Lanes::widest && availableLanes == LaneInstructions::avx2;
#endif

    // The shelf's analog prototype: gain 4 dB, centre 1682 Hz, Q 0.7072, with its low-side gain
    // at the square root of the high one (within a hair).
    {
        const double k = DesignMath::tan (pi * 1681.974450955533 / sampleRate);
        const double q = 0.7071752369554196, gainDb = 3.999843853973347;
        const double vh = DesignMath::exp10 (gainDb / 20.0);
        const double vb = DesignMath::exp10 (gainDb / 20.0 * 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        weighting[0] = (vh + vb * k / q + k * k) / a0;
        weighting[1] = 2.0 * (k * k - vh) / a0;
        weighting[2] = (vh - vb * k / q + k * k) / a0;
        weighting[3] = 2.0 * (k * k - 1.0) / a0;
        weighting[4] = (1.0 - k / q + k * k) / a0;
    }

    // The high-pass: 38.1 Hz, Q 0.5003, with the numerator 1, −2, 1 unscaled as the standard has it.
    {
        const double k = DesignMath::tan (pi * 38.13547087602444 / sampleRate);
        const double q = 0.5003270373238773;
        const double a0 = 1.0 + k / q + k * k;
        weighting[5] = 2.0 * (k * k - 1.0) / a0;
        weighting[6] = (1.0 - k / q + k * k) / a0;
    }

    // Phase 0 is the sample itself (as its taps say), which the peak takes directly. The others
    // end in zero taps at 4× (the thirteenth row), which the folding leaves out.
    const auto meter = TruePeakCeiling::designMeterTaps (sampleRate);
    const auto tap = [&meter] (size_t p, int k) { return (double) meter.taps[p][(size_t) k]; };
    outerPhases = std::any_of (meter.taps[1].begin(), meter.taps[1].end(), [] (float t) { return t != 0.0f; });
    const int tapLength = outerPhases ? TruePeakCeiling::meterMaxRows / 2 : TruePeakCeiling::meterMaxRows;
    middleTaps = evenTaps = oddTaps = {};

    for (int k = 0; k < tapLength / 2; ++k)
    {
        const int mirror = tapLength - 1 - k;
        middleTaps[(size_t) k] = (float) ((tap (2, k) + tap (2, mirror)) / 2.0);

        if (outerPhases)
        {
            evenTaps[(size_t) k] = (float) ((tap (1, k) + tap (1, mirror) + tap (3, k) + tap (3, mirror)) / 4.0);
            oddTaps[(size_t) k] = (float) ((tap (1, k) - tap (1, mirror) - tap (3, k) + tap (3, mirror)) / 4.0);
        }
    }

    preparedChannels = std::clamp (numChannels, 1, 2);
    maxPiece = std::max (1, maxBlock);

    for (auto& line : lines)
        line.assign ((size_t) (pastLength + maxPiece + widestLoad), 0.0f);

    stepLength = std::max (1, (int) std::lround (sampleRate * 0.1));
    histogram.assign ((size_t) numBins, Bin {});
    reset();
}

void LoudnessMeter::reset() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);

    weightingState = {};
    stepPosition = 0;
    peak = 0.0f;
    stepRing.fill (0.0);
    stepIndex = 0;
    stepsDone = 0;
    std::fill (histogram.begin(), histogram.end(), Bin {});
    gatedEnergy = 0.0;
    gatedCount = 0;

    momentary.store (minusInfinity);
    shortTerm.store (minusInfinity);
    integrated.store (minusInfinity);
    peakGain.store (0.0f);
}

void LoudnessMeter::process (const float* const* channels, int numChannels, int numSamples) noexcept
{
    run (channels, nullptr, nullptr, numChannels, numSamples);
}

void LoudnessMeter::processPair (LoudnessMeter& first, const float* const* firstChannels, LoudnessMeter& second,
                                 const float* const* secondChannels, int numChannels, int numSamples) noexcept
{
#if OSTREL_FLOAT8_AVX2
    // One chain needs FMA besides AVX2, and pieces that line up.
    if (first.eightLanes && second.eightLanes && fusedMultiplyAddAvailable && first.maxPiece == second.maxPiece
        && first.stepLength == second.stepLength && first.stepPosition == second.stepPosition)
        return first.run (firstChannels, &second, secondChannels, numChannels, numSamples);
#endif

    first.process (firstChannels, numChannels, numSamples);
    second.process (secondChannels, numChannels, numSamples);
}

void LoudnessMeter::run (const float* const* channels, LoudnessMeter* partner,
                         [[maybe_unused]] const float* const* partnerChannels, int givenChannels,
                         int numSamples) noexcept
{
    // A partner's pieces end where this meter's do, as processPair checks.
    const int numChannels = std::min (givenChannels, preparedChannels);
    const float* piece[2] = {};

    for (int done = 0; done < numSamples;)
    {
        const int n = std::min ({ numSamples - done, stepLength - stepPosition, maxPiece });

        for (int c = 0; c < numChannels; ++c)
            piece[c] = channels[c] + done;

        take (piece, numChannels, n);

#if OSTREL_FLOAT8_AVX2
        if (partner != nullptr)
        {
            const int partnerNumChannels = std::min (givenChannels, partner->preparedChannels);
            const float* partnerPiece[2] = {};

            for (int c = 0; c < partnerNumChannels; ++c)
                partnerPiece[c] = partnerChannels[c] + done;

            partner->take (partnerPiece, partnerNumChannels, n);
            weighFourChannels (weighting, weightingState, partner->weighting, partner->weightingState,
                               { lines[0].data() + pastLength, lines[1].data() + pastLength,
                                 partner->lines[0].data() + pastLength, partner->lines[1].data() + pastLength },
                               n);
            partner->finishPiece (partnerNumChannels, n);
        }
        else
#endif
        {
            weigh (n);
        }

        finishPiece (numChannels, n);
        done += n;
    }

    peakGain.store (peak, std::memory_order_relaxed);

    if (partner != nullptr)
        partner->peakGain.store (partner->peak, std::memory_order_relaxed);
}

void LoudnessMeter::take (const float* const* channels, int numChannels, int numSamples) noexcept
{
    // Anything that is not audio counts as silence, so one bad sample cannot stop the meter; a
    // channel not given is silent.
    for (int c = 0; c < 2; ++c)
    {
        float* line = lines[(size_t) c].data() + pastLength;

        if (c >= numChannels)
        {
            std::fill (line, line + numSamples, 0.0f);
            continue;
        }

        int i = 0;

        for (; i + 4 <= numSamples; i += 4)
            Float4::keepWithin (Float4::load (channels[c] + i), 1.0e6f).store (line + i);

        for (; i < numSamples; ++i)
            line[i] = std::abs (channels[c][i]) <= 1.0e6f ? channels[c][i] : 0.0f;
    }
}

void LoudnessMeter::weigh (int numSamples) noexcept
{
    // Both channels through one chain.
    auto k = KWeighting<Double2>::gather ([this] (size_t j) { return Double2::broadcast (weighting[j]); },
                                          [this] (size_t j) { return Double2::load (weightingState[j].data()); });
    const float* left = lines[0].data() + pastLength;
    const float* right = lines[1].data() + pastLength;
    int i = 0;

    for (; i + 4 <= numSamples; i += 4)
    {
        const Float4 l = Float4::load (left + i), r = Float4::load (right + i);
        const Float4 first = Float4::interleaveLow (l, r), second = Float4::interleaveHigh (l, r);
        k.weigh (Double2::fromLowFloats (first));
        k.weigh (Double2::fromHighFloats (first));
        k.weigh (Double2::fromLowFloats (second));
        k.weigh (Double2::fromHighFloats (second));
    }

    for (; i < numSamples; ++i)
    {
        const double frame[] = { (double) left[i], (double) right[i] };
        k.weigh (Double2::load (frame));
    }

    k.scatter ([this] (size_t j, Double2 lanes) { lanes.store (weightingState[j].data()); });
}

void LoudnessMeter::finishPiece (int numChannels, int numSamples) noexcept
{
    for (int c = 0; c < (peakMeasured ? numChannels : 0); ++c)
    {
        const float* line = lines[(size_t) c].data() + pastLength;
        float largest = 0.0f;
#if OSTREL_FLOAT8_AVX2
        if (eightLanes)
            largest = outerPhases ? largestPointAvx2<true> (middleTaps, evenTaps, oddTaps, line, numSamples)
                                  : largestPointAvx2<false> (middleTaps, evenTaps, oddTaps, line, numSamples);
        else
#endif
            largest = outerPhases ? largestPoint<Float4, true> (middleTaps, evenTaps, oddTaps, line, numSamples)
                                  : largestPoint<Float4, false> (middleTaps, evenTaps, oddTaps, line, numSamples);

        peak = std::max (peak, largest);
    }

    // The newest pastLength samples become the past of the next piece.
    for (auto& line : lines)
        std::memmove (line.data(), line.data() + numSamples, sizeof (float) * (size_t) pastLength);

    stepPosition += numSamples;

    if (stepPosition == stepLength)
        finishStep();
}

void LoudnessMeter::finishStep() noexcept
{
    auto& energyLanes = weightingState[stepEnergy];
    const double energy = energyLanes[0] + energyLanes[1];
    energyLanes = {};
    stepPosition = 0;
    stepIndex = (stepIndex + 1) % shortTermSteps;
    stepRing[(size_t) stepIndex] = energy / (double) stepLength;
    ++stepsDone;

    const auto meanOfLast = [this] (int count)
    {
        double sum = 0.0;

        for (int j = 0; j < count; ++j)
            sum += stepRing[(size_t) ((stepIndex - j + shortTermSteps) % shortTermSteps)];

        return sum / (double) count;
    };

    const double block = meanOfLast (momentarySteps);
    momentary.store (lufsOf (block), std::memory_order_relaxed);
    shortTerm.store (lufsOf (meanOfLast (shortTermSteps)), std::memory_order_relaxed);

    // Only whole blocks are gated: the first ends with the fourth step.
    if (stepsDone >= momentarySteps && block > absoluteGateEnergy)
    {
        const auto bin = (int) std::floor (((double) lufsOf (block) - lowestLufs) / binWidthLu);
        auto& b = histogram[(size_t) std::clamp (bin, 0, numBins - 1)];
        ++b.count;
        b.energy += block;
        gatedEnergy += block;
        ++gatedCount;
        integrated.store (lufsOf (integratedEnergy()), std::memory_order_relaxed);
    }
}

double LoudnessMeter::integratedEnergy() const noexcept
{
    // The relative gate lies 10 LU under the mean of the blocks over the absolute gate.
    const double gate = gatedEnergy / (double) gatedCount * 0.1;
    const auto gateBin = (int) std::floor (((double) lufsOf (gate) - lowestLufs) / binWidthLu);
    double energy = 0.0;
    std::int64_t count = 0;

    for (int i = std::max (0, gateBin); i < numBins; ++i)
    {
        const auto& b = histogram[(size_t) i];

        if (b.count > 0 && (i > gateBin || b.energy > gate * (double) b.count))
        {
            energy += b.energy;
            count += b.count;
        }
    }

    return count > 0 ? energy / (double) count : 0.0;
}

LoudnessMeter::Readings LoudnessMeter::getReadings() const noexcept
{
    const float gain = peakGain.load (std::memory_order_relaxed);
    return { momentary.load (std::memory_order_relaxed), shortTerm.load (std::memory_order_relaxed),
             integrated.load (std::memory_order_relaxed), gain > 0.0f ? 20.0f * std::log10 (gain) : minusInfinity };
}
