#include "MenuBarLookAndFeel.h"

void MenuBarLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const juce::Rectangle<float> outer (1.0f, 1.0f, (float) juce::jmax (width - 2, 0),
                                        (float) juce::jmax (height - 2, 0));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff101112), 0.0f, 0.0f, juce::Colour (0xff0f1011), 0.0f,
                                             (float) height, false));
    g.fillRect (outer);
    g.setColour (juce::Colour (0xff384452));
    g.drawRect (outer, 1.0f);
    g.setColour (juce::Colour (0xb44e4f51));
    g.drawRect (
        juce::Rectangle<float> (3.0f, 3.0f, (float) juce::jmax (width - 6, 0), (float) juce::jmax (height - 6, 0)),
        1.0f);
}

void MenuBarLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool,
                                            bool isHighlighted, bool isTicked, bool hasSubMenu,
                                            const juce::String& text, const juce::String&, const juce::Drawable*,
                                            const juce::Colour*)
{
    if (isSeparator)
    {
        const int left = area.getX() + 8, right = area.getRight() - 8;

        if (right > left)
        {
            g.setColour (juce::Colour (0xff2a333d));
            g.drawHorizontalLine (area.getY() + area.getHeight() / 2, (float) left, (float) right);
        }

        return;
    }

    const juce::Rectangle<int> r (area.getX() + 4, area.getY() + 1, juce::jmax (area.getWidth() - 8, 0),
                                  juce::jmax (area.getHeight() - 2, 0));
    juce::Colour textColour (0xf0e6eef2);

    if (isHighlighted)
    {
        g.setColour (juce::Colour (0x28ffffff));
        g.fillRect (r);
        textColour = juce::Colours::white;
    }

    // A ticked item is marked by its bold font alone.
    g.setColour (textColour);
    g.setFont (juce::Font (itemFontHeight, isTicked ? juce::Font::bold : juce::Font::plain));
    g.drawText (text,
                juce::Rectangle<int> (area.getX() + 16, area.getY() + 1, juce::jmax (area.getWidth() - 32, 0),
                                      juce::jmax (area.getHeight() - 2, 0)),
                juce::Justification::centredLeft, true);

    if (hasSubMenu)
    {
        const float xr = (float) (r.getRight() - 14);
        const float cy = (float) (r.getY() + r.getHeight() / 2);

        juce::Path arrow;
        arrow.startNewSubPath (xr - 3.0f, cy - 4.0f);
        arrow.lineTo (xr + 1.5f, cy);
        arrow.lineTo (xr - 3.0f, cy + 4.0f);
        g.strokePath (arrow, juce::PathStrokeType (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

void MenuBarLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                     const juce::String& sectionName)
{
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (headerFontHeight, juce::Font::bold));
    g.drawText (sectionName.toUpperCase(),
                juce::Rectangle<int> (area.getX() + 10, area.getY(), juce::jmax (area.getWidth() - 20, 0),
                                      juce::jmax (area.getHeight(), 0)),
                juce::Justification::centredLeft, true);
}

juce::Font MenuBarLookAndFeel::getPopupMenuFont() { return juce::Font (itemFontHeight); }

void MenuBarLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                    int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth,
                                                     idealHeight);
    idealHeight = isSeparator ? 6 : itemHeight;
}
