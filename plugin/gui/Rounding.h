#pragma once

#include <cmath>

namespace Rounding
{
/** Rounds to the nearest integer, halves away from zero (juce::roundToInt rounds them to even). */
inline int nearest (float v) noexcept { return (int) std::lround (v); }
} // namespace Rounding
