#pragma once

#include "RenderFailure.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>
#include <vector>

/** One --set ID=VALUE: the value as given and as a number (a choice's index when it names one). */
struct ParameterSetting
{
    juce::String id;
    juce::String text;
    double value = 0.0;
    bool isNumber = true; // false: text may name a choice
};

/** The command line of ostrel-render. */
struct Options
{
    juce::StringArray inputs; // as given; "-" is standard input; none: render the built-in demo
    juce::String output;      // as given: "" for the default, "-" for standard output, a file or a folder
    juce::String preset, userPreset;
    std::vector<ParameterSetting> settings;
    int blockSize = 512;
    juce::File plugin;
    int bits = 24;      // 16 and 24 are integer samples, 32 is float
    bool dither = true; // TPDF dither when writing 16 bits
    bool overwrite = false;
    int jobs = 0;                                                 // files rendered at once; 0: one per core
    double targetLufs = std::numeric_limits<double>::quiet_NaN(); // NaN: no loudness target
    bool json = false;
    bool truePeak = false;      // the built-in processor's true-peak ceiling
    bool clean = false;         // the built-in processor's Clean clipping
    bool delta = false;         // the built-in processor's delta listening: only what the clipping takes off
    bool matchLoudness = false; // the built-in processor's Match loudness: output turned down to the input's
    bool help = false;
    bool version = false;
    bool listParameters = false;
    bool listPresets = false;

    bool hasPlugin() const { return plugin != juce::File(); }
    bool toStandardOutput() const { return output == "-"; }
    bool hasLoudnessTarget() const { return ! std::isnan (targetLufs); }

    /** Whether -o names a folder: it ends with a slash or is an existing folder. */
    bool outputIsFolder() const;
};

/** The most files rendered at once (-j). */
inline constexpr int maxJobs = 64;

/** Parses the arguments (without the program name). Throws RenderFailure with ExitCode::usage. */
Options parseOptions (const juce::StringArray& args);

/** Parses a whole string as a finite number; false for anything else ("", "1x", "nan"). */
bool parseNumber (const juce::String& text, double& result);
