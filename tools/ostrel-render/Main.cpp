#include "Command.h"
#include "Interruption.h"
#include "Usage.h"

#include <juce_events/juce_events.h>

#include <iostream>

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
        return runCommand (parseOptions (args));
    }
    catch (const RenderFailure& failure)
    {
        std::cerr << errorLine (failure.message) << "\n";
        return failure.exitCode;
    }
}
