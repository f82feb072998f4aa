#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

/** The true-peak stage's detector: the largest magnitude, over one or two channels, of a sample
    and of the points between it and its neighbours, as the larger reading of two interpolators.

    First, an 8-phase interpolator (a sinc cut off at the Nyquist frequency, Kaiser window with
    beta 6, tapsPerPhase taps per phase, each phase scaled to unit gain at 0 Hz) reads every sample
    and the seven points between it and the next. Phase 8 − p is phase p reversed, so the
    interpolator runs folded (designFoldedTaps), at half the products. Second, the short
    interpolator that BS.1770 meters use at the sample rate (designMeterTaps).

    Gate: no point can exceed the largest sample in the filters' reach times the largest sum of
    |taps| of any phase; the detector reads the points only while some sample in their reach
    exceeds the floor (setFloor) over that sum. Elsewhere it takes them as 0, so a peak it returns
    is exact wherever it may exceed the floor, and under the floor otherwise.

    Units: samples and peaks as linear amplitude.

    Latency: tapsPerPhase / 2 (32) samples: the peak returned with a sample is that of the sample
    32 before it. Each channel's samples stay readable (sample) for the longest delay given to
    prepare.

    Arithmetic: the filter tables come from DesignMath at prepare; while processing only IEEE
    additions, multiplications and comparisons in a fixed order (see designFoldedTaps), in four or
    eight lanes or none, so the peaks have the same bits on every platform and for every split into
    blocks.

    Real-time safety: prepare allocates; reset, setFloor and process neither allocate nor lock.
*/
class TruePeakDetector
{
public:
    static constexpr int phases = 8;
    static constexpr int tapsPerPhase = 64, latency = tapsPerPhase / 2;
    // process reads up to this many samples at once.
    static constexpr int batch = 4;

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

    /** The second interpolator: that of BS.1770 meters, a sinc cut off at the Nyquist frequency
        under a Hann window, 49 taps at the meter's rate, which is 4× below 96 kHz and 2× below
        192 kHz (from 192 kHz such meters read the samples, which the long interpolator covers:
        rows is then 0). Phase p (0 … 3) gives the point p / 4 of a sample after input sample
        n − tapsPerPhase / 2 as the sum over k < rows of taps[p][k] · x[n − tapsPerPhase / 2 +
        centre − k]; at 2× only phase 2, the midpoint, is non-zero. It reads some clipped, bright
        material higher than the long interpolator does, and such a meter is what delivery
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

    /** Designs the interpolators for the sample rate (above 0) and keeps each channel's samples
        longestDelay back readable. Leaves the detector at rest.
    */
    void prepare (double sampleRate, int longestDelay);

    /** Forgets every sample seen: silence came before. */
    void reset() noexcept;

    /** The level the peaks matter above from now on (see the class comment). */
    void setFloor (float floor) noexcept;

    /** Takes in count (1 … batch) samples of channelCount (1 or 2) channels, samples[c][j], and
        gives in peaks[j] the largest magnitude, over the channels, of the sample latency before the
        j-th and of the points on either side of it.
    */
    template <int channelCount>
    void process (const float* const* samples, int count, float* peaks) noexcept;

    /** Channel c's sample delay before the j-th sample process took in last. */
    float sample (int channel, int j, int delay) const noexcept
    {
        return history[(size_t) channel][(size_t) (batchNewest[(size_t) j] - delay)];
    }

private:
    FoldedTaps foldedTaps {};
    std::array<std::array<float, meterPhases>, meterMaxRows> meterTapsByDelay {};
    int meterRows = 0, meterStart = 0; // meterStart: tapsPerPhase / 2 − centre
    float tapsMagnitudeSum = 1.0f;     // the largest sum of |taps| of any phase

    // The points are read only while sampleCount < hotUntil.
    float gateLevel = 0.0f;
    std::int64_t hotUntil = 0, sampleCount = 0;

    // Each channel's samples twice over, so that the newest historyLength samples are contiguous,
    // and where the samples process took in last lie.
    int historyLength = 0, historyPosition = 0;
    std::array<std::vector<float>, 2> history;
    std::array<int, batch> batchNewest {};

    float previousBetween = 0.0f; // the peak between the last sample read and the one before
};
