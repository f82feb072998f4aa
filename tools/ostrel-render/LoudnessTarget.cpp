#include "LoudnessTarget.h"

#include <algorithm>
#include <cmath>

namespace
{
double toStep (double gainDb) { return std::round (gainDb * 100.0) / 100.0; }
} // namespace

LoudnessTarget::Result LoudnessTarget::find (const std::function<double (double)>& measure) const
{
    Result result;

    // The nearest measured gain on each side of the target, with its loudness error (LU).
    bool haveBelow = false, haveAbove = false;
    double gainBelow = minGainDb, errorBelow = 0.0, gainAbove = maxGainDb, errorAbove = 0.0;
    // Regula falsi keeps replacing one end when the curve bends; halving the other end's error
    // after two such steps in a row (Illinois) keeps it converging.
    int lastSideReplaced = 0;
    double previousGain = 0.0, previousError = 0.0;
    bool havePrevious = false;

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

        // Too quiet at the largest gain, or too loud at the smallest: out of reach.
        if ((side < 0 && gain >= maxGainDb) || (side > 0 && gain <= minGainDb))
        {
            result.closestLufs = lufs;
            result.closestGainDb = gain;
            return result;
        }

        double next = 0.0;

        if (haveBelow && haveAbove)
        {
            next = std::isfinite (errorBelow)
                       ? gainBelow - errorBelow * (gainAbove - gainBelow) / (errorAbove - errorBelow)
                       : 0.5 * (gainBelow + gainAbove);

            // Stay clear of the ends so that every pass narrows the bracket.
            const double margin = 0.05 * (gainAbove - gainBelow);

            if (! (next > gainBelow + margin && next < gainAbove - margin))
                next = 0.5 * (gainBelow + gainAbove);
        }
        else
        {
            // Extrapolate with the slope of the last two passes (one LU per dB at first, never
            // less than a tenth, as the clipper flattens the curve); silence goes to the limit.
            double slope = 1.0;

            if (havePrevious && std::isfinite (previousError) && std::isfinite (error) && gain != previousGain)
                slope = std::max (0.1, (error - previousError) / (gain - previousGain));

            next = std::isfinite (error) ? gain - error / slope : maxGainDb;
        }

        previousGain = gain;
        previousError = error;
        havePrevious = true;

        next = toStep (std::clamp (next, minGainDb, maxGainDb));

        // A bracket narrower than the gain step cannot be split further.
        if (next == gain || (haveBelow && next == gainBelow) || (haveAbove && next == gainAbove))
            break;

        gain = next;
    }

    result.closestLufs = result.lufs;
    result.closestGainDb = result.gainDb;
    return result;
}
