#include "Batch.h"
#include "Hosting.h"
#include "Interruption.h"
#include "Options.h"

#include <juce_events/juce_events.h>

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

int main (int argc, char* argv[])
{
    // Hosted bundles expect a message manager, as they would find in a host.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    installStopHandlers();

    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        return run (parseOptions (args));
    }
    catch (const RenderFailure& failure)
    {
        std::cerr << errorLine (failure.message) << "\n";
        return failure.exitCode;
    }
}
