// The loudness target's search against loudness curves of known shape.
#include "LoudnessTarget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
// Pairs a label for SCOPED_TRACE with the loudness a render would measure at a given input gain,
// so the search can be driven by a known curve instead of real renders.
struct Curve
{
    const char* name;
    std::function<double (double)> lufs; // the output's loudness at an input gain in dB
};

// A clipper's loudness: one LU per dB while it is idle, flattening towards a limit as it works.
double clipperLoudness (double gainDb, double quietLufs, double limitLufs)
{
    // While the clipper is idle, each dB of input gain adds exactly one LU to the loudness
    // measured at 0 dB.
    const double linear = quietLufs + gainDb;
    // The knee sits 6 LU under the limit. Below it the curve stays linear; above it tanh bends the
    // curve so that it approaches the limit but never reaches it. Example with quiet -18 and limit
    // -6 at +12 dB: linear is -6, knee is -12, so the result is -12 + 6·tanh(1) ≈ -7.43.
    const double knee = limitLufs - 6.0;
    return linear < knee ? linear : knee + 6.0 * std::tanh ((linear - knee) / 6.0);
}

// The four shapes are a straight line, two clippers that flatten at different limits from
// different starting levels, and a curve that reads minus infinity below -10 dB, jumps to -25 LUFS
// there and then rises 0.8 LU per dB.
const std::vector<Curve> curves {
    { "linear", [] (double g) { return -20.0 + g; } },
    { "clipper flattening at -6 LUFS", [] (double g) { return clipperLoudness (g, -18.0, -6.0); } },
    { "clipper flattening at -9 LUFS, quiet input", [] (double g) { return clipperLoudness (g, -30.0, -9.0); } },
    { "silent below -10 dB",
      [] (double g) { return g < -10.0 ? -std::numeric_limits<double>::infinity() : -25.0 + 0.8 * (g + 10.0); } },
};
} // namespace

TEST (LoudnessTargetTest, ReachesEveryReachableTargetWithinATenthInTwelvePassesOnTheGainStep)
{
    for (const auto& curve : curves)
        for (const double target : { -24.0, -14.0, -10.0, -8.0, -6.5 })
        {
            SCOPED_TRACE (curve.name);
            SCOPED_TRACE (target);
            // Gains of -24 and +24 dB bound the search, so these two readings are the ends of what
            // it can reach. Only targets with at least 0.1 LU of room inside that range must be
            // reached. The linear curve spans -44 to +4 LUFS, so all five targets stay; on the
            // silent curve the bottom end is minus infinity, so no target is dropped there.
            const double loudest = curve.lufs (24.0), quietest = curve.lufs (-24.0);

            if (target > loudest - 0.1 || target < quietest + 0.1)
                continue;

            LoudnessTarget search;
            search.targetLufs = target;
            std::vector<double> gains;
            const auto result = search.find (
                [&] (double g)
                {
                    // Recording every probed gain lets the test check the number of passes, which
                    // pass was chosen and whether each gain sits on the grid.
                    gains.push_back (g);
                    return curve.lufs (g);
                });

            // ASSERT ends the case here, because every check below assumes a reached result.
            ASSERT_TRUE (result.reached);
            EXPECT_LE (result.passes, 12);
            // Each pass is exactly one call of the measuring function.
            EXPECT_EQ (result.passes, (int) gains.size());
            EXPECT_EQ (result.gainDb, gains.back()); // the last pass is the one chosen
            EXPECT_LE (std::abs (curve.lufs (result.gainDb) - target), 0.1);
            EXPECT_EQ (result.lufs, curve.lufs (result.gainDb));

            for (const double g : gains)
            {
                EXPECT_GE (g, -24.0);
                EXPECT_LE (g, 24.0);
                // Each probed gain must lie on a 0.01 dB grid: g × 100 must be a whole number to
                // within 1e-6.
                EXPECT_NEAR (g * 100.0, std::round (g * 100.0), 1e-6) << "not on the INPUT parameter's step";
            }

            // Deterministic: the same curve gives the same gains.
            std::vector<double> again;
            search.find (
                [&] (double g)
                {
                    again.push_back (g);
                    return curve.lufs (g);
                });
            EXPECT_EQ (again, gains);
        }
}

TEST (LoudnessTargetTest, AnUnreachableTargetGivesTheLoudestOrQuietestAtTheGainLimit)
{
    for (const auto& curve : curves)
    {
        SCOPED_TRACE (curve.name);

        LoudnessTarget tooLoud;
        // One LU above what +24 dB gives is out of reach on every curve here, because each curve
        // rises with gain. The closest result must then be the upper gain limit and its reading.
        tooLoud.targetLufs = curve.lufs (24.0) + 1.0;
        const auto loud = tooLoud.find (curve.lufs);
        EXPECT_FALSE (loud.reached);
        EXPECT_LE (loud.passes, 12);
        EXPECT_EQ (loud.closestGainDb, 24.0);
        EXPECT_EQ (loud.closestLufs, curve.lufs (24.0));

        LoudnessTarget tooQuiet;
        // -70 LUFS is below what -24 dB gives on the three curves that stay finite, so their
        // closest result is the lower gain limit.
        tooQuiet.targetLufs = -70.0;
        const auto quiet = tooQuiet.find (curve.lufs);

        // On the silent curve, -24 dB reads minus infinity and the curve jumps to -25 LUFS at -10
        // dB, so there is no closest reading to compare. Only the unreached flag and the pass
        // limit are checked.
        if (std::isfinite (curve.lufs (-24.0)))
        {
            EXPECT_FALSE (quiet.reached);
            EXPECT_LE (quiet.passes, 12);
            EXPECT_EQ (quiet.closestGainDb, -24.0);
            EXPECT_EQ (quiet.closestLufs, curve.lufs (-24.0));
        }
        else
        {
            EXPECT_FALSE (quiet.reached); // the jump from silence cannot be split finer than the gain step
            EXPECT_LE (quiet.passes, 12);
        }
    }
}
