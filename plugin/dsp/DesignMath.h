#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

/** Double-precision sin, exp and tan for what is computed once, not per sample, and reaches the
    audio: filter designs, the decibel-to-gain conversion, the renderer's demo loop.

    Same bits on every platform: only IEEE double addition, subtraction, multiplication and
    division (correctly rounded by the standard), comparisons, conversions between double and int
    and bit operations, with no contraction into fused multiply-adds (the project compiles with
    -ffp-contract=off). Nothing comes from the C library, whose last bits differ between systems.

    - sin: the classic polynomial kernels with a three-part Cody–Waite reduction by π/2, for
      |x| ≤ 2^19 · π/2 (about 823550), within 1 ulp of the exact value; beyond that range, NaN.
    - exp: argument reduction by ln 2 and the classic rational kernel, within 1 ulp of the exact
      value for every double; overflow gives +∞, underflow 0 (results below 2^-1022 are rounded
      to subnormals as the final scaling rounds them).
    - tan: sin over cos as Taylor series in double-double arithmetic (about 100 bits), rounded
      once to double, for |x| < π/2: correctly rounded but for arguments within about 2^-100
      relative of a rounding boundary. Beyond that range, NaN.
    - exp10: x · ln 10 in double-double, then exp, within 1 ulp of the exact value (for results
      between 2^-1022 and the largest double).
    - decibelsToGain: 10^(dB/20) rounded to float, computed as the framework's
      juce::Decibels::decibelsToGain computes it for floats (0 at or below -100 dB, else
      10^(dB · 0.05f)), with exp10 in place of std::pow: correctly rounded but for results within
      about 2^-28 of a float's half-way point. DecibelGain adds the few parameter values where
      glibc's powf rounds otherwise.
    - kaiserWindow: I0 by its power series, and one square root (correctly rounded by the
      standard).

    Measured against glibc 2.36 (tests/dsp/DesignMathTests.cpp): sin and exp within 1 ulp of it,
    tan equal to it on every sample rate tried for the filter designs.
*/
namespace DesignMath
{
namespace Detail
{
inline std::uint64_t bitsOf (double x) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

inline double fromBits (std::uint64_t bits) noexcept
{
    double x;
    std::memcpy (&x, &bits, sizeof (bits));
    return x;
}

/** 2^k for -1022 ≤ k ≤ 1023. */
inline double powerOfTwo (int k) noexcept { return fromBits ((std::uint64_t) (k + 1023) << 52); }

/** An unevaluated sum hi + lo with |lo| ≤ half an ulp of hi. */
struct DoubleDouble
{
    double hi, lo;
};

inline DoubleDouble twoSum (double a, double b) noexcept
{
    const double s = a + b;
    const double bb = s - a;
    return { s, (a - (s - bb)) + (b - bb) };
}

inline DoubleDouble quickTwoSum (double a, double b) noexcept
{
    const double s = a + b;
    return { s, b - (s - a) };
}

/** The exact product a·b as hi + lo, by Veltkamp's splitting (no fused multiply-add needed). */
inline DoubleDouble twoProduct (double a, double b) noexcept
{
    const auto split = [] (double v)
    {
        const double c = 134217729.0 * v; // 2^27 + 1
        const double high = c - (c - v);
        return DoubleDouble { high, v - high };
    };

    const double p = a * b;
    const auto [ah, al] = split (a);
    const auto [bh, bl] = split (b);
    return { p, ((ah * bh - p) + ah * bl + al * bh) + al * bl };
}

inline DoubleDouble add (DoubleDouble a, DoubleDouble b) noexcept
{
    const auto s = twoSum (a.hi, b.hi);
    const auto t = twoSum (a.lo, b.lo);
    const auto u = quickTwoSum (s.hi, s.lo + t.hi);
    return quickTwoSum (u.hi, u.lo + t.lo);
}

inline DoubleDouble multiply (DoubleDouble a, DoubleDouble b) noexcept
{
    const auto p = twoProduct (a.hi, b.hi);
    return quickTwoSum (p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

inline DoubleDouble divide (DoubleDouble a, DoubleDouble b) noexcept
{
    // Three quotient digits, each from the remainder left by the ones before.
    const double q1 = a.hi / b.hi;
    auto r = add (a, multiply (b, { -q1, 0.0 }));
    const double q2 = r.hi / b.hi;
    r = add (r, multiply (b, { -q2, 0.0 }));
    const double q3 = r.hi / b.hi;
    return add (quickTwoSum (q1, q2), { q3, 0.0 });
}

/** sin r + y on |r| ≤ π/4, y the tail of the reduced argument. */
inline double kernelSin (double r, double y) noexcept
{
    constexpr double s1 = -0x1.5555555555549p-3, s2 = 0x1.111111110f8a6p-7, s3 = -0x1.a01a019c161d5p-13,
                     s4 = 0x1.71de357b1fe7dp-19, s5 = -0x1.ae5e68a2b9cebp-26, s6 = 0x1.5d93a5acfd57cp-33;
    const double z = r * r, w = z * z;
    const double p = s2 + z * (s3 + z * s4) + z * w * (s5 + z * s6);
    const double v = z * r;

    if (y == 0.0)
        return r + v * (s1 + z * p);

    return r - ((z * (0.5 * y - v * p) - y) - v * s1);
}

/** cos r + y on |r| ≤ π/4. */
inline double kernelCos (double r, double y) noexcept
{
    constexpr double c1 = 0x1.555555555554cp-5, c2 = -0x1.6c16c16c15177p-10, c3 = 0x1.a01a019cb1590p-16,
                     c4 = -0x1.27e4f809c52adp-22, c5 = 0x1.1ee9ebdb4b1c4p-29, c6 = -0x1.8fae9be8838d4p-37;
    const double z = r * r, w = z * z;
    const double p = z * (c1 + z * (c2 + z * c3)) + w * w * (c4 + z * (c5 + z * c6));
    const double halfZ = 0.5 * z;
    const double oneMinus = 1.0 - halfZ;
    return oneMinus + (((1.0 - oneMinus) - halfZ) + (z * p - r * y));
}
} // namespace Detail

inline double sin (double x) noexcept
{
    using namespace Detail;
    constexpr double quarterPi = 0x1.921fb54442d18p-1;
    constexpr double largest = 0x1.921fb54442d18p+19; // 2^19 · π/2

    const double magnitude = x < 0.0 ? -x : x;

    if (! (magnitude <= largest)) // also NaN
        return std::numeric_limits<double>::quiet_NaN();

    // Below 2^-27, x is sin x rounded (and keeps the sign of a zero).
    if (magnitude < 0x1p-27)
        return x;

    if (magnitude <= quarterPi)
        return kernelSin (x, 0.0);

    // x − n·π/2 with π/2 in three parts of 33 bits and a tail, so that n times a part is exact;
    // the later parts only where the earlier ones cancelled many leading bits.
    constexpr double twoOverPi = 0x1.45f306dc9c883p-1;
    constexpr double part1 = 0x1.921fb54400000p+0, tail1 = 0x1.0b4611a626331p-34;
    constexpr double part2 = 0x1.0b4611a600000p-34, tail2 = 0x1.3198a2e037073p-69;
    constexpr double part3 = 0x1.3198a2e000000p-69, tail3 = 0x1.b839a252049c1p-104;

    const auto exponentOf = [] (double v) { return (int) ((bitsOf (v) >> 52) & 0x7ff); };

    const int n = (int) (magnitude * twoOverPi + 0.5);
    const double fn = (double) n;
    double r = magnitude - fn * part1;
    double w = fn * tail1;
    double y0 = r - w;
    const int exponent = exponentOf (magnitude);

    if (exponent - exponentOf (y0) > 16)
    {
        double t = r;
        w = fn * part2;
        r = t - w;
        w = fn * tail2 - ((t - r) - w);
        y0 = r - w;

        if (exponent - exponentOf (y0) > 49)
        {
            t = r;
            w = fn * part3;
            r = t - w;
            w = fn * tail3 - ((t - r) - w);
            y0 = r - w;
        }
    }

    const double y1 = (r - y0) - w;
    const double sign = x < 0.0 ? -1.0 : 1.0;

    switch (n & 3)
    {
        case 0:
            return sign * kernelSin (y0, y1);
        case 1:
            return sign * kernelCos (y0, y1);
        case 2:
            return -sign * kernelSin (y0, y1);
        default:
            return -sign * kernelCos (y0, y1);
    }
}

inline double exp (double x) noexcept
{
    using namespace Detail;
    constexpr double overflowAbove = 0x1.62e42fefa39efp+9;   // ln of the largest double
    constexpr double underflowBelow = -0x1.74910d52d3051p+9; // ln of half the smallest subnormal

    if (x != x)
        return x;

    if (x > overflowAbove)
        return std::numeric_limits<double>::infinity();

    if (x < underflowBelow)
        return 0.0;

    // x = k·ln 2 + r with |r| ≤ ln 2 / 2; ln 2 in two parts, the first with trailing zeros so that
    // k times it is exact.
    constexpr double ln2High = 0x1.62e42fee00000p-1, ln2Low = 0x1.a39ef35793c76p-33;
    constexpr double oneOverLn2 = 0x1.71547652b82fep+0;
    constexpr double p1 = 0x1.555555555553ep-3, p2 = -0x1.6c16c16bebd93p-9, p3 = 0x1.1566aaf25de2cp-14,
                     p4 = -0x1.bbd41c5d26bf1p-20, p5 = 0x1.6376972bea4d0p-25;

    const int k = (int) (x * oneOverLn2 + (x < 0.0 ? -0.5 : 0.5));
    const double high = x - (double) k * ln2High;
    const double low = (double) k * ln2Low;
    const double r = high - low;

    // exp r = 1 + 2r / (R (r²) − r), R a rational approximation in r², written as Remez gave it.
    const double t = r * r;
    const double c = r - t * (p1 + t * (p2 + t * (p3 + t * (p4 + t * p5))));
    const double y = 1.0 - ((low - (r * c) / (2.0 - c)) - high);

    if (k >= -1021)
        return k <= 1023 ? y * powerOfTwo (k) : (y * 2.0) * powerOfTwo (k - 1);

    // Scaled in two steps so that the one rounding into the subnormals happens last.
    return (y * powerOfTwo (k + 1000)) * powerOfTwo (-1000);
}

inline double exp10 (double x) noexcept
{
    using namespace Detail;
    constexpr double ln10High = 0x1.26bb1bbb55516p+1, ln10Low = -0x1.f48ad494ea3e9p-53;

    // 10^x = e^(h + l) = e^h · (1 + l) to well within an ulp, with h + l = x · ln 10.
    const auto product = twoProduct (x, ln10High);
    const auto argument = quickTwoSum (product.hi, product.lo + x * ln10Low);
    const double power = exp (argument.hi);
    return power + power * argument.lo;
}

inline float decibelsToGain (float decibels) noexcept
{
    return decibels > -100.0f ? (float) exp10 ((double) (decibels * 0.05f)) : 0.0f;
}

inline double tan (double x) noexcept
{
    using namespace Detail;
    constexpr double halfPi = 0x1.921fb54442d18p+0;

    if (! (x < halfPi && x > -halfPi))
        return std::numeric_limits<double>::quiet_NaN();

    // sin x = Σ (−1)^k x^(2k+1) / (2k+1)!, cos x = Σ (−1)^k x^(2k) / (2k)!, in double-double, to
    // the terms in x^79 and x^78: for |x| < π/2 these are below 10^-99, far beyond the 2^-106 the
    // sums carry even where cos x is small.
    const DoubleDouble minusXSquared = twoProduct (-x, x);
    DoubleDouble sinSum { x, 0.0 }, cosSum { 1.0, 0.0 };
    DoubleDouble sinTerm { x, 0.0 }, cosTerm { 1.0, 0.0 };

    for (int k = 1; k < 40; ++k)
    {
        const double n = 2.0 * k;
        cosTerm = divide (multiply (cosTerm, minusXSquared), { (n - 1.0) * n, 0.0 });
        sinTerm = divide (multiply (sinTerm, minusXSquared), { n * (n + 1.0), 0.0 });
        cosSum = add (cosSum, cosTerm);
        sinSum = add (sinSum, sinTerm);
    }

    const auto quotient = divide (sinSum, cosSum);
    return quotient.hi + quotient.lo;
}

/** The modified Bessel function I0 by its power series, to full double precision. */
inline double besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;
    const double quarterSquare = 0.25 * x * x;

    for (int k = 1; k < 200 && term > sum * 1.0e-18; ++k)
    {
        term *= quarterSquare / ((double) k * (double) k);
        sum += term;
    }

    return sum;
}

/** The Kaiser window with parameter beta at r (−1 … 1, 0 at its centre). */
inline double kaiserWindow (double beta, double r) noexcept
{
    return besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) * (1.0 / besselI0 (beta));
}
} // namespace DesignMath
