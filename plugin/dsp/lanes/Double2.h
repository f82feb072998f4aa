#pragma once

#include "Float4.h"

// The double lanes follow the float lanes: SSE2 where Float4 uses SSE2, NEON on AArch64 (32-bit
// ARM has no double-precision NEON), plain doubles otherwise.
#if OSTREL_FLOAT4_SSE2
#define OSTREL_DOUBLE2_SSE2 1
#elif OSTREL_FLOAT4_NEON && defined(__aarch64__)
#define OSTREL_DOUBLE2_NEON 1
#endif

/** Two double-precision lanes, on SSE2, AArch64 NEON or plain doubles.

    As with Float4, every lane gets exactly the IEEE double-precision arithmetic of the same scalar
    expression (no fused multiply-add, no reassociation), and the conversions from and to single
    precision round to nearest, as a scalar cast does.
*/
struct Double2
{
#if OSTREL_DOUBLE2_SSE2
    __m128d v;

    static Double2 load (const double* p) noexcept { return { _mm_loadu_pd (p) }; }
    static Double2 broadcast (double x) noexcept { return { _mm_set1_pd (x) }; }
    static Double2 zero() noexcept { return { _mm_setzero_pd() }; }
    void store (double* p) const noexcept { _mm_storeu_pd (p, v); }

    friend Double2 operator+ (Double2 a, Double2 b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend Double2 operator- (Double2 a, Double2 b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend Double2 operator* (Double2 a, Double2 b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }

    /** Lanes 0 and 1 of a, widened. */
    static Double2 fromLowFloats (Float4 a) noexcept { return { _mm_cvtps_pd (a.v) }; }
    /** Lanes 2 and 3 of a, widened. */
    static Double2 fromHighFloats (Float4 a) noexcept { return { _mm_cvtps_pd (_mm_movehl_ps (a.v, a.v)) }; }
    /** { a0, a1, b0, b1 }, each rounded to single precision. */
    static Float4 toFloats (Double2 a, Double2 b) noexcept
    {
        return { _mm_movelh_ps (_mm_cvtpd_ps (a.v), _mm_cvtpd_ps (b.v)) };
    }
#elif OSTREL_DOUBLE2_NEON
    float64x2_t v;

    static Double2 load (const double* p) noexcept { return { vld1q_f64 (p) }; }
    static Double2 broadcast (double x) noexcept { return { vdupq_n_f64 (x) }; }
    static Double2 zero() noexcept { return { vdupq_n_f64 (0.0) }; }
    void store (double* p) const noexcept { vst1q_f64 (p, v); }

    friend Double2 operator+ (Double2 a, Double2 b) noexcept { return { vaddq_f64 (a.v, b.v) }; }
    friend Double2 operator- (Double2 a, Double2 b) noexcept { return { vsubq_f64 (a.v, b.v) }; }
    friend Double2 operator* (Double2 a, Double2 b) noexcept { return { vmulq_f64 (a.v, b.v) }; }

    static Double2 fromLowFloats (Float4 a) noexcept { return { vcvt_f64_f32 (vget_low_f32 (a.v)) }; }
    static Double2 fromHighFloats (Float4 a) noexcept { return { vcvt_high_f64_f32 (a.v) }; }
    static Float4 toFloats (Double2 a, Double2 b) noexcept { return { vcvt_high_f32_f64 (vcvt_f32_f64 (a.v), b.v) }; }
#else
    double v[2];

    static Double2 load (const double* p) noexcept { return { { p[0], p[1] } }; }
    static Double2 broadcast (double x) noexcept { return { { x, x } }; }
    static Double2 zero() noexcept { return broadcast (0.0); }
    void store (double* p) const noexcept { std::memcpy (p, v, sizeof (v)); }

    friend Double2 operator+ (Double2 a, Double2 b) noexcept { return { { a.v[0] + b.v[0], a.v[1] + b.v[1] } }; }
    friend Double2 operator- (Double2 a, Double2 b) noexcept { return { { a.v[0] - b.v[0], a.v[1] - b.v[1] } }; }
    friend Double2 operator* (Double2 a, Double2 b) noexcept { return { { a.v[0] * b.v[0], a.v[1] * b.v[1] } }; }

    static Double2 fromLowFloats (Float4 a) noexcept
    {
        float lanes[4];
        a.store (lanes);
        return { { (double) lanes[0], (double) lanes[1] } };
    }
    static Double2 fromHighFloats (Float4 a) noexcept
    {
        float lanes[4];
        a.store (lanes);
        return { { (double) lanes[2], (double) lanes[3] } };
    }
    static Float4 toFloats (Double2 a, Double2 b) noexcept
    {
        const float lanes[4] = { (float) a.v[0], (float) a.v[1], (float) b.v[0], (float) b.v[1] };
        return Float4::load (lanes);
    }
#endif
};
