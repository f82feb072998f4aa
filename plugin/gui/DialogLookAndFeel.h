#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Draws the menu bar's alert windows, their buttons and text fields in the panel's dark style.
    The colour scheme is set by the menu bar.
*/
class DialogLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;

    /** Places the first two buttons of an alert window by its size (one button: centred). */
    static void layOutAlertButtons (juce::AlertWindow&);
};
