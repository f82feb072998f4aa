/*
 * Renders the clipper chain one sample at a time as a reference. process turns the settings into
 * target values and ramps them per sample with SmoothedValue. processWith gains, DC-blocks and
 * band-splits each input sample, then clips it either directly or through one of three
 * oversamplers. It then applies output gain, ceiling, mix, master and power. With oversampling in
 * force, the dry input and the low-band return pass through ring buffers delayed by the
 * oversampler's latency, so they line up with the clipped path. process folds each block's
 * measures into meter values that decay across blocks.
 */
#include "ReferenceChain.h"

#include "ReferenceCurve.h"
#include "state/ParameterTable.h"

#include <algorithm>
#include <cmath>

namespace
{
// Any sample with magnitude above 1e6 becomes 0, infinities included. NaN fails the comparison
// too, so it also becomes 0.
float sanitise (float x) { return std::abs (x) <= 1.0e6f ? x : 0.0f; }

// Maps a magnitude to a meter position on a decibel scale, from -60 dB (0) to 0 dB (1). For
// example, 0.1 is -20 dB, giving (−20 + 60) / 60 ≈ 0.667. Anything above 0 dB clamps to 1.
float level (float v)
{
    const float magnitude = std::abs (v);
    // Keeps log10 away from zero; magnitudes at or below 1e-6 read as silence.
    if (magnitude <= 0.000001f)
        return 0.0f;
    const float db = std::max (-72.0f, 20.0f * std::log10 (magnitude));
    return std::clamp ((db + 60.0f) / 60.0f, 0.0f, 1.0f);
}

// Rounds the oversampler's reported latency to the nearest whole sample, the unit the rings delay
// by.
int latencyOf (juce::dsp::Oversampling<float>& oversampler)
{
    return (int) std::lround (oversampler.getLatencyInSamples());
}
} // namespace

// One entry per parameter table row: its ID mapped to its default value.
ReferenceSettings ReferenceChain::defaults()
{
    ReferenceSettings settings;

    for (const auto& row : Parameters::table)
        settings[row.id] = row.defaultValue;

    return settings;
}

// Goes from the chain value to its parameter table row through rowOfChainValue and returns that
// row's ramp time.
double ReferenceChain::rampSeconds (ClipperChain::Value value)
{
    return Parameters::table[Parameters::rowOfChainValue[value]].rampSeconds;
}

// Entries follow ClipperChain::Value order, because callers index them by those members. Gains
// convert decibels to linear (-6 dB ≈ 0.501). The shape becomes a drive of 1 + 0.07·shape, so
// shape 10 gives 1.7. Power switches at 0.5. settings.at throws if any of these IDs is absent.
ReferenceChain::Values ReferenceChain::chainValues (const ReferenceSettings& settings)
{
    const auto gain = [&settings] (const char* id) { return juce::Decibels::decibelsToGain (settings.at (id)); };
    return { gain ("input"),
             1.0f + 0.07f * settings.at ("shape"),
             gain ("output"),
             gain ("master"),
             settings.at ("mix") * 0.01f,
             settings.at ("edge") * 0.01f,
             settings.at ("lowProtect") * 0.01f,
             gain ("ceiling"),
             settings.at ("power") >= 0.5f ? 1.0f : 0.0f };
}

ReferenceChain::ReferenceChain (int channels, double rate, int blockSize, const ReferenceSettings& initial) :
    numChannels (channels), fs (rate), values (initial)
{
    // Slots 1 to 3 hold oversamplers with k half-band stages (2×, 4× and 8×); slot 0 stays empty
    // and means no oversampling.
    for (int k = 1; k <= 3; ++k)
    {
        oversamplers[k] = std::make_unique<juce::dsp::Oversampling<float>> (
            (size_t) channels, (size_t) k, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        oversamplers[k]->reset();
        oversamplers[k]->initProcessing ((size_t) blockSize);
        oversamplers[k]->setUsingIntegerLatency (true);
    }

    int maxLatency = 0;
    for (int k = 1; k <= 3; ++k)
        maxLatency = std::max (maxLatency, (int) std::ceil (oversamplers[k]->getLatencyInSamples()));

    // The ring must hold at least a block plus the largest delay. For example, blockSize 512 with
    // a largest latency of 30 gives max(542, 504) + 8 = 550 samples.
    ringSize = std::max (blockSize + maxLatency, 504) + 8;
    dryRing.assign ((size_t) channels, std::vector<float> ((size_t) ringSize, 0.0f));
    // Same shape as the dry ring: one zeroed ring per channel.
    lowRing = dryRing;

    // The DC blocker and the band split: the framework's second-order designs, in double precision.
    using Coefficients = juce::dsp::IIR::Coefficients<double>;
    // Filters exist for two channels, matching the two-element filter and meter arrays.
    for (int c = 0; c < 2; ++c)
    {
        // The 150 Hz low band feeds low-protect and the 2200 Hz high band feeds edge. Both are
        // taken after the 18 Hz DC blocker.
        lowPass[c].coefficients = Coefficients::makeLowPass (fs, 150.0);
        highPass[c].coefficients = Coefficients::makeHighPass (fs, 2200.0);
        dcBlock[c].coefficients = Coefficients::makeHighPass (fs, 18.0);
    }

    // Preparing reports the latency of the oversampling choice in force.
    const int osIndex = std::clamp ((int) std::lround (values["oversampling"]), 0, 3);
    // Set here so the first processWith sees no latency change and does not clear the rings.
    latency = osIndex > 0 ? latencyOf (*oversamplers[osIndex]) : 0;

    const auto targets = chainValues (values);
    // Each smoother starts at its target, so nothing ramps until a setting changes.
    for (size_t k = 0; k < ClipperChain::numValues; ++k)
    {
        smoothers[k].reset (fs, rampSeconds ((ClipperChain::Value) k));
        smoothers[k].setCurrentAndTargetValue (targets[k]);
    }
}

void ReferenceChain::process (juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    // Targets are recomputed each block, so a set() takes effect in the next block and ramps over
    // that value's rampSeconds.
    const auto targets = chainValues (values);
    for (size_t k = 0; k < ClipperChain::numValues; ++k)
        smoothers[k].setTargetValue (targets[k]);

    // Choice indices are rounded and clamped: mode 0..2 picks the curve, oversampling 0..3 picks
    // the slot. Both switch at block boundaries without a ramp.
    const int mode = std::clamp ((int) std::lround (values["mode"]), 0, 2);
    const int osIndex = std::clamp ((int) std::lround (values["oversampling"]), 0, 3);

    // Each smoother advances n times, giving one full Values per sample.
    std::vector<Values> perSample ((size_t) n);
    for (auto& sample : perSample)
        for (size_t k = 0; k < ClipperChain::numValues; ++k)
            sample[k] = smoothers[k].getNextValue();

    const auto measured = processWith (buffer, mode, osIndex, perSample);

    // Meters fall by 0.87 per block and jump to any louder block. For example, a previous 0.5 and
    // a block at 0.3 give max(0.435, 0.3) = 0.435.
    for (int c = 0; c < 2; ++c)
    {
        inputLevel[c] = std::max (inputLevel[c] * 0.87f, measured.inputLevel[c]);
        outputLevel[c] = std::max (outputLevel[c] * 0.87f, measured.outputLevel[c]);
    }

    // Six times the mean overshoot per sample and channel, clamped to 0..1. For example, clipSum
    // 32 over 256 samples × 2 channels gives 6·32/512 = 0.375. The max(1, …) terms keep an empty
    // block from dividing by zero.
    const float clipValue =
        std::clamp (6.0f * measured.clipSum / (float) std::max (1, n * std::max (1, numChannels)), 0.0f, 1.0f);
    clipAmount = std::max (clipAmount * 0.86f, clipValue);
}

ReferenceChain::Measures ReferenceChain::processWith (juce::AudioBuffer<float>& buffer, int mode, int osIndex,
                                                      const std::vector<Values>& perSample)
{
    const int n = buffer.getNumSamples();
    // Oversampling choice 0 has no latency.
    const int newLatency = osIndex > 0 ? latencyOf (*oversamplers[osIndex]) : 0;

    // A new delay makes the rings' contents misaligned, so they are zeroed and writing restarts at
    // 0.
    if (newLatency != latency)
    {
        latency = newLatency;
        for (auto* ring : { &dryRing, &lowRing })
            for (auto& channel : *ring)
                std::fill (channel.begin(), channel.end(), 0.0f);
        writePosition = 0;
    }

    Measures measured;
    // clip holds the pre-clip signal (already clipped when osIndex is 0), dry holds the input
    // delayed to match, and lowBack holds the low-band return.
    juce::AudioBuffer<float> clip (numChannels, n), dry (numChannels, n), lowBack (numChannels, n);

    for (int i = 0; i < n; ++i)
    {
        const auto& v = perSample[(size_t) i];
        const float g = v[ClipperChain::inputGain], e = v[ClipperChain::edge], p = v[ClipperChain::lowProtect];

        for (int c = 0; c < numChannels; ++c)
        {
            // The input meters see the signal after input gain and before any filtering.
            const float x = sanitise (buffer.getSample (c, i));
            const float gained = x * g;
            measured.inputLevel[c] = std::max (measured.inputLevel[c], level (gained));
            measured.inputPeak[c] = std::max (measured.inputPeak[c], std::abs (gained));
            // The filters run in double precision; their outputs are rounded to float.
            const double filtered = dcBlock[c].processSample ((double) gained);
            const float y0 = (float) filtered;
            const float low = (float) lowPass[c].processSample (filtered);
            const float high = (float) highPass[c].processSample (filtered);
            const float lowPart = low * p;
            // The DC-blocked signal, plus 1.5·edge of the high band, minus 0.28 of the protected
            // low band. For example, edge 0.5 adds 0.75·high.
            const float pre = y0 + 1.5f * e * high - 0.28f * lowPart;

            // Without oversampling there is no delay, so dry and the low return are the current
            // samples.
            if (osIndex == 0)
            {
                clip.setSample (c, i, referenceCurve (mode, pre, v[ClipperChain::shape]));
                lowBack.setSample (c, i, 0.2f * lowPart);
                dry.setSample (c, i, x);
            }
            else
            {
                dryRing[(size_t) c][(size_t) writePosition] = x;
                lowRing[(size_t) c][(size_t) writePosition] = 0.2f * lowPart;
                // Reads latency samples back, wrapping around the ring. For example, writePosition
                // 3 with latency 10 and ringSize 550 reads slot 543.
                int readPosition = writePosition - latency;
                while (readPosition < 0)
                    readPosition += ringSize;
                // This sample is clipped later, at the oversampled rate.
                clip.setSample (c, i, pre);
                dry.setSample (c, i, dryRing[(size_t) c][(size_t) readPosition]);
                lowBack.setSample (c, i, lowRing[(size_t) c][(size_t) readPosition]);
            }
        }

        // One write position, shared by all channels, advances per sample and persists between
        // calls, so the delay spans block boundaries.
        if (osIndex > 0 && ++writePosition >= ringSize)
            writePosition = 0;
    }

    if (osIndex > 0)
    {
        juce::dsp::AudioBlock<float> block (clip);
        // The upsampled block holds n·2^osIndex samples per channel; it is clipped in place and
        // then brought back down into clip.
        auto up = oversamplers[osIndex]->processSamplesUp (block);

        for (size_t c = 0; c < up.getNumChannels(); ++c)
            for (size_t j = 0; j < up.getNumSamples(); ++j)
            {
                // Maps an oversampled index to the base sample whose shape it uses. At 4× (osIndex
                // 2), j = 0..3 use sample 0 and j = 4..7 use sample 1.
                const int base = std::clamp ((int) (j >> osIndex), 0, n - 1);
                up.setSample ((int) c, (int) j,
                              referenceCurve (mode, up.getSample ((int) c, (int) j),
                                              perSample[(size_t) base][ClipperChain::shape]));
            }

        // Writes the downsampled result back into clip's own storage.
        oversamplers[osIndex]->processSamplesDown (block);
    }

    for (int i = 0; i < n; ++i)
    {
        const auto& v = perSample[(size_t) i];
        const float o = v[ClipperChain::outputGain], m = v[ClipperChain::masterGain], w = v[ClipperChain::mix];
        const float ceil = v[ClipperChain::ceiling], pw = v[ClipperChain::power];

        for (int c = 0; c < numChannels; ++c)
        {
            const float d = dry.getSample (c, i);
            const float wet = (clip.getSample (c, i) + lowBack.getSample (c, i)) * o;
            // Hard clip at the ceiling; the amount cut off feeds the clip meter.
            const float limited = std::clamp (wet, -ceil, ceil);
            measured.clipSum += std::abs (wet - limited);
            // Mix crossfades the limited wet signal with dry.
            const float mixed = limited * w + d * (1.0f - w);
            // Power 0 outputs dry alone, without master gain; power 1 outputs the mixed signal
            // times master.
            const float out = mixed * m * pw + d * (1.0f - pw);
            measured.outputLevel[c] = std::max (measured.outputLevel[c], level (out));
            measured.outputPeak[c] = std::max (measured.outputPeak[c], std::abs (out));
            buffer.setSample (c, i, out);
        }
    }

    return measured;
}
