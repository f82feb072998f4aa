/*
 * Gain is stepped once per block: process moves gainDb towards the aim that aimAt stores, taking
 * the aim at once until acquireLength samples are counted and by at most dbPerSample per sample
 * after that. apply then ramps the block in amplitude from its start value to its end value, and
 * fadeOut ramps to 0 dB before resetting.
 */
#include "LoudnessMatch.h"

#include <algorithm>
#include <cmath>

void LoudnessMatch::prepare (double sampleRate) noexcept
{
    // Example: at 48000 Hz this gives about 0.0000417 dB per sample and an acquireLength of 144000
    // samples.
    dbPerSample = (float) (maxDbPerSecond / sampleRate);
    acquireLength = (int) std::lround (acquireSeconds * sampleRate);
    reset();
}

void LoudnessMatch::reset() noexcept
{
    gainDb = 0.0f;
    aimDb = 0.0f;
    acquired = 0;
    publishedDb.store (0.0f, std::memory_order_relaxed);
}

void LoudnessMatch::aimAt (float inputLufs, float outputLufs) noexcept
{
    if (std::isfinite (inputLufs) && std::isfinite (outputLufs))
        aimDb = std::min (0.0f, inputLufs - outputLufs);
}

void LoudnessMatch::process (float* const* channels, int numChannels, int numSamples, float power,
                             const float* powerRamp, bool follow) noexcept
{
    if (numSamples <= 0)
        return;

    const float startDb = gainDb;

    if (follow)
    {
        if (acquired < acquireLength)
        {
            gainDb = aimDb;
            // The count stops at acquireLength, so a block that crosses it still takes its aim at
            // once, and only the blocks after it are slope-limited.
            acquired += std::min (numSamples, acquireLength - acquired);
        }
        else
        {
            const float reach = dbPerSample * (float) numSamples;
            // Example: 512 samples at 48 kHz reach about 0.0213 dB, so an aim 3 dB below moves the
            // gain only that far in this block.
            gainDb = std::clamp (aimDb, startDb - reach, startDb + reach);
        }

        publishedDb.store (gainDb, std::memory_order_relaxed);
    }

    apply (channels, numChannels, numSamples, power, powerRamp, startDb, gainDb);
}

void LoudnessMatch::fadeOut (float* const* channels, int numChannels, int numSamples, float power,
                             const float* powerRamp) noexcept
{
    apply (channels, numChannels, numSamples, power, powerRamp, gainDb, 0.0f);
    reset();
}

void LoudnessMatch::apply (float* const* channels, int numChannels, int numSamples, float power, const float* powerRamp,
                           float startDb, float endDb) noexcept
{
    if (numSamples <= 0)
        return;

    const auto linear = [] (float db) { return std::pow (10.0f, 0.05f * db); };
    const float startGain = linear (startDb), endGain = linear (endDb);

    // At 0 dB the signal is left as it is, bit for bit.
    if (startGain == 1.0f && endGain == 1.0f)
        return;

    const float slope = (endGain - startGain) / (float) numSamples;

    for (int c = 0; c < numChannels; ++c)
    {
        float* data = channels[c];

        for (int i = 0; i < numSamples; ++i)
        {
            // Using i + 1 puts the last sample exactly on endGain, which the next block then
            // starts from.
            const float gain = startGain + slope * (float) (i + 1);
            const float p = powerRamp != nullptr ? powerRamp[i] : power;
            data[i] *= 1.0f + p * (gain - 1.0f);
        }
    }
}
