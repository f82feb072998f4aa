#include "Command.h"

#include "Batch.h"
#include "Hosting.h"
#include "Usage.h"

#include <iostream>

int runCommand (const Options& options)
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
