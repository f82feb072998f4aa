#pragma once

#include <functional>

/** Finds the input gain that brings a render's integrated loudness to a target.

    The loudness rises with the input gain, steeply while the clipper is idle (one LU per dB) and
    ever less as it works harder, so the search brackets the target by extrapolating from what it
    has measured and then closes in by regula falsi (Illinois variant), bisecting when that stalls.
    Gains are whole hundredths of a dB, the INPUT parameter's step, so that a plain render with the
    chosen gain repeats the result exactly. The same measurements give the same gains: the search
    has no other input.
*/
struct LoudnessTarget
{
    double targetLufs = -14.0;
    double toleranceLu = 0.1;
    double minGainDb = -24.0, maxGainDb = 24.0;
    double startGainDb = 0.0;
    int maxPasses = 12;

    struct Result
    {
        bool reached = false;
        double gainDb = 0.0; // the gain of the last pass, which is the chosen one when reached
        double lufs = 0.0;   // its loudness
        int passes = 0;
        /** When not reached: the loudest (or, for a target below every render, the quietest)
            loudness measured, and its gain. */
        double closestLufs = 0.0, closestGainDb = 0.0;
    };

    /** measure renders one pass at the given input gain and returns its integrated loudness
        (minus infinity for silence). The pass that reaches the target is the last one measured.
    */
    Result find (const std::function<double (double gainDb)>& measure) const;
};
