#pragma once

/** Oversampler's half-band convolutions in eight-lane AVX registers.

    Built where OSTREL_OVERSAMPLER_AVX is 1 (x86-64 with GCC or Clang, not on macOS). OversamplerAvx.cpp alone is
    compiled for AVX, and it includes nothing but this header and the intrinsics, so no inline
    function compiled for AVX can be shared with the rest of the program. Call these only where
    Oversampler has checked that the processor has AVX. Each lane does the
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
