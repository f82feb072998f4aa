#pragma once

// What the framework and this machine's C library give for the values that plugin/dsp/ExactTables.h
// holds: the source the tables are generated from (ExactTablesGenerator.cpp) and checked against
// (ExactTablesTests.cpp). On Linux with glibc, these are the bits the plug-in always had.
#include "PluginProcessor.h"
#include "dsp/DesignMath.h"
#include "state/ParameterTable.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace FrameworkDesigns
{
/** The framework's half-band equiripple design for stage `stage` (0 … 2) of its oversampler at
    maximum quality, as juce::dsp::Oversampling builds it: the up filter or the down filter.
*/
inline std::vector<float> halfBand (int stage, bool up)
{
    const float width = (up ? 0.10f : 0.12f) * (stage == 0 ? 0.5f : 1.0f);
    const float stopbanddB = (up ? -90.0f : -75.0f) + 10.0f * (float) stage;
    const auto design = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (width, stopbanddB);
    const float* c = design->getRawCoefficients();
    return { c, c + design->getFilterOrder() + 1 };
}

/** The framework's integer latency for numStages (1 … 3) stages and the first-order allpass that
    provides its fractional part.
*/
struct IntegerLatency
{
    float latency = 0.0f;
    float allpassAlpha = 0.0f;
    bool usesAllpass = false;
};

inline IntegerLatency integerLatency (int numStages)
{
    // Oversampling::getUncompensatedLatency over the stages' filter orders.
    float uncompensated = 0.0f;
    float factor = 1.0f;

    for (int n = 0; n < numStages; ++n)
    {
        factor *= 2.0f;
        const auto orders = (float) (halfBand (n, true).size() - 1 + halfBand (n, false).size() - 1);
        uncompensated += orders * 0.5f / factor;
    }

    // Oversampling::updateDelayLine.
    float fractionalDelay = 1.0f - (uncompensated - std::floor (uncompensated));

    if (fractionalDelay == 1.0f)
        fractionalDelay = 0.0f;
    else if (fractionalDelay < 0.618f)
        fractionalDelay += 1.0f;

    // DelayLine<float, Thiran>::setDelay and its coefficient.
    const float delay = juce::jlimit (0.0f, 8.0f, fractionalDelay);
    int delayInt = (int) std::floor (delay);
    float delayFrac = delay - (float) delayInt;

    if (delayFrac < 0.618f && delayInt >= 1)
    {
        delayFrac++;
        delayInt--;
    }

    return { uncompensated + fractionalDelay, (1 - delayFrac) / (1 + delayFrac), fractionalDelay > 0.0f };
}

/** The decibel parameters (input, output, master, ceiling). */
inline const char* const decibelParameters[] = { ParamIDs::input, ParamIDs::output, ParamIDs::master,
                                                 ParamIDs::ceiling };

/** Every value a decibel parameter of the processor can hold: the value it starts with, and
    every value the framework's snapping to the 0.01 dB grid gives, which is start + 0.01 · k
    computed in single precision, k = 0 … the number of steps (then kept within the range).
*/
inline std::set<float> reachableDecibels()
{
    OstrelAudioProcessor processor;
    std::set<float> values;

    for (const auto* id : decibelParameters)
    {
        values.insert (processor.apvts.getRawParameterValue (id)->load());

        const auto& range = processor.apvts.getParameter (id)->getNormalisableRange();
        const auto steps = (int) std::lround ((range.end - range.start) / range.interval);

        for (int k = 0; k <= steps; ++k)
            values.insert (range.snapToLegalValue (range.start + range.interval * (float) k));
    }

    return values;
}

/** The reachable decibel values whose gain from the framework (std::pow in this C library)
    differs from DesignMath::decibelsToGain, with the framework's gain.
*/
inline std::vector<std::pair<float, float>> decibelGainsOwnFunctionMisses()
{
    std::vector<std::pair<float, float>> misses;

    for (const float decibels : reachableDecibels())
    {
        const float framework = juce::Decibels::decibelsToGain (decibels);

        if (framework != DesignMath::decibelsToGain (decibels))
            misses.emplace_back (decibels, framework);
    }

    return misses;
}
} // namespace FrameworkDesigns
