/*
 * Paints the mode and oversampling segments. Both the background and the text follow the button's
 * toggle state, and a selected segment takes the accent colours only while powerOn is set.
 * Selection still brightens the gradient and bolds the font while unpowered, so the chosen segment
 * stays visible while bypassed.
 */
#include "SegmentedButtonLookAndFeel.h"

#include "gui/Palette.h"

#include <algorithm>

void SegmentedButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                       bool highlighted, bool down)
{
    const auto selected = button.getToggleState();
    const auto lit = powerOn && selected;
    // A lit segment ignores press and hover, and the colour the button passes in is never used.
    const auto base = lit ? Palette::accentDarkColour
                          : (down ? Palette::segmentButtonDownColour
                                  : (highlighted ? Palette::segmentButtonOverColour : Palette::segmentButtonColour));

    // Half-pixel inset so the outline stays inside the bounds; zero size for a button 1 pixel or
    // less across.
    const juce::Rectangle<float> r (0.5f, 0.5f, std::max (0.0f, (float) button.getWidth() - 1.0f),
                                    std::max (0.0f, (float) button.getHeight() - 1.0f));

    g.setGradientFill (
        { base.brighter (selected ? 0.12f : 0.04f), 0.0f, r.getY(), base.darker (0.12f), 0.0f, r.getBottom(), false });
    g.fillRoundedRectangle (r, 5.0f);

    g.setColour (lit ? Palette::accentColour : Palette::frameEdgeColour);
    g.drawRoundedRectangle (r, 5.0f, lit ? 1.2f : 1.0f);
}

void SegmentedButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto selected = button.getToggleState();
    // The text colour follows only selection and power, not hover or press.
    g.setColour (powerOn && selected ? Palette::accentColour.brighter (0.12f) : Palette::textDimColour);
    g.setFont (juce::Font (14.0f, selected ? juce::Font::bold : juce::Font::plain));
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1);
}
