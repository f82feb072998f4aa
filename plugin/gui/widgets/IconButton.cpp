/*
 * Draws the menu bar's flat button in one of two looks, chosen at every paint by whether a caption
 * is set: a filled rounded frame with centred bold text, or an icon with a circle behind it while
 * hovered or pressed. The static geometry helpers take a size rather than a button, so other
 * components can reproduce the same frame, font and hover circle. getIconBounds builds on
 * getIconArea and applies the optional limit from setIconSize. Each setter repaints at once,
 * because painting reads only these fields.
 */
#include "IconButton.h"

#include "gui/Palette.h"
#include "gui/Rounding.h"

using Rounding::nearest;

namespace
{
// Corner radius shared by the caption frame's fill and its outline.
constexpr float cornerSize = 5.0f;
} // namespace

IconButton::IconButton (const juce::String& name) : juce::Button (name) {}

void IconButton::setText (juce::String newText)
{
    caption = std::move (newText);
    repaint();
}

void IconButton::setIcon (std::unique_ptr<juce::Drawable> newIcon)
{
    icon = std::move (newIcon);
    repaint();
}

void IconButton::setIconSize (float width, float height)
{
    hasIconSizeOverride = true;
    iconOverrideWidth = width;
    iconOverrideHeight = height;
    repaint();
}

void IconButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (caption.isNotEmpty())
        paintCaption (g, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    else
        paintIcon (g, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

juce::Rectangle<float> IconButton::getCaptionFrame (float width, float height) noexcept
{
    // Inset by half a pixel so the 1-pixel outline stays inside the bounds. A 100×30 button gives
    // (0.5, 0.5, 99, 29), and a button 1 pixel or less across gets zero size rather than a
    // negative one.
    return { 0.5f, 0.5f, juce::jmax (width - 1.0f, 0.0f), juce::jmax (height - 1.0f, 0.0f) };
}

void IconButton::drawCaptionFrame (juce::Graphics& g, juce::Rectangle<float> frame, bool highlighted, bool down)
{
    // Pressed takes precedence over hovered.
    g.setColour (down ? Palette::buttonDownColour : (highlighted ? Palette::buttonOverColour : Palette::buttonColour));
    g.fillRoundedRectangle (frame, cornerSize);
    g.setColour (Palette::controlOutlineColour);
    g.drawRoundedRectangle (frame, cornerSize, 1.0f);
}

juce::Font IconButton::getCaptionFont (float frameHeight)
{
    // Half the frame height, but never below 11: a 30-pixel button (frame 29) gets 14.5, and a
    // 16-pixel button gets 11.
    return juce::Font (juce::jmax (0.5f * frameHeight, 11.0f), juce::Font::bold);
}

void IconButton::paintCaption (juce::Graphics& g, bool highlighted, bool down)
{
    const auto frame = getCaptionFrame ((float) getWidth(), (float) getHeight());
    drawCaptionFrame (g, frame, highlighted, down);

    const auto font = getCaptionFont (frame.getHeight());
    // Ten percent of the frame width is kept free on each side.
    const float pad = 0.1f * frame.getWidth();
    const float available = juce::jmax (frame.getWidth() - 2.0f * pad, 0.0f);

    // Centred in the padded area by its measured width; a caption wider than that area starts
    // further left and is squeezed or shortened by the fitted drawing.
    const float textWidth = font.getStringWidthFloat (caption);
    // For a 100-wide button the frame is 99 wide, pad is 9.9 and available is 79.2. A 40-wide
    // caption then gives 0.5 + 9.9 + 39.6 − 20 = 30, so tx is 30. The leading 0.5 is the frame's
    // offset.
    const int tx = nearest (0.5f + pad + 0.5f * available - 0.5f * textWidth);

    g.setColour (Palette::buttonCaptionColour);
    g.setFont (font);
    // The text box runs from tx to 6 pixels short of the right edge (64 wide in the example
    // above), on a single line.
    g.drawFittedText (caption, tx, 0, getWidth() - tx - 6, getHeight(), juce::Justification::centredLeft, 1);
}

juce::Rectangle<float> IconButton::getIconArea (float width, float height) noexcept
{
    // A 3% margin on each side: a 40×30 button gets an area of 37.6×28.2.
    const float mx = 0.03f * width, my = 0.03f * height;
    return { mx, my, juce::jmax (width - 2.0f * mx, 0.0f), juce::jmax (height - 2.0f * my, 0.0f) };
}

juce::Rectangle<float> IconButton::getHoverCircle (float width, float height) noexcept
{
    const auto area = getIconArea (width, height);
    // The circle is inset a further 8% of the area on each side.
    const float kx = 0.08f * area.getWidth(), ky = 0.08f * area.getHeight();
    return { area.getX() + kx, area.getY() + ky, juce::jmax (area.getWidth() - 2.0f * kx, 0.0f),
             juce::jmax (area.getHeight() - 2.0f * ky, 0.0f) };
}

juce::Rectangle<float> IconButton::getIconBounds() const noexcept
{
    const auto area = getIconArea ((float) getWidth(), (float) getHeight());

    float w = 0.0f, h = 0.0f;

    if (hasIconSizeOverride)
    {
        // The override caps the icon's size but never makes it larger than the area.
        w = juce::jmin (area.getWidth(), iconOverrideWidth);
        h = juce::jmin (area.getHeight(), iconOverrideHeight);
    }
    else
    {
        // Without an override the icon is a square of 62% of the area's shorter side: 0.62 × 28.2
        // = 17.484 for the 40×30 example.
        w = h = 0.62f * juce::jmin (area.getWidth(), area.getHeight());
    }

    return juce::Rectangle<float> (w, h).withCentre (area.getCentre());
}

void IconButton::paintIcon (juce::Graphics& g, bool highlighted, bool down)
{
    if (highlighted || down)
    {
        const auto circle = getHoverCircle ((float) getWidth(), (float) getHeight());
        g.setColour (down ? Palette::hoverDownColour : Palette::hoverColour);
        g.fillEllipse (circle);
        g.setColour (down ? Palette::hoverDownOutlineColour : Palette::hoverOutlineColour);
        // The outline is 3% of the button height, and at least 1 pixel.
        g.drawEllipse (circle, juce::jmax (0.03f * (float) getHeight(), 1.0f));
    }

    // With no icon set, only the hover mark, if any, is drawn.
    if (icon != nullptr)
        icon->drawWithin (g, getIconBounds(), juce::RectanglePlacement::centred, 1.0f);
}
