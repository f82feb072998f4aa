#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Copies standard input to a hidden temporary file, so that it is checked and read like any
    file, a stream whose writer could not go back to fill in its sizes included. Throws
    RenderFailure (ExitCode::input) when standard input is empty.
*/
std::unique_ptr<juce::TemporaryFile> copyStandardInput();
