#pragma once

#include "PeakGainRamp.h"
#include "TopBandSplit.h"
#include "TruePeakDetector.h"

#include <array>
#include <cstdint>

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

    Parts: TopBandSplit (the cut of the top band), TruePeakDetector (both interpolators) and
    PeakGainRamp (the fixed-point average), each with its own state. process runs the split and the
    detector four samples at a time, since the split acts on the detector's readings of the samples
    four before, and the ramp 32 samples at a time; the dry input is read back from the split's
    ring and the signal the gain applies to from the detector's.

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
    static constexpr int phases = TruePeakDetector::phases;
    static constexpr int tapsPerPhase = TruePeakDetector::tapsPerPhase;
    static constexpr int topBandLength = TopBandSplit::length, topBandHalf = TopBandSplit::half;

    /** Sizes everything for the sample rate (any rate above 0). Leaves the stage at rest. */
    void prepare (double sampleRate);

    /** Forgets every sample seen: the output is silence until new input comes through. */
    void reset() noexcept;

    /** The delay from input to output in samples. */
    int getLatency() const noexcept { return latency; }

    /** Processes numSamples samples of numChannels (1 or 2) channels in place; thresholds[i] is the
        bound for input sample i. Returns what the gain took off (see the class comment). Where
        delayedInput is given, its channels receive the input delayed by the latency, the signal
        each output sample was made from.
    */
    float process (float* const* channels, int numChannels, int numSamples, const float* thresholds,
                   float* const* delayedInput = nullptr) noexcept;

    /** The long interpolator's phases, folded rows, the top band's low-pass and the meter's
        interpolator: see TruePeakDetector and TopBandSplit, which design them.
    */
    using PhaseTaps = TruePeakDetector::PhaseTaps;
    static PhaseTaps designTaps() { return TruePeakDetector::designTaps(); }

    static constexpr int foldedLength = TruePeakDetector::foldedLength, foldedRows = TruePeakDetector::foldedRows;
    using FoldedTaps = TruePeakDetector::FoldedTaps;
    static FoldedTaps designFoldedTaps (const PhaseTaps& phaseTaps)
    {
        return TruePeakDetector::designFoldedTaps (phaseTaps);
    }

    static std::array<float, topBandLength> designTopBandTaps() { return TopBandSplit::designTaps(); }

    static constexpr int meterPhases = TruePeakDetector::meterPhases, meterMaxRows = TruePeakDetector::meterMaxRows;
    using MeterTaps = TruePeakDetector::MeterTaps;
    static MeterTaps designMeterTaps (double sampleRate) { return TruePeakDetector::designMeterTaps (sampleRate); }

    /** 10^(−0.12 / 20): the detector's points are 1/16 of a sample apart at most, which reads a
        sine near 20 kHz at 44.1 kHz up to 0.12 dB low.
    */
    static constexpr float margin = 0.986280f;

    /** 10^(−0.45 / 20): where a sample or the detector's reading exceeds the threshold times this,
        the top band is cut. A signal that stays 0.5 dB under the threshold in true peak never
        reaches it, so it passes untouched.
    */
    static constexpr float triggerRatio = TopBandSplit::triggerRatio;

    /** 10^(−1 / 20): where the detector reads a sample near the threshold whose top band was not
        wholly cut (the first peak of a passage that no sample announced, as in a parallel mix), its
        reading misses more, and the bound is this much lower.
    */
    static constexpr float uncutMargin = 0.891251f;

private:
    template <int channelCount>
    float processChannels (float* const* channels, int numSamples, const float* thresholds,
                           float* const* delayedInput) noexcept;

    template <int channelCount>
    void detectBatch (int count, const float* thresholds, float* needs, float* leftDelayed, float* rightDelayed,
                      int delay) noexcept;

    TopBandSplit split;
    TruePeakDetector detector;
    PeakGainRamp ramp;
    int latency = 0;

    // Whether the top band of each of the last 64 samples the detector took in was wholly cut
    // (bit k: k samples back), for the sample whose peak it returns.
    std::uint64_t wholeCutBits = 0;
    static_assert (TruePeakDetector::latency < 64);
};
