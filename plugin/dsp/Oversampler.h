#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

/** 2×, 4× or 8× oversampling with the framework's half-band equiripple FIR stages, computing
    several outputs side by side.

    The output is bit for bit that of juce::dsp::Oversampling<float> built with the same channel
    count and number of stages, filterHalfBandFIREquiripple, maximum quality and integer latency:
    the same filters (the framework's FilterDesign results, copied bit for bit into ExactTables, so
    that no platform's C library can change a last bit of them), the same
    number of cascaded stages, the same fractional-delay allpass that makes the latency a whole
    number of samples, and the same state after reset. Each lane of a register computes one output
    sample with exactly the framework's scalar sequence of single-precision operations, in the same
    order; what differs is that consecutive output samples of a channel are computed together, one
    per lane, and that the filter history is a linear buffer moved once per block instead of being shifted
    every sample.

    Latency: getLatencyInSamples() samples at the base rate, a whole number (49, 61 and 65 for
    2×, 4× and 8×, whatever the sample rate). Samples are single-precision floats of any value;
    non-finite ones go through as the framework's arithmetic takes them.

    Two further designs serve Clean clipping (CleanClipper), whose dry path must line up with the
    wet one: both are linear phase with no fractional delay, and flat to 20 kHz at 44.1 kHz.
    - Design::clean keeps the framework's up filters and stages 2 and 3 of its down filters, but
      downsamples its first stage with the first up filter (the framework's first down filter
      falls by 0.08 dB at 20 kHz at 44.1 kHz): latency 59, 69.5 and 74.25 samples for 2×, 4× and
      8×, not whole numbers (the owner completes them at the oversampled rate).
    - Design::cleanBaseRate is one 2× stage whose up and down filters are both the 63-tap
      CleanTables::baseRateHalfBand, short enough for Clean at the base rate: latency 31 samples.

    Lanes: four (SSE2, NEON or plain floats, see Float4), or eight where the build has the AVX code
    (x86-64 with GCC or Clang, not on macOS) and the processor has AVX by the one check the whole
    processor makes when the program loads (availableLanes, Float8.h); both give the same bits.

    Real-time safety: initProcessing allocates; reset, processSamplesUp and processSamplesDown
    neither allocate nor lock.
*/
class Oversampler
{
public:
    enum class Lanes
    {
        widest, // eight where possible, else four
        four    // four everywhere (to compare the two)
    };

    /** Which filters (see the class comment). */
    enum class Design
    {
        framework,    // the framework's, bit for bit, with its fractional delay
        clean,        // linear phase, first stage down with the first up filter
        cleanBaseRate // one stage of CleanTables::baseRateHalfBand up and down
    };

    /** An oversampler for numChannels (at least 1) channels with numStages (1 … 3) cascaded 2×
        stages, so a factor of 2, 4 or 8 (Design::cleanBaseRate: 1 stage). Designs the filters
        (this allocates); call initProcessing before processing.
    */
    Oversampler (int numChannels, int numStages, Lanes lanes = Lanes::widest, Design design = Design::framework);

    /** Sizes the buffers for blocks of up to maximumNumberOfSamplesBeforeOversampling base-rate
        samples, then resets.
    */
    void initProcessing (int maximumNumberOfSamplesBeforeOversampling);

    /** Clears the filter histories and the fractional delay: silence came before. */
    void reset() noexcept;

    /** The latency in base-rate samples (a whole number for Design::framework, held in a float
        like the framework's).
    */
    float getLatencyInSamples() const noexcept { return latencyInSamples; }

    int getOversamplingFactor() const noexcept { return 1 << (int) stages.size(); }

    /** The outputs computed side by side: 4 or 8. */
    int getNumLanes() const noexcept { return eightLanes ? 8 : 4; }

    /** Upsamples the block (at most the prepared channels and samples) and returns the upsampled
        block: the same channels, factor times the samples, in the oversampler's own storage, valid
        until the next call. It may be processed in place before processSamplesDown.
    */
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& inputBlock) noexcept;

    /** Downsamples the block last returned by processSamplesUp into outputBlock, whose channel and
        sample counts must be those of the block that was upsampled.
    */
    void processSamplesDown (juce::dsp::AudioBlock<float>& outputBlock) noexcept;

    /** The oversampled block that processSamplesDown takes in for the given channels and
        numSamples base-rate samples (at most the prepared counts), for writing a signal to
        downsample that did not come from processSamplesUp.
    */
    juce::dsp::AudioBlock<float> getOversampledBlock (int channels, int numSamples) noexcept;

private:
    /** A symmetric half-band filter of 4·m + 3 taps: the nonzero outer taps c[0], c[2] … c[2m]
        (each in all four lanes) and the centre tap c[2m + 1].
    */
    struct HalfBandFilter
    {
        std::vector<float> outerTaps; // each tap four times over, ready to load into lanes
        int numOuterTaps = 0;         // m + 1
        float centreTap = 0.0f;
    };

    /** One 2× stage: its two filters, the upsampled signal, and per channel the linear histories
        (the last samples of the previous block, then the samples of this one).
    */
    struct Stage
    {
        HalfBandFilter upFilter, downFilter;
        juce::AudioBuffer<float> buffer;    // the upsampled signal, twice the stage's input length
        juce::AudioBuffer<float> upHistory; // 2 × input samples
        juce::AudioBuffer<float> downEven;  // even samples of the upsampled signal
        juce::AudioBuffer<float> downOdd;   // odd samples of the upsampled signal
        int upSpan = 0, downSpan = 0;       // 2·m + 1: samples of history before the block
        int downOddDelay = 0;               // m + 1: how far back the centre tap reads

        void prepare (int numChannels, int maxInputSamples);
        void clear() noexcept;
        void upsample (const float* input, int channel, int numSamples, bool eightLanes) noexcept;
        void downsample (float* output, int channel, int numSamples, bool eightLanes) noexcept;
    };

    /** The filter with the given taps (4·m + 3 of them). */
    static HalfBandFilter halfBand (const float* coefficients, size_t size);

    std::vector<Stage> stages;
    bool eightLanes = false;
    int numChannels = 0;
    int maxSamples = 0;

    // The fractional delay: a first-order allpass y[n] = x[n − 1] + alpha · (x[n] − y[n − 1]) per
    // channel, at the base rate after the last down stage.
    bool useFractionalDelay = false;
    float allpassAlpha = 0.0f;
    std::vector<float> allpassInput, allpassOutput;

    float latencyInSamples = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Oversampler)
};
