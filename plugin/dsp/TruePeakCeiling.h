#pragma once

#include <array>
#include <cstdint>
#include <vector>

/** Holds one or two channels under a ceiling measured between the samples (true peak), by a
    look-ahead gain that is exactly 1 wherever the signal stays under it, and a cut of the top band
    while the signal comes near it.

    Top band: content within a tenth of the Nyquist frequency of it (clipped material carries much
    of its inter-sample peak there) makes peaks that only a detector hundreds of samples long
    reads, far more than the latency allows. So wherever a sample, or the detector's reading,
    comes within 0.45 dB of the threshold (triggerRatio), the band above 0.9 of the Nyquist
    frequency is faded out over the topBandHalf samples before it, and held out for 0.5 s after.
    The detector reads a sample only after its band was cut or not, so its reading takes effect
    from later samples on: the long hold keeps the band out through a loud passage once its first
    peak came near. The split is a 33-tap linear-phase low-pass (Kaiser window, beta 8,
    designTopBandTaps); elsewhere the samples pass exactly as they came.

    Detector, on the signal after that cut: the larger reading of two. First, an 8-phase
    interpolator (a sinc cut off at the Nyquist frequency, Kaiser window with beta 6, tapsPerPhase
    taps per phase, each phase scaled to unit gain at 0 Hz) reads every sample and the seven points
    between it and the next; a sample's peak is the largest magnitude of the sample and of the
    points on either side of it, over both channels (the gain is linked). Phase 8 − p is phase p
    reversed, so the interpolator runs folded (designFoldedTaps), at half the products. Second, the
    short interpolator that BS.1770 meters use at the sample rate (designMeterTaps). Where that peak
    exceeds the bound, the threshold less a margin (which covers what falls between the detector's
    points; more where the top band was not wholly cut, uncutMargin), the sample needs the gain
    bound / peak.

    Gain: the smallest need over the next rampLength samples, averaged over rampLength samples, so
    every sample gets at most the gain it needs and the gain moves in straight ramps. The average is
    summed in fixed point, so it returns to exactly 1 once the needs do, with the same bits on every
    platform.

    Units: samples as linear amplitude, thresholds as linear amplitude (> 0) per input sample; the
    result of process is the sum over frames and channels of |input − output|, in linear amplitude.

    Latency: topBandHalf + tapsPerPhase / 2 + rampLength − 1 samples, where rampLength is 0.25 ms
    of samples (at least 12): 59 samples (1.34 ms) at 44.1 kHz, 59 (1.23 ms) at 48 kHz, 71
    (0.74 ms) at 96 kHz, 95 (0.49 ms) at 192 kHz.

    Arithmetic: the filter tables come from DesignMath at prepare; while processing only IEEE
    additions, multiplications, divisions and comparisons in a fixed order, so the output has the
    same bits on every platform and for every split into blocks.

    Real-time safety: prepare allocates; reset and process neither allocate nor lock.
*/
class TruePeakCeiling
{
public:
    static constexpr int phases = 8;
    static constexpr int tapsPerPhase = 64;
    static constexpr int topBandLength = 33, topBandHalf = topBandLength / 2;

    /** Sizes everything for the sample rate (any rate above 0). Leaves the stage at rest. */
    void prepare (double sampleRate);

    /** Forgets every sample seen: the output is silence until new input comes through. */
    void reset() noexcept;

    /** The delay from input to output in samples. */
    int getLatency() const noexcept { return latency; }

    /** Processes numSamples samples of numChannels (1 or 2) channels in place; thresholds[i] is the
        bound for input sample i. Returns what the gain took off (see the class comment).
    */
    float process (float* const* channels, int numChannels, int numSamples, const float* thresholds) noexcept;

    /** The filter of phase p (0 … phases − 1): the point p / phases of a sample after input
        sample n − tapsPerPhase / 2 is the sum over k of taps[p][k] · x[n − k].
    */
    using PhaseTaps = std::array<std::array<float, tapsPerPhase>, phases>;
    static PhaseTaps designTaps();

    /** The interpolator of phaseTaps (designTaps) folded about its middle. With a[j] = x[n − j],
        P[j] = a[j] + a[63 − j] and M[j] = a[j] − a[63 − j] (j < foldedLength), row r < 4 is the
        half sum of phase r + 1 and its mirror image, (phaseTaps[r + 1][j] + phaseTaps[r + 1][63 − j])
        / 2, which multiplies P, and row r ≥ 4 the half difference of phase r − 3, which multiplies
        M. With S[r] = Σ row[r][j] · P[j] and D[r] = Σ row[r + 4][j] · M[j], phase p (1 … 3) is
        S[p − 1] + D[p − 1], phase 8 − p is S[p − 1] − D[p − 1] and phase 4 is S[3]; phase 0 is the
        sample itself.

        Order of the sums, which fixes the bits: lane l (0 … 7) sums the products of j = l, l + 8,
        l + 16 and l + 24 in that order, and the lanes add up as ((0 + 1) + (2 + 3)) + ((4 + 5) +
        (6 + 7)).
    */
    static constexpr int foldedLength = tapsPerPhase / 2, foldedRows = 7;
    using FoldedTaps = std::array<std::array<float, foldedLength>, foldedRows>;
    static FoldedTaps designFoldedTaps (const PhaseTaps& phaseTaps);

    /** The low-pass that splits off the top band: low[n − topBandHalf] is the sum over k of
        taps[k] · x[n − k], symmetric, unit gain at 0 Hz.
    */
    static std::array<float, topBandLength> designTopBandTaps();

    /** The second detector: the interpolator of BS.1770 meters, a sinc cut off at the Nyquist
        frequency under a Hann window, 49 taps at the meter's rate, which is 4× below 96 kHz and 2×
        below 192 kHz (from 192 kHz such meters read the samples, which the long detector covers:
        rows is then 0). Phase p (0 … 3) gives the point p / 4 of a sample after input sample
        n − tapsPerPhase / 2 as the sum over k < rows of taps[p][k] · x[n − tapsPerPhase / 2 +
        centre − k]; at 2× only phase 2, the midpoint, is non-zero. It reads some clipped, bright
        material higher than the long detector does, and such a meter is what delivery
        specifications measure with.
    */
    static constexpr int meterPhases = 4, meterMaxRows = 24;
    struct MeterTaps
    {
        std::array<std::array<float, meterMaxRows>, meterPhases> taps {};
        int rows = 0;
        int centre = 0;
    };
    static MeterTaps designMeterTaps (double sampleRate);

    /** 10^(−0.12 / 20): the detector's points are 1/16 of a sample apart at most, which reads a
        sine near 20 kHz at 44.1 kHz up to 0.12 dB low.
    */
    static constexpr float margin = 0.986280f;

    /** 10^(−0.45 / 20): where a sample or the detector's reading exceeds the threshold times this,
        the top band is cut. A signal that stays 0.5 dB under the threshold in true peak never
        reaches it, so it passes untouched.
    */
    static constexpr float triggerRatio = 0.949511f;

    /** 10^(−1 / 20): where the detector reads a sample near the threshold whose top band was not
        wholly cut (the first peak of a passage that no sample announced, as in a parallel mix), its
        reading misses more, and the bound is this much lower.
    */
    static constexpr float uncutMargin = 0.891251f;

private:
    template <int channelCount>
    float processChannels (float* const* channels, int numSamples, const float* thresholds) noexcept;

    std::array<float, topBandLength> topBandTaps {};
    FoldedTaps foldedTaps {};
    std::array<std::array<float, meterPhases>, meterMaxRows> meterTapsByDelay {};
    int meterRows = 0, meterStart = 0; // meterStart: tapsPerPhase / 2 − centre
    float tapsMagnitudeSum = 1.0f;     // the largest sum of |taps| of any phase

    // The detector runs only while a sample in its reach exceeds gateLevel (see process).
    float gateLevel = 0.0f;
    std::int64_t hotUntil = 0;

    int rampLength = 12;
    int latency = 0;

    // Each channel's input twice over, so that the newest inputLength samples are contiguous.
    int inputLength = 0;
    int inputPosition = 0;
    std::array<std::vector<float>, 2> input;

    // The top band is out while sampleCount < cutUntil: the count of those of the newest
    // topBandHalf samples (as bits in cutBits) fades it.
    std::int64_t cutUntil = 0;
    std::uint32_t cutBits = 0;
    int cutCount = 0;
    int holdLength = 0;
    // Whether the detector's reading of each of the last 8 samples came near the threshold: it
    // takes effect a few samples later (see process), the same whatever the block sizes.
    std::array<bool, 8> detectorNear {};

    // The same after the top-band cut, which the detector reads, twice over likewise, and whether
    // each of those samples had its top band wholly cut.
    int historyLength = 0;
    int historyPosition = 0;
    std::array<std::vector<float>, 2> history;
    std::vector<std::uint8_t> wholeCut;

    float previousBetween = 0.0f; // the peak between the last detected sample and the one before

    // The needs of the last needRingLength samples (1 before the first), twice over.
    std::vector<float> needs;
    int needRingLength = 0, needPosition = 0;
    std::int64_t sampleCount = 0;

    // The ramp's average, in units of 2^-30.
    std::vector<std::int64_t> averageRing;
    int averagePosition = 0;
    std::int64_t averageSum = 0;
};
