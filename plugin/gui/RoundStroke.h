#pragma once

#include <juce_graphics/juce_graphics.h>

/** The stroke the panel and its widgets draw arcs, curves and lines with: curved joints, round ends. */
inline juce::PathStrokeType roundStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}
