#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>
#include <vector>

/** The exit codes of ostrel-render, one per kind of failure. */
namespace ExitCode
{
inline constexpr int ok = 0;
inline constexpr int processing = 1;  // the render failed unexpectedly (out of memory, say)
inline constexpr int usage = 2;       // a bad option, preset, parameter or value
inline constexpr int input = 3;       // a missing, unreadable or unsupported input
inline constexpr int output = 4;      // an output that cannot be written
inline constexpr int plugin = 5;      // a bundle that cannot be loaded or run
inline constexpr int unreachable = 6; // a loudness target that no input gain reaches
} // namespace ExitCode

/** A failure that ends the run: the message for stderr and the exit code. */
struct RenderFailure
{
    int exitCode;
    juce::String message;
};

[[noreturn]] inline void fail (int code, const juce::String& message) { throw RenderFailure { code, message }; }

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
    bool truePeak = false; // the built-in processor's true-peak ceiling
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

/** One file to render and where its output goes. */
struct RenderJob
{
    juce::String inputArg; // as given; empty for the demo, "-" for standard input
    juce::File input;      // the file for inputArg, none for the demo and standard input
    juce::File target;     // none when the output goes to standard output

    bool isDemo() const { return inputArg.isEmpty(); }
    bool fromStandardInput() const { return inputArg == "-"; }
    bool toStandardOutput() const { return target == juce::File(); }
};

/** The file names an input's output gets by default: "NAME-ostrel.EXT" with the input's own
    format (WAV for Ogg Vorbis, which is not written), or "ostrel-demo.wav" for the demo.
*/
juce::String defaultOutputName (const RenderJob& job);

/** Pairs every input with its output. Throws RenderFailure for a combination of inputs and -o
    that cannot work (several inputs into one file, standard input without -o, two inputs whose
    outputs would be one file, a missing output folder).
*/
std::vector<RenderJob> planJobs (const Options& options);

/** The most files rendered at once (-j). */
inline constexpr int maxJobs = 64;

/** Parses the arguments (without the program name). Throws RenderFailure with ExitCode::usage. */
Options parseOptions (const juce::StringArray& args);

/** Parses a whole string as a finite number; false for anything else ("", "1x", "nan"). */
bool parseNumber (const juce::String& text, double& result);

juce::String usageText();
