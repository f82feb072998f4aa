#include "dsp/ClipperCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

namespace
{
/** The "shape" parameter (percent) as the chain hands it to the curves. */
float shapeValue (float percent) { return 1.0f + 0.07f * percent; }

struct CurvePoint
{
    int mode;
    float shapePercent;
    float in;
    float expected;
};

// Four decimals are what the reference values carry.
constexpr float tolerance = 5.0e-5f;
} // namespace

TEST (ClipperCurves, MatchTheReferenceValues)
{
    const CurvePoint points[] = {
        // Soft: the drive runs from 1.75 to 7 over the shape range.
        { ClipCurve::soft, 0.0f, 0.5f, 0.7477f },
        { ClipCurve::soft, 0.0f, 1.0f, 1.0f },
        { ClipCurve::soft, 0.0f, 2.0f, 1.0603f },
        { ClipCurve::soft, 0.0f, -2.0f, -1.0603f },
        { ClipCurve::soft, 100.0f, 0.5f, 0.9982f },
        { ClipCurve::soft, 100.0f, 1.0f, 1.0f },
        // Hard: linear up to the threshold, which is normalised to 1.
        { ClipCurve::hard, 40.0f, 0.5f, 0.6540f },
        { ClipCurve::hard, 40.0f, 0.7645f, 1.0f },
        { ClipCurve::hard, 40.0f, 3.0f, 1.0f },
        { ClipCurve::hard, 40.0f, -3.0f, -1.0f },
        { ClipCurve::hard, 100.0f, 0.3f, 0.3f / 0.48625f },
        { ClipCurve::hard, 100.0f, 0.48625f, 1.0f },
        { ClipCurve::hard, 0.0f, 0.95f, 1.0f },
        { ClipCurve::hard, 0.0f, 0.5f, 0.5f / 0.95f },
        // Punch: the added sine term lifts 1 above 1, the clamp holds it at 1.1.
        { ClipCurve::punch, 40.0f, 0.5f, 0.9132f },
        { ClipCurve::punch, 40.0f, 1.0f, 1.0640f },
        { ClipCurve::punch, 40.0f, -1.0f, -1.0640f },
        { ClipCurve::punch, 0.0f, 1.0f, 1.0f },
        { ClipCurve::punch, 100.0f, 1.0f, 1.1f },
        { ClipCurve::punch, 100.0f, 1.2f, 1.1f },
        { ClipCurve::punch, 100.0f, -1.2f, -1.1f },
        // Every curve keeps silence silent.
        { ClipCurve::soft, 40.0f, 0.0f, 0.0f },
        { ClipCurve::hard, 40.0f, 0.0f, 0.0f },
        { ClipCurve::punch, 40.0f, 0.0f, 0.0f },
    };

    for (const auto& p : points)
        EXPECT_NEAR (clipCurve (p.mode, p.in, shapeValue (p.shapePercent)), p.expected, tolerance)
            << "mode " << p.mode << ", shape " << p.shapePercent << "%, input " << p.in;
}

namespace
{
std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

float floatFromBits (std::uint32_t bits)
{
    float x;
    std::memcpy (&x, &bits, sizeof (bits));
    return x;
}

/** The distance between two finite floats in units in the last place (+0 and -0 count as one). */
std::int64_t ulpDistance (float a, float b)
{
    const auto ordered = [] (float x)
    {
        const auto bits = (std::int64_t) bitsOf (x);
        return bits >= 0x80000000LL ? 0x80000000LL - bits : bits;
    };
    return std::llabs (ordered (a) - ordered (b));
}

struct Scan
{
    std::int64_t worstUlp = 0, failures = 0;
    float worstInput = 0.0f;

    void note (float x, std::int64_t ulp, std::int64_t limit)
    {
        failures += ulp > limit ? 1 : 0;

        if (ulp > worstUlp)
        {
            worstUlp = ulp;
            worstInput = x;
        }
    }

    void add (const Scan& other)
    {
        failures += other.failures;

        if (other.worstUlp > worstUlp)
        {
            worstUlp = other.worstUlp;
            worstInput = other.worstInput;
        }
    }
};

/** Runs check (four inputs as Float4, their count) over the positive floats from lo (inclusive) to hi
    (exclusive) whose bit patterns are a multiple of stride apart, on two threads.
*/
template <typename Check>
Scan scanFloats (float lo, float hi, std::uint32_t stride, Check check)
{
    const std::uint32_t first = bitsOf (lo), last = bitsOf (hi);
    const std::uint32_t middle = first + (last - first) / 2;
    Scan halves[2];

    const auto run = [&] (Scan& scan, std::uint32_t from, std::uint32_t to)
    {
        for (std::uint32_t b = from; b < to;)
        {
            float inputs[4] = {};
            int count = 0;

            for (; count < 4 && b < to; ++count, b += stride)
                inputs[count] = floatFromBits (b);

            check (scan, inputs, count);
        }
    };

    std::thread other ([&] { run (halves[1], middle + (stride - (middle - first) % stride) % stride, last); });
    run (halves[0], first, middle);
    other.join();

    halves[0].add (halves[1]);
    return halves[0];
}

struct LaneFunction
{
    const char* name;
    Float4 (*lanes) (Float4);
    double (*reference) (double);
    float exhaustiveFrom, exhaustiveTo; // every float in between is checked against the reference
    float saturatedFrom, saturated;     // from here on the correctly rounded value is `saturated`
};

Float4 laneTanh (Float4 x) { return LaneMath::tanh (x); }
Float4 laneAtan (Float4 x) { return LaneMath::atan (x); }
Float4 laneSin (Float4 x) { return LaneMath::sin (x); }
double referenceTanh (double x) { return std::tanh (x); }
double referenceAtan (double x) { return std::atan (x); }
double referenceSin (double x) { return std::sin (x); }
} // namespace

TEST (LaneMath, EveryFloatTheCurvesReceiveIsWithinTwoUlpOfTheCorrectlyRoundedValue)
{
#if ! defined(__GLIBC__)
    // The reference below is glibc's: other C libraries' sin strays by dozens of ulp at large
    // arguments. The functions give the same bits everywhere (tests/dsp/lanes compares a digest
    // of their results), so checking them against glibc once covers every platform.
    GTEST_SKIP() << "the reference needs glibc's double-precision maths";
#endif

    // The functions are odd, so the positive floats are checked against the correctly rounded
    // value (the C library's double-precision result, rounded to float), the negative ones for
    // symmetry. Outside the exhaustive ranges the result is known by bounds, and densely sampled:
    // - below 2^-12, |f (x) - x| < |x|^3 / 3 < ulp (x) / 3 for all three, so the correctly rounded
    //   value is x or a neighbour, and the functions return x;
    // - tanh from 9.1 on lies within 2.5e-8 of 1, closer than half an ulp below 1, so it rounds
    //   to 1; atan from 2^26 on lies within 2^-26 of pi/2, so it rounds to the float nearest pi/2;
    // - sin is checked exhaustively up to 2^30, beyond anything the curves receive: the chain
    //   silences input beyond 1e6, gains it by at most +24 dB (15.85), and its filters with edge and
    //   low protect, then the upsampler, amplify by at most 10.7 and 2.76 (the sums of the
    //   magnitudes of their impulse responses), so |v pi/2| < 7.4e8 < 2^30.
    constexpr float tiny = 0x1p-12f;
    const LaneFunction functions[] = {
        { "tanh", laneTanh, referenceTanh, tiny, 9.1f, 9.1f, 1.0f },
        { "atan", laneAtan, referenceAtan, tiny, 0x1p26f, 0x1p26f, 1.57079637f },
        { "sin", laneSin, referenceSin, tiny, 0x1p30f, 0x1p30f, 0.0f },
    };

    constexpr std::uint32_t sampleStride = 61;
    const float largest = std::numeric_limits<float>::max();

    for (const auto& f : functions)
    {
        SCOPED_TRACE (f.name);

        const auto exhaustive = scanFloats (f.exhaustiveFrom, f.exhaustiveTo, 1,
                                            [&f] (Scan& scan, const float (&x)[4], int count)
                                            {
                                                float y[4], negated[4], minusX[4];
                                                f.lanes (Float4::load (x)).store (y);

                                                for (int k = 0; k < 4; ++k)
                                                    minusX[k] = -x[k];

                                                f.lanes (Float4::load (minusX)).store (negated);

                                                for (int k = 0; k < count; ++k)
                                                {
                                                    const auto correct = (float) f.reference ((double) x[k]);
                                                    scan.note (x[k], ulpDistance (y[k], correct), 2);
                                                    scan.failures += bitsOf (negated[k]) != bitsOf (-y[k]) ? 1 : 0;
                                                }
                                            });

        EXPECT_EQ (exhaustive.failures, 0);
        EXPECT_LE (exhaustive.worstUlp, 2) << "at " << exhaustive.worstInput;
        std::printf ("[ accuracy ] %s: at most %lld ulp from the correctly rounded value\n", f.name,
                     (long long) exhaustive.worstUlp);

        // The ranges known by bounds: the tiny inputs themselves, the saturated value beyond.
        const auto expectExactly = [&f] (auto expected)
        {
            return [&f, expected] (Scan& scan, const float (&x)[4], int count)
            {
                float y[4];
                f.lanes (Float4::load (x)).store (y);

                for (int k = 0; k < count; ++k)
                    scan.note (x[k], bitsOf (y[k]) != bitsOf (expected (x[k])) ? 1 : 0, 0);
            };
        };

        const auto identity = [] (float x) { return x; };
        EXPECT_EQ (scanFloats (std::numeric_limits<float>::denorm_min(), tiny, sampleStride, expectExactly (identity))
                       .failures,
                   0);

        if (f.saturated != 0.0f)
        {
            const auto saturated = [value = f.saturated] (float) { return value; };
            EXPECT_EQ (scanFloats (f.saturatedFrom, largest, sampleStride, expectExactly (saturated)).failures, 0);
        }
    }
}
