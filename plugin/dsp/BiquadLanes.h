#pragma once

#include "lanes/Double2.h"

/** Two independent second-order IIR sections, one per lane, in transposed direct form II, with
    coefficients and state in double precision.

    Each lane computes what juce::dsp::IIR::Filter<double>::processSample computes for the same
    normalised coefficients (b0, b1, b2, a1, a2), operation for operation, so its output is the
    same bit for bit. Unlike the framework's block processing, nothing is snapped to zero.

    Double precision matters here: a section whose poles lie close to z = 1 (a high-pass at 18 Hz,
    a low-pass at 150 Hz) amplifies its own rounding errors by about 10^5, which in single
    precision leaves a signal-dependent error near -60 dBFS in the low band.
*/
struct BiquadLanes
{
    Double2 b0, b1, b2, a1, a2;
    Double2 s0, s1;

    /** Sets the coefficients of each lane from a normalised coefficient array
        { b0, b1, b2, a1, a2 } (the layout of the framework's raw biquad coefficients), and
        clears the state.
    */
    void setCoefficients (const double* lane0, const double* lane1) noexcept
    {
        Double2* targets[5] = { &b0, &b1, &b2, &a1, &a2 };

        for (int k = 0; k < 5; ++k)
        {
            const double values[2] = { lane0[k], lane1[k] };
            *targets[k] = Double2::load (values);
        }

        reset();
    }

    void reset() noexcept { s0 = s1 = Double2::zero(); }

    /** Processes one sample per lane. */
    Double2 step (Double2 x) noexcept
    {
        const Double2 y = b0 * x + s0;
        s0 = (b1 * x - a1 * y) + s1;
        s1 = b2 * x - a2 * y;
        return y;
    }
};
