#include "PeakGainRamp.h"

#include "lanes/Float4.h"

#include <algorithm>

namespace
{
constexpr std::int64_t unitGain = std::int64_t { 1 } << 30;
}

int PeakGainRamp::lengthFor (double sampleRate) noexcept { return std::max (12, (int) (sampleRate * 0.00025 + 0.5)); }

void PeakGainRamp::prepare (double sampleRate)
{
    length = lengthFor (sampleRate);
    ringLength = length + maxCount - 1;
    needRing.assign ((size_t) (2 * ringLength), 1.0f);
    averageRing.assign ((size_t) length, unitGain);
    reset();
}

void PeakGainRamp::reset() noexcept
{
    std::fill (needRing.begin(), needRing.end(), 1.0f);
    needPosition = 0;
    std::fill (averageRing.begin(), averageRing.end(), unitGain);
    averagePosition = 0;
    averageSum = unitGain * length;
}

void PeakGainRamp::process (const float* needs, int count, float* gains) noexcept
{
    // First the needs, then their windows: each window reads the needs as one run, so writing them
    // all first keeps those reads from waiting on the writes one by one. The ring is longer than a
    // window by maxCount − 1, so the needs written ahead lie outside each window.
    int windowStarts[maxCount];

    for (int j = 0; j < count; ++j)
    {
        needRing[(size_t) needPosition] = needRing[(size_t) (needPosition + ringLength)] = needs[j];
        const int windowStart = needPosition - length + 1;
        windowStarts[j] = windowStart < 0 ? windowStart + ringLength : windowStart;
        needPosition = needPosition + 1 == ringLength ? 0 : needPosition + 1;
    }

    std::int64_t sum = averageSum;

    for (int j = 0; j < count; ++j)
    {
        // Runs of four from both ends; where they overlap the minimum is the same.
        const float* const window = needRing.data() + windowStarts[j];
        Float4 smallestLanes = Float4::load (window + length - 4);

        for (int k = 0; k + 4 < length; k += 4)
            smallestLanes = Float4::min (smallestLanes, Float4::load (window + k));

        float lanes[4];
        smallestLanes.store (lanes);
        const float smallest = std::min (std::min (lanes[0], lanes[1]), std::min (lanes[2], lanes[3]));

        // Rounded down, so the average never exceeds any need it covers.
        const auto units = (std::int64_t) ((double) smallest * (double) unitGain);
        sum += units - averageRing[(size_t) averagePosition];
        averageRing[(size_t) averagePosition] = units;
        averagePosition = averagePosition + 1 == length ? 0 : averagePosition + 1;

        gains[j] = (float) ((double) sum / (double) (unitGain * length));
    }

    averageSum = sum;
}
