#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

/** The true-peak stage's cut of the top band: delays one or two channels by half its filter and
    fades out the band above 0.9 of the Nyquist frequency wherever the signal comes near the
    threshold.

    Wherever a sample of either channel, or the detector's reading of a sample (noteReadings),
    exceeds the threshold times triggerRatio, the band is faded out over the half samples before
    it, and held out for 0.5 s after: sample n − half leaves with its top band cut by the share of
    cut samples among the half after it (0 … 1). A reading takes effect readingDelay samples after
    its sample came in, the same for any split into blocks. The split is a 33-tap linear-phase
    low-pass (Kaiser window, beta 8, designTaps); where nothing is cut the samples pass exactly as
    they came.

    Use: write takes in up to chunk samples; process then splits them in order, at most
    readingDelay at a time, and noteReadings gives the detector's readings of the samples process
    just returned. Its low band is summed for the rest of the chunk at once, from the first sample
    whose band is cut.

    Units: samples as linear amplitude, thresholds as linear amplitude (> 0) per sample, cuts as
    fractions 0 … 1.

    Latency: half (16) samples. Each channel's input stays readable (input) for the longest delay
    given to prepare.

    Arithmetic: the taps come from DesignMath at prepare; each low-band sum runs over the taps in
    order from zero in any number of lanes, so the output has the same bits on every platform.

    Real-time safety: prepare allocates; reset, write, process and noteReadings neither allocate
    nor lock.
*/
class TopBandSplit
{
public:
    static constexpr int length = 33, half = length / 2;
    static constexpr int chunk = 32, readingDelay = 4;

    /** 10^(−0.45 / 20): where a sample or the detector's reading exceeds the threshold times this,
        the top band is cut.
    */
    static constexpr float triggerRatio = 0.949511f;

    /** The low-pass: low[n − half] is the sum over k of taps[k] · x[n − k], symmetric, unit gain at
        0 Hz.
    */
    using Taps = std::array<float, length>;
    static Taps designTaps();

    /** Sizes everything for the sample rate (above 0), keeping each channel's input longestDelay
        samples back readable. Leaves the split at rest.
    */
    void prepare (double sampleRate, int longestDelay);

    /** Forgets every sample seen: silence came before, and nothing is cut. */
    void reset() noexcept;

    /** Takes in count (1 … chunk) samples of channelCount (1 or 2) channels, from channels[c][first],
        once process has split every sample taken in before.
    */
    template <int channelCount>
    void write (const float* const* channels, int first, int count) noexcept;

    /** Splits the next count (1 … readingDelay) samples taken in: out[c][j] is channel c's sample
        half back from the j-th, with its top band cut by cuts[j]. thresholds[j] is the j-th sample's
        threshold. With one channel, only out[0] is written.
    */
    template <int channelCount>
    void process (int count, const float* thresholds, float* const* out, float* cuts) noexcept;

    /** Whether the detector's reading of each of the count samples process just split exceeded its
        threshold times triggerRatio.
    */
    void noteReadings (const bool* near, int count) noexcept
    {
        for (int j = 0; j < count; ++j)
            readings[(size_t) ((sampleCount - count + j) & 7)] = near[j];
    }

    /** Channel c's input delay samples before sample i of those write took in last. */
    float input (int channel, int i, int delay) const noexcept
    {
        return inputs[(size_t) channel][(size_t) (chunkInputs[(size_t) i] - delay)];
    }

private:
    Taps taps {};

    // Each channel's input twice over, so that the newest ringLength samples are contiguous.
    int ringLength = 0, ringPosition = 0;
    std::array<std::vector<float>, 2> inputs;

    // The chunk taken in: where each sample's newest input lies, how many process has split, and
    // each channel's low band from lowsFrom on.
    std::array<int, chunk> chunkInputs {};
    int chunkCount = 0, next = 0, lowsFrom = 0;
    std::array<std::array<float, chunk>, 2> lows {};

    // The top band is out while sampleCount < cutUntil: the count of those of the newest half
    // samples (as bits in cutBits) fades it.
    std::int64_t sampleCount = 0, cutUntil = 0;
    std::uint32_t cutBits = 0;
    int cutCount = 0;
    int holdLength = 0;

    // Whether the detector's reading of each of the last 8 samples came near the threshold.
    std::array<bool, 8> readings {};
    static_assert (2 * readingDelay <= 8);
};
