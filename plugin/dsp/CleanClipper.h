#pragma once

#include "Oversampler.h"
#include "SamplePeakLimiter.h"

#include <array>
#include <memory>
#include <vector>

/** Clean clipping: the clipper's curve and its ceiling as one anti-aliased function inside the
    oversampled path, with a dry path that lines up with the wet. The chain (ClipperChain) runs it
    in place of its Classic path while the option is on; the front end before it and the mix,
    master gain and power fade after it are the chain's.

    Per channel, from the front end's outputs at the base rate (the signal to clip, the low band to
    add back after the curve, the dry input):
    1. The signal to clip is oversampled: at 2×, 4× and 8× with the framework's up filters
       (Oversampler::Design::clean), at the base rate ("Off", osIndex 0) by 2× with a short
       half-band filter (Design::cleanBaseRate), so that clipping is anti-aliased there too.
    2. The emphasis (CleanTables), a short FIR of even length that cancels the droop of step 4 in
       the linear range, and for 8× a delay of four samples, so that steps 2, 4 and 5 together
       delay by a whole number of base-rate samples.
    3. The low band at the delay of the curve's input, interpolated linearly at the base rate and
       held over each base-rate sample's oversampled samples (it is a few hundred hertz wide).
    4. Each oversampled sample becomes the mean of the curve and the ceiling together over the
       segment from the sample before (CleanCurve::mean), with the output gain, ceiling and shape
       of its base-rate sample.
    5. Down to the base rate, linear phase, with no fractional delay.
    6. A SamplePeakLimiter under the ceiling takes what the down filter rings above it.
    The dry input is delayed by the whole latency. Below the ceiling the wet path is a pure delay
    but for the filters' ripple (within ±0.04 dB from 200 Hz to 20 kHz at 44.1 kHz and 48 kHz), so
    any mix of dry and wet is flat.

    Units: samples as linear amplitude; the values as the chain takes them (gains as factors,
    shape 1 … 8).

    Latency (latencyFor): 33, 61, 70 and 75 samples for Off, 2×, 4× and 8×, plus the limiter's
    (11 at 44.1 and 48 kHz), whatever the block size.

    Arithmetic: single precision with the lane functions (LaneMath), four lanes or eight (AVX2,
    the processor's one choice, availableLanes), the same bits either way and for every split into
    blocks.

    Real-time safety: prepare allocates; everything else neither allocates nor locks.
*/
class CleanClipper
{
public:
    /** The values the path reads per base-rate sample: either one each for the whole block
        (steady), or one per sample.
    */
    struct Values
    {
        const float* outputGain;
        const float* ceiling;
        const float* shape;
        bool steady;
    };

    /** Builds the oversamplers and sizes every buffer for blocks of up to maxBlockSize (at least
        1) samples of up to numChannels (1 or 2) channels. Leaves the path at rest.
    */
    void prepare (double sampleRate, int maxBlockSize, int numChannels);

    /** Brings every filter, ring and the limiter back to rest. */
    void reset() noexcept;

    /** The latency of the path in samples for osIndex (0 … 3: Off, 2×, 4×, 8×). */
    int latencyFor (int osIndex) const noexcept;

    /** Runs numSamples (1 … the prepared size) samples of numChannels channels (1 … the prepared
        count). pre, low and dry are the front end's signal to clip, low band to add back and dry
        input (read only). Writes to wet the clipped signal after the output gain, at or under the
        ceiling, and to delayedDry the dry input delayed alike. Where linearWet is given, it
        receives the wet signal of the same path with the curve and the ceiling replaced by their
        straight line through 0 (ClipCurve::line) and no limiter, aligned with wet, for delta
        listening. clipMode is 0 … 2, osIndex 0 … 3; a change of osIndex starts the path from rest.

        Returns what was taken off for the clip meter: per base-rate sample and channel, the mean
        over its oversampled samples of what the ceiling took off, plus what the limiter took off.
    */
    float process (const float* const* pre, const float* const* low, const float* const* dry, int numChannels,
                   int numSamples, int clipMode, int osIndex, const Values& values, float* const* wet,
                   float* const* delayedDry, float* const* linearWet) noexcept;

    /** The host's bypass: the input goes through the dry delay only, so that it keeps the latency
        and stays continuous; the low band's history is silenced, as the Classic path's is.
    */
    void processBypassed (float* const* channels, int numChannels, int numSamples, int osIndex) noexcept;

private:
    /** What belongs to one oversampling choice. */
    struct Factor
    {
        std::unique_ptr<Oversampler> oversampler, linearDown;
        const float* emphasis = nullptr;
        int emphasisLength = 0, padding = 0, shift = 1;
        int curveDelayTwice = 0; // twice the delay of the curve's input behind the signal, oversampled samples
        int latency = 0;         // before the limiter, base-rate samples

        // Where the low band is taken for base-rate sample m's oversampled samples: between
        // m + lowOffset and the next base-rate sample, lowFraction of the way.
        int lowOffset = 0;
        float lowFraction = 0.0f;
    };

    /** The per-channel memory of the oversampled passes, each a history before the block. */
    struct Channel
    {
        std::vector<float> emphasisInput;                    // emphasisHistory samples, then the block
        std::vector<float> curveInput, curveOutput, lowBand; // the previous block's last sample, then the block
        std::vector<float> lowHistory;                       // lowHistoryLength samples, then the block
        std::vector<float> dryDelay;                         // the latency's samples, then the block
    };

    void restart (int osIndex) noexcept;
    void interpolateLowBand (Channel&, const Factor&, const float* low, int numSamples) noexcept;
    void prepareValues (const Values&, int clipMode, int numSamples, int shift) noexcept;
    void delayDry (Channel&, int delay, const float* dry, float* out, int numSamples) noexcept;

    std::array<Factor, 4> factors;
    std::array<Channel, 2> channels;
    SamplePeakLimiter limiter;

    // The values at the oversampled rate while they move: output gain, ceiling and curve terms.
    std::vector<float> topGain, topCeiling, topK, topNorm, topSineAmount;
    std::vector<float> bounds; // the limiter's, per base-rate sample
    float steadyGain = 1.0f, steadyCeiling = 1.0f, steadyK = 1.0f, steadyNorm = 1.0f, steadySineAmount = 0.0f;
    bool valuesSteady = true;

    int numPreparedChannels = 2, maxBlock = 1, lowHistoryLength = 0, activeOsIndex = -1;
};
