#pragma once

#include "Options.h"

#include <juce_core/juce_core.h>

#include <vector>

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
    outputs would be one file). Whether the outputs can be written is each file's own check.
*/
std::vector<RenderJob> planJobs (const Options& options);
