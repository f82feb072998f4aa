#include "SamplePeakLimiter.h"

#include "lanes/Float4.h"

#include <algorithm>
#include <cmath>

int SamplePeakLimiter::rampLengthFor (double sampleRate) noexcept
{
    return std::max (12, (int) (sampleRate * 0.00025 + 0.5));
}

void SamplePeakLimiter::prepare (double sampleRate, int maxBlockSize)
{
    rampLength = rampLengthFor (sampleRate);
    const auto history = (size_t) (rampLength - 1);
    const auto block = (size_t) std::max (1, maxBlockSize);
    const auto runs = (size_t) std::ceil (sampleRate * holdSeconds / holdRun);
    const auto floorRuns = (size_t) std::ceil (sampleRate * floorSeconds / (holdRun * runsPerFloorRun));

    // Room past the block for the lanes of a last group of four and the runs they read, whose
    // results are never used.
    const auto padded = history + block + (size_t) rampLength + 8;

    for (auto& channel : state)
    {
        for (auto* buffer : { &channel.input, &channel.alongsideInput, &channel.needs, &channel.windowMinima })
            buffer->assign (padded, 1.0f);

        channel.runMinima.assign (std::max<size_t> (1, runs), 1.0f);
        channel.floorRunMinima.assign (std::max<size_t> (1, floorRuns), 1.0f);
    }

    gains.assign (block + 4, 1.0f);

    for (auto& scratch : runScratch)
        scratch.assign (padded, 1.0f);

    for (auto& scratch : sumScratch)
        scratch.assign (padded, 0.0f);
    releaseStep = (float) (1.0 / (releaseSeconds * sampleRate));
    reset();
}

void SamplePeakLimiter::reset() noexcept
{
    for (auto& channel : state)
    {
        std::fill (channel.input.begin(), channel.input.end(), 0.0f);
        std::fill (channel.alongsideInput.begin(), channel.alongsideInput.end(), 0.0f);
        std::fill (channel.needs.begin(), channel.needs.end(), 1.0f);
        std::fill (channel.windowMinima.begin(), channel.windowMinima.end(), 1.0f);
        std::fill (channel.runMinima.begin(), channel.runMinima.end(), 1.0f);
        std::fill (channel.floorRunMinima.begin(), channel.floorRunMinima.end(), 1.0f);
        channel.runPosition = channel.floorRunPosition = 0;
        channel.runMinimum = channel.heldMinimum = channel.gain = 1.0f;
        channel.floorRunMinimum = channel.floorRingMinimum = 1.0f;
    }

    samplesInRun = runsInFloorRun = 0;
}

float SamplePeakLimiter::process (float* const* channels, int numChannels, int numSamples, const float* bounds,
                                  float* const* alongside) noexcept
{
    float taken = 0.0f;

    for (int c = 0; c < std::min (numChannels, 2); ++c)
        taken += processChannel (state[(size_t) c], channels[c], numSamples, bounds,
                                 alongside != nullptr ? alongside[c] : nullptr);

    runsInFloorRun = (runsInFloorRun + (samplesInRun + numSamples) / holdRun) % runsPerFloorRun;
    samplesInRun = (samplesInRun + numSamples) % holdRun;
    return taken;
}

float SamplePeakLimiter::processChannel (Channel& channel, float* data, int numSamples, const float* bounds,
                                         float* alongside) noexcept
{
    const int history = rampLength - 1;
    float* const input = channel.input.data();
    float* const needs = channel.needs.data();
    float* const minima = channel.windowMinima.data();

    // Each buffer holds its last history values, then the block's.
    const auto keepHistory = [history, numSamples] (float* buffer)
    { std::copy (buffer + numSamples, buffer + numSamples + history, buffer); };

    std::copy (data, data + numSamples, input + history);

    if (alongside != nullptr)
    {
        std::copy (alongside, alongside + numSamples, channel.alongsideInput.data() + history);
        std::copy (channel.alongsideInput.data(), channel.alongsideInput.data() + numSamples, alongside);
        keepHistory (channel.alongsideInput.data());
    }

    // The needs, four at a time; lanes past the block need nothing.
    const Float4 one = Float4::broadcast (1.0f), safety4 = Float4::broadcast (safety);
    Float4 smallestNeed = one;

    for (int i = 0; i < numSamples; i += 4)
    {
        const int count = std::min (4, numSamples - i);
        const Float4 magnitude = Float4::abs (Float4::loadPartial (data + i, count));
        const Float4 bound = Float4::loadPartial (bounds + i, count);
        const Float4 over = Float4::lessThan (bound, magnitude);
        const Float4 need = Float4::select (over, (bound * safety4) / Float4::max (magnitude, bound), one);
        need.store (needs + history + i);
        smallestNeed = Float4::min (smallestNeed, need);
    }

    float lanes[4];
    smallestNeed.store (lanes);
    const bool allMet = std::all_of (lanes, lanes + 4, [] (float n) { return n == 1.0f; });

    // Nothing to hold back now or in the windows still open: the samples pass as they came.
    const bool historyMet = std::all_of (needs, needs + history, [] (float n) { return n == 1.0f; })
                            && std::all_of (minima, minima + history, [] (float m) { return m == 1.0f; });

    if (allMet && historyMet && channel.atRest())
    {
        std::copy (input, input + numSamples, data);
        keepHistory (input);
        keepHistory (needs);
        return 0.0f;
    }

    // Each window's smallest need (window t ends at the block's sample t), then the mean of the
    // last rampLength windows: the look-ahead gain of the sample history samples back. Both by
    // doubling over runs of 1, 2, 4 … values: a window's minimum is that of two overlapping runs,
    // its sum that of the runs its length's binary digits give, longest first.
    const int extended = history + numSamples; // the values any window or mean reads
    const float* runsOf = needs;
    int width = 1;

    for (int level = 0; 2 * width <= rampLength; ++level, width *= 2)
    {
        float* next = runScratch[(size_t) (level % 2)].data();

        for (int i = 0; i + width < extended; i += 4)
            Float4::min (Float4::load (runsOf + i), Float4::load (runsOf + i + width)).store (next + i);

        runsOf = next;
    }

    for (int t = 0; t < numSamples; t += 4)
        Float4::min (Float4::load (runsOf + t), Float4::load (runsOf + t + rampLength - width))
            .store (minima + history + t);

    // Sums of runs of minima: sums[k] holds those of 2^k values; the window adds the runs of its
    // length's binary digits from the longest.
    const float* sums = minima;
    const float* sumsOfWidth[8] = { minima };
    width = 1;

    for (int level = 1; 2 * width <= rampLength; ++level, width *= 2)
    {
        float* next = sumScratch[(size_t) (level - 1)].data();

        for (int i = 0; i < extended; i += 4)
            (Float4::load (sums + i) + Float4::load (sums + i + width)).store (next + i);

        sums = sumsOfWidth[level] = next;
    }

    const Float4 length = Float4::broadcast ((float) rampLength);

    for (int t = 0; t < numSamples; t += 4)
    {
        Float4 sum = Float4::broadcast (0.0f);
        bool first = true;
        int offset = 0;

        for (int level = 7; level >= 0; --level)
        {
            if ((rampLength & (1 << level)) == 0)
                continue;

            const Float4 part = Float4::load (sumsOfWidth[level] + t + offset);
            sum = first ? part : sum + part;
            first = false;
            offset += 1 << level;
        }

        (sum / length).store (gains.data() + t);
    }

    // Hold and release, sample by sample.
    const auto runs = (int) channel.runMinima.size(), floorRuns = (int) channel.floorRunMinima.size();
    int inRun = samplesInRun, inFloorRun = runsInFloorRun;
    float gain = channel.gain, runMinimum = channel.runMinimum, heldMinimum = channel.heldMinimum;
    float floorMinimum = std::min (channel.floorRunMinimum, channel.floorRingMinimum);

    for (int t = 0; t < numSamples; ++t)
    {
        runMinimum = std::min (runMinimum, gains[(size_t) t]);
        // The floor never lies above the held gain (its window holds the hold's), so this is at
        // most the held gain too.
        const float kept =
            std::max (std::min (floorMinimum, runMinimum), std::min (heldMinimum, runMinimum) * floorMargin);
        gain = std::min (kept, gain + releaseStep);
        gains[(size_t) t] = gain;

        if (++inRun == holdRun)
        {
            inRun = 0;
            channel.runMinima[(size_t) channel.runPosition] = runMinimum;
            channel.runPosition = channel.runPosition + 1 == runs ? 0 : channel.runPosition + 1;
            heldMinimum = *std::min_element (channel.runMinima.begin(), channel.runMinima.end());
            channel.floorRunMinimum = std::min (channel.floorRunMinimum, runMinimum);
            runMinimum = 1.0f;

            if (++inFloorRun == runsPerFloorRun)
            {
                inFloorRun = 0;
                channel.floorRunMinima[(size_t) channel.floorRunPosition] = channel.floorRunMinimum;
                channel.floorRunPosition = channel.floorRunPosition + 1 == floorRuns ? 0 : channel.floorRunPosition + 1;
                channel.floorRunMinimum = 1.0f;
                channel.floorRingMinimum =
                    *std::min_element (channel.floorRunMinima.begin(), channel.floorRunMinima.end());
            }

            floorMinimum = std::min (channel.floorRunMinimum, channel.floorRingMinimum);
        }
    }

    channel.gain = gain;
    channel.runMinimum = runMinimum;
    channel.heldMinimum = heldMinimum;

    Float4 takenLanes = Float4::broadcast (0.0f);

    for (int t = 0; t < numSamples; t += 4)
    {
        const int count = std::min (4, numSamples - t);
        const Float4 delayed = Float4::loadPartial (input + t, count);
        const Float4 out = delayed * Float4::loadPartial (gains.data() + t, count);
        takenLanes = takenLanes + Float4::abs (delayed - out);
        out.storePartial (data + t, count);
    }

    keepHistory (input);
    keepHistory (needs);
    keepHistory (minima);

    takenLanes.store (lanes);
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}
