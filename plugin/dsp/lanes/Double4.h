#pragma once

#include "Double2.h"
#include "Float8.h"

#if OSTREL_FLOAT8_AVX2
// Whether the processor has FMA, which every processor with AVX2 has in practice but does not
// promise; checked once when the program loads.
inline const bool fusedMultiplyAddAvailable = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("fma") != 0;
}();

#define OSTREL_AVX2_FMA __attribute__ ((target ("avx2,fma")))

/** Four double-precision lanes in one AVX register, with the operations of Double2 that the
    loudness meter's filters use. Compiled for AVX2 as Float8 is (only after availableLanes says
    so). The arithmetic operators give each lane exactly what a lane of Double2 gets;
    multiplyAdd and subtractProduct round once, and need FMA too (fusedMultiplyAddAvailable).
*/
struct Double4
{
    __m256d v;

    OSTREL_AVX2 static Double4 broadcast (double x) noexcept { return { _mm256_set1_pd (x) }; }

    OSTREL_AVX2 friend Double4 operator+ (Double4 a, Double4 b) noexcept { return { _mm256_add_pd (a.v, b.v) }; }
    OSTREL_AVX2 friend Double4 operator- (Double4 a, Double4 b) noexcept { return { _mm256_sub_pd (a.v, b.v) }; }
    OSTREL_AVX2 friend Double4 operator* (Double4 a, Double4 b) noexcept { return { _mm256_mul_pd (a.v, b.v) }; }

    /** a · b + c, rounded once. */
    OSTREL_AVX2_FMA static Double4 multiplyAdd (Double4 a, Double4 b, Double4 c) noexcept
    {
        return { _mm256_fmadd_pd (a.v, b.v, c.v) };
    }
    /** c − a · b, rounded once. */
    OSTREL_AVX2_FMA static Double4 subtractProduct (Double4 c, Double4 a, Double4 b) noexcept
    {
        return { _mm256_fnmadd_pd (a.v, b.v, c.v) };
    }

    /** The lanes of low, then those of high. */
    OSTREL_AVX2 static Double4 fromHalves (Double2 low, Double2 high) noexcept
    {
        return { _mm256_insertf128_pd (_mm256_castpd128_pd256 (low.v), high.v, 1) };
    }
    OSTREL_AVX2 Double2 lowHalf() const noexcept { return { _mm256_castpd256_pd128 (v) }; }
    OSTREL_AVX2 Double2 highHalf() const noexcept { return { _mm256_extractf128_pd (v, 1) }; }

    /** The four lanes of a, widened. */
    OSTREL_AVX2 static Double4 fromFloats (Float4 a) noexcept { return { _mm256_cvtps_pd (a.v) }; }
};
#endif
