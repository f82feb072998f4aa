#include "engine/OstrelEngine.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace
{
constexpr auto modeRow = Parameters::indexOf (ParamIDs::mode);
constexpr auto oversamplingRow = Parameters::indexOf (ParamIDs::oversampling);
constexpr auto powerRow = Parameters::indexOf (ParamIDs::power);
} // namespace

OstrelEngine::OstrelEngine()
{
    for (size_t row = 0; row < Parameters::count; ++row)
        values[row].store (Parameters::table[row].defaultValue);
}

OstrelEngine::ProcessingHold::ProcessingHold (OstrelEngine& engineToHold) noexcept : engine (engineToHold)
{
    engine.holds.fetch_add (1);

    while (engine.blockUnderWay.load())
        std::this_thread::yield();
}

//==============================================================================
void OstrelEngine::setParameter (size_t row, float value) noexcept
{
    if (row < Parameters::count)
        values[row].store (value, std::memory_order_relaxed);
}

float OstrelEngine::getParameter (size_t row) const noexcept
{
    return row < Parameters::count ? values[row].load (std::memory_order_relaxed) : 0.0f;
}

bool OstrelEngine::setOption (Option option, bool on) noexcept
{
    if (option == Option::numOptions || options[(size_t) option].exchange (on) == on)
        return false;

    // The meters may already be running for Match loudness; a meter switched on starts over anyway.
    if (option == Option::loudnessMeter && on)
        resetLoudnessMeter();

    return true;
}

bool OstrelEngine::getOption (Option option) const noexcept
{
    return option != Option::numOptions && options[(size_t) option].load();
}

//==============================================================================
void OstrelEngine::prepare (double sampleRate, int maxFrames, int numChannels)
{
    numProcessChannels = juce::jlimit (1, 2, numChannels);

    const int blockLength = juce::jmax (1, maxFrames);
    chain.prepare (sampleRate, blockLength, numProcessChannels);
    chain.setTruePeak (isOn (Option::truePeakCeiling));
    chain.setClean (isOn (Option::cleanClipping));

    // Prepared whether on or not, so that switching the meter on never allocates. The input's
    // true peak is of no use (only its loudness is), so that meter does half the work.
    inputLoudness.prepare (sampleRate, blockLength, numProcessChannels, false);
    outputLoudness.prepare (sampleRate, blockLength, numProcessChannels);
    loudnessMatch.prepare (sampleRate);

    for (auto& channel : meteredInput)
        channel.assign ((size_t) blockLength, 0.0f);

    // The latency of the present choice from the start: a host re-activates the plug-in after a
    // latency change, and a 0 here would start the change over again on the next block.
    const int osIndex = choiceIndexOf (oversamplingRow);
    currentLatency.store (chain.latencyFor (osIndex));
    chain.applyLatency (osIndex);

    for (size_t k = 0; k < ClipperChain::numValues; ++k)
    {
        const auto& row = Parameters::table[Parameters::rowOfChainValue[k]];
        smoothers[k].reset (sampleRate, row.rampSeconds);
        smoothers[k].setCurrentAndTargetValue (chainValueOf (Parameters::rowOfChainValue[k]));
    }

    for (auto& array : workArrays)
        array.assign ((size_t) blockLength, 0.0f);

    preparedBlockSize = blockLength;
}

void OstrelEngine::reset() noexcept
{
    chain.reset();
    inputLoudness.reset();
    outputLoudness.reset();
    loudnessMatch.reset();
    setSmootherTargets();

    for (auto& smoother : smoothers)
        smoother.setCurrentAndTargetValue (smoother.getTargetValue());
}

//==============================================================================
template <typename ChunkFunction>
void OstrelEngine::forEachChunk (float* const* channels, int numChannels, int numFrames,
                                 ChunkFunction&& processOneChunk) noexcept
{
    numChannels = juce::jmin (numChannels, numProcessChannels);

    if (preparedBlockSize <= 0)
    {
        // Not prepared (outside every host's contract; no latency): the input passes through, made
        // safe.
        for (int c = 0; c < numChannels; ++c)
            ClipperChain::sanitiseInPlace (channels[c], numFrames);

        return;
    }

    float* piece[2] = {};

    // A block longer than the prepared size runs as consecutive blocks of at most that size.
    int start = 0;
    do
    {
        const int n = juce::jmin (preparedBlockSize, numFrames - start);

        for (int c = 0; c < numChannels; ++c)
            piece[c] = channels[c] + start;

        processOneChunk (piece, numChannels, n);
        start += n;
    } while (start < numFrames);
}

template <typename BlockFunction>
void OstrelEngine::unlessHeld (float* const* channels, int numChannels, int numFrames,
                               BlockFunction&& processBlock) noexcept
{
    blockUnderWay.store (true);

    if (holds.load() == 0)
    {
        processBlock();
    }
    else
    {
        for (int c = 0; c < numChannels; ++c)
            std::fill (channels[c], channels[c] + numFrames, 0.0f);
    }

    blockUnderWay.store (false);
}

void OstrelEngine::process (float* const* channels, int numChannels, int numFrames) noexcept
{
    unlessHeld (channels, numChannels, numFrames,
                [&]
                {
                    forEachChunk (channels, numChannels, numFrames,
                                  [this] (float* const* piece, int n, int frames) { processChunk (piece, n, frames); });
                });
}

void OstrelEngine::processBypassed (float* const* channels, int numChannels, int numFrames) noexcept
{
    // The meters fall once per prepared-size piece, as they do for a silent processed block.
    unlessHeld (channels, numChannels, numFrames,
                [&]
                {
                    forEachChunk (channels, numChannels, numFrames,
                                  [this] (float* const* piece, int n, int frames)
                                  {
                                      chain.processBypassed (piece, n, frames);
                                      publishMeters ({}, frames, n);
                                  });
                });
}

float OstrelEngine::chainValueOf (size_t row) const noexcept
{
    return Parameters::chainValue (Parameters::table[row].conversion, values[row].load (std::memory_order_relaxed));
}

int OstrelEngine::choiceIndexOf (size_t row) const noexcept
{
    return Parameters::choiceIndex (Parameters::table[row], values[row].load (std::memory_order_relaxed));
}

void OstrelEngine::setSmootherTargets() noexcept
{
    // Unrolled at compile time, so each value's conversion is known where it is made: the
    // audio thread runs no switch over the table on every block.
    setSmootherTargets (std::make_index_sequence<ClipperChain::numValues>());
}

template <size_t... chainValues>
void OstrelEngine::setSmootherTargets (std::index_sequence<chainValues...>) noexcept
{
    constexpr size_t rows[] = { Parameters::rowOfChainValue[chainValues]... };
    constexpr Parameters::Conversion conversions[] = {
        Parameters::table[Parameters::rowOfChainValue[chainValues]].conversion...
    };

    (smoothers[chainValues].setTargetValue (
         Parameters::chainValue (conversions[chainValues], values[rows[chainValues]].load (std::memory_order_relaxed))),
     ...);
}

void OstrelEngine::processChunk (float* const* channels, int numChannels, int numSamples) noexcept
{
    setSmootherTargets();

    const int clipMode = choiceIndexOf (modeRow);
    const int osIndex = choiceIndexOf (oversamplingRow);
    chain.setTruePeak (isOn (Option::truePeakCeiling));
    chain.setClean (isOn (Option::cleanClipping));
    chain.setDelta (isOn (Option::deltaListening));
    const int newLatency = chain.latencyFor (osIndex);

    if (newLatency != currentLatency.load (std::memory_order_relaxed))
    {
        currentLatency.store (newLatency, std::memory_order_relaxed);
        chain.applyLatency (osIndex);
    }

    ClipperChain::Measures measures;
    const float* powerRamp = nullptr; // the power fraction per sample while the smoothers move
    const bool matching = isOn (Option::matchLoudness);
    const bool metering = matching || isOn (Option::loudnessMeter);
    startMetering (channels, numChannels, numSamples, metering);

    if (numSamples > 0)
    {
        const bool moving = std::any_of (smoothers.begin(), smoothers.end(),
                                         [] (const auto& smoother) { return smoother.isSmoothing(); });

        if (moving)
        {
            ClipperChain::RampingValues ramps;

            for (size_t k = 0; k < ClipperChain::numValues; ++k)
            {
                auto* array = workArrays[k].data();

                for (int i = 0; i < numSamples; ++i)
                    array[i] = smoothers[k].getNextValue();

                ramps[k] = array;
            }

            measures = chain.process (channels, numChannels, numSamples, clipMode, osIndex, ramps);
            powerRamp = ramps[ClipperChain::power];
        }
        else
        {
            // No smoother moves in this block, so every step would return its target.
            ClipperChain::SteadyValues steady;

            for (size_t k = 0; k < ClipperChain::numValues; ++k)
                steady[k] = smoothers[k].getTargetValue();

            measures = chain.process (channels, numChannels, numSamples, clipMode, osIndex, steady);
        }
    }

    if (metering)
    {
        // The meter reads what a bounce would write, so switching delta listening moves no reading.
        const float* bounced[2] = { chain.bouncedOutput (channels, 0),
                                    numChannels > 1 ? chain.bouncedOutput (channels, 1) : nullptr };
        const float* input[2] = { meteredInput[0].data(), meteredInput[1].data() };
        LoudnessMeter::processPair (inputLoudness, input, outputLoudness, bounced, numChannels, numSamples);
    }

    matchLoudnessOf (channels, numChannels, numSamples, matching, powerRamp);
    publishMeters (measures, numSamples, numChannels);
}

void OstrelEngine::startMetering (float* const* channels, int numChannels, int numSamples, bool metering) noexcept
{
    if (metering)
    {
        // Meters that start running start from nothing, as after a reset; a request made while
        // they were off is then taken too.
        const bool requested =
            loudnessMeterResetPending.load (std::memory_order_relaxed) && loudnessMeterResetPending.exchange (false);

        if (requested || ! loudnessMeterRan)
        {
            inputLoudness.reset();
            outputLoudness.reset();
        }

        // Kept for the input's meter, which runs after the chain beside the output's.
        for (int c = 0; c < numChannels; ++c)
            std::copy (channels[c], channels[c] + numSamples, meteredInput[(size_t) c].begin());
    }

    loudnessMeterRan = metering;
}

void OstrelEngine::matchLoudnessOf (float* const* channels, int numChannels, int numSamples, bool matching,
                                    const float* powerRamp) noexcept
{
    const float power = smoothers[ClipperChain::power].getTargetValue();

    if (matching)
    {
        // Switched on, it starts from 0 dB.
        if (! matchRan)
            loudnessMatch.reset();

        loudnessMatch.aimAt (inputLoudness.getReadings().shortTermLufs, outputLoudness.getReadings().shortTermLufs);

        // The gain follows only while POWER is on, so that the dry signal never pulls it to 0 dB.
        loudnessMatch.process (channels, numChannels, numSamples, power, powerRamp,
                               values[powerRow].load (std::memory_order_relaxed) >= 0.5f);
    }
    else if (matchRan)
    {
        loudnessMatch.fadeOut (channels, numChannels, numSamples, power, powerRamp);
    }

    matchRan = matching;
}

//==============================================================================
float OstrelEngine::levelFromSample (float v) noexcept
{
    const float magnitude = std::abs (v);

    if (! (magnitude > 0.000001f))
        return 0.0f;

    const float db = juce::jmax (-72.0f, 20.0f * std::log10 (magnitude));
    return juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f);
}

void OstrelEngine::publishMeters (const ClipperChain::Measures& acc, int numSamples, int numChannels) noexcept
{
    // The meter scale is monotonic in |v|, so converting the block's largest magnitude gives the
    // same value as taking the largest converted sample.
    const auto decay = [] (std::atomic<float>& meter, float factor, float peak)
    { meter.store (juce::jmax (meter.load() * factor, peak)); };

    decay (levels.inputLevel[0], 0.87f, levelFromSample (acc.inputPeak[0]));
    decay (levels.outputLevel[0], 0.87f, levelFromSample (acc.outputPeak[0]));
    decay (levels.inputLevel[1], 0.87f, levelFromSample (acc.inputPeak[1]));
    decay (levels.outputLevel[1], 0.87f, levelFromSample (acc.outputPeak[1]));

    const auto divisor = (float) juce::jmax (1, numSamples * juce::jmax (1, numChannels));
    decay (levels.clipAmount, 0.86f, juce::jlimit (0.0f, 1.0f, 6.0f * acc.clipSum / divisor));
}

float OstrelEngine::getMatchGainDb() const noexcept
{
    return getOption (Option::matchLoudness) ? loudnessMatch.getGainDb() : 0.0f;
}

OstrelEngine::Readings OstrelEngine::getReadings() const noexcept
{
    return { { levels.inputLevel[0].load(), levels.inputLevel[1].load() },
             { levels.outputLevel[0].load(), levels.outputLevel[1].load() },
             levels.clipAmount.load(),
             getInputLoudness(),
             getOutputLoudness(),
             getMatchGainDb(),
             getLatency() };
}
