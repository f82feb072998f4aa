#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The knobs' look: a dark body and cap with an orange value arc that turns grey while bypassed.
    The control panel keeps powerOn in step with its power state.
*/
class RotaryKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    bool powerOn = true;
};
