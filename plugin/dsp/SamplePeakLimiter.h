#pragma once

#include <array>
#include <vector>

/** Holds one or two channels at or under a bound given per sample, by a gain that looks ahead,
    holds and releases slowly: what takes the overshoot of a band-limited clipped signal (Clean
    clipping's down filter rings above the ceiling it clipped at) without clipping it again.

    Each channel has a gain of its own. A sample beyond its bound needs the gain bound / |sample|
    (a little less, so that rounding cannot carry the product past the bound). The look-ahead
    gain of a sample is the mean, over the rampLength windows of rampLength needs that hold it, of
    each window's smallest need: at most the sample's need, and moving in straight ramps. The
    gain then holds the smallest look-ahead gain of the last holdSeconds (measured in whole runs
    of holdRun samples, so the same for any split into blocks) and rises by at most
    1 / releaseSeconds per second; on music it dips for the overshoots and comes back within a few
    tens of milliseconds.

    A steady tone's sample peaks change with where the samples fall on its period, and that drifts
    slowly unless the period is a whole number of samples: a gain that followed them would beat
    with the drift and add sidebands. So within a margin (floorMargin under the held gain) the gain
    also holds the smallest look-ahead gain of the last floorSeconds: a tone whose overshoot varies
    less than the margin gets a still gain, while music gives up at most the margin, and only for
    floorSeconds after an overshoot. Where nothing has exceeded its bound for that long, the gain is
    exactly 1 and the samples pass exactly as they came (only delayed).

    Units: samples and bounds as linear amplitude (bounds > 0), gains as factors.

    Latency: rampLength − 1 samples, rampLength being 0.25 ms of samples, at least 12 (11 at 44.1
    and 48 kHz, 23 at 96 kHz).

    Arithmetic: IEEE single-precision operations in a fixed order, the same bits on every platform
    and for every split into blocks.

    Real-time safety: prepare allocates; reset and process neither allocate nor lock.
*/
class SamplePeakLimiter
{
public:
    static constexpr double holdSeconds = 0.02, releaseSeconds = 0.05, floorSeconds = 0.2;
    static constexpr int holdRun = 32;

    /** Each floor run is this many hold runs. */
    static constexpr int runsPerFloorRun = 8;

    /** The floor lies this far under the held gain at most (0.1 dB). */
    static constexpr float floorMargin = 0.98855309f;

    /** The need is this much under bound / |sample|. */
    static constexpr float safety = 0.99999905f; // 1 − 2^-20: a few roundings at most lie between

    /** The look-ahead ramp's length at a sample rate. */
    static int rampLengthFor (double sampleRate) noexcept;

    /** Sizes everything for the sample rate (above 0) and blocks of up to maxBlockSize samples.
        Leaves the limiter at rest.
    */
    void prepare (double sampleRate, int maxBlockSize);

    /** Forgets every sample seen: silence came before and the gain is 1. */
    void reset() noexcept;

    int getLatency() const noexcept { return rampLength - 1; }

    /** Processes numSamples (at most the prepared size) samples of numChannels (1 or 2) channels in
        place; bounds[i] is the bound for input sample i. Where alongside is given, its channels are
        delayed by the latency in place, in step with the signal. Returns the sum over samples and
        channels of what the gain took off, |input − output|.
    */
    float process (float* const* channels, int numChannels, int numSamples, const float* bounds,
                   float* const* alongside = nullptr) noexcept;

private:
    struct Channel
    {
        // Each the last rampLength − 1 values before the block, then the block's.
        std::vector<float> input, alongsideInput, needs, windowMinima;
        std::vector<float> runMinima;      // the smallest look-ahead gain of each of the last runs
        std::vector<float> floorRunMinima; // … of each of the last floor runs
        int runPosition = 0, floorRunPosition = 0;
        float runMinimum = 1.0f, heldMinimum = 1.0f, gain = 1.0f;
        float floorRunMinimum = 1.0f, floorRingMinimum = 1.0f;

        bool atRest() const noexcept
        {
            return gain == 1.0f && heldMinimum == 1.0f && runMinimum == 1.0f && floorRunMinimum == 1.0f
                   && floorRingMinimum == 1.0f;
        }
    };

    float processChannel (Channel&, float* data, int numSamples, const float* bounds, float* alongside) noexcept;

    std::array<Channel, 2> state;
    std::vector<float> gains;
    std::array<std::vector<float>, 2> runScratch; // minima of runs of 2, 4 … needs
    std::array<std::vector<float>, 7> sumScratch; // sums of runs of 2, 4 … window minima
    int rampLength = 12;
    int samplesInRun = 0;   // the position within the present run, shared by both channels
    int runsInFloorRun = 0; // … and within the present floor run, counted also while at rest
    float releaseStep = 0.0f;
};
