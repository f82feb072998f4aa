#pragma once

#include <juce_core/juce_core.h>

/** The text --help prints. */
juce::String usageText();

/** A failure as it is printed on stderr, with the hint to the help. */
juce::String errorLine (const juce::String& message);
