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

/** The largest magnitude of the samples line[0 … numSamples − 1] and of the points the phases'
    taps make between them (point p of sample i: the sum over k < rows of taps[p][k] · line[i − k]).
    Four samples at a time, each input load shared by the phases; past the end the loads read the
    room left for them, and those samples are left out.
*/
template <int phases, typename PhaseTaps>
float largestPoint (const PhaseTaps& taps, int rows, const float* line, int numSamples) noexcept
{
    Float4 largest = Float4::zero();
    float partial = 0.0f;

    for (int i = 0; i < numSamples; i += 4)
    {
        Float4 points[(size_t) (phases > 0 ? phases : 1)];

        for (auto& point : points)
            point = Float4::zero();

        for (int k = 0; k < (phases > 0 ? rows : 0); ++k)
        {
            const Float4 x = Float4::load (line + i - k);

            for (int p = 0; p < phases; ++p)
                points[p] = points[p] + Float4::load (taps[(size_t) p][(size_t) k].data()) * x;
        }

        Float4 group = Float4::abs (Float4::load (line + i));

        for (int p = 0; p < phases; ++p)
            group = Float4::max (group, Float4::abs (points[p]));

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

void LoudnessMeter::prepare (double sampleRate, int maxBlock, int numChannels)
{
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

    // Phase 0 is the sample itself (as its taps say), which the peak takes directly; at 2× only
    // the midpoint has taps.
    // Their last taps may be zero (at 4× the thirteenth of every phase but 0): rows counts up to
    // the last one that is not.
    const auto meterTaps = TruePeakCeiling::designMeterTaps (sampleRate);
    rows = 0;
    numPhases = 0;
    phaseTaps = {};

    for (size_t p = 1; p < meterTaps.taps.size(); ++p)
    {
        const auto& taps = meterTaps.taps[p];
        const auto last = std::find_if (taps.rbegin(), taps.rend(), [] (float tap) { return tap != 0.0f; });

        if (last == taps.rend())
            continue;

        rows = std::max (rows, (int) (taps.rend() - last));

        for (size_t k = 0; k < taps.size(); ++k)
            phaseTaps[(size_t) numPhases][k].fill (taps[k]);

        ++numPhases;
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

    shelf1 = shelf2 = pass1 = pass2 = stepEnergy = {};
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

    // Both channels through one chain of transposed direct form II stages, in double precision.
    const auto lanes = [] (double x) { return Double2::broadcast (x); };
    const Double2 sb0 = lanes (shelf.b0), sb1 = lanes (shelf.b1), sb2 = lanes (shelf.b2), sa1 = lanes (shelf.a1),
                  sa2 = lanes (shelf.a2), hb0 = lanes (highPass.b0), hb1 = lanes (highPass.b1),
                  hb2 = lanes (highPass.b2), ha1 = lanes (highPass.a1), ha2 = lanes (highPass.a2);
    Double2 s1 = Double2::load (shelf1.data()), s2 = Double2::load (shelf2.data());
    Double2 p1 = Double2::load (pass1.data()), p2 = Double2::load (pass2.data());
    Double2 energy = Double2::load (stepEnergy.data());

    const auto weigh = [&] (Double2 x)
    {
        const Double2 shelved = sb0 * x + s1;
        s1 = sb1 * x - sa1 * shelved + s2;
        s2 = sb2 * x - sa2 * shelved;
        const Double2 weighted = hb0 * shelved + p1;
        p1 = hb1 * shelved - ha1 * weighted + p2;
        p2 = hb2 * shelved - ha2 * weighted;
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

    s1.store (shelf1.data());
    s2.store (shelf2.data());
    p1.store (pass1.data());
    p2.store (pass2.data());
    energy.store (stepEnergy.data());

    for (int c = 0; c < numChannels; ++c)
        peak = std::max (peak, truePeakOf (lines[(size_t) c].data() + pastLength, numSamples));

    // The newest pastLength samples become the past of the next piece.
    for (auto& line : lines)
        std::memmove (line.data(), line.data() + numSamples, sizeof (float) * (size_t) pastLength);
}

float LoudnessMeter::truePeakOf (const float* line, int numSamples) const noexcept
{
    switch (numPhases)
    {
        case 3:
            return largestPoint<3> (phaseTaps, rows, line, numSamples);
        case 1:
            return largestPoint<1> (phaseTaps, rows, line, numSamples);
        default:
            return largestPoint<0> (phaseTaps, rows, line, numSamples);
    }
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
