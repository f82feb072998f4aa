/*
 * Paints the power button from the geometry that PanelGeometry::powerIcon gives for its size: a
 * rounded plate shaded by its press and hover state, then the power symbol, a ring open at the top
 * with a vertical bar through the gap. The symbol's colour, and the wide glow drawn beneath it,
 * follow isOn rather than the toggle state.
 */
#include "PowerButton.h"

#include "gui/Palette.h"
#include "gui/PanelGeometry.h"
#include "gui/RoundStroke.h"

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
} // namespace

void PowerButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto icon = PanelGeometry::powerIcon ((float) getWidth(), (float) getHeight());
    const auto& r = icon.frame;
    const auto base = down ? Palette::powerButtonDownColour
                           : (highlighted ? Palette::powerButtonOverColour : Palette::powerButtonColour);

    // A vertical gradient from a slightly brighter top edge down to the base colour at the bottom.
    g.setGradientFill ({ base.brighter (0.04f), 0.0f, r.getY(), base, 0.0f, r.getBottom(), false });
    g.fillRoundedRectangle (r, 10.0f);
    g.setColour (Palette::frameEdgeColour);
    g.drawRoundedRectangle (r, 10.0f, 1.0f);

    juce::Path ring, bar;
    // JUCE measures arc angles clockwise from twelve o'clock, so this leaves a gap of 0.22π on
    // each side of the top, where the bar stands.
    ring.addCentredArc (icon.centre.x, icon.centre.y, icon.radius, icon.radius, 0.0f, 0.22f * pi, 1.78f * pi, true);
    bar.startNewSubPath (icon.centre.x, icon.barTop);
    bar.lineTo (icon.centre.x, icon.barBottom);

    if (isOn)
    {
        // The wide glow stroke is drawn first, so the 2.2-wide symbol stroke lies on top of it.
        g.setColour (Palette::powerGlowColour);
        g.strokePath (ring, roundStroke (6.2f));
        g.strokePath (bar, roundStroke (6.2f));
    }

    g.setColour (isOn ? Palette::powerIconOnColour : Palette::powerIconOffColour);
    g.strokePath (ring, roundStroke (2.2f));
    g.strokePath (bar, roundStroke (2.2f));
}
