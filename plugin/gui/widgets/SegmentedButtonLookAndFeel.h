#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the mode and oversampling segments: a selected segment is lit in the accent
    colour while the plug-in is powered. The control panel keeps powerOn in step with its power
    state.
*/
class SegmentedButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    bool powerOn = true;
};
