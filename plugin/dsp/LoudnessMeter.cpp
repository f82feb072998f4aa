#include "LoudnessMeter.h"

#include "DesignMath.h"

#include <algorithm>
#include <cmath>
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
} // namespace

void LoudnessMeter::prepare (double sampleRate, int numChannels)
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

    const auto meterTaps = TruePeakCeiling::designMeterTaps (sampleRate);
    rows = meterTaps.rows;

    for (int k = 0; k < TruePeakCeiling::meterMaxRows; ++k)
        for (int p = 0; p < TruePeakCeiling::meterPhases; ++p)
            tapsByDelay[(size_t) k][(size_t) p] = meterTaps.taps[(size_t) p][(size_t) k];

    preparedChannels = std::clamp (numChannels, 1, 2);
    stepLength = std::max (1, (int) std::lround (sampleRate * 0.1));
    histogram.assign ((size_t) numBins, Bin {});
    reset();
}

void LoudnessMeter::reset() noexcept
{
    for (auto& channel : channelStates)
        channel = Channel {};

    historyPosition = 0;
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

    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (numSamples - done, stepLength - stepPosition);
        const int startPosition = historyPosition;

        for (int c = 0; c < numChannels; ++c)
        {
            historyPosition = startPosition;
            measure (channelStates[(size_t) c], channels[c] + done, n);
        }

        done += n;
        stepPosition += n;

        if (stepPosition == stepLength)
            finishStep();
    }

    peakGain.store (peak, std::memory_order_relaxed);
}

void LoudnessMeter::measure (Channel& channel, const float* samples, int numSamples) noexcept
{
    const Biquad s = shelf, h = highPass;
    double shelf1 = channel.shelf1, shelf2 = channel.shelf2, pass1 = channel.pass1, pass2 = channel.pass2;
    double energy = channel.stepEnergy;
    float channelPeak = peak;
    float* history = channel.history.data();
    int position = historyPosition;

    for (int i = 0; i < numSamples; ++i)
    {
        // Anything that is not audio counts as silence, so one bad sample cannot stop the meter.
        const float x = std::abs (samples[i]) <= 1.0e6f ? samples[i] : 0.0f;

        // Transposed direct form II, both stages.
        const double v = (double) x;
        const double shelved = s.b0 * v + shelf1;
        shelf1 = s.b1 * v - s.a1 * shelved + shelf2;
        shelf2 = s.b2 * v - s.a2 * shelved;
        const double weighted = h.b0 * shelved + pass1;
        pass1 = h.b1 * shelved - h.a1 * weighted + pass2;
        pass2 = h.b2 * shelved - h.a2 * weighted;
        energy += weighted * weighted;

        channelPeak = std::max (channelPeak, std::abs (x));

        if (rows > 0)
        {
            history[position] = history[position + rows] = x;
            position = position + 1 == rows ? 0 : position + 1;

            // history[position + rows − 1 − k] is the input k samples ago.
            const float* newest = history + position + rows - 1;
            std::array<float, TruePeakCeiling::meterPhases> points {};

            for (int k = 0; k < rows; ++k)
                for (size_t p = 0; p < points.size(); ++p)
                    points[p] += tapsByDelay[(size_t) k][p] * newest[-k];

            for (float point : points)
                channelPeak = std::max (channelPeak, std::abs (point));
        }
    }

    channel.shelf1 = shelf1;
    channel.shelf2 = shelf2;
    channel.pass1 = pass1;
    channel.pass2 = pass2;
    channel.stepEnergy = energy;
    peak = channelPeak;
    historyPosition = position;
}

void LoudnessMeter::finishStep() noexcept
{
    double energy = 0.0;

    for (auto& channel : channelStates)
    {
        energy += channel.stepEnergy;
        channel.stepEnergy = 0.0;
    }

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
