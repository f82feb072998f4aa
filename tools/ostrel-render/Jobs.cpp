#include "Jobs.h"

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
        fail (ExitCode::usage, "several inputs need -o to name a folder (end it with /), not " + options.output);

    if (inputs.size() > 1 && inputs.contains ("-"))
        fail (ExitCode::usage, "standard input (-) can only be rendered on its own");

    // A missing output folder is found per file, after its input is read: a missing input is the
    // first thing to put right.
    const bool toFolder = options.outputIsFolder();
    const auto folder = toFolder ? cwd.getChildFile (options.output) : juce::File();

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
            fail (ExitCode::usage, "standard input (-) needs -o FILE, -o FOLDER/ or -o - for standard output");
        else
            job.target = job.isDemo() ? cwd.getChildFile (defaultOutputName (job))
                                      : job.input.getSiblingFile (defaultOutputName (job));

        for (const auto& other : jobs)
            if (job.target != juce::File() && other.target == job.target)
                fail (ExitCode::usage,
                      other.inputArg + " and " + arg + " would both be written to " + job.target.getFullPathName());

        jobs.push_back (job);
    }

    // Even with -y, one file's output must not replace another file of the same run while that
    // one may still be waiting to be read: what the other renders would depend on the order.
    for (const auto& job : jobs)
        for (const auto& other : jobs)
            if (&other != &job && job.target != juce::File() && job.target == other.input)
                fail (ExitCode::usage, "the output of " + job.inputArg + " would replace " + other.inputArg
                                           + ", another input of this run");

    return jobs;
}
