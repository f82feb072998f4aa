#pragma once

#include <cstdint>
#include <vector>

/** The true-peak stage's gain: from each sample's need (the largest gain it may get), a gain that
    gives every sample at most its need and moves in straight ramps.

    The gain for sample n is the smallest need over samples n … n + length − 1, averaged over length
    samples: process returns it with the need of sample n + length − 1, so the signal it applies to
    must be delayed by length − 1 samples. The average is summed in fixed point (units of 2^-30,
    each minimum rounded down, so the average never exceeds a need it covers), so it returns to
    exactly 1 once the needs do, with the same bits on every platform and for every split into
    blocks.

    Units: needs and gains as linear factors (0 … 1); the length in samples is 0.25 ms of samples,
    at least 12 (lengthFor).

    Latency: length − 1 samples (see above).

    Real-time safety: prepare allocates; reset and process neither allocate nor lock.
*/
class PeakGainRamp
{
public:
    /** The ramp's length at a sample rate. */
    static int lengthFor (double sampleRate) noexcept;

    /** Sizes everything for the sample rate (above 0). Leaves the ramp at rest, every need 1. */
    void prepare (double sampleRate);

    /** Forgets every need seen: they were 1. */
    void reset() noexcept;

    /** Takes in count (1 … maxCount) needs and gives the count gains that follow. */
    static constexpr int maxCount = 32;
    void process (const float* needs, int count, float* gains) noexcept;

    int getLength() const noexcept { return length; }

private:
    int length = 12;

    // The last ringLength needs, twice over, so that any length of them can be read as one run.
    std::vector<float> needRing;
    int ringLength = 0, needPosition = 0;

    // The minima the average covers, in units of 2^-30, and their sum.
    std::vector<std::int64_t> averageRing;
    int averagePosition = 0;
    std::int64_t averageSum = 0;
};
