#pragma once

#include <array>
#include <cstdint>
#include <vector>

/** Holds one or two channels under a ceiling measured between the samples (true peak), by a
    look-ahead gain that is exactly 1 wherever the signal stays under it.

    Detector: the larger reading of two. First, an 8-phase interpolator (a sinc cut off at the Nyquist frequency, Kaiser
   window with beta 6, tapsPerPhase taps per phase, each phase scaled to unit gain at 0 Hz) reads every sample and the
   seven points between it and the next; a sample's peak is the largest magnitude of the sample and of the points on
   either side of it, over both channels (the gain is linked). Second, the short interpolator that BS.1770 meters
   use at the sample rate (designMeterTaps). Where that peak exceeds the threshold less a margin (which covers what
   falls between the detector's points), the sample needs the gain threshold / peak.

    Gain: the smallest need over the next rampLength samples, averaged over rampLength samples, so
    every sample gets at most the gain it needs and the gain moves in straight ramps. The average is
    summed in fixed point, so it returns to exactly 1 once the needs do, with the same bits on every
    platform.

    Units: samples as linear amplitude, thresholds as linear amplitude (> 0) per input sample; the
    result of process is the sum over frames and channels of |input − output|, in linear amplitude.

    Latency: tapsPerPhase / 2 + rampLength − 1 samples, where rampLength is 0.7 ms of samples (at
    least 16): 62 samples (1.41 ms) at 44.1 kHz, 65 (1.35 ms) at 48 kHz, 98 (1.02 ms) at 96 kHz,
    165 (0.86 ms) at 192 kHz.

    Arithmetic: the filter table comes from DesignMath at prepare; while processing only IEEE
    additions, multiplications, divisions and comparisons in a fixed order, so the output has the
    same bits on every platform.

    Real-time safety: prepare allocates; reset and process neither allocate nor lock.
*/
class TruePeakCeiling
{
public:
    static constexpr int phases = 8;
    static constexpr int tapsPerPhase = 64;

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

private:
    float stepFrame (float threshold) noexcept;

    PhaseTaps taps {};
    std::array<std::array<float, phases>, tapsPerPhase> tapsByDelay {}; // taps[p][k] at [k][p]
    std::array<std::array<float, meterPhases>, meterMaxRows> meterTapsByDelay {};
    int meterRows = 0, meterStart = 0; // meterStart: tapsPerPhase / 2 − centre
    float tapsMagnitudeSum = 1.0f;     // the largest sum of |taps| of any phase

    // The detector runs only while a sample in its reach exceeds gateLevel (see process).
    float gateLevel = 0.0f;
    std::int64_t hotUntil = 0;

    int rampLength = 16;
    int latency = 0;

    // Each channel's input twice over, so that the newest historyLength samples are contiguous.
    int historyLength = 0;
    int historyPosition = 0;
    std::array<std::vector<float>, 2> history;

    float previousBetween = 0.0f; // the peak between the last detected sample and the one before

    // The smallest need over the ramp, as a queue of increasing needs with their sample counts.
    std::vector<float> minimumNeed;
    std::vector<std::int64_t> minimumAt;
    int minimumMask = 0, minimumFront = 0, minimumSize = 0;
    std::int64_t sampleCount = 0;

    // The ramp's average, in units of 2^-30.
    std::vector<std::int64_t> averageRing;
    int averagePosition = 0;
    std::int64_t averageSum = 0;
};
