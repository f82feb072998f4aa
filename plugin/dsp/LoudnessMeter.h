#pragma once

#include "TruePeakCeiling.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

/** Measures the loudness of one or two channels as BS.1770 meters do, and their true peak, without
    touching the signal.

    K-weighting: a high shelf (+4 dB above about 1.7 kHz) and then a high-pass (about 38 Hz), each a
    biquad made by the bilinear transform of its analog prototype at the actual sample rate (which
    gives the published coefficients at 48 kHz), run in double precision in direct form I, both
    channels in the two lanes of one chain. The weighted energy of every channel (each weighted 1)
    is summed over steps of 100 ms.

    Readings, in LUFS: momentary, the mean of the last 4 steps (400 ms); short-term, the mean of the
    last 30 (3 s); both count steps before the first as silence. Integrated: every 400 ms block
    (4 steps, so consecutive blocks overlap by 75 %) louder than −70 LUFS goes into a histogram of
    0.1 LU bins from −70 to +30 LUFS (louder ones into the top bin) that keeps each bin's count and
    the sum of its blocks' energies; the integrated loudness is the mean energy of the blocks over
    the relative gate (10 LU under the mean of those blocks), where the one bin the gate falls in
    counts when its own mean lies over the gate. So only that bin is approximate, by at most its
    width.

    True peak: the largest magnitude of the samples and of the points between them that the
    interpolator of BS.1770 meters gives (TruePeakCeiling::designMeterTaps: 4× below 96 kHz, 2×
    below 192 kHz, the samples alone from 192 kHz), over every channel since the last reset. The
    interpolator runs folded about its middle, on four samples at a time.

    Samples that are not audio (non-finite, or beyond ±1e6) are measured as silence.

    Threads: the audio thread calls process; the readings go out through atomics, the loudness
    ones once per 100 ms step and the peak once per process call, so getReadings may be called from
    any thread (its four values may come from different steps).

    Units: samples as linear amplitude; readings in LUFS and dBTP, −∞ until measured (and for
    silence). Latency: none, the signal passes untouched; the readings lag by up to one step.
    Lanes: the true peak takes four samples at a time, or eight where the build has the AVX2 code
    (x86-64 with GCC or Clang) and the processor has AVX2 (availableLanes, Float8.h), with the same
    bits. processPair then also weighs two meters' channels in the four lanes of one chain, where
    the processor has FMA too, which rounds each fused product and sum once: its loudness readings
    may differ from one meter's alone in the last bit.

    Real-time safety: prepare allocates; reset, process, processPair and getReadings neither allocate
    nor lock.
    Cost: about 5 ns per stereo frame with the true peak, alone (ostrel_process_bench,
    BM_MeterAlone); the processor's input meter (without it) and output meter (with it) through
    processPair add about 5.5 ns per frame to processBlock together (BM_LoudnessMeter).
*/
class LoudnessMeter
{
public:
    struct Readings
    {
        float momentaryLufs, shortTermLufs, integratedLufs, truePeakDbtp;
    };

    enum class Lanes
    {
        widest, // eight, and pairs in one chain, where possible; else four
        four    // four everywhere, each meter alone (to compare the two)
    };

    /** Designs the filters for the rate (44.1 kHz and up) and sizes the working lines for blocks of
        up to maxBlock samples (longer ones are measured in pieces) of 1 or 2 channels; the meter
        then starts from nothing. Without measurePeak the true peak is not measured (its reading
        stays −∞), which saves about half the work.
    */
    void prepare (double sampleRate, int maxBlock, int numChannels, bool measurePeak = true,
                  Lanes lanes = Lanes::widest);

    /** Forgets everything measured: every reading goes back to −∞. */
    void reset() noexcept;

    /** Measures numSamples samples of numChannels channels (at most the prepared count). */
    void process (const float* const* channels, int numChannels, int numSamples) noexcept;

    /** first.process (firstChannels, …) and second.process (secondChannels, …), but both meters'
        filters in one chain where they may (both prepared with the widest lanes on a processor
        with AVX2 and FMA, for blocks of the same size, and reset together, so their steps line
        up); otherwise one after the other.
    */
    static void processPair (LoudnessMeter& first, const float* const* firstChannels, LoudnessMeter& second,
                             const float* const* secondChannels, int numChannels, int numSamples) noexcept;

    /** The latest readings; safe from any thread. */
    Readings getReadings() const noexcept;

    static constexpr double binWidthLu = 0.1, lowestLufs = -70.0, highestLufs = 30.0;
    static constexpr int numBins = 1000; // (highestLufs − lowestLufs) / binWidthLu
    static constexpr int momentarySteps = 4, shortTermSteps = 30;

private:
    struct Bin
    {
        std::int64_t count = 0;
        double energy = 0.0;
    };

    /** Measures numSamples samples of one meter, or of two together, in pieces of at most maxPiece
        samples that end no later than the step.
    */
    void run (const float* const* channels, LoudnessMeter* partner, const float* const* partnerChannels,
              int numChannels, int numSamples) noexcept;
    /** Copies a piece into the lines, sanitised. */
    void take (const float* const* channels, int numChannels, int numSamples) noexcept;
    void weigh (int numSamples) noexcept;
    /** Takes the piece's true peak, keeps its end as the past of the next and ends the step there. */
    void finishPiece (int numChannels, int numSamples) noexcept;
    void finishStep() noexcept;
    double integratedEnergy() const noexcept;

    // The shelf's b0, b1, b2, a1 and a2, then the high-pass's a1 and a2 (its numerator is 1, −2, 1).
    std::array<double, 7> weighting {};

    // The interpolator folded about its middle. Its phases between the samples (phase 0 is the
    // sample itself) are tapLength long (the meter's rows without the zero ones at the end: half of
    // meterMaxRows at 4×, all of them at 2×) and symmetric: at 4× phase 3 is phase 1 reversed and
    // phase 2 its own mirror image, at 2× phase 2 alone. With newer = x[i − k], older =
    // x[i − tapLength + 1 + k] and k < tapLength / 2: phase 2 is the sum of middleTaps[k] ·
    // (newer + older); S and D, the sums of evenTaps[k] · (newer + older) and oddTaps[k] · (newer
    // − older), make phase 1 = S + D and phase 3 = S − D.
    static constexpr int pastLength = TruePeakCeiling::meterMaxRows - 1, widestLoad = 8;
    using FoldedTaps = std::array<float, TruePeakCeiling::meterMaxRows / 2>;
    FoldedTaps middleTaps {}, evenTaps {}, oddTaps {};
    bool outerPhases = false; // phases 1 and 3 (4×)
    bool eightLanes = false;  // the true peak eight samples at a time, and pairs in one chain

    // Per channel (the second silent for one): the pastLength samples before the piece, the
    // piece, sanitised, and room for a last load of widestLoad.
    std::array<std::vector<float>, 2> lines;
    int maxPiece = 0;
    int preparedChannels = 0;

    // The shelf's last two inputs, its last two outputs (the high-pass's inputs) and the
    // high-pass's last two outputs, the newer first of each, then the step's energy (stepEnergy);
    // channel 0 in lane 0 and channel 1 in lane 1.
    static constexpr size_t stepEnergy = 6;
    std::array<std::array<double, 2>, 7> weightingState {};
    bool peakMeasured = true;

    int stepLength = 4800, stepPosition = 0;
    float peak = 0.0f;

    // The energies of the last shortTermSteps steps, newest at stepRing[stepIndex].
    std::array<double, shortTermSteps> stepRing {};
    int stepIndex = 0;
    std::int64_t stepsDone = 0;

    std::vector<Bin> histogram;
    double gatedEnergy = 0.0; // over every block above the absolute gate
    std::int64_t gatedCount = 0;

    static constexpr float minusInfinity = -std::numeric_limits<float>::infinity();
    std::atomic<float> momentary { minusInfinity }, shortTerm { minusInfinity }, integrated { minusInfinity };
    std::atomic<float> peakGain { 0.0f };
};
