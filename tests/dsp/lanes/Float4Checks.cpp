// Checks that every Float4 and Double2 operation, and a BiquadLanes section, gives in each lane
// exactly the bits of the scalar expression it stands for. The chain relies on this to stay
// bit-exact on every instruction set, so the program is built natively, with the plain-float lanes
// forced, and for AArch64 (run under an emulator) when a cross compiler is there. It needs nothing
// but the lane headers, so it is a plain program: the exit code is the number of failed checks.
#include "dsp/BiquadLanes.h"
#include "dsp/ClipperCurves.h"
#include "dsp/lanes/Float4.h"
#include "dsp/lanes/LaneMath.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
int failures = 0;

uint32_t bitsOf (float x)
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

float fromBits (uint32_t bits)
{
    float x;
    std::memcpy (&x, &bits, sizeof (bits));
    return x;
}

/** Same bits, or both NaN (NaN payloads are not part of what the chain relies on). */
bool same (float a, float b) { return bitsOf (a) == bitsOf (b) || (std::isnan (a) && std::isnan (b)); }

void expectLanes (const char* what, Float4 actual, const float (&expected)[4])
{
    float lanes[4];
    actual.store (lanes);

    for (int k = 0; k < 4; ++k)
    {
        if (! same (lanes[k], expected[k]))
        {
            std::printf ("FAIL %s lane %d: got %a, expected %a\n", what, k, (double) lanes[k], (double) expected[k]);
            ++failures;
        }
    }
}

void expectTrue (const char* what, bool condition)
{
    if (! condition)
    {
        std::printf ("FAIL %s\n", what);
        ++failures;
    }
}

const float inf = std::numeric_limits<float>::infinity();
const float nan = std::numeric_limits<float>::quiet_NaN();

// Signed zeros, equal values, ties around the sanitising limit, extremes and NaN.
const float values[] = {
    0.0f,    -0.0f,   1.0f,     -1.0f, 0.5f, -0.28f, 1.5f, 3.0e-39f, -1.0e-30f, 1.0e6f, std::nextafter (1.0e6f, 2.0e6f),
    -1.0e6f, 3.4e38f, -3.4e38f, inf,   -inf, nan,    0.2f
};
constexpr int numValues = (int) (sizeof (values) / sizeof (values[0]));

/** Every ordered pair of values, four pairs at a time. */
template <typename Check>
void forEachQuad (Check check)
{
    for (int start = 0; start < numValues * numValues; start += 4)
    {
        float a[4], b[4];

        for (int k = 0; k < 4; ++k)
        {
            const int pair = (start + k) % (numValues * numValues);
            a[k] = values[pair / numValues];
            b[k] = values[pair % numValues];
        }

        check (a, b);
    }
}

void checkArithmetic()
{
    forEachQuad (
        [] (const float (&a)[4], const float (&b)[4])
        {
            const Float4 x = Float4::load (a), y = Float4::load (b);
            float sum[4], difference[4], product[4], smaller[4], larger[4], magnitude[4], negated[4], kept[4];
            float quotient[4], below[4], chosen[4], bitsAnd[4], bitsXor[4], bitsSum[4], shiftedLeft[4], shiftedRight[4];

            for (int k = 0; k < 4; ++k)
            {
                sum[k] = a[k] + b[k];
                difference[k] = a[k] - b[k];
                product[k] = a[k] * b[k];
                smaller[k] = a[k] < b[k] ? a[k] : b[k];
                larger[k] = a[k] > b[k] ? a[k] : b[k];
                magnitude[k] = std::abs (a[k]);
                negated[k] = -a[k];
                kept[k] = std::abs (a[k]) <= 1.0e6f ? a[k] : 0.0f;
                quotient[k] = a[k] / b[k];
                below[k] = Float1::lessThan ({ a[k] }, { b[k] }).v;
                chosen[k] = Float1::select (Float1::lessThan ({ a[k] }, { b[k] }), { a[k] }, { b[k] }).v;
                bitsAnd[k] = Float1::bitAnd ({ a[k] }, { b[k] }).v;
                bitsXor[k] = Float1::bitXor ({ a[k] }, { b[k] }).v;
                bitsSum[k] = Float1::addBits ({ a[k] }, { b[k] }).v;
                shiftedLeft[k] = Float1::shiftBitsLeft<23> ({ a[k] }).v;
                shiftedRight[k] = Float1::shiftBitsRightSigned<31> ({ a[k] }).v;
            }

            expectLanes ("add", x + y, sum);
            expectLanes ("subtract", x - y, difference);
            expectLanes ("multiply", x * y, product);
            expectLanes ("min", Float4::min (x, y), smaller);
            expectLanes ("max", Float4::max (x, y), larger);
            expectLanes ("abs", Float4::abs (x), magnitude);
            expectLanes ("negate", Float4::negate (x), negated);
            expectLanes ("keepWithin", Float4::keepWithin (x, 1.0e6f), kept);
            expectLanes ("divide", x / y, quotient);
            expectLanes ("lessThan", Float4::lessThan (x, y), below);
            expectLanes ("select", Float4::select (Float4::lessThan (x, y), x, y), chosen);
            expectLanes ("bitAnd", Float4::bitAnd (x, y), bitsAnd);
            expectLanes ("bitXor", Float4::bitXor (x, y), bitsXor);
            expectLanes ("addBits", Float4::addBits (x, y), bitsSum);
            expectLanes ("shiftBitsLeft", Float4::shiftBitsLeft<23> (x), shiftedLeft);
            expectLanes ("shiftBitsRightSigned", Float4::shiftBitsRightSigned<31> (x), shiftedRight);
        });
}

void checkLaneMoves()
{
    const float a[4] = { 1, 2, 3, 4 }, b[4] = { 5, 6, 7, 8 };
    const Float4 x = Float4::load (a), y = Float4::load (b);

    expectLanes ("interleaveLow", Float4::interleaveLow (x, y), { 1, 5, 2, 6 });
    expectLanes ("interleaveHigh", Float4::interleaveHigh (x, y), { 3, 7, 4, 8 });
    expectLanes ("lowHalves", Float4::lowHalves (x, y), { 1, 2, 5, 6 });
    expectLanes ("highHalves", Float4::highHalves (x, y), { 3, 4, 7, 8 });
    expectLanes ("evenLanes", Float4::evenLanes (x, y), { 1, 3, 5, 7 });
    expectLanes ("oddLanes", Float4::oddLanes (x, y), { 2, 4, 6, 8 });
    expectLanes ("broadcast", Float4::broadcast (-0.0f), { -0.0f, -0.0f, -0.0f, -0.0f });
    expectLanes ("zero", Float4::zero(), { 0, 0, 0, 0 });

    const float zeros[4] = { 0.0f, -0.0f, 0.0f, -0.0f };
    expectTrue ("anyNonZero of zeros", ! Float4::load (zeros).anyNonZero());

    for (int k = 0; k < 4; ++k)
    {
        float lanes[4] = { 0, 0, 0, 0 };
        lanes[k] = 1.0e-40f;
        expectTrue ("anyNonZero of one small lane", Float4::load (lanes).anyNonZero());
        lanes[k] = nan;
        expectTrue ("anyNonZero of one NaN lane", Float4::load (lanes).anyNonZero());
    }

    for (int count = 0; count <= 4; ++count)
    {
        float expected[4] = { 0, 0, 0, 0 }, stored[6] = { 9, 9, 9, 9, 9, 9 }, storedExpected[6] = { 9, 9, 9, 9, 9, 9 };

        for (int k = 0; k < count; ++k)
            expected[k] = storedExpected[k + 1] = a[k];

        expectLanes ("loadPartial", Float4::loadPartial (a, count), expected);
        x.storePartial (stored + 1, count);

        for (int k = 0; k < 6; ++k)
            expectTrue ("storePartial writes only its lanes", same (stored[k], storedExpected[k]));
    }
}

uint64_t bitsOf (double x)
{
    uint64_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

bool same (double a, double b) { return bitsOf (a) == bitsOf (b) || (std::isnan (a) && std::isnan (b)); }

void expectLanes (const char* what, Double2 actual, const double (&expected)[2])
{
    double lanes[2];
    actual.store (lanes);

    for (int k = 0; k < 2; ++k)
    {
        if (! same (lanes[k], expected[k]))
        {
            std::printf ("FAIL %s lane %d: got %a, expected %a\n", what, k, lanes[k], expected[k]);
            ++failures;
        }
    }
}

void checkDoubleLanes()
{
    // Double arithmetic on every pair of values, widened from the float table, plus values that
    // only double precision holds; then the conversions from and to single precision.
    const double wide[] = { 0x1p-40, -3.0e-300, 0x1p-30, 0.1 };

    for (int start = 0; start < numValues * numValues; start += 2)
    {
        double a[2], b[2], sum[2], difference[2], product[2];

        for (int k = 0; k < 2; ++k)
        {
            const int pair = (start + k) % (numValues * numValues);
            a[k] = (double) values[pair / numValues] + (pair % 3 == 0 ? wide[pair % 4] : 0.0);
            b[k] = (double) values[pair % numValues];
            sum[k] = a[k] + b[k];
            difference[k] = a[k] - b[k];
            product[k] = a[k] * b[k];
        }

        const Double2 x = Double2::load (a), y = Double2::load (b);
        expectLanes ("double add", x + y, sum);
        expectLanes ("double subtract", x - y, difference);
        expectLanes ("double multiply", x * y, product);
        expectLanes ("double toFloats", Double2::toFloats (x, y),
                     { (float) a[0], (float) a[1], (float) b[0], (float) b[1] });
    }

    const float f[4] = { 0.1f, -3.0e-39f, inf, 0.2f };
    expectLanes ("fromLowFloats", Double2::fromLowFloats (Float4::load (f)), { (double) f[0], (double) f[1] });
    expectLanes ("fromHighFloats", Double2::fromHighFloats (Float4::load (f)), { (double) f[2], (double) f[3] });

    // Rounding to float: halfway cases go to even, below the normal range to subnormals and zero.
    const double halfway[2] = { 1.0 + 0x1p-24, 1.0 + 0x1.8p-23 }, small[2] = { 1.0e-40, -1.0e-50 };
    expectLanes ("toFloats rounding", Double2::toFloats (Double2::load (halfway), Double2::load (small)),
                 { (float) halfway[0], (float) halfway[1], (float) small[0], (float) small[1] });
}

/** The framework's transposed direct form II step, written out for one value. */
struct ScalarBiquad
{
    const double* c;
    double s0 = 0.0, s1 = 0.0;

    double step (double x)
    {
        const double y = (c[0] * x) + s0;
        s0 = (c[1] * x) - (c[3] * y) + s1;
        s1 = (c[2] * x) - (c[4] * y);
        return y;
    }
};

void checkBiquad()
{
    // A low-pass and a high-pass near z = 1, a resonant and a nearly unstable section.
    const double coefficients[4][5] = { { 9.4e-5, 1.88e-4, 9.4e-5, -1.9722, 0.97258 },
                                        { 0.99833, -1.99667, 0.99833, -1.99666, 0.99667 },
                                        { 0.02, 0.0, -0.02, -1.9, 0.96 },
                                        { 1.0, -2.0, 1.0, -1.99996, 0.99997 } };

    for (int first = 0; first < 4; first += 2)
    {
        BiquadLanes lanes;
        lanes.setCoefficients (coefficients[first], coefficients[first + 1]);
        ScalarBiquad scalar[2] = { { coefficients[first] }, { coefficients[first + 1] } };

        uint32_t noise = 12345;
        int mismatches = 0;

        for (int i = 0; i < 20000; ++i)
        {
            double input[2], expected[2];

            for (int k = 0; k < 2; ++k)
            {
                noise = noise * 1664525u + 1013904223u;
                input[k] = (i % 5000 < 2500) ? (double) (noise >> 8) / 8388608.0 - 1.0 : 0.0; // bursts, then decay
                expected[k] = scalar[k].step (input[k]);
            }

            double actual[2];
            lanes.step (Double2::load (input)).store (actual);

            for (int k = 0; k < 2; ++k)
                mismatches += same (actual[k], expected[k]) ? 0 : 1;
        }

        expectTrue ("BiquadLanes equals the scalar section sample for sample", mismatches == 0);
    }
}
constexpr uint32_t expectedCurveDigest = 0xf97f51d7u;

/** Float4's and Float1's forms of a lane function give the same bits, four values at a time. */
template <typename Function>
int countLaneMismatches (const float (&x)[4], Function function)
{
    float lanes[4];
    function (Float4::load (x)).store (lanes);
    int mismatches = 0;

    for (int k = 0; k < 4; ++k)
        mismatches += same (lanes[k], function (Float1 { x[k] }).v) ? 0 : 1;

    return mismatches;
}

void checkCurveFunctions()
{
    // Samples of every float (both signs, specials included) and, denser, of the curves' working
    // range; the accuracy of the functions is checked exhaustively in the test suite.
    std::vector<float> inputs (values, values + numValues);

    for (uint64_t b = 0; b <= 0xffffffffu; b += 16381)
        inputs.push_back (fromBits ((uint32_t) b));

    for (uint32_t b = bitsOf (0x1p-12f); b < bitsOf (12.0f); b += 2039)
    {
        inputs.push_back (fromBits (b));
        inputs.push_back (-fromBits (b));
    }

    while (inputs.size() % 4 != 0)
        inputs.push_back (0.5f);

    const float shapes[] = { 1.0f, 3.8f, 8.0f };
    int functionMismatches = 0, curveMismatches = 0;
    uint32_t digest = 2166136261u; // FNV-1a
    const auto addToDigest = [&digest] (float y)
    {
        const uint32_t bits = std::isnan (y) ? 0x7fc00000u : bitsOf (y);

        for (int byte = 0; byte < 4; ++byte)
            digest = (digest ^ ((bits >> (8 * byte)) & 0xffu)) * 16777619u;
    };

    for (size_t i = 0; i < inputs.size(); i += 4)
    {
        const float x[4] = { inputs[i], inputs[i + 1], inputs[i + 2], inputs[i + 3] };
        functionMismatches += countLaneMismatches (x, [] (auto v) { return LaneMath::tanh (v); });
        functionMismatches += countLaneMismatches (x, [] (auto v) { return LaneMath::atan (v); });
        functionMismatches += countLaneMismatches (x, [] (auto v) { return LaneMath::sin (v); });

        for (float v : x)
        {
            addToDigest (LaneMath::tanh (v));
            addToDigest (LaneMath::atan (v));
            addToDigest (LaneMath::sin (v));
        }

        for (float s : shapes)
        {
            for (int mode = 0; mode < 3; ++mode)
            {
                const auto curve = ClipCurve::make (mode, s);
                float lanes[4];
                const Float4 v = Float4::load (x);
                (mode == 0 ? curve.apply<0> (v) : mode == 1 ? curve.apply<1> (v) : curve.apply<2> (v)).store (lanes);

                for (int k = 0; k < 4; ++k)
                {
                    curveMismatches += same (lanes[k], curve.apply (x[k])) ? 0 : 1;
                    addToDigest (lanes[k]);
                }
            }
        }
    }

    // The block loop the chain runs (on x86 with AVX or AVX2, its build for those, eight lanes at a
    // time with AVX2) against the scalar form.
    for (float s : shapes)
    {
        for (int mode = 0; mode < 3; ++mode)
        {
            const auto curve = ClipCurve::make (mode, s);
            std::vector<float> block (inputs.begin(), inputs.end() - 1); // not a multiple of four

            if (mode == 0)
                curve.applyInPlace<0> (block.data(), (int) block.size());
            else if (mode == 1)
                curve.applyInPlace<1> (block.data(), (int) block.size());
            else
                curve.applyInPlace<2> (block.data(), (int) block.size());

            for (size_t i = 0; i < block.size(); ++i)
                curveMismatches += same (block[i], curve.apply (inputs[i])) ? 0 : 1;
        }
    }

    expectTrue ("tanh, atan and sin give the same bits in lanes and alone", functionMismatches == 0);
    expectTrue ("the clipper curves give the same bits in lanes and alone", curveMismatches == 0);

    // Every platform must give these very bits: a digest of all results (NaNs counted as one
    // value, since their payloads are not part of what the chain relies on) against the digest
    // the x86 build gives. A deliberate change to the functions or curves changes it here too.
    std::printf ("curve functions digest: 0x%08x\n", (unsigned) digest);
    expectTrue ("the curve functions give the bits every platform gives", digest == expectedCurveDigest);
}
} // namespace

int main()
{
    checkArithmetic();
    checkLaneMoves();
    checkDoubleLanes();
    checkBiquad();
    checkCurveFunctions();

#if OSTREL_FLOAT4_SSE2
    const char* kind = "SSE2";
#elif OSTREL_FLOAT4_NEON
    const char* kind = "NEON";
#else
    const char* kind = "plain floats";
#endif

    std::printf ("Float4 (%s): %d failed checks\n", kind, failures);
    return failures == 0 ? 0 : 1;
}
