// DesignMath's sin, exp, exp10 and tan against glibc's, in units in the last place, over sampled
// ranges, and at the edges of their domains. (That they give the same bits everywhere is checked
// by tests/dsp/lanes/DesignMathChecks.cpp.)
#include "dsp/DesignMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace
{
/** The distance in doubles between a and b (both finite). */
std::uint64_t ulpDistance (double a, double b)
{
    const auto ordered = [] (double v)
    {
        std::int64_t bits;
        std::memcpy (&bits, &v, sizeof (bits));
        return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits : bits;
    };

    const auto x = ordered (a), y = ordered (b);
    return x > y ? (std::uint64_t) (x - y) : (std::uint64_t) (y - x);
}

struct Accuracy
{
    const char* name;
    double (*ours) (double);
    double (*glibc) (double);
    double low, high;
};

double glibcSin (double x) { return std::sin (x); }
double glibcExp (double x) { return std::exp (x); }
double glibcExp10 (double x) { return std::pow (10.0, x); }
double glibcTan (double x) { return std::tan (x); }
} // namespace

TEST (DesignMath, SinExpExp10AndTanAreWithinOneUlpOfGlibcOverTheirRanges)
{
    const Accuracy cases[] = {
        { "sin, small", DesignMath::sin, glibcSin, -4.0, 4.0 },
        { "sin, demo loop phases", DesignMath::sin, glibcSin, -12000.0, 12000.0 },
        { "sin, whole domain", DesignMath::sin, glibcSin, -823549.0, 823549.0 },
        { "exp, near zero", DesignMath::exp, glibcExp, -3.0, 3.0 },
        { "exp, normal results", DesignMath::exp, glibcExp, -708.0, 709.7 },
        { "exp, subnormal results", DesignMath::exp, glibcExp, -745.0, -708.5 },
        { "exp10, parameter gains", DesignMath::exp10, glibcExp10, -1.2, 1.2 },
        { "exp10, wide", DesignMath::exp10, glibcExp10, -307.0, 308.0 },
        { "tan, filter designs", DesignMath::tan, glibcTan, 0.0, 1.5707963 },
        { "tan, negative", DesignMath::tan, glibcTan, -1.5707963, 0.0 },
    };

    std::mt19937_64 random (20240611);

    for (const auto& c : cases)
    {
        std::uniform_real_distribution<double> argument (c.low, c.high);
        std::uint64_t worst = 0;
        int differing = 0;
        constexpr int samples = 200000;

        for (int i = 0; i < samples; ++i)
        {
            const double x = argument (random);
            const auto distance = ulpDistance (c.ours (x), c.glibc (x));
            worst = std::max (worst, distance);
            differing += distance != 0 ? 1 : 0;
        }

        std::printf ("[ accuracy ] %-24s max %llu ulp from glibc, %d of %d differ\n", c.name,
                     (unsigned long long) worst, differing, samples);
        EXPECT_LE (worst, 1u) << c.name;
    }
}

TEST (DesignMath, EdgesOfTheDomains)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();

    // Exact values and signed zeros.
    EXPECT_EQ (DesignMath::sin (0.0), 0.0);
    EXPECT_TRUE (std::signbit (DesignMath::sin (-0.0)));
    EXPECT_EQ (DesignMath::exp (0.0), 1.0);
    EXPECT_EQ (DesignMath::exp10 (0.0), 1.0);
    EXPECT_EQ (DesignMath::tan (0.0), 0.0);
    EXPECT_EQ (DesignMath::decibelsToGain (0.0f), 1.0f);
    EXPECT_EQ (DesignMath::decibelsToGain (20.0f), 10.0f);

    // exp: overflow, underflow, the smallest subnormals and NaN as glibc gives them.
    for (const double x : { 709.78, 800.0, -745.2, -746.0, -744.4, -740.0, inf, -inf })
        EXPECT_EQ (DesignMath::exp (x), std::exp (x)) << x;

    EXPECT_TRUE (std::isnan (DesignMath::exp (nan)));

    // Outside the domains: NaN rather than an inaccurate number.
    for (const double x : { 823551.0, -1.0e9, inf, nan })
        EXPECT_TRUE (std::isnan (DesignMath::sin (x))) << x;

    for (const double x : { 1.5707963267948966, -1.5707963267948966, 2.0, nan })
        EXPECT_TRUE (std::isnan (DesignMath::tan (x))) << x;

    // The framework's silence threshold: 0 at and below -100 dB.
    EXPECT_EQ (DesignMath::decibelsToGain (-100.0f), 0.0f);
    EXPECT_GT (DesignMath::decibelsToGain (-99.99f), 0.0f);
}
