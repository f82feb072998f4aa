/*
 * Draws each rotary knob inside the square that fits the slider's bounds, with every size a
 * fraction of that square's side s. The layers are painted in order so each one covers the last:
 * shadow, body, cap, sheen, track, value arc, pointer, then the outline. The slider's own rotary
 * angles are ignored, and the arc always sweeps a fixed 1.6π. powerOn is set from outside and
 * switches the value arc and the pointer to their bypassed colours.
 */
#include "RotaryKnobLookAndFeel.h"

#include "gui/Palette.h"
#include "gui/RoundStroke.h"

#include <algorithm>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
} // namespace

void RotaryKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                              float, float, juce::Slider&)
{
    // For an 80×100 slider s is 80, and the body is an 80-pixel circle reduced by 4.8 on each
    // side, 70.4 across.
    const auto s = (float) std::min (width, height);
    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat();
    const auto body = juce::Rectangle<float> (s, s).withCentre (bounds.getCentre()).reduced (0.06f * s);
    const auto c = body.getCentre();
    const auto D = body.getWidth();

    g.setColour (Palette::knobShadowColour);
    // The shadow is the body shifted down by 5% of s.
    g.fillEllipse (body.translated (0.0f, 0.05f * s));

    g.setGradientFill (
        { Palette::knobBodyLightColour, body.getTopLeft(), Palette::knobBodyDarkColour, body.getBottomRight(), false });
    g.fillEllipse (body);

    const auto cap = body.reduced (0.1f * s);
    const auto d = cap.getWidth();
    g.setGradientFill (
        { Palette::knobCapLightColour, cap.getTopLeft(), Palette::knobCapDarkColour, cap.getBottomRight(), false });
    g.fillEllipse (cap);

    // The highlight covers the top 52% of the cap, inset by 12% of the cap's diameter.
    const auto sheen = cap.withHeight (0.52f * d).reduced (0.12f * d);
    g.setGradientFill ({ Palette::knobSheenColour, sheen.getCentreX(), sheen.getY(), Palette::clearWhite,
                         sheen.getCentreX(), sheen.getBottom(), false });
    g.fillEllipse (sheen);

    // Measured clockwise from twelve o'clock, 1.2π lies lower left and 2.8π lower right: a 288°
    // sweep with a 72° gap at the bottom.
    constexpr auto startAngle = 1.2f * pi;
    constexpr auto endAngle = 2.8f * pi;
    // The track sits just inside the body's edge: 0.5 × (70.4 − 4.8) = 32.8 in the 80×100 example.
    const auto radius = 0.5f * (D - 0.06f * s);

    juce::Path track;
    track.addCentredArc (c.x, c.y, radius, radius, 0.0f, startAngle, endAngle, true);
    g.setColour (Palette::knobTrackColour);
    g.strokePath (track, roundStroke (0.03f * s));

    // sliderPos runs linearly from 0 to 1 across the sweep; 0.5 gives 2π, pointing straight up.
    const auto angle = startAngle + sliderPos * (endAngle - startAngle);
    const auto valueColour = powerOn ? Palette::accentColour : Palette::textMutedColour;

    // At the minimum position no value arc is drawn.
    if (angle > startAngle)
    {
        juce::Path value;
        value.addCentredArc (c.x, c.y, radius, radius, 0.0f, startAngle, angle, true);
        // A wide translucent stroke beneath the narrow solid one gives the arc its glow.
        g.setColour (Palette::withAlphaByte (valueColour, 0x38));
        g.strokePath (value, roundStroke (0.08f * s));
        g.setColour (valueColour);
        g.strokePath (value, roundStroke (0.032f * s));
    }

    const auto p = std::max (0.024f * s, 2.0f);
    const auto length = 0.34f * d;
    juce::Path pointer;
    // Built pointing up from the origin, with y from −length to 0, then rotated by the angle and
    // moved to the centre.
    pointer.addRoundedRectangle (-p / 2.0f, -length, p, length, 0.4f * p);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (c));
    g.setColour (powerOn ? Palette::knobPointerColour : Palette::knobPointerBypassedColour);
    g.fillPath (pointer);

    g.setColour (Palette::shadowEdgeColour);
    g.drawEllipse (body, 1.0f);
}
