#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The power button. It draws isOn, which the control panel's poll keeps in step with "power",
    and not its toggle state.
*/
class PowerButton : public juce::Button
{
public:
    explicit PowerButton (const juce::String& name) : juce::Button (name) {}

    bool isOn = true;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
