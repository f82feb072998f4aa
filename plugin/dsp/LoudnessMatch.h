#pragma once

#include <atomic>

/** Turns a processed signal down by the loudness the processing adds, slowly, so that switching
    the processing off and on compares sound at equal loudness.

    The gain aims at the input's short-term loudness minus the output's (3 s windows, in LU, as
    LoudnessMeter reads them), or at 0 dB where the output is the quieter: it never turns up.
    Readings that are not both measured leave the aim where it is. For the first acquireSeconds
    after a reset, while the meters' windows fill, the gain takes each aim at once; a processing
    that adds 15 dB would otherwise be heard too loud for over 7 s. From then on it moves towards
    its aim by at most maxDbPerSecond, so that it never pumps with the music. Either way it goes
    linearly in amplitude over each block between its values at the block's ends. While following
    is off (the processing is switched off) the gain keeps its value.

    It reaches the signal as 1 + p · (g − 1), with p the processing's power fraction: a switched-off
    chain (p = 0) passes untouched, so its dry signal is heard as it is, and the chain's power
    crossfade fades the gain with it.

    Units: gain in dB; readings in LUFS; power 0 … 1. Latency: none. Real-time safety: nothing
    allocates or locks; getGainDb may be called from any thread.
*/
class LoudnessMatch
{
public:
    static constexpr float maxDbPerSecond = 2.0f;
    static constexpr double acquireSeconds = 3.0; // the short-term window

    /** Sets the rate the slope is counted in; the gain then starts from 0 dB. */
    void prepare (double sampleRate) noexcept;

    /** Back to 0 dB, aiming at 0 dB, acquiring again. */
    void reset() noexcept;

    /** Takes the latest short-term readings of the input and the output. */
    void aimAt (float inputLufs, float outputLufs) noexcept;

    /** Moves the gain towards its aim over numSamples samples (unless follow is off) and applies
        it to each channel in place. The power fraction is powerRamp[i] per sample, or power for the
        whole block when powerRamp is null.
    */
    void process (float* const* channels, int numChannels, int numSamples, float power, const float* powerRamp,
                  bool follow) noexcept;

    /** Brings the gain back to 0 dB over the block, so that switching off does not click, and
        resets. Takes the power as process does.
    */
    void fadeOut (float* const* channels, int numChannels, int numSamples, float power,
                  const float* powerRamp) noexcept;

    /** The gain in force, in dB (0 or less); any thread. */
    float getGainDb() const noexcept { return publishedDb.load (std::memory_order_relaxed); }

private:
    /** Applies the gain going from startDb to endDb over the block. */
    static void apply (float* const* channels, int numChannels, int numSamples, float power, const float* powerRamp,
                       float startDb, float endDb) noexcept;

    float dbPerSample = 0.0f;
    int acquireLength = 0, acquired = 0; // in samples
    float gainDb = 0.0f, aimDb = 0.0f;
    std::atomic<float> publishedDb { 0.0f };
};
