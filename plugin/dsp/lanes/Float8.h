#pragma once

#include "Float4.h"

#if OSTREL_FLOAT4_SSE2 && defined(__GNUC__)
#define OSTREL_FLOAT8_AVX2 1
#include <immintrin.h>

// Every function here is compiled for AVX2; it may only run after a check that the processor has
// it (availableLanes below), and is meant to be inlined into code compiled for AVX2.
#define OSTREL_AVX2 __attribute__ ((target ("avx2")))

/** Eight single-precision lanes in one AVX register, with the operations of Float4 that the curves
    and the true-peak stage use, and a few that move lanes. Each lane gets exactly the arithmetic
    that a lane of Float4 gets (no fused multiply-add: AVX2 alone does not enable it), so the two
    give the same bits.
*/
struct Float8
{
    __m256 v;

    OSTREL_AVX2 static Float8 load (const float* p) noexcept { return { _mm256_loadu_ps (p) }; }
    OSTREL_AVX2 static Float8 broadcast (float x) noexcept { return { _mm256_set1_ps (x) }; }
    OSTREL_AVX2 void store (float* p) const noexcept { _mm256_storeu_ps (p, v); }

    OSTREL_AVX2 friend Float8 operator+ (Float8 a, Float8 b) noexcept { return { _mm256_add_ps (a.v, b.v) }; }
    OSTREL_AVX2 friend Float8 operator- (Float8 a, Float8 b) noexcept { return { _mm256_sub_ps (a.v, b.v) }; }
    OSTREL_AVX2 friend Float8 operator* (Float8 a, Float8 b) noexcept { return { _mm256_mul_ps (a.v, b.v) }; }
    OSTREL_AVX2 friend Float8 operator/ (Float8 a, Float8 b) noexcept { return { _mm256_div_ps (a.v, b.v) }; }
    OSTREL_AVX2 static Float8 min (Float8 a, Float8 b) noexcept { return { _mm256_min_ps (a.v, b.v) }; }
    OSTREL_AVX2 static Float8 max (Float8 a, Float8 b) noexcept { return { _mm256_max_ps (a.v, b.v) }; }
    OSTREL_AVX2 static Float8 abs (Float8 a) noexcept { return { _mm256_andnot_ps (_mm256_set1_ps (-0.0f), a.v) }; }
    OSTREL_AVX2 static Float8 negate (Float8 a) noexcept { return { _mm256_xor_ps (_mm256_set1_ps (-0.0f), a.v) }; }

    OSTREL_AVX2 static Float8 lessThan (Float8 a, Float8 b) noexcept
    {
        return { _mm256_cmp_ps (a.v, b.v, _CMP_LT_OQ) };
    }
    OSTREL_AVX2 static Float8 select (Float8 mask, Float8 a, Float8 b) noexcept
    {
        return { _mm256_blendv_ps (b.v, a.v, mask.v) };
    }

    OSTREL_AVX2 static Float8 bitAnd (Float8 a, Float8 b) noexcept { return { _mm256_and_ps (a.v, b.v) }; }
    OSTREL_AVX2 static Float8 bitXor (Float8 a, Float8 b) noexcept { return { _mm256_xor_ps (a.v, b.v) }; }
    OSTREL_AVX2 static Float8 addBits (Float8 a, Float8 b) noexcept
    {
        return { _mm256_castsi256_ps (_mm256_add_epi32 (_mm256_castps_si256 (a.v), _mm256_castps_si256 (b.v))) };
    }
    template <int n>
    OSTREL_AVX2 static Float8 shiftBitsLeft (Float8 a) noexcept
    {
        return { _mm256_castsi256_ps (_mm256_slli_epi32 (_mm256_castps_si256 (a.v), n)) };
    }
    template <int n>
    OSTREL_AVX2 static Float8 shiftBitsRightSigned (Float8 a) noexcept
    {
        return { _mm256_castsi256_ps (_mm256_srai_epi32 (_mm256_castps_si256 (a.v), n)) };
    }

    OSTREL_AVX2 bool anyNonZero() const noexcept
    {
        return _mm256_movemask_ps (_mm256_cmp_ps (v, _mm256_setzero_ps(), _CMP_NEQ_UQ)) != 0;
    }

    /** The lanes in reverse order. */
    OSTREL_AVX2 static Float8 reverse (Float8 a) noexcept
    {
        return { _mm256_permutevar8x32_ps (a.v, _mm256_setr_epi32 (7, 6, 5, 4, 3, 2, 1, 0)) };
    }
    /** Sums of neighbouring lanes, within each half: a0 + a1, a2 + a3, b0 + b1, b2 + b3, then the
        same of lanes 4 … 7.
    */
    OSTREL_AVX2 static Float8 pairSums (Float8 a, Float8 b) noexcept { return { _mm256_hadd_ps (a.v, b.v) }; }
    /** The low halves of a and b, and their high halves. */
    OSTREL_AVX2 static Float8 lowHalves (Float8 a, Float8 b) noexcept
    {
        return { _mm256_permute2f128_ps (a.v, b.v, 0x20) };
    }
    OSTREL_AVX2 static Float8 highHalves (Float8 a, Float8 b) noexcept
    {
        return { _mm256_permute2f128_ps (a.v, b.v, 0x31) };
    }

    /** Lanes 0 … 3 and 4 … 7 as Float4. */
    OSTREL_AVX2 Float4 lowHalf() const noexcept { return { _mm256_castps256_ps128 (v) }; }
    OSTREL_AVX2 Float4 highHalf() const noexcept { return { _mm256_extractf128_ps (v, 1) }; }
    OSTREL_AVX2 static Float8 fromHalves (Float4 low, Float4 high) noexcept
    {
        return { _mm256_insertf128_ps (_mm256_castps128_ps256 (low.v), high.v, 1) };
    }
};

/** The widest instruction set the processor offers for the lanes. */
enum class LaneInstructions
{
    sse2,
    avx,
    avx2
};

// Decided once when the program loads, so the audio thread only reads it. The one choice of lane
// width for the whole processor: the curves (ClipCurve::applyInPlace), the true-peak stage and the
// oversampler (whose AVX code is OversamplerAvx) all read it.
inline const LaneInstructions availableLanes = []
{
    __builtin_cpu_init();

    if (__builtin_cpu_supports ("avx2"))
        return LaneInstructions::avx2;

    return __builtin_cpu_supports ("avx") ? LaneInstructions::avx : LaneInstructions::sse2;
}();
#endif
