#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Copies standard input to a hidden temporary file, so that it is checked and read like any
    file. A WAV stream whose writer could not go back to fill in its sizes (a pipe) gets them.
*/
std::unique_ptr<juce::TemporaryFile> copyStandardInput();
