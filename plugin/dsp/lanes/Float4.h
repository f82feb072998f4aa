/*
 * Picks at compile time one of three forms of four single-precision lanes, an SSE2 register, a
 * NEON register or a plain array of floats, and gives each the same set of operations, so callers
 * write one code path that builds on all of them. Arithmetic, comparisons, masks, bit-pattern
 * integer operations and lane shuffles are defined separately for each form. The partial load and
 * store at the end are shared by all three and are built on load and store. Masks are floats whose
 * lanes hold all ones or all zeros: lessThan makes them, and select and bitAnd consume them.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// OSTREL_FLOAT4_SCALAR forces the plain-float lanes (their check builds them on any machine).
#if defined(OSTREL_FLOAT4_SCALAR)
#elif defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define OSTREL_FLOAT4_SSE2 1
#include <emmintrin.h>
#elif defined(__ARM_NEON) || defined(__ARM_NEON__)
// NEON is used only where SSE2 is not. With neither, or whenever OSTREL_FLOAT4_SCALAR is defined,
// the plain-array lanes below are built instead.
#define OSTREL_FLOAT4_NEON 1
#include <arm_neon.h>
#endif

/** Four single-precision lanes, on SSE2, NEON or plain floats.

    Every lane gets exactly the IEEE single-precision arithmetic that the same scalar expression
    gets (no fused multiply-add, no reassociation), so a chain computed in lanes gives the same
    bits as the chain computed one value at a time. min and max follow the comparisons of the
    scalar forms they replace: min (a, b) is a < b ? a : b and max (a, b) is a > b ? a : b. Division
    is IEEE division too (on 32-bit ARM, which has no vector division, one lane at a time).
*/
struct Float4
{
#if OSTREL_FLOAT4_SSE2
    // The single member keeps Float4 an aggregate, so every operation returns its result as {
    // intrinsic (...) }.
    __m128 v;

    // These are unaligned loads and stores: p needs no 16-byte alignment, only four readable or
    // writable floats.
    static Float4 load (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
    static Float4 broadcast (float x) noexcept { return { _mm_set1_ps (x) }; }
    static Float4 zero() noexcept { return { _mm_setzero_ps() }; }
    void store (float* p) const noexcept { _mm_storeu_ps (p, v); }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend Float4 operator- (Float4 a, Float4 b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend Float4 operator* (Float4 a, Float4 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    // minps returns its second operand unless a < b holds. A NaN in either lane therefore yields
    // b, exactly as a < b ? a : b does. maxps follows a > b in the same way.
    static Float4 min (Float4 a, Float4 b) noexcept { return { _mm_min_ps (a.v, b.v) }; }
    static Float4 max (Float4 a, Float4 b) noexcept { return { _mm_max_ps (a.v, b.v) }; }
    // Masking with -0.0f clears only the sign bit, giving |a| for every value, NaN included, with
    // no comparison. negate flips that same bit.
    static Float4 abs (Float4 a) noexcept { return { _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v) }; }
    static Float4 negate (Float4 a) noexcept { return { _mm_xor_ps (_mm_set1_ps (-0.0f), a.v) }; }

    /** Each lane of a whose magnitude is at most limit, the others 0 (NaN included). */
    static Float4 keepWithin (Float4 a, float limit) noexcept
    {
        // cmple is false for NaN and for magnitudes above limit, so the AND leaves +0 there. For
        // example, limit 1 turns { 0.5, -2, NaN, -1 } into { 0.5, 0, 0, -1 }.
        return { _mm_and_ps (a.v, _mm_cmple_ps (abs (a).v, _mm_set1_ps (limit))) };
    }

    /** True when any lane is not +0 or −0. */
    bool anyNonZero() const noexcept { return _mm_movemask_ps (_mm_cmpneq_ps (v, _mm_setzero_ps())) != 0; }

    friend Float4 operator/ (Float4 a, Float4 b) noexcept { return { _mm_div_ps (a.v, b.v) }; }

    /** All bits set in each lane where a < b, all clear elsewhere (NaN included). */
    static Float4 lessThan (Float4 a, Float4 b) noexcept { return { _mm_cmplt_ps (a.v, b.v) }; }

    /** Each lane of a where mask has all bits set, of b where it has none. */
    static Float4 select (Float4 mask, Float4 a, Float4 b) noexcept
    {
        // This is a bitwise blend, exact for masks from lessThan, whose lanes are all ones or all
        // zeros. A mixed mask splices bits of a and b.
        return { _mm_or_ps (_mm_and_ps (mask.v, a.v), _mm_andnot_ps (mask.v, b.v)) };
    }

    // Operations on the lanes' bit patterns, as 32-bit integers.
    static Float4 bitAnd (Float4 a, Float4 b) noexcept { return { _mm_and_ps (a.v, b.v) }; }
    static Float4 bitXor (Float4 a, Float4 b) noexcept { return { _mm_xor_ps (a.v, b.v) }; }
    // Each lane's pattern is added as a 32-bit integer, wrapping modulo 2^32, with no carry into
    // the neighbouring lane.
    static Float4 addBits (Float4 a, Float4 b) noexcept
    {
        return { _mm_castsi128_ps (_mm_add_epi32 (_mm_castps_si128 (a.v), _mm_castps_si128 (b.v))) };
    }
    template <int n>
    static Float4 shiftBitsLeft (Float4 a) noexcept
    {
        return { _mm_castsi128_ps (_mm_slli_epi32 (_mm_castps_si128 (a.v), n)) };
    }
    /** Shifts right, copying the sign bit in. */
    template <int n>
    static Float4 shiftBitsRightSigned (Float4 a) noexcept
    {
        // srai is an arithmetic shift. For example, 0x80000000 shifted by 4 becomes 0xF8000000.
        return { _mm_castsi128_ps (_mm_srai_epi32 (_mm_castps_si128 (a.v), n)) };
    }

    static Float4 interleaveLow (Float4 a, Float4 b) noexcept { return { _mm_unpacklo_ps (a.v, b.v) }; }
    static Float4 interleaveHigh (Float4 a, Float4 b) noexcept { return { _mm_unpackhi_ps (a.v, b.v) }; }
    static Float4 lowHalves (Float4 a, Float4 b) noexcept { return { _mm_movelh_ps (a.v, b.v) }; }
    // _mm_movehl_ps puts the high half of its second operand first, hence the operands are passed
    // as (b, a) to get { a2, a3, b2, b3 }.
    static Float4 highHalves (Float4 a, Float4 b) noexcept { return { _mm_movehl_ps (b.v, a.v) }; }
    // Shuffle control 0x88 takes lanes 0 and 2 of a, then of b. 0xdd takes lanes 1 and 3.
    static Float4 evenLanes (Float4 a, Float4 b) noexcept { return { _mm_shuffle_ps (a.v, b.v, 0x88) }; }
    static Float4 oddLanes (Float4 a, Float4 b) noexcept { return { _mm_shuffle_ps (a.v, b.v, 0xdd) }; }
#elif OSTREL_FLOAT4_NEON
    float32x4_t v;

    static Float4 load (const float* p) noexcept { return { vld1q_f32 (p) }; }
    static Float4 broadcast (float x) noexcept { return { vdupq_n_f32 (x) }; }
    static Float4 zero() noexcept { return { vdupq_n_f32 (0.0f) }; }
    void store (float* p) const noexcept { vst1q_f32 (p, v); }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept { return { vaddq_f32 (a.v, b.v) }; }
    friend Float4 operator- (Float4 a, Float4 b) noexcept { return { vsubq_f32 (a.v, b.v) }; }
    friend Float4 operator* (Float4 a, Float4 b) noexcept { return { vmulq_f32 (a.v, b.v) }; }
    // min and max are built from a comparison and a bit select, so a lane takes a only where the
    // comparison holds. This matches the SSE2 and scalar forms for NaN lanes too.
    static Float4 min (Float4 a, Float4 b) noexcept { return { vbslq_f32 (vcltq_f32 (a.v, b.v), a.v, b.v) }; }
    static Float4 max (Float4 a, Float4 b) noexcept { return { vbslq_f32 (vcgtq_f32 (a.v, b.v), a.v, b.v) }; }
    static Float4 abs (Float4 a) noexcept { return { vabsq_f32 (a.v) }; }
    static Float4 negate (Float4 a) noexcept { return { vnegq_f32 (a.v) }; }

    static Float4 keepWithin (Float4 a, float limit) noexcept
    {
        // vcleq is false for NaN, so NaN lanes become +0 here, as they do on SSE2.
        const uint32x4_t inside = vcleq_f32 (vabsq_f32 (a.v), vdupq_n_f32 (limit));
        return { vreinterpretq_f32_u32 (vandq_u32 (vreinterpretq_u32_f32 (a.v), inside)) };
    }

    bool anyNonZero() const noexcept
    {
        // vceqq is false for NaN, so after the inversion a NaN lane counts as non-zero, as with
        // cmpneq and !=. The two halves are then ORed down to a single test.
        const uint32x4_t nonZero = vmvnq_u32 (vceqq_f32 (v, vdupq_n_f32 (0.0f)));
        const uint32x2_t folded = vorr_u32 (vget_low_u32 (nonZero), vget_high_u32 (nonZero));
        return (vget_lane_u32 (folded, 0) | vget_lane_u32 (folded, 1)) != 0;
    }

#if defined(__aarch64__)
    friend Float4 operator/ (Float4 a, Float4 b) noexcept { return { vdivq_f32 (a.v, b.v) }; }
#else
    // Each lane is divided as a scalar through a round trip to memory, so the quotients are IEEE
    // single-precision division.
    friend Float4 operator/ (Float4 a, Float4 b) noexcept
    {
        float x[4], y[4];
        vst1q_f32 (x, a.v);
        vst1q_f32 (y, b.v);
        const float q[4] = { x[0] / y[0], x[1] / y[1], x[2] / y[2], x[3] / y[3] };
        return { vld1q_f32 (q) };
    }
#endif

    static Float4 lessThan (Float4 a, Float4 b) noexcept { return { vreinterpretq_f32_u32 (vcltq_f32 (a.v, b.v)) }; }

    static Float4 select (Float4 mask, Float4 a, Float4 b) noexcept
    {
        return { vbslq_f32 (vreinterpretq_u32_f32 (mask.v), a.v, b.v) };
    }

    static Float4 bitAnd (Float4 a, Float4 b) noexcept
    {
        return { vreinterpretq_f32_u32 (vandq_u32 (vreinterpretq_u32_f32 (a.v), vreinterpretq_u32_f32 (b.v))) };
    }
    static Float4 bitXor (Float4 a, Float4 b) noexcept
    {
        return { vreinterpretq_f32_u32 (veorq_u32 (vreinterpretq_u32_f32 (a.v), vreinterpretq_u32_f32 (b.v))) };
    }
    static Float4 addBits (Float4 a, Float4 b) noexcept
    {
        return { vreinterpretq_f32_u32 (vaddq_u32 (vreinterpretq_u32_f32 (a.v), vreinterpretq_u32_f32 (b.v))) };
    }
    template <int n>
    static Float4 shiftBitsLeft (Float4 a) noexcept
    {
        return { vreinterpretq_f32_u32 (vshlq_n_u32 (vreinterpretq_u32_f32 (a.v), n)) };
    }
    template <int n>
    static Float4 shiftBitsRightSigned (Float4 a) noexcept
    {
        return { vreinterpretq_f32_s32 (vshrq_n_s32 (vreinterpretq_s32_f32 (a.v), n)) };
    }

    static Float4 interleaveLow (Float4 a, Float4 b) noexcept { return { vzipq_f32 (a.v, b.v).val[0] }; }
    static Float4 interleaveHigh (Float4 a, Float4 b) noexcept { return { vzipq_f32 (a.v, b.v).val[1] }; }
    static Float4 lowHalves (Float4 a, Float4 b) noexcept
    {
        return { vcombine_f32 (vget_low_f32 (a.v), vget_low_f32 (b.v)) };
    }
    static Float4 highHalves (Float4 a, Float4 b) noexcept
    {
        return { vcombine_f32 (vget_high_f32 (a.v), vget_high_f32 (b.v)) };
    }
    static Float4 evenLanes (Float4 a, Float4 b) noexcept { return { vuzpq_f32 (a.v, b.v).val[0] }; }
    static Float4 oddLanes (Float4 a, Float4 b) noexcept { return { vuzpq_f32 (a.v, b.v).val[1] }; }
#else
    // The plain form computes each lane with ordinary float expressions, so the chosen compiler
    // flags decide whether contraction could apply.
    float v[4];

    static Float4 load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
    static Float4 broadcast (float x) noexcept { return { { x, x, x, x } }; }
    static Float4 zero() noexcept { return broadcast (0.0f); }
    void store (float* p) const noexcept { std::memcpy (p, v, sizeof (v)); }

    // op is applied lane by lane to a[k] and b[k]. The unary operations pass a twice and ignore
    // the second argument.
    template <typename Op>
    static Float4 map (Float4 a, Float4 b, Op op) noexcept
    {
        return { { op (a.v[0], b.v[0]), op (a.v[1], b.v[1]), op (a.v[2], b.v[2]), op (a.v[3], b.v[3]) } };
    }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return x + y; });
    }
    friend Float4 operator- (Float4 a, Float4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return x - y; });
    }
    friend Float4 operator* (Float4 a, Float4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return x * y; });
    }
    static Float4 min (Float4 a, Float4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return x < y ? x : y; });
    }
    static Float4 max (Float4 a, Float4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return x > y ? x : y; });
    }
    static Float4 abs (Float4 a) noexcept
    {
        return map (a, a, [] (float x, float) { return std::abs (x); });
    }
    static Float4 negate (Float4 a) noexcept
    {
        return map (a, a, [] (float x, float) { return -x; });
    }

    static Float4 keepWithin (Float4 a, float limit) noexcept
    {
        // NaN fails the <= test and becomes 0.0f, the same result as the mask forms give.
        return map (a, a, [limit] (float x, float) { return std::abs (x) <= limit ? x : 0.0f; });
    }

    friend Float4 operator/ (Float4 a, Float4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return x / y; });
    }

    static Float4 lessThan (Float4 a, Float4 b) noexcept
    {
        // ~0u is the all-ones pattern that select and bitAnd expect, and 0u is the all-clear one.
        // A NaN in either input gives 0u.
        return mapBits (a, b, [] (uint32_t, uint32_t, float x, float y) { return x < y ? ~0u : 0u; });
    }

    static Float4 select (Float4 mask, Float4 a, Float4 b) noexcept
    {
        // select takes three bitwise passes: the mask keeps a's bits, the inverted mask keeps b's
        // bits, and an OR joins them.
        const Float4 picked = mapBits (mask, a, [] (uint32_t m, uint32_t x, float, float) { return m & x; });
        const Float4 other = mapBits (mask, b, [] (uint32_t m, uint32_t y, float, float) { return ~m & y; });
        return mapBits (picked, other, [] (uint32_t x, uint32_t y, float, float) { return x | y; });
    }

    static Float4 bitAnd (Float4 a, Float4 b) noexcept
    {
        return mapBits (a, b, [] (uint32_t x, uint32_t y, float, float) { return x & y; });
    }
    static Float4 bitXor (Float4 a, Float4 b) noexcept
    {
        return mapBits (a, b, [] (uint32_t x, uint32_t y, float, float) { return x ^ y; });
    }
    static Float4 addBits (Float4 a, Float4 b) noexcept
    {
        return mapBits (a, b, [] (uint32_t x, uint32_t y, float, float) { return x + y; });
    }
    template <int n>
    static Float4 shiftBitsLeft (Float4 a) noexcept
    {
        return mapBits (a, a, [] (uint32_t x, uint32_t, float, float) { return x << n; });
    }
    // The scalar form fills the vacated top bits by hand. For example, with n = 4, 0x80000000
    // gives 0x08000000 | 0xF0000000 = 0xF8000000, matching srai and vshrq.
    template <int n>
    static Float4 shiftBitsRightSigned (Float4 a) noexcept
    {
        // The top bit copied into the n vacated bits, without relying on signed shifts.
        return mapBits (a, a,
                        [] (uint32_t x, uint32_t, float, float)
                        { return (x >> n) | ((x & 0x80000000u) != 0 ? ~(~0u >> n) : 0u); });
    }

    /** op (bits of a, bits of b, a, b) gives each lane's result as a bit pattern. */
    template <typename Op>
    static Float4 mapBits (Float4 a, Float4 b, Op op) noexcept
    {
        // result needs no initialiser, because the loop writes all four lanes.
        Float4 result;

        for (int k = 0; k < 4; ++k)
        {
            uint32_t x, y;
            // The patterns pass through memcpy so that reading a float as uint32_t and back avoids
            // aliasing violations.
            std::memcpy (&x, &a.v[k], sizeof (x));
            std::memcpy (&y, &b.v[k], sizeof (y));
            const uint32_t bits = op (x, y, a.v[k], b.v[k]);
            std::memcpy (&result.v[k], &bits, sizeof (bits));
        }

        return result;
    }

    // The != comparison is true for NaN, so a NaN lane counts as non-zero, as on SSE2 and NEON.
    // Both +0 and −0 compare equal to 0.0f.
    bool anyNonZero() const noexcept { return v[0] != 0.0f || v[1] != 0.0f || v[2] != 0.0f || v[3] != 0.0f; }

    static Float4 interleaveLow (Float4 a, Float4 b) noexcept { return { { a.v[0], b.v[0], a.v[1], b.v[1] } }; }
    static Float4 interleaveHigh (Float4 a, Float4 b) noexcept { return { { a.v[2], b.v[2], a.v[3], b.v[3] } }; }
    static Float4 lowHalves (Float4 a, Float4 b) noexcept { return { { a.v[0], a.v[1], b.v[0], b.v[1] } }; }
    static Float4 highHalves (Float4 a, Float4 b) noexcept { return { { a.v[2], a.v[3], b.v[2], b.v[3] } }; }
    static Float4 evenLanes (Float4 a, Float4 b) noexcept { return { { a.v[0], a.v[2], b.v[0], b.v[2] } }; }
    static Float4 oddLanes (Float4 a, Float4 b) noexcept { return { { a.v[1], a.v[3], b.v[1], b.v[3] } }; }
#endif

    /** Loads count (0 … 4) floats; the lanes beyond them are 0. */
    static Float4 loadPartial (const float* p, int count) noexcept
    {
        // With count of 4 or more, exactly four floats are read directly. Shorter counts are
        // copied into a zeroed buffer, so nothing past p + count is read. For example, count 3
        // gives { p0, p1, p2, 0 }, and count 0 or a negative count gives all zeros without
        // touching p.
        if (count >= 4)
            return load (p);

        float padded[4] {};
        std::memcpy (padded, p, sizeof (float) * (size_t) (count > 0 ? count : 0));
        return load (padded);
    }

    /** Stores the first count (0 … 4) lanes. */
    void storePartial (float* p, int count) const noexcept
    {
        // With fewer than four lanes, the value goes through a local buffer, and only count floats
        // are copied, so memory after p + count stays untouched. A count of 0 or below writes
        // nothing.
        if (count >= 4)
            return store (p);

        float lanes[4];
        store (lanes);
        std::memcpy (p, lanes, sizeof (float) * (size_t) (count > 0 ? count : 0));
    }
};
