#include "Options.h"

#include "state/ParameterTable.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr int maxBlockSize = 1 << 16;

[[noreturn]] void usageError (const juce::String& message) { throw RenderFailure { ExitCode::usage, message }; }
} // namespace

bool parseNumber (const juce::String& text, double& result)
{
    const auto trimmed = text.trim().toStdString();

    if (trimmed.empty())
        return false;

    errno = 0;
    char* end = nullptr;
    const double value = std::strtod (trimmed.c_str(), &end);

    if (end != trimmed.c_str() + trimmed.size() || errno == ERANGE || ! std::isfinite (value))
        return false;

    result = value;
    return true;
}

bool Options::outputIsFolder() const
{
    if (output.isEmpty() || toStandardOutput())
        return false;

    return output.endsWithChar ('/') || output.endsWithChar ('\\')
           || juce::File::getCurrentWorkingDirectory().getChildFile (output).isDirectory();
}

juce::String defaultOutputName (const RenderJob& job)
{
    if (job.isDemo())
        return "ostrel-demo.wav";

    auto extension = job.input.getFileExtension().toLowerCase();

    if (extension != ".aif" && extension != ".aiff" && extension != ".flac")
        extension = ".wav";

    return job.input.getFileNameWithoutExtension() + "-ostrel" + extension;
}

std::vector<RenderJob> planJobs (const Options& options)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    auto inputs = options.inputs;

    if (inputs.isEmpty())
        inputs.add ({}); // the demo

    if (inputs.size() > 1 && ! options.outputIsFolder() && options.output.isNotEmpty())
        usageError ("several inputs need -o to name a folder (end it with /), not " + options.output);

    if (inputs.size() > 1 && inputs.contains ("-"))
        usageError ("standard input (-) can only be rendered on its own");

    const bool toFolder = options.outputIsFolder();
    const auto folder = toFolder ? cwd.getChildFile (options.output) : juce::File();

    if (toFolder && ! folder.isDirectory())
        throw RenderFailure { ExitCode::output, "the output folder does not exist: " + folder.getFullPathName() };

    std::vector<RenderJob> jobs;

    for (const auto& arg : inputs)
    {
        RenderJob job;
        job.inputArg = arg;

        if (! job.isDemo() && ! job.fromStandardInput())
            job.input = cwd.getChildFile (arg);

        if (options.toStandardOutput())
            job.target = juce::File();
        else if (toFolder)
            job.target = folder.getChildFile (job.fromStandardInput() ? "ostrel.wav" : defaultOutputName (job));
        else if (options.output.isNotEmpty())
            job.target = cwd.getChildFile (options.output);
        else if (job.fromStandardInput())
            usageError ("standard input (-) needs -o FILE, -o FOLDER/ or -o - for standard output");
        else
            job.target = job.isDemo() ? cwd.getChildFile (defaultOutputName (job))
                                      : job.input.getSiblingFile (defaultOutputName (job));

        for (const auto& other : jobs)
            if (job.target != juce::File() && other.target == job.target)
                usageError (other.inputArg + " and " + arg + " would both be written to "
                            + job.target.getFullPathName());

        jobs.push_back (job);
    }

    // Even with -y, one file's output must not replace another file of the same run while that
    // one may still be waiting to be read: what the other renders would depend on the order.
    for (const auto& job : jobs)
        for (const auto& other : jobs)
            if (&other != &job && job.target != juce::File() && job.target == other.input)
                usageError ("the output of " + job.inputArg + " would replace " + other.inputArg
                            + ", another input of this run");

    return jobs;
}

Options parseOptions (const juce::StringArray& args)
{
    Options options;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        const auto value = [&]() -> juce::String
        {
            if (i + 1 >= args.size())
                usageError ("option " + arg + " needs a value");

            return args[++i];
        };

        const auto file = [&] (const juce::String& path)
        { return juce::File::getCurrentWorkingDirectory().getChildFile (path); };

        if (arg == "-h" || arg == "--help")
            options.help = true;
        else if (arg == "--version")
            options.version = true;
        else if (arg == "--list-parameters")
            options.listParameters = true;
        else if (arg == "--list-presets")
            options.listPresets = true;
        else if (arg == "-o" || arg == "--output")
            options.output = value();
        else if (arg == "-y" || arg == "--overwrite")
            options.overwrite = true;
        else if (arg == "--bits")
        {
            const auto text = value();

            if (text != "16" && text != "24" && text != "32")
                usageError ("--bits expects 16, 24 or 32 (float), got \"" + text + "\"");

            options.bits = text.getIntValue();
        }
        else if (arg == "--target-lufs")
        {
            const auto text = value();

            if (! parseNumber (text, options.targetLufs) || options.targetLufs < -70.0 || options.targetLufs > 0.0)
                usageError ("--target-lufs expects a loudness from -70 to 0 LUFS, got \"" + text + "\"");
        }
        else if (arg == "--no-dither")
            options.dither = false;
        else if (arg == "-j" || arg == "--jobs")
        {
            const auto text = value();
            double jobs = 0.0;

            if (! parseNumber (text, jobs) || jobs != std::floor (jobs) || jobs < 1.0 || jobs > maxJobs)
                usageError ("-j expects a whole number of files from 1 to " + juce::String (maxJobs) + ", got \"" + text
                            + "\"");

            options.jobs = (int) jobs;
        }
        else if (arg == "--preset")
            options.preset = value();
        else if (arg == "--user-preset")
            options.userPreset = value();
        else if (arg == "--set")
        {
            const auto setting = value();
            const int equals = setting.indexOfChar ('=');

            if (equals <= 0)
                usageError ("--set expects ID=VALUE, got \"" + setting + "\"");

            ParameterSetting parsed { setting.substring (0, equals).trim(), setting.substring (equals + 1).trim() };

            parsed.isNumber = parseNumber (parsed.text, parsed.value);

            options.settings.push_back (parsed);
        }
        else if (arg == "--block")
        {
            const auto text = value();
            double blockSize = 0.0;

            if (! parseNumber (text, blockSize) || blockSize != std::floor (blockSize) || blockSize < 1.0
                || blockSize > maxBlockSize)
                usageError ("--block expects a whole number of samples from 1 to " + juce::String (maxBlockSize)
                            + ", got \"" + text + "\"");

            options.blockSize = (int) blockSize;
        }
        else if (arg == "--plugin")
            options.plugin = file (value());
        else if (arg == "--json")
            options.json = true;
        else if (arg == "--float")
            options.bits = 32;
        else if (arg == "--true-peak")
            options.truePeak = true;
        else if (arg.startsWith ("-") && arg != "-")
            usageError ("unknown option " + arg);
        else
            options.inputs.add (arg);
    }

    if (options.hasPlugin() && options.truePeak)
        usageError ("--true-peak applies to the built-in processor only; a bundle keeps the option in its saved "
                    "state");

    if (options.hasLoudnessTarget())
        for (const auto& setting : options.settings)
            if (setting.id.equalsIgnoreCase ("input"))
                usageError ("--target-lufs chooses the input gain itself; leave out --set " + setting.id);

    if (options.jobs == 0)
        options.jobs = juce::jlimit (1, maxJobs, juce::SystemStats::getNumCpus());

    if (options.preset.isNotEmpty() && options.userPreset.isNotEmpty())
        usageError ("give either --preset or --user-preset, not both");

    return options;
}

juce::String usageText()
{
    juce::StringArray ids;

    for (const auto& row : Parameters::table)
        ids.add (row.id);

    return "Usage: ostrel-render [options] [FILE...]\n"
           "\n"
           "Runs each FILE (WAV, AIFF, FLAC or Ogg Vorbis; - reads WAV or FLAC from standard input) through\n"
           "Ostrel as a host would and reports the loudness of the input beside the output. Without FILE it\n"
           "renders a built-in drum-and-bass demo loop.\n"
           "\n"
           "  -o, --output FILE    where to write (.wav, .aif/.aiff or .flac); - writes WAV to standard output\n"
           "                       and the report to standard error\n"
           "  -o, --output DIR/    write NAME-ostrel.EXT into an existing folder (needed for several files)\n"
           "                       (default: NAME-ostrel.EXT beside each input, in the input's format; WAV for\n"
           "                       Ogg Vorbis; ostrel-demo.wav for the demo)\n"
           "  -y, --overwrite      replace existing outputs (refused without it)\n"
           "  --preset NAME        apply a factory preset\n"
           "  --user-preset NAME   load one of your saved presets\n"
           "  --set ID=VALUE       set a parameter in its own units (dB, percent) or a choice by name or index\n"
           "                       (mode=punch, oversampling=8x, power=off); with --plugin also by the\n"
           "                       bundle's parameter names. IDs (see --list-parameters):\n"
           "                       "
           + ids.joinIntoString (", ")
           + "\n"
             "  --bits 16|24|32      sample format of the output: 16 or 24-bit integer (default 24), 32 is\n"
             "                       float (WAV only; FLAC takes 16 or 24)\n"
             "  --float              the same as --bits 32\n"
             "  --no-dither          no TPDF dither at 16 bits (on by default, seeded: renders repeat exactly)\n"
             "  --true-peak          hold the ceiling in true peak (between the samples), not only the samples\n"
             "  --target-lufs L      choose the input gain (INPUT) that brings the output within 0.1 LU of L\n"
             "                       LUFS, in at most 12 passes; nothing is written when no gain reaches it\n"
             "  -j, --jobs N         render N files at once (default: one per core)\n"
             "  --block N            process in blocks of N samples (default 512)\n"
             "  --plugin BUNDLE      render through a VST3 bundle instead of the built-in processor\n"
             "  --json               print the report as one JSON object (an array for several files)\n"
             "  --list-parameters    list every parameter: ID, name, range, default and unit\n"
             "  --list-presets       list the factory presets and your own\n"
             "  --version            print the version\n"
             "  -h, --help           show this text\n"
             "\n"
             "Exit status: 0 written, 1 the render failed unexpectedly, 2 a bad option, preset, parameter or\n"
             "value, 3 a missing, unreadable, unsupported or damaged input, 4 an output that cannot be written\n"
             "or already exists, 5 a plug-in bundle that cannot be loaded or run, 128 + signal when interrupted\n"
             "(130 for Ctrl-C), 6 a loudness target that no input gain reaches. With several files, the highest\n"
             "of their statuses.\n";
}
