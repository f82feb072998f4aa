/*
 * Draws the menu bar's popup menus by overriding LookAndFeel_V4 hooks: a gradient background with
 * two outlines, items with a highlight fill, bold text while ticked and a chevron for submenus,
 * upper-case section headers, and item sizes. The public fields itemFontHeight, headerFontHeight
 * and itemHeight drive both drawing and measuring. getIdealPopupMenuItemSize and drawPopupMenuItem
 * must agree on them, so the measured width leaves room for the insets the item drawing uses.
 */
#include "MenuBarLookAndFeel.h"

#include "Palette.h"

#include <cmath>

void MenuBarLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // The background is inset one pixel so its 1-pixel outline stays inside the menu; jmax keeps
    // the size at zero for menus under 2 pixels. For example, width 200 fills x from 1 to 199.
    const juce::Rectangle<float> outer (1.0f, 1.0f, (float) juce::jmax (width - 2, 0),
                                        (float) juce::jmax (height - 2, 0));
    g.setGradientFill (juce::ColourGradient (Palette::menuTopColour, 0.0f, 0.0f, Palette::menuBottomColour, 0.0f,
                                             (float) height, false));
    g.fillRect (outer);
    g.setColour (Palette::controlOutlineColour);
    g.drawRect (outer, 1.0f);
    g.setColour (Palette::menuInnerOutlineColour);
    // A second outline sits two pixels inside the outer one.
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
        // A separator line stops 8 px short of either edge; when the item is 16 px wide or less
        // nothing is drawn, but the item still returns here and never draws text.
        const int left = area.getX() + 8, right = area.getRight() - 8;

        if (right > left)
        {
            g.setColour (Palette::menuSeparatorColour);
            g.drawHorizontalLine (area.getY() + area.getHeight() / 2, (float) left, (float) right);
        }

        return;
    }

    // The highlight box is inset 4 px at the sides and 1 px at the top and bottom; the chevron
    // below is placed from it.
    const juce::Rectangle<int> r (area.getX() + 4, area.getY() + 1, juce::jmax (area.getWidth() - 8, 0),
                                  juce::jmax (area.getHeight() - 2, 0));
    auto textColour = Palette::menuTextColour;

    if (isHighlighted)
    {
        g.setColour (Palette::menuHighlightColour);
        g.fillRect (r);
        textColour = Palette::menuHighlightedTextColour;
    }

    // A ticked item is marked by its bold font alone.
    g.setColour (textColour);
    g.setFont (juce::Font (itemFontHeight, isTicked ? juce::Font::bold : juce::Font::plain));
    // The text box is inset 16 px on each side, and text too long for it is cut short with an
    // ellipsis.
    g.drawText (text,
                juce::Rectangle<int> (area.getX() + 16, area.getY() + 1, juce::jmax (area.getWidth() - 32, 0),
                                      juce::jmax (area.getHeight() - 2, 0)),
                juce::Justification::centredLeft, true);

    if (hasSubMenu)
    {
        // The chevron is drawn in the current text colour, 14 px left of the highlight box's right
        // edge: it is 8 px tall and points right, 4.5 px deep.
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
    g.setColour (Palette::menuHeaderColour);
    g.setFont (juce::Font (headerFontHeight, juce::Font::bold));
    // Section names are drawn upper-cased, inset 10 px on each side.
    g.drawText (sectionName.toUpperCase(),
                juce::Rectangle<int> (area.getX() + 10, area.getY(), juce::jmax (area.getWidth() - 20, 0),
                                      juce::jmax (area.getHeight(), 0)),
                juce::Justification::centredLeft, true);
}

juce::Font MenuBarLookAndFeel::getPopupMenuFont() { return juce::Font (itemFontHeight); }

void MenuBarLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                    int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    // The base call sets idealWidth; the height is then replaced: 6 px for a separator and
    // itemHeight for anything else.
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth,
                                                     idealHeight);
    idealHeight = isSeparator ? 6 : itemHeight;

    // The framework measures with a font shrunk to the standard height; drawPopupMenuItem draws
    // with itemFontHeight, in bold while ticked, 16 pixels in from either side.
    if (! isSeparator)
        idealWidth = juce::jmax (
            idealWidth,
            (int) std::ceil (juce::Font (itemFontHeight, juce::Font::bold).getStringWidthFloat (text)) + 33);
}
