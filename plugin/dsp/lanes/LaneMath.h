#pragma once

#include "Double2.h"
#include "Float4.h"
#include "Float8.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

/** One single-precision value with the operations of Float4: the scalar form of the lane
    functions below, so that a value computed alone gets exactly the bits it gets in a lane.
*/
struct Float1
{
    float v;

    static Float1 broadcast (float x) noexcept { return { x }; }

    friend Float1 operator+ (Float1 a, Float1 b) noexcept { return { a.v + b.v }; }
    friend Float1 operator- (Float1 a, Float1 b) noexcept { return { a.v - b.v }; }
    friend Float1 operator* (Float1 a, Float1 b) noexcept { return { a.v * b.v }; }
    friend Float1 operator/ (Float1 a, Float1 b) noexcept { return { a.v / b.v }; }
    static Float1 min (Float1 a, Float1 b) noexcept { return { a.v < b.v ? a.v : b.v }; }
    static Float1 max (Float1 a, Float1 b) noexcept { return { a.v > b.v ? a.v : b.v }; }
    static Float1 abs (Float1 a) noexcept { return fromBits (bitsOf (a) & 0x7fffffffu); }
    static Float1 negate (Float1 a) noexcept { return { -a.v }; }

    static Float1 lessThan (Float1 a, Float1 b) noexcept { return fromBits (a.v < b.v ? ~0u : 0u); }
    static Float1 select (Float1 mask, Float1 a, Float1 b) noexcept
    {
        return fromBits ((bitsOf (mask) & bitsOf (a)) | (~bitsOf (mask) & bitsOf (b)));
    }
    static Float1 bitAnd (Float1 a, Float1 b) noexcept { return fromBits (bitsOf (a) & bitsOf (b)); }
    static Float1 bitXor (Float1 a, Float1 b) noexcept { return fromBits (bitsOf (a) ^ bitsOf (b)); }
    static Float1 addBits (Float1 a, Float1 b) noexcept { return fromBits (bitsOf (a) + bitsOf (b)); }
    template <int n>
    static Float1 shiftBitsLeft (Float1 a) noexcept
    {
        return fromBits (bitsOf (a) << n);
    }
    template <int n>
    static Float1 shiftBitsRightSigned (Float1 a) noexcept
    {
        const uint32_t x = bitsOf (a);
        return fromBits ((x >> n) | ((x & 0x80000000u) != 0 ? ~(~0u >> n) : 0u));
    }

    bool anyNonZero() const noexcept { return v != 0.0f; }

    static uint32_t bitsOf (Float1 a) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &a.v, sizeof (bits));
        return bits;
    }
    static Float1 fromBits (uint32_t bits) noexcept
    {
        Float1 a;
        std::memcpy (&a.v, &bits, sizeof (bits));
        return a;
    }
};

/** tanh, atan and sin in single precision for the clipper curves, evaluated the same way in
    every lane type (Float4 on SSE2, NEON or plain floats, and Float1), with IEEE arithmetic only:
    no call into a C library, whose last bits differ between platforms. Each result is within
    2 ulp of the correctly rounded value for every finite input (sin: for |x| < 2^30, which covers
    every value the curves can receive).
*/
namespace LaneMath
{
namespace detail
{
template <typename Lanes>
Lanes constant (float x) noexcept
{
    return Lanes::broadcast (x);
}

/** c[0] + w (c[1] + w (c[2] + …)), by Horner's rule. */
template <typename Lanes, typename Coefficients>
Lanes polynomial (Lanes w, const Coefficients& c) noexcept
{
    const int n = (int) (sizeof (c) / sizeof (c[0]));
    Lanes p = constant<Lanes> (c[n - 1]);

    for (int k = n - 2; k >= 0; --k)
        p = p * w + constant<Lanes> (c[k]);

    return p;
}

/** Adding this to a float below 2^22 in magnitude rounds it to an integer (ties to even), which
    then sits in the low bits of the sum's bit pattern.
*/
constexpr float roundingShift = 12582912.0f; // 1.5 * 2^23

/** sin r or cos r for |r| up to a little beyond pi/4, by quadrant: the
    quadrant index is held in the low bits of quadrantShifted (an integer plus roundingShift).
    Quadrant q gives sin, cos, -sin, -cos for q = 0, 1, 2, 3 (mod 4).
*/
template <typename Lanes>
Lanes sinOfQuadrant (Lanes r, Lanes quadrantShifted) noexcept
{
    // Minimax polynomials on |r| <= pi/4: sin r = r + r^3 S(r^2), cos r = 1 - r^2/2 + r^4 C(r^2).
    static constexpr float sinCoefficients[] = { -1.66666546e-1f, 8.33215841e-3f, -1.95149577e-4f };
    static constexpr float cosCoefficients[] = { 4.16666546e-2f, -1.38876519e-3f, 2.44635019e-5f };

    const Lanes w = r * r;
    const Lanes sine = r + r * (w * polynomial (w, sinCoefficients));

    // 1 - w/2 split into a rounded part and its exact rounding error.
    const Lanes halfW = constant<Lanes> (0.5f) * w;
    const Lanes one = constant<Lanes> (1.0f);
    const Lanes high = one - halfW;
    const Lanes low = (one - high) - halfW;
    const Lanes cosine = high + (low + (w * w) * polynomial (w, cosCoefficients));

    const Lanes odd = Lanes::template shiftBitsRightSigned<31> (Lanes::template shiftBitsLeft<31> (quadrantShifted));
    const Lanes negative = Lanes::bitAnd (Lanes::template shiftBitsLeft<30> (quadrantShifted), constant<Lanes> (-0.0f));
    return Lanes::bitXor (Lanes::select (odd, cosine, sine), negative);
}

/** Reduction of x by multiples of pi/2 in double precision, for the rare lanes beyond the
    single-precision reduction: r = x - k pi/2 and the quadrant k mod 4 (shifted as in
    sinOfQuadrant). Accurate for |x| < 2^30.
*/
struct WideReduction
{
    // pi/2 in three parts; the first two have 22 significant bits, so k times each is exact
    // for |k| < 2^31.
    static constexpr double twoOverPi = 0.63661977236758134308;
    static constexpr double part1 = 0x1.921fb8p0, part2 = -0x1.5dde98p-23, part3 = 0x1.8469898cc517p-48;
    static constexpr double roundingShift = 6755399441055744.0; // 1.5 * 2^52

    template <typename Doubles>
    static void reduce (Doubles x, Doubles& r, Doubles& quadrant) noexcept
    {
        const Doubles shift = Doubles::broadcast (roundingShift);
        const Doubles k = (x * Doubles::broadcast (twoOverPi) + shift) - shift;
        r = ((x - k * Doubles::broadcast (part1)) - k * Doubles::broadcast (part2)) - k * Doubles::broadcast (part3);

        // k - 4 round (k / 4): the quadrant as -2 … 2, exactly.
        const Doubles quarter = (k * Doubles::broadcast (0.25) + shift) - shift;
        quadrant = k - Doubles::broadcast (4.0) * quarter;
    }
};

/** A plain double with the three operations WideReduction needs. */
struct Double1
{
    double v;

    static Double1 broadcast (double x) noexcept { return { x }; }
    friend Double1 operator+ (Double1 a, Double1 b) noexcept { return { a.v + b.v }; }
    friend Double1 operator- (Double1 a, Double1 b) noexcept { return { a.v - b.v }; }
    friend Double1 operator* (Double1 a, Double1 b) noexcept { return { a.v * b.v }; }
};

inline void reduceWide (Float1 x, Float1& r, Float1& quadrantShifted) noexcept
{
    Double1 rd, q;
    WideReduction::reduce (Double1 { (double) x.v }, rd, q);
    r.v = (float) rd.v;
    quadrantShifted.v = (float) q.v + roundingShift;
}

inline void reduceWide (Float4 x, Float4& r, Float4& quadrantShifted) noexcept
{
    Double2 rLanes01, rLanes23, qLanes01, qLanes23;
    WideReduction::reduce (Double2::fromLowFloats (x), rLanes01, qLanes01);
    WideReduction::reduce (Double2::fromHighFloats (x), rLanes23, qLanes23);
    r = Double2::toFloats (rLanes01, rLanes23);
    quadrantShifted = Double2::toFloats (qLanes01, qLanes23) + Float4::broadcast (roundingShift);
}
#if OSTREL_FLOAT8_AVX2
OSTREL_AVX2 inline void reduceWide (Float8 x, Float8& r, Float8& quadrantShifted) noexcept
{
    Float4 rLow, rHigh, quadrantLow, quadrantHigh;
    reduceWide (x.lowHalf(), rLow, quadrantLow);
    reduceWide (x.highHalf(), rHigh, quadrantHigh);
    r = Float8::fromHalves (rLow, rHigh);
    quadrantShifted = Float8::fromHalves (quadrantLow, quadrantHigh);
}
#endif
} // namespace detail

/** tanh (x). */
template <typename Lanes>
Lanes tanh (Lanes x) noexcept
{
    using detail::constant;
    const Lanes magnitude = Lanes::abs (x);
    const Lanes sign = Lanes::bitAnd (x, constant<Lanes> (-0.0f));

    // Below 0.625: x + x^3 P(x^2), a minimax polynomial for the relative error.
    static constexpr float smallCoefficients[] = { -3.33332819e-1f, 1.33314422e-1f, -5.37397151e-2f, 2.06390874e-2f,
                                                   -5.70498713e-3f };
    const Lanes w = magnitude * magnitude;
    const Lanes small = magnitude + magnitude * (w * detail::polynomial (w, smallCoefficients));

    // Above: 1 - 2 / (e^2|x| + 1). Beyond 9.1 the result rounds to 1, so the exponent stays small.
    // e^y = 2^n e^r with n = round (y / ln 2) and |r| <= ln 2 / 2; ln 2 is split so that n ln2High
    // is exact.
    static constexpr float expCoefficients[] = { 4.99999934e-1f, 1.66665201e-1f, 4.16683942e-2f, 8.36878041e-3f,
                                                 1.38144670e-3f };
    const Lanes y = constant<Lanes> (2.0f) * Lanes::min (magnitude, constant<Lanes> (9.1f));
    const Lanes shifted = y * constant<Lanes> (1.44269502f) + constant<Lanes> (detail::roundingShift);
    const Lanes n = shifted - constant<Lanes> (detail::roundingShift);
    const Lanes r = (y - n * constant<Lanes> (0.693145751953125f)) - n * constant<Lanes> (1.42860682e-6f);
    const Lanes expR = constant<Lanes> (1.0f) + (r + (r * r) * detail::polynomial (r, expCoefficients));

    // 2^n from n's bits in the shifted sum: (n << 23) plus the bits of 1.0f.
    const Lanes scale = Lanes::addBits (Lanes::template shiftBitsLeft<23> (shifted), constant<Lanes> (1.0f));
    const Lanes large = constant<Lanes> (1.0f) - constant<Lanes> (2.0f) / (expR * scale + constant<Lanes> (1.0f));

    return Lanes::bitXor (Lanes::select (Lanes::lessThan (magnitude, constant<Lanes> (0.625f)), small, large), sign);
}

/** atan (x). */
template <typename Lanes>
Lanes atan (Lanes x) noexcept
{
    using detail::constant;
    const Lanes magnitude = Lanes::abs (x);
    const Lanes sign = Lanes::bitAnd (x, constant<Lanes> (-0.0f));

    // atan t = t + t^3 P(t^2) for t in 0 … 1 (minimax for the relative error); above 1,
    // atan |x| = pi/2 - atan (1 / |x|), with pi/2 in two parts so that the result rounds once.
    static constexpr float coefficients[] = { -3.33332986e-1f, 1.99985483e-1f,  -1.42642417e-1f,
                                              1.09521860e-1f,  -8.40345092e-2f, 5.79576036e-2f,
                                              -3.11778557e-2f, 1.09146109e-2f,  -1.79362285e-3f };
    const Lanes inverted = Lanes::lessThan (constant<Lanes> (1.0f), magnitude);
    const Lanes t = Lanes::select (inverted, constant<Lanes> (1.0f) / magnitude, magnitude);
    const Lanes w = t * t;
    const Lanes correction = t * (w * detail::polynomial (w, coefficients));

    const Lanes direct = t + correction;
    const Lanes complement = (constant<Lanes> (1.57079637f) - t) + (constant<Lanes> (-4.37113883e-8f) - correction);

    return Lanes::bitXor (Lanes::select (inverted, complement, direct), sign);
}

/** sin (x). */
template <typename Lanes>
Lanes sin (Lanes x) noexcept
{
    using detail::constant;

    // x = k pi/2 + r with k = round (x 2/pi). pi/2 is split in three parts, the first two with 12
    // significant bits, so that k times each is exact for |k| < 2^12 and the first subtraction
    // is exact.
    const Lanes shifted = x * constant<Lanes> (0.636619772f) + constant<Lanes> (detail::roundingShift);
    const Lanes k = shifted - constant<Lanes> (detail::roundingShift);
    const Lanes t1 = x - k * constant<Lanes> (0x1.922p0f);
    const Lanes t2 = t1 - k * constant<Lanes> (-0x1.2aep-18f);
    Lanes r = t2 - k * constant<Lanes> (-0x1.de973ep-31f);
    Lanes quadrantShifted = shifted;

    // Beyond 4096 (never reached by audio at sane levels) the lanes are reduced in double precision.
    const Lanes wide = Lanes::lessThan (constant<Lanes> (4096.0f), Lanes::abs (x));

    if (wide.anyNonZero())
    {
        Lanes wideR, wideQuadrant;
        detail::reduceWide (x, wideR, wideQuadrant);
        r = Lanes::select (wide, wideR, r);
        quadrantShifted = Lanes::select (wide, wideQuadrant, quadrantShifted);
    }

    return detail::sinOfQuadrant (r, quadrantShifted);
}

inline float tanh (float x) noexcept { return tanh (Float1 { x }).v; }
inline float atan (float x) noexcept { return atan (Float1 { x }).v; }
inline float sin (float x) noexcept { return sin (Float1 { x }).v; }
} // namespace LaneMath
