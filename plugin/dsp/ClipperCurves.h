#pragma once

#include "lanes/LaneMath.h"

#include <algorithm>

/** The three clipping curves of the clipper stage.

    Each curve maps a sample v to the shaped sample, for a shape value s in 1 … 8 (the "shape"
    parameter mapped as 1 + 0.07 × percent). Soft and Hard map v = 1 to exactly 1, Punch does so
    before its added sine term. All arithmetic is single precision; tanh, atan and sin are the
    LaneMath functions, so a curve gives the same bits in a lane of Float4 (SSE2, NEON or plain
    floats) as for a single value.

    A ClipCurve holds the terms that depend only on the mode and shape, so that they are computed
    once per base-rate sample rather than once per oversampled sample; apply() then evaluates the
    same expression as the direct formula, bit for bit.
*/
struct ClipCurve
{
    enum Mode
    {
        soft = 0,
        hard = 1,
        punch = 2
    };

    static constexpr float pi = 3.14159265358979323846f;

    /** Prepares the curve for a clip mode (clamped to 0 … 2) and a shape value s. */
    static ClipCurve make (int clipMode, float s) noexcept
    {
        ClipCurve c;
        c.mode = std::clamp (clipMode, 0, 2);

        switch (c.mode)
        {
            case soft:
                c.k = 1.0f + 0.75f * s;
                c.norm = std::max (LaneMath::tanh (c.k), 0.001f);
                break;
            case hard:
            {
                const auto t = std::clamp ((s - 1.0f) * 0.125f, 0.0f, 1.0f);
                c.k = 0.95f - 0.53f * t;
                c.norm = std::max (c.k, 0.001f);
                break;
            }
            default:
                c.k = s + 1.25f;
                c.norm = std::max (LaneMath::atan (c.k), 0.001f);
                c.sineAmount = 0.16f * std::clamp ((s - 1.0f) / 7.0f, 0.0f, 1.0f);
                break;
        }

        return c;
    }

    /** Shapes v with the curve of the given mode, the curve terms given per lane. Clamping to
        lo … hi is max (lo, min (hi, v)), which equals std::clamp for every number.
    */
    template <int curveMode, typename Lanes>
    static Lanes shape (Lanes v, Lanes k, Lanes norm, Lanes sineAmount) noexcept
    {
        if constexpr (curveMode == soft)
        {
            return LaneMath::tanh (k * v) / norm;
        }
        else if constexpr (curveMode == hard)
        {
            return Lanes::max (Lanes::negate (k), Lanes::min (k, v)) / norm;
        }
        else
        {
            const Lanes sine = LaneMath::sin ((v * Lanes::broadcast (pi)) / Lanes::broadcast (2.0f));
            const Lanes y = LaneMath::atan (k * v) / norm + sineAmount * sine;
            return Lanes::max (Lanes::broadcast (-1.1f), Lanes::min (Lanes::broadcast (1.1f), y));
        }
    }

    /** The curve's straight line through 0: the curve with its bends (tanh, atan, sin and the
        clamps) replaced by the identity, keeping its gains, so the line the curve leaves at 0. What
        the curve takes off a sample v is line (v) − shape (v); for Hard that is exactly 0 below
        the threshold, where both are v / norm.
    */
    template <int curveMode, typename Lanes>
    static Lanes line (Lanes v, Lanes k, Lanes norm, Lanes sineAmount) noexcept
    {
        if constexpr (curveMode == soft)
            return (k * v) / norm;
        else if constexpr (curveMode == hard)
            return v / norm;
        else
            return (k * v) / norm + sineAmount * ((v * Lanes::broadcast (pi)) / Lanes::broadcast (2.0f));
    }

    /** Shapes four samples with this curve. */
    template <int curveMode>
    Float4 apply (Float4 v) const noexcept
    {
        return shape<curveMode> (v, Float4::broadcast (k), Float4::broadcast (norm), Float4::broadcast (sineAmount));
    }

    /** Shapes n samples in place, four at a time; on x86 machines with AVX, through the same
        code compiled for AVX's three-operand instructions, and with AVX2, eight at a time (same
        operations in every lane, same bits).
    */
    template <int curveMode>
    void applyInPlace (float* data, int n) const noexcept;

    /** Shapes one sample. */
    float apply (float v) const noexcept
    {
        const Float1 x { v }, kk { k }, n { norm }, a { sineAmount };

        switch (mode)
        {
            case soft:
                return shape<soft> (x, kk, n, a).v;
            case hard:
                return shape<hard> (x, kk, n, a).v;
            default:
                return shape<punch> (x, kk, n, a).v;
        }
    }

    int mode = punch;
    float k = 1.0f;          // Soft: drive d; Hard: threshold th; Punch: slope k
    float norm = 1.0f;       // the normalising divisor
    float sineAmount = 0.0f; // Punch only: 0.16 · q
};

namespace ClipCurveLoops
{
template <int curveMode>
inline void applyInPlace (const ClipCurve& curve, float* data, int n) noexcept
{
    int j = 0;
    for (; j + 4 <= n; j += 4)
        curve.apply<curveMode> (Float4::load (data + j)).store (data + j);

    if (j < n)
        curve.apply<curveMode> (Float4::loadPartial (data + j, n - j)).storePartial (data + j, n - j);
}

#if OSTREL_FLOAT8_AVX2
// The loop above compiled for AVX, and the same curve eight samples at a time compiled for AVX2.
// Without FMA (which neither includes, and -ffp-contract=off forbids anyway) every lane gets the
// operations it gets with SSE2, so all three loops give the same bits.
template <int curveMode>
__attribute__ ((target ("avx"), flatten)) void applyInPlaceAvx (const ClipCurve& curve, float* data, int n) noexcept
{
    applyInPlace<curveMode> (curve, data, n);
}

template <int curveMode>
__attribute__ ((target ("avx2"), flatten)) void applyInPlaceAvx2 (const ClipCurve& curve, float* data, int n) noexcept
{
    const Float8 k = Float8::broadcast (curve.k), norm = Float8::broadcast (curve.norm),
                 sineAmount = Float8::broadcast (curve.sineAmount);

    int j = 0;
    for (; j + 8 <= n; j += 8)
        ClipCurve::shape<curveMode> (Float8::load (data + j), k, norm, sineAmount).store (data + j);

    applyInPlace<curveMode> (curve, data + j, n - j);
}

#endif
} // namespace ClipCurveLoops

template <int curveMode>
void ClipCurve::applyInPlace (float* data, int n) const noexcept
{
#if OSTREL_FLOAT8_AVX2
    if (availableLanes == LaneInstructions::avx2)
        return ClipCurveLoops::applyInPlaceAvx2<curveMode> (*this, data, n);

    if (availableLanes == LaneInstructions::avx)
        return ClipCurveLoops::applyInPlaceAvx<curveMode> (*this, data, n);
#endif

    ClipCurveLoops::applyInPlace<curveMode> (*this, data, n);
}

/** The clipper curve for one sample: clipMode 0 Soft, 1 Hard, 2 Punch, shape value s in 1 … 8. */
inline float clipCurve (int clipMode, float v, float s) noexcept { return ClipCurve::make (clipMode, s).apply (v); }
