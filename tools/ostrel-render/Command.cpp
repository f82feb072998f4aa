#include "Command.h"

#include "Batch.h"
#include "Hosting.h"
#include "Usage.h"

#include <iostream>

namespace
{
int run (const Options& options)
{
    if (options.help)
    {
        std::cout << usageText();
        return ExitCode::ok;
    }

    if (options.listParameters || options.listPresets)
    {
        std::cout << (options.listParameters ? parameterList() : juce::String())
                  << (options.listParameters && options.listPresets ? "\n" : "")
                  << (options.listPresets ? presetList() : juce::String());
        return ExitCode::ok;
    }

    if (options.version)
    {
        std::cout << "ostrel-render " << OSTREL_VERSION << "\n";
        return ExitCode::ok;
    }

    return renderBatch (options);
}
} // namespace

int runCommand (const Options& options)
{
    const int status = run (options);

    // What goes to standard output (the report, the lists) is output too: a reader that left before
    // it was all written (ostrel-render in.wav | head -1) fails the run. With the audio on standard
    // output the render has already said so.
    if (! options.toStandardOutput() && ! std::cout.flush())
    {
        std::cerr << errorLine ("standard output was closed before everything was written to it") << "\n";
        return juce::jmax (status, ExitCode::output);
    }

    return status;
}
