#include "LoudnessMeter.h"

#include "DesignMath.h"
#include "lanes/Double2.h"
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
    that the folded taps make (see LoudnessMeter's members), four samples at a time; past the end
    the loads read the room left for them, and those samples are left out.
*/
template <bool outerPhases, typename LaneTaps>
float largestPoint (const LaneTaps& middle, const LaneTaps& even, const LaneTaps& odd, int tapLength, const float* line,
                    int numSamples) noexcept
{
    Float4 largest = Float4::zero();
    float partial = 0.0f;

    for (int i = 0; i < numSamples; i += 4)
    {
        Float4 midpoint = Float4::zero(), sum = Float4::zero(), difference = Float4::zero();

        for (int k = 0; k < tapLength / 2; ++k)
        {
            const Float4 newer = Float4::load (line + i - k), older = Float4::load (line + i - tapLength + 1 + k);
            const Float4 both = newer + older;
            midpoint = midpoint + Float4::load (middle[(size_t) k].data()) * both;

            if (outerPhases)
            {
                sum = sum + Float4::load (even[(size_t) k].data()) * both;
                difference = difference + Float4::load (odd[(size_t) k].data()) * (newer - older);
            }
        }

        // max (|S + D|, |S − D|) = |S| + |D|.
        Float4 group = Float4::max (Float4::abs (Float4::load (line + i)), Float4::abs (midpoint));

        if (outerPhases)
            group = Float4::max (group, Float4::abs (sum) + Float4::abs (difference));

        if (i + 4 <= numSamples)
        {
            largest = Float4::max (largest, group);
        }
        else
        {
            float values[4];
            group.store (values);
            partial = *std::max_element (values, values + (numSamples - i));
        }
    }

    float values[4];
    largest.store (values);
    return std::max (partial, *std::max_element (values, values + 4));
}
} // namespace

void LoudnessMeter::prepare (double sampleRate, int maxBlock, int numChannels, bool measurePeak)
{
    peakMeasured = measurePeak;

    // The shelf's analog prototype: gain 4 dB, centre 1682 Hz, Q 0.7072, with its low-side gain
    // at the square root of the high one (within a hair).
    {
        const double k = DesignMath::tan (pi * 1681.974450955533 / sampleRate);
        const double q = 0.7071752369554196, gainDb = 3.999843853973347;
        const double vh = DesignMath::exp10 (gainDb / 20.0);
        const double vb = DesignMath::exp10 (gainDb / 20.0 * 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        shelf = { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                  2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    }

    // The high-pass: 38.1 Hz, Q 0.5003, with the numerator 1, −2, 1 unscaled as the standard has it.
    {
        const double k = DesignMath::tan (pi * 38.13547087602444 / sampleRate);
        const double q = 0.5003270373238773;
        const double a0 = 1.0 + k / q + k * k;
        highPass = { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    }

    // Phase 0 is the sample itself (as its taps say), which the peak takes directly. The others
    // end in zero taps at 4× (the thirteenth row), which the folding leaves out.
    const auto meter = TruePeakCeiling::designMeterTaps (sampleRate);
    tapLength = 0;

    for (size_t p = 1; p < meter.taps.size(); ++p)
        for (int k = 0; k < meter.rows; ++k)
            if (meter.taps[p][(size_t) k] != 0.0f)
                tapLength = std::max (tapLength, k + 1);

    const auto tap = [&meter] (size_t p, int k) { return (double) meter.taps[p][(size_t) k]; };
    outerPhases = std::any_of (meter.taps[1].begin(), meter.taps[1].end(), [] (float t) { return t != 0.0f; });
    middleTaps = evenTaps = oddTaps = {};

    for (int k = 0; k < tapLength / 2; ++k)
    {
        const int mirror = tapLength - 1 - k;
        middleTaps[(size_t) k].fill ((float) ((tap (2, k) + tap (2, mirror)) / 2.0));

        if (outerPhases)
        {
            evenTaps[(size_t) k].fill ((float) ((tap (1, k) + tap (1, mirror) + tap (3, k) + tap (3, mirror)) / 4.0));
            oddTaps[(size_t) k].fill ((float) ((tap (1, k) - tap (1, mirror) - tap (3, k) + tap (3, mirror)) / 4.0));
        }
    }

    preparedChannels = std::clamp (numChannels, 1, 2);
    maxPiece = std::max (1, maxBlock);

    for (auto& line : lines)
        line.assign ((size_t) (pastLength + maxPiece + 4), 0.0f);

    stepLength = std::max (1, (int) std::lround (sampleRate * 0.1));
    histogram.assign ((size_t) numBins, Bin {});
    reset();
}

void LoudnessMeter::reset() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);

    inputs1 = inputs2 = shelved1 = shelved2 = weighted1 = weighted2 = stepEnergy = {};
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
    numChannels = std::min (numChannels, preparedChannels);
    const float* piece[2] = {};

    for (int done = 0; done < numSamples;)
    {
        const int n = std::min ({ numSamples - done, stepLength - stepPosition, maxPiece });

        for (int c = 0; c < numChannels; ++c)
            piece[c] = channels[c] + done;

        measure (piece, numChannels, n);
        done += n;
        stepPosition += n;

        if (stepPosition == stepLength)
            finishStep();
    }

    peakGain.store (peak, std::memory_order_relaxed);
}

void LoudnessMeter::measure (const float* const* channels, int numChannels, int numSamples) noexcept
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

    // Both channels through one chain of direct form I stages, in double precision: each output
    // waits for one multiplication and one subtraction after the one before it, the rest of its
    // sum is made ahead.
    const auto lanes = [] (double x) { return Double2::broadcast (x); };
    const Double2 sb0 = lanes (shelf.b0), sb1 = lanes (shelf.b1), sb2 = lanes (shelf.b2), sa1 = lanes (shelf.a1),
                  sa2 = lanes (shelf.a2), hb0 = lanes (highPass.b0), hb1 = lanes (highPass.b1),
                  hb2 = lanes (highPass.b2), ha1 = lanes (highPass.a1), ha2 = lanes (highPass.a2);
    Double2 x1 = Double2::load (inputs1.data()), x2 = Double2::load (inputs2.data());
    Double2 y1 = Double2::load (shelved1.data()), y2 = Double2::load (shelved2.data());
    Double2 w1 = Double2::load (weighted1.data()), w2 = Double2::load (weighted2.data());
    Double2 energy = Double2::load (stepEnergy.data());

    const auto weigh = [&] (Double2 x)
    {
        const Double2 shelved = ((sb0 * x + sb1 * x1 + sb2 * x2) - sa2 * y2) - sa1 * y1;
        const Double2 weighted = ((hb0 * shelved + hb1 * y1 + hb2 * y2) - ha2 * w2) - ha1 * w1;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = shelved;
        w2 = w1;
        w1 = weighted;
        energy = energy + weighted * weighted;
    };

    const float* left = lines[0].data() + pastLength;
    const float* right = lines[1].data() + pastLength;
    int i = 0;

    for (; i + 4 <= numSamples; i += 4)
    {
        const Float4 l = Float4::load (left + i), r = Float4::load (right + i);
        const Float4 first = Float4::interleaveLow (l, r), second = Float4::interleaveHigh (l, r);
        weigh (Double2::fromLowFloats (first));
        weigh (Double2::fromHighFloats (first));
        weigh (Double2::fromLowFloats (second));
        weigh (Double2::fromHighFloats (second));
    }

    for (; i < numSamples; ++i)
    {
        const double frame[] = { (double) left[i], (double) right[i] };
        weigh (Double2::load (frame));
    }

    x1.store (inputs1.data());
    x2.store (inputs2.data());
    y1.store (shelved1.data());
    y2.store (shelved2.data());
    w1.store (weighted1.data());
    w2.store (weighted2.data());
    energy.store (stepEnergy.data());

    for (int c = 0; c < (peakMeasured ? numChannels : 0); ++c)
        peak = std::max (peak, truePeakOf (lines[(size_t) c].data() + pastLength, numSamples));

    // The newest pastLength samples become the past of the next piece.
    for (auto& line : lines)
        std::memmove (line.data(), line.data() + numSamples, sizeof (float) * (size_t) pastLength);
}

float LoudnessMeter::truePeakOf (const float* line, int numSamples) const noexcept
{
    return outerPhases ? largestPoint<true> (middleTaps, evenTaps, oddTaps, tapLength, line, numSamples)
                       : largestPoint<false> (middleTaps, evenTaps, oddTaps, tapLength, line, numSamples);
}

void LoudnessMeter::finishStep() noexcept
{
    const double energy = stepEnergy[0] + stepEnergy[1];
    stepEnergy = {};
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
