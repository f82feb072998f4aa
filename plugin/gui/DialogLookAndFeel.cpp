/*
 * Draws the menu bar's alert windows. Button backgrounds reuse IconButton's caption frame and
 * fonts have fixed sizes. drawAlertBox first re-places the buttons from the window's current size,
 * then paints a rounded panel with a vertical gradient and an outline, and centres the message
 * layout across the text area. Every button position is a fraction of the window's width or
 * height, so the layout scales with the window.
 */
#include "DialogLookAndFeel.h"

#include "Palette.h"
#include "Rounding.h"
#include "widgets/IconButton.h"

using Rounding::nearest;

void DialogLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The scheme's button colours are deliberately unused: dialog buttons look like the bar's.
    IconButton::drawCaptionFrame (g,
                                  IconButton::getCaptionFrame ((float) button.getWidth(), (float) button.getHeight()),
                                  shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

juce::Font DialogLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The height is 90% of the button's height, capped at 16: a 14 px button gets 12.6, a 24 px
    // one gets 16.
    return juce::Font (juce::jmin (0.9f * (float) buttonHeight, 16.0f), juce::Font::bold);
}

void DialogLookAndFeel::layOutAlertButtons (juce::AlertWindow& alert)
{
    // Only TextButton children are collected, in child order, so the first two found are the ones
    // placed below.
    juce::Array<juce::Button*> buttons;

    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.add (button);

    const float w = (float) alert.getWidth(), h = (float) alert.getHeight();
    // The buttons occupy 72% to 90% of the window's height: for h = 200, top is 144 and height is
    // 36.
    const int top = nearest (0.72f * h), height = nearest (0.18f * h);

    if (buttons.size() == 1)
    {
        // A single button is 34% of the width and centred: w = 400 gives a width of 136 at x =
        // 132.
        const float bw = 0.34f * w;
        buttons[0]->setBounds (nearest ((w - bw) * 0.5f), top, nearest (bw), height);
    }
    else if (buttons.size() >= 2)
    {
        // Only the first two are placed; any further buttons keep their places.
        const float bw = 0.30f * w, gap = 0.03f * w;
        // The pair is placed symmetrically about the centre line: w = 400 gives widths of 120 and
        // a 12 px gap, so x = 74 (ending at 194) and x = 206.
        buttons[0]->setBounds (nearest (0.5f * w - bw - 0.5f * gap), top, nearest (bw), height);
        buttons[1]->setBounds (nearest (0.5f * w + 0.5f * gap), top, nearest (bw), height);
    }
}

void DialogLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                      juce::TextLayout& textLayout)
{
    // The window lays its buttons out in a row at the bottom; ours go by its current size, which
    // the menu bar may have changed after that layout.
    layOutAlertButtons (alert);

    const auto bounds = alert.getLocalBounds().toFloat();
    g.setGradientFill (juce::ColourGradient (Palette::dialogTopColour, 0.0f, 0.0f, Palette::dialogBottomColour, 0.0f,
                                             bounds.getHeight(), false));
    g.fillRoundedRectangle (bounds, 5.0f);
    g.setColour (Palette::dialogOutlineColour);
    g.drawRoundedRectangle (bounds, 5.0f, 1.0f);

    const float layoutWidth = textLayout.getWidth(), layoutHeight = textLayout.getHeight();
    // The layout keeps its own width and height; it is centred horizontally in textArea and starts
    // 10% of the way down it.
    textLayout.draw (g, { (float) textArea.getX() + ((float) textArea.getWidth() - layoutWidth) * 0.5f,
                          (float) textArea.getY() + 0.1f * (float) textArea.getHeight(), layoutWidth, layoutHeight });
}

juce::Font DialogLookAndFeel::getAlertWindowTitleFont() { return juce::Font (20.0f, juce::Font::bold); }

juce::Font DialogLookAndFeel::getAlertWindowMessageFont() { return juce::Font (16.0f); }
