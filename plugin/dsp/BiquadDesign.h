#pragma once

#include "DesignMath.h"

#include <array>

/** Second-order Butterworth (Q = 1/√2) high-pass and low-pass designs, with the same bits on
    every platform.

    The formulas and the order of every operation are those of the framework's
    juce::dsp::IIR::Coefficients<double>::makeHighPass and makeLowPass (bilinear transform with
    prewarping), normalised by a0 = 1 as the framework normalises them; the one C library call,
    std::tan, is DesignMath::tan. On Linux the coefficients equal the framework's bit for bit at
    every sample rate tested (tests/dsp/BiquadDesignTests.cpp): glibc's tan is not always
    correctly rounded, but on those arguments it gives what DesignMath::tan gives.

    Arguments: the sample rate in Hz (> 0) and the cut-off frequency in Hz (0 < f < rate / 2).
    Result: the normalised coefficients { b0, b1, b2, a1, a2 }, as BiquadLanes takes them.
*/
namespace BiquadDesign
{
namespace Detail
{
/** The framework's Q for both designs and its reciprocal, computed as the framework computes it. */
inline double inverseQ() noexcept
{
    constexpr double inverseRootTwo = 0x1.6a09e667f3bcdp-1; // the framework's 0.70710678118654752440L
    return 1 / inverseRootTwo;
}

inline double prewarped (double sampleRate, double frequency) noexcept
{
    constexpr double pi = 0x1.921fb54442d18p+1; // MathConstants<double>::pi
    return DesignMath::tan (pi * frequency / sampleRate);
}
} // namespace Detail

inline std::array<double, 5> highPass (double sampleRate, double frequency) noexcept
{
    const auto n = Detail::prewarped (sampleRate, frequency);
    const auto nSquared = n * n;
    const auto invQ = Detail::inverseQ();
    const auto c1 = 1 / (1 + invQ * n + nSquared);
    return { c1, c1 * -2, c1, c1 * 2 * (nSquared - 1), c1 * (1 - invQ * n + nSquared) };
}

inline std::array<double, 5> lowPass (double sampleRate, double frequency) noexcept
{
    const auto n = 1 / Detail::prewarped (sampleRate, frequency);
    const auto nSquared = n * n;
    const auto invQ = Detail::inverseQ();
    const auto c1 = 1 / (1 + invQ * n + nSquared);
    return { c1, c1 * 2, c1, c1 * 2 * (1 - nSquared), c1 * (1 - invQ * n + nSquared) };
}
} // namespace BiquadDesign
