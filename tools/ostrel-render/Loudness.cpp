/*
 * Feeds blocks of per-channel samples into one libebur128 state and keeps its own counts beside
 * it. Each add interleaves a block, replaces any sample that is not audio with silence while
 * counting it, and counts the samples at the ceiling. figures() then reads the peaks, loudness and
 * range back from the state. It only queries, so it can be read after any number of add calls.
 */
#include "Loudness.h"

#include "RenderFailure.h"
#include "dsp/ClipperChain.h"

#include <cmath>
#include <limits>

namespace
{
double toDecibels (double gain)
{
    // Zero gain, which is the peak of silence, maps to minus infinity rather than to the -inf/NaN
    // that log10 would give.
    return gain > 0.0 ? 20.0 * std::log10 (gain) : -std::numeric_limits<double>::infinity();
}

/** libebur128 reports the loudness of silence as −HUGE_VAL; anything not finite is −∞ here. */
double finiteOrMinusInfinity (double value)
{
    return std::isfinite (value) ? value : -std::numeric_limits<double>::infinity();
}
} // namespace

void FileLoudness::StateDeleter::operator() (ebur128_state* s) const noexcept { ebur128_destroy (&s); }

FileLoudness::FileLoudness (int channels, double sampleRate, float ceilingGain) :
    state (ebur128_init ((unsigned) channels, (unsigned long) std::lround (sampleRate),
                         EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK)),
    numChannels (channels), threshold ((float) (ceilingGain * std::pow (10.0, -ceilingToleranceDb / 20.0)))
{
    if (state == nullptr)
        throw RenderFailure { ExitCode::input, "cannot measure loudness of " + juce::String (channels) + " channels at "
                                                   + juce::String (sampleRate) + " Hz" };
}

FileLoudness::~FileLoudness() = default;

void FileLoudness::add (const float* const* channels, int numSamples)
{
    if (numSamples <= 0)
        return;

    // Sized exactly to this block on every call, because ebur128_add_frames_float reads numSamples
    // whole frames from it.
    interleaved.resize ((size_t) numSamples * (size_t) numChannels);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
        {
            float v = channels[c][i];

            if (! ClipperChain::isAudio (v))
            {
                (std::isfinite (v) ? outOfRange : nonFinite) += 1;
                v = 0.0f;
            }

            // Frame-major order: sample i of channel c goes to i × numChannels + c, so in stereo
            // sample 3 of channel 1 lands at 7.
            interleaved[(size_t) (i * numChannels + c)] = v;
            samplesAtCeiling += std::abs (v) >= threshold ? 1 : 0;
        }

    samplesSeen += (std::int64_t) numSamples * numChannels;
    ebur128_add_frames_float (state.get(), interleaved.data(), (size_t) numSamples);
}

LoudnessFigures FileLoudness::figures() const
{
    LoudnessFigures f;
    double samplePeak = 0.0, truePeak = 0.0;

    for (int c = 0; c < numChannels; ++c)
    {
        double peak = 0.0;

        // A channel whose query fails is skipped; the maxima start at 0, so with no successful
        // channel the peak reads as minus infinity dB.
        if (ebur128_sample_peak (state.get(), (unsigned) c, &peak) == EBUR128_SUCCESS)
            samplePeak = std::max (samplePeak, peak);

        if (ebur128_true_peak (state.get(), (unsigned) c, &peak) == EBUR128_SUCCESS)
            truePeak = std::max (truePeak, peak);
    }

    f.samplePeakDb = toDecibels (samplePeak);
    f.truePeakDb = toDecibels (truePeak);

    double value = 0.0;
    f.integratedLufs = ebur128_loudness_global (state.get(), &value) == EBUR128_SUCCESS
                           ? finiteOrMinusInfinity (value)
                           : -std::numeric_limits<double>::infinity();
    f.loudnessRangeLu = ebur128_loudness_range (state.get(), &value) == EBUR128_SUCCESS ? value : 0.0;
    // The share is over all channels' samples: 10 samples at the ceiling out of 1000 frames of
    // stereo gives 0.005.
    f.atCeilingShare = samplesSeen > 0 ? (double) samplesAtCeiling / (double) samplesSeen : 0.0;
    f.nonFiniteSamples = nonFinite;
    f.outOfRangeSamples = outOfRange;
    return f;
}
