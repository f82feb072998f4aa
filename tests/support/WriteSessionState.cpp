// Writes the processor's session state, at its default settings, to a file: the bytes a host
// stores for a new instance. With --true-peak the state has the true-peak ceiling on, with
// --clean Clean clipping, with --loudness-meter the loudness meter: options of the instance that
// are no parameters and so can only reach a plug-in through its state.
//
//     ostrel-session-state [--true-peak] [--clean] [--loudness-meter] FILE
#include "PluginProcessor.h"

#include <cstdio>
#include <fstream>

int main (int argc, char** argv)
{
    bool truePeak = false, clean = false, loudnessMeter = false, usable = argc >= 2;

    for (int i = 1; i < argc - 1; ++i)
    {
        const juce::String option (argv[i]);
        auto& chosen = option == "--true-peak" ? truePeak : option == "--clean" ? clean : loudnessMeter;
        usable = usable && (option == "--true-peak" || option == "--clean" || option == "--loudness-meter") && ! chosen;
        chosen = true;
    }

    if (! usable || juce::String (argv[argc - 1]).startsWith ("-"))
    {
        std::fprintf (stderr, "usage: ostrel-session-state [--true-peak] [--clean] [--loudness-meter] FILE\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::MemoryBlock state;
    {
        OstrelAudioProcessor processor;
        processor.setTruePeakCeiling (truePeak);
        processor.setCleanClipping (clean);
        processor.setLoudnessMeter (loudnessMeter);
        processor.getStateInformation (state);
    }

    // The path is used as given, as the validator that reads the file uses it.
    std::ofstream file (argv[argc - 1], std::ios::binary);
    file.write (static_cast<const char*> (state.getData()), (std::streamsize) state.getSize());
    file.close();

    if (! file)
    {
        std::fprintf (stderr, "ostrel-session-state: cannot write %s\n", argv[argc - 1]);
        return 1;
    }

    return 0;
}
