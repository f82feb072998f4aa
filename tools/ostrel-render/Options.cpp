/*
 * Turns the command-line arguments into Options in one pass. Each argument is split into name and
 * attached value, tried first as an option with a value, then as a switch, and otherwise kept as
 * an input. Once every argument is read, finishOptions rejects combinations that do not go
 * together and fills in the job count. parseNumber is the strict number reader that the value
 * options, the counts and --set all share.
 */
#include "Options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>

namespace
{
// The largest --block accepted, 65536 samples.
constexpr int maxBlockSize = 1 << 16;

[[noreturn]] void usageError (const juce::String& message) { throw RenderFailure { ExitCode::usage, message }; }

/** Sets an option that takes no value; false when arg is not one. */
bool setSwitch (Options& options, const juce::String& arg)
{
    if (arg == "-h" || arg == "--help")
        options.help = true;
    else if (arg == "--version")
        options.version = true;
    else if (arg == "--list-parameters")
        options.listParameters = true;
    else if (arg == "--list-presets")
        options.listPresets = true;
    else if (arg == "-y" || arg == "--overwrite")
        options.overwrite = true;
    else if (arg == "--no-dither")
        options.dither = false;
    else if (arg == "--json")
        options.json = true;
    else if (arg == "--float")
        options.bits = 32;
    else if (arg == "--true-peak")
        options.truePeak = true;
    else if (arg == "--clean")
        options.clean = true;
    else if (arg == "--delta")
        options.delta = true;
    else if (arg == "--match-loudness")
        options.matchLoudness = true;
    else
        return false;

    return true;
}

/** Parses a whole number from 1 to max; false for anything else. */
bool parseCount (const juce::String& text, int max, int& result)
{
    double value = 0.0;

    // parseNumber accepts fractions and exponents, so the floor test is what rejects "2.5". "4.0"
    // and "4e0" both pass as 4. The range is checked in double before the cast, so the cast never
    // overflows.
    if (! parseNumber (text, value) || value != std::floor (value) || value < 1.0 || value > max)
        return false;

    result = (int) value;
    return true;
}

/** One --set ID=VALUE. */
ParameterSetting parseSetting (const juce::String& setting)
{
    const int equals = setting.indexOfChar ('=');

    // indexOfChar gives -1 for no '=' and 0 for an empty ID such as "=3"; both are refused.
    // "gain=" passes, with empty text that is not a number.
    if (equals <= 0)
        usageError ("--set expects ID=VALUE, got \"" + setting + "\"");

    ParameterSetting parsed { setting.substring (0, equals).trim(), setting.substring (equals + 1).trim() };
    // Text that is not a number is still kept, with isNumber false and value left at its default.
    parsed.isNumber = parseNumber (parsed.text, parsed.value);
    return parsed;
}

/** Sets an option that takes a value, which value() fetches; false when arg is not one. */
bool setValue (Options& options, const juce::String& arg, const std::function<juce::String()>& value)
{
    if (arg == "-o" || arg == "--output")
        options.output = value();
    else if (arg == "--bits")
    {
        const auto text = value();

        // The text is compared exactly, so "16.0" or " 16" is refused even though it would read as
        // 16.
        if (text != "16" && text != "24" && text != "32")
            usageError ("--bits expects 16, 24 or 32 (float), got \"" + text + "\"");

        options.bits = text.getIntValue();
    }
    else if (arg == "--target-lufs")
    {
        const auto text = value();

        // A value that does not parse, or lies outside -70 … 0, throws before anything uses it.
        if (! parseNumber (text, options.targetLufs) || options.targetLufs < -70.0 || options.targetLufs > 0.0)
            usageError ("--target-lufs expects a loudness from -70 to 0 LUFS, got \"" + text + "\"");
    }
    else if (arg == "-j" || arg == "--jobs")
    {
        const auto text = value();

        // Only 1 … maxJobs can be stored here, so a jobs count of 0 later means that -j was not
        // given.
        if (! parseCount (text, maxJobs, options.jobs))
            usageError ("-j expects a whole number of files from 1 to " + juce::String (maxJobs) + ", got \"" + text
                        + "\"");
    }
    else if (arg == "--preset")
        options.preset = value();
    else if (arg == "--user-preset")
        options.userPreset = value();
    else if (arg == "--set")
        options.settings.push_back (parseSetting (value()));
    else if (arg == "--block")
    {
        const auto text = value();

        if (! parseCount (text, maxBlockSize, options.blockSize))
            usageError ("--block expects a whole number of samples from 1 to " + juce::String (maxBlockSize)
                        + ", got \"" + text + "\"");
    }
    else if (arg == "--plugin")
        options.plugin = juce::File::getCurrentWorkingDirectory().getChildFile (value());
    else
        return false;

    return true;
}

/** The checks of options that do not go together, and the defaults that depend on the machine. */
void finishOptions (Options& options)
{
    if (options.hasPlugin() && options.truePeak)
        usageError ("--true-peak applies to the built-in processor only; a bundle keeps the option in its saved "
                    "state");

    if (options.hasPlugin() && options.clean)
        usageError ("--clean applies to the built-in processor only; a bundle keeps the option in its saved state");

    if (options.hasPlugin() && options.delta)
        usageError ("--delta applies to the built-in processor only; a bundle has no such control");

    if (options.hasPlugin() && options.matchLoudness)
        usageError ("--match-loudness applies to the built-in processor only; a bundle has no such control");

    // The search measures what is written, which these two make something other than the master.
    if (options.hasLoudnessTarget() && (options.delta || options.matchLoudness))
        usageError (juce::String ("--target-lufs sets the master's loudness; it does not go with ")
                    + (options.delta ? "--delta" : "--match-loudness"));

    if (options.hasLoudnessTarget())
        for (const auto& setting : options.settings)
            if (setting.id.equalsIgnoreCase ("input"))
                usageError ("--target-lufs chooses the input gain itself; leave out --set " + setting.id);

    // The CPU count is clamped to 1 … maxJobs, so a machine with more cores still uses at most
    // maxJobs files at once.
    if (options.jobs == 0)
        options.jobs = juce::jlimit (1, maxJobs, juce::SystemStats::getNumCpus());

    if (options.preset.isNotEmpty() && options.userPreset.isNotEmpty())
        usageError ("give either --preset or --user-preset, not both");
}
} // namespace

bool parseNumber (const juce::String& text, double& result)
{
    // Surrounding whitespace is allowed because of the trim; an empty or all-space text is not a
    // number.
    const auto trimmed = text.trim().toStdString();

    if (trimmed.empty())
        return false;

    // strtod sets errno only on failure, so it is cleared first to tell a range error from a stale
    // value.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod (trimmed.c_str(), &end);

    // end must reach the end of the text, so "3dB" fails. ERANGE refuses overflow such as "1e999",
    // and the isfinite test refuses "inf" and "nan", which strtod would accept.
    if (end != trimmed.c_str() + trimmed.size() || errno == ERANGE || ! std::isfinite (value))
        return false;

    result = value;
    return true;
}

bool Options::outputIsFolder() const
{
    if (output.isEmpty() || toStandardOutput())
        return false;

    // A trailing slash or backslash makes a folder even when it does not yet exist; without one,
    // only an existing directory counts.
    return output.endsWithChar ('/') || output.endsWithChar ('\\')
           || juce::File::getCurrentWorkingDirectory().getChildFile (output).isDirectory();
}

Options parseOptions (const juce::StringArray& args)
{
    Options options;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& given = args[i];

        // The value may come with the option, as --name=VALUE or, for the short options that take
        // one, as -oFILE and -jN; otherwise it is the next argument.
        auto arg = given;
        std::optional<juce::String> attached;

        // Only the first '=' splits, so "--set=gain=3" gives the option "--set" with "gain=3",
        // which parseSetting splits again.
        if (given.startsWith ("--") && given.containsChar ('='))
        {
            arg = given.upToFirstOccurrenceOf ("=", false, false);
            attached = given.fromFirstOccurrenceOf ("=", false, false);
        }
        else if ((given.startsWith ("-o") || given.startsWith ("-j")) && given.length() > 2)
        {
            arg = given.substring (0, 2);
            attached = given.substring (2);
        }

        // The value is fetched lazily, so a switch consumes nothing. Taking the next argument
        // advances i, so the loop skips that value.
        const auto value = [&]() -> juce::String
        {
            if (attached.has_value())
            {
                // "--output=" counts as a missing value rather than an empty one.
                if (attached->isEmpty())
                    usageError ("option " + arg + " needs a value");

                return *attached;
            }

            if (i + 1 >= args.size())
                usageError ("option " + arg + " needs a value");

            return args[++i];
        };

        // Value options are tried first; setValue calls value() only for a name it recognises.
        if (setValue (options, arg, value))
            continue;

        if (setSwitch (options, arg))
        {
            // A switch written with an attached value, such as "--json=1", is refused rather than
            // ignored.
            if (attached.has_value())
                usageError ("option " + arg + " takes no value, got \"" + given + "\"");

            continue;
        }

        // A lone "-" is standard input and becomes an input; any other leading dash is an unknown
        // option.
        if (given.startsWith ("-") && given != "-")
            usageError ("unknown option " + given);

        options.inputs.add (given);
    }

    finishOptions (options);
    return options;
}
