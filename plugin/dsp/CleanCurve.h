#pragma once

#include "ClipperCurves.h"

/** The curve and the ceiling of Clean clipping as one function of the curve's input, and that
    function's mean over the straight segment between two samples.

    With the curve's smooth part p (ClipCurve without its clamps: Soft tanh (k·u) / norm, Hard
    u / norm, Punch atan (k·u) / norm + a·sin (u·π/2)), the output gain o, the low band b added
    back after the curve and the ceiling c, the Classic chain computes clamp (o·(curve (u) + b), ±c).
    Since o > 0, that is one clamp of a smooth function:

        g (u) = clamp (q (u), lo, hi),   q (u) = o·(p (u) + b),

    where [lo, hi] is [−c, c] narrowed by the curve's own limits after the gain and the low band
    (Hard ±1: lo = max (−c, o·(b − 1)), hi = min (c, o·(b + 1)); Punch ±1.1; Soft none).

    mean: the mean of g along the straight segment from u0 to u1, the first-order antiderivative
    method: a sample of the output is what g gives on average while the input moves from the sample
    before to this one, which is g filtered by a box one sample long before it is sampled, and
    takes most of what g would fold back below the Nyquist frequency out. The segment splits where
    q crosses lo and hi: the clamped parts contribute their bound exactly, the inside part the mean
    of q. For Hard, q is linear: the crossings and the mean are exact. For Soft and Punch the
    crossings are found on the straight line from q (u0) to q (u1), then by one step of regula
    falsi, and the mean inside by three-point Gauss–Legendre. Nothing divides by the distance
    between u0 and u1, so the ill-conditioned case of nearly equal samples does not arise. The
    result lies within [lo, hi].

    In the linear range the mean of two samples is their average: half a sample late, and
    cos (w/2) in magnitude, which the owner compensates (CleanClipper).

    All single precision with the lane functions of LaneMath, so every lane type gives the same
    bits.
*/
namespace CleanCurve
{
/** Gauss–Legendre's three nodes on 0 … 1, (1 ∓ √0.6) / 2 and 1/2, and their weights 5/18 and 8/18. */
inline constexpr float outerNode = 0.11270167f, outerWeight = 0.27777778f, middleWeight = 0.44444444f;

/** The smooth part p of the curve of curveMode at u, with the terms of ClipCurve. */
template <int curveMode, typename Lanes>
Lanes smooth (Lanes u, Lanes k, Lanes norm, Lanes sineAmount) noexcept
{
    if constexpr (curveMode == ClipCurve::soft)
        return LaneMath::tanh (k * u) / norm;
    else if constexpr (curveMode == ClipCurve::hard)
        return u / norm;
    else
        return LaneMath::atan (k * u) / norm
               + sineAmount * LaneMath::sin ((u * Lanes::broadcast (ClipCurve::pi)) / Lanes::broadcast (2.0f));
}

/** The bounds lo and hi of g for the output gain o, the low band b and the ceiling c. */
template <int curveMode, typename Lanes>
void bounds (Lanes o, Lanes b, Lanes c, Lanes& lo, Lanes& hi) noexcept
{
    lo = Lanes::negate (c);
    hi = c;

    if constexpr (curveMode != ClipCurve::soft)
    {
        const Lanes limit = Lanes::broadcast (curveMode == ClipCurve::hard ? 1.0f : 1.1f);
        lo = Lanes::max (lo, o * (b - limit));
        hi = Lanes::min (hi, o * (b + limit));
    }
}

/** Where q crosses level along the segment, from the fraction t where the straight line from q0
    to q1 crosses it: one step of regula falsi, in the part of the segment on either side of t
    where q − level changes sign. Lanes where t is not inside the segment keep it.
*/
template <int curveMode, typename Lanes>
Lanes refineCrossing (Lanes t, Lanes u0, Lanes span, Lanes q0, Lanes q1, Lanes level, Lanes o, Lanes b, Lanes k,
                      Lanes norm, Lanes sineAmount) noexcept
{
    const Lanes zero = Lanes::broadcast (0.0f), one = Lanes::broadcast (1.0f);
    const Lanes inside = Lanes::bitAnd (Lanes::lessThan (zero, t), Lanes::lessThan (t, one));

    if (! inside.anyNonZero())
        return t;

    const Lanes atStart = q0 - level, atEnd = q1 - level;
    const Lanes atT = o * (smooth<curveMode> (u0 + span * t, k, norm, sineAmount) + b) - level;

    // The sign changes between the start and t, or else between t and the end.
    const Lanes before = Lanes::lessThan (atStart * atT, zero);
    const Lanes from = Lanes::select (before, zero, t), to = Lanes::select (before, t, one);
    const Lanes atFrom = Lanes::select (before, atStart, atT), atTo = Lanes::select (before, atT, atEnd);
    const Lanes difference = atTo - atFrom;
    const Lanes tiny = Lanes::broadcast (1.0e-30f);
    const Lanes divisor = Lanes::select (Lanes::lessThan (difference, zero),
                                         Lanes::min (difference, Lanes::negate (tiny)), Lanes::max (difference, tiny));
    const Lanes refined = Lanes::max (from, Lanes::min (to, from - atFrom * (to - from) / divisor));

    // Where q meets the level at t, t is the crossing.
    const Lanes exact = Lanes::bitAnd (Lanes::lessThan (atT, tiny), Lanes::lessThan (Lanes::negate (tiny), atT));
    return Lanes::select (inside, Lanes::select (exact, t, refined), t);
}

/** The mean of g over the segment from (u0, q0) to (u1, q1), q0 and q1 being q at u0 and u1; o,
    b (the low band in the middle of the segment), lo and hi as above, the curve terms of the
    segment's end.
*/
template <int curveMode, typename Lanes>
Lanes mean (Lanes u0, Lanes u1, Lanes q0, Lanes q1, Lanes o, Lanes b, Lanes lo, Lanes hi, Lanes k, Lanes norm,
            Lanes sineAmount) noexcept
{
    const Lanes zero = Lanes::broadcast (0.0f), one = Lanes::broadcast (1.0f), tiny = Lanes::broadcast (1.0e-30f);

    // Where q crosses lo and hi on the straight line from q0 to q1, as fractions of the segment;
    // a step too small to divide by is taken as a tiny one in its direction, which puts both
    // crossings beyond the segment's ends on the right sides.
    const Lanes step = q1 - q0;
    const Lanes falling = Lanes::lessThan (step, zero);
    const Lanes divisor = Lanes::select (falling, Lanes::min (step, Lanes::negate (tiny)), Lanes::max (step, tiny));
    Lanes atLo = (lo - q0) / divisor, atHi = (hi - q0) / divisor;
    const Lanes span = u1 - u0;

    if constexpr (curveMode != ClipCurve::hard)
    {
        atLo = refineCrossing<curveMode> (atLo, u0, span, q0, q1, lo, o, b, k, norm, sineAmount);
        atHi = refineCrossing<curveMode> (atHi, u0, span, q0, q1, hi, o, b, k, norm, sineAmount);
    }

    const auto clampUnit = [&] (Lanes t) { return Lanes::max (zero, Lanes::min (one, t)); };
    const Lanes start = clampUnit (Lanes::select (falling, atHi, atLo));
    const Lanes end = Lanes::max (start, clampUnit (Lanes::select (falling, atLo, atHi)));
    const Lanes inside = end - start;

    // Rising, the segment starts below lo and ends above hi; falling, the other way round.
    const Lanes belowShare = Lanes::select (falling, one - end, start);
    const Lanes aboveShare = Lanes::select (falling, start, one - end);

    Lanes insideMean;

    if constexpr (curveMode == ClipCurve::hard)
    {
        // The mean of the line's ends, written as the straight line's own mean (ClipCurve::line):
        // where nothing clips, the two agree to the bit, so what the clipping takes off is 0.
        const Lanes first = u0 + span * start;
        const Lanes last = Lanes::select (Lanes::lessThan (end, one), u0 + span * end, u1);
        insideMean = o * ((first / norm + last / norm) * Lanes::broadcast (0.5f) + b);
    }
    else
    {
        const Lanes at = u0 + span * start, length = span * inside;
        const Lanes pFirst = smooth<curveMode> (at + length * Lanes::broadcast (outerNode), k, norm, sineAmount);
        const Lanes pMiddle = smooth<curveMode> (at + length * Lanes::broadcast (0.5f), k, norm, sineAmount);
        const Lanes pLast = smooth<curveMode> (at + length * Lanes::broadcast (1.0f - outerNode), k, norm, sineAmount);
        insideMean =
            o * (((pFirst + pLast) * Lanes::broadcast (outerWeight) + pMiddle * Lanes::broadcast (middleWeight)) + b);
    }

    const Lanes result = inside * insideMean + aboveShare * hi + belowShare * lo;
    return Lanes::max (lo, Lanes::min (hi, result));
}
} // namespace CleanCurve
