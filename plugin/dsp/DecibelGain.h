#pragma once

#include "DesignMath.h"
#include "ExactTables.h"

/** Decibels to a gain factor for the input, output, master and ceiling parameters, with the same
    bits on every platform.

    For every value those parameters can hold (the 0.01 dB grid of -24 … 24 dB and -12 … 0 dB
    that the framework's snapping computes), the result is exactly what
    juce::Decibels::decibelsToGain (std::pow on float) gives with glibc: DesignMath's own,
    correctly rounded function, except on the few grid values where glibc's powf rounds the
    other way, which ExactTables lists with glibc's result. Any other value gets the own
    function. tests/dsp/DecibelGainTests.cpp checks every grid value against std::pow.

    Real-time safe: no allocation, no locks; a handful of double operations and a short search.
*/
namespace DecibelGain
{
inline float toGain (float decibels) noexcept
{
    for (const auto& exception : ExactTables::decibelGainExceptions)
        if (exception.decibels == decibels)
            return exception.gain;

    return DesignMath::decibelsToGain (decibels);
}
} // namespace DecibelGain
