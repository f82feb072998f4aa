#pragma once

/** Oversampler's half-band convolutions in eight-lane AVX registers.

    Built where OSTREL_OVERSAMPLER_AVX is 1 (x86-64 with GCC or Clang, not on macOS). Unlike the
    lanes of Float8.h, which mark each function with the target attribute, OversamplerAvx.cpp is
    compiled for AVX as a whole (-mavx), so it includes nothing but this header and the intrinsics:
    an inline function of a shared header compiled there for AVX could be the copy the linker keeps
    for the rest of the program. Call these only where availableLanes (Float8.h), checked once when
    the program loads, is avx or avx2: Oversampler decides so when it is built. Each lane does the
    framework's scalar operations for one output, in the framework's order, as the four-lane code
    does, so both give the same bits.
*/
namespace OversamplerAvx
{
/** The up filter: from history (span samples before the block, then 2·x for each of the
    numSamples samples), writes 2·numSamples interleaved outputs. taps holds the outer taps, each
    four times over.
*/
void upsample (const float* history, int span, const float* taps, int numTaps, float centreTap, float* out,
               int numSamples) noexcept;

/** The down filter: from the even samples' history (span samples before the block) and the odd
    samples' history (numTaps samples before the block), writes numSamples outputs.
*/
void downsample (const float* evenHistory, int span, const float* taps, int numTaps, float centreTap,
                 const float* oddHistory, float* out, int numSamples) noexcept;
} // namespace OversamplerAvx
