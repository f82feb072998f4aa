#include "LoudnessTarget.h"

#include <algorithm>
#include <cmath>

namespace
{
double toStep (double gainDb) { return std::round (gainDb * 100.0) / 100.0; }

/** The nearest measured gain on each side of the target, with its loudness error (LU). Regula
    falsi keeps replacing one end when the curve bends; halving the other end's error after two
    such steps in a row (Illinois) keeps it converging.
*/
struct Bracket
{
    double gainBelow, gainAbove;
    double errorBelow = 0.0, errorAbove = 0.0;
    bool haveBelow = false, haveAbove = false;
    int lastSideReplaced = 0;

    /** Makes a measured gain the end on its side (side < 0: too quiet). */
    void replace (int side, double gain, double error)
    {
        if (side < 0)
        {
            if (lastSideReplaced < 0 && haveAbove)
                errorAbove *= 0.5;

            haveBelow = true;
            gainBelow = gain;
            errorBelow = error;
        }
        else
        {
            if (lastSideReplaced > 0 && haveBelow)
                errorBelow *= 0.5;

            haveAbove = true;
            gainAbove = gain;
            errorAbove = error;
        }

        lastSideReplaced = side;
    }

    bool isClosed() const { return haveBelow && haveAbove; }

    bool isEnd (double gain) const { return (haveBelow && gain == gainBelow) || (haveAbove && gain == gainAbove); }

    /** The next gain inside a closed bracket. */
    double split() const
    {
        double next = std::isfinite (errorBelow)
                          ? gainBelow - errorBelow * (gainAbove - gainBelow) / (errorAbove - errorBelow)
                          : 0.5 * (gainBelow + gainAbove);

        // Stay clear of the ends so that every pass narrows the bracket.
        const double margin = 0.05 * (gainAbove - gainBelow);

        if (! (next > gainBelow + margin && next < gainAbove - margin))
            next = 0.5 * (gainBelow + gainAbove);

        return next;
    }
};

/** The last pass, for extrapolating while the target is not yet bracketed. */
struct PreviousPass
{
    double gain = 0.0, error = 0.0;
    bool exists = false;

    /** Extrapolates with the slope of the last two passes (one LU per dB at first, never less
        than a tenth, as the clipper flattens the curve); silence goes to maxGainDb.
    */
    double extrapolate (double gainDb, double errorLu, double maxGainDb) const
    {
        double slope = 1.0;

        if (exists && std::isfinite (error) && std::isfinite (errorLu) && gainDb != gain)
            slope = std::max (0.1, (errorLu - error) / (gainDb - gain));

        return std::isfinite (errorLu) ? gainDb - errorLu / slope : maxGainDb;
    }
};
} // namespace

LoudnessTarget::Result LoudnessTarget::find (const std::function<double (double)>& measure) const
{
    Result result;
    Bracket bracket { minGainDb, maxGainDb };
    PreviousPass previous;

    double gain = toStep (std::clamp (startGainDb, minGainDb, maxGainDb));

    while (result.passes < maxPasses)
    {
        const double lufs = measure (gain);
        ++result.passes;
        result.gainDb = gain;
        result.lufs = lufs;

        const double error = lufs - targetLufs; // −∞ for silence

        if (std::abs (error) <= toleranceLu)
        {
            result.reached = true;
            return result;
        }

        const int side = error < 0.0 ? -1 : 1;
        bracket.replace (side, gain, error);

        // Too quiet at the largest gain, or too loud at the smallest: out of reach.
        if ((side < 0 && gain >= maxGainDb) || (side > 0 && gain <= minGainDb))
        {
            result.closestLufs = lufs;
            result.closestGainDb = gain;
            return result;
        }

        const double next = bracket.isClosed() ? bracket.split() : previous.extrapolate (gain, error, maxGainDb);
        previous = { gain, error, true };
        const double step = toStep (std::clamp (next, minGainDb, maxGainDb));

        // A bracket narrower than the gain step cannot be split further.
        if (step == gain || bracket.isEnd (step))
            break;

        gain = step;
    }

    result.closestLufs = result.lufs;
    result.closestGainDb = result.gainDb;
    return result;
}
