#pragma once

#include "Loudness.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>
#include <optional>

/** What Ostrel's own loudness meter shows at the end of a render: the output's short-term and
    integrated loudness and true peak, and the output's integrated loudness less the input's. −∞
    (and a gain of NaN) where nothing was measured.
*/
struct MeterReadings
{
    double shortTermLufs = 0.0, integratedLufs = 0.0, truePeakDbtp = 0.0, loudnessGainLu = 0.0;
};

/** Everything the report says about one render. */
struct RenderReport
{
    juce::String input, output, processor;
    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 lengthSamples = 0;
    int blockSize = 0;
    int latencySamples = 0;
    double ceilingDb = 0.0;
    int bits = 24;                      // of the output; 32 is float
    juce::int64 clippedSamples = 0;     // clipped by the conversion to integer samples
    bool truePeak = false;              // the ceiling holds in true peak
    bool clean = false;                 // Clean clipping ran, not the classic way
    juce::int64 wrongHeaderLength = -1; // the input's length as its header gave it wrongly; -1: right
    LoudnessFigures in, out;
    double targetLufs = std::numeric_limits<double>::quiet_NaN(); // NaN: rendered without a target
    double targetGainDb = 0.0;                                    // the input gain the search chose
    int targetPasses = 0;
    double speed = 0.0;                 // seconds of audio per second of processing
    std::optional<MeterReadings> meter; // the built-in processor's meter; none for a bundle

    double seconds() const { return sampleRate > 0.0 ? (double) lengthSamples / sampleRate : 0.0; }
    double loudnessGainLu() const { return out.integratedLufs - in.integratedLufs; }
    /** How far the output's true peak stays under the ceiling (negative: over it). */
    double truePeakMarginDb() const { return ceilingDb - out.truePeakDb; }
};

/** The report for people: a heading, then one line per figure with input beside output. */
juce::String formatText (const RenderReport& report);

/** The same as one JSON object on one line; levels of silence (−∞) are null. */
juce::String formatJson (const RenderReport& report);

/** A file that was not rendered, as one JSON object for the array of several files. */
juce::String formatJsonFailure (const juce::String& input, int exitCode, const juce::String& error);
