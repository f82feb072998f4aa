// The control panel's drawing: the static layer (background, frames, titles, captions, scales)
// and the live layer (meter segments, clip readout, transfer curve).

#include "ControlPanel.h"

#include "Palette.h"
#include "PanelGeometry.h"
#include "RoundStroke.h"
#include "TransferCurve.h"

using namespace PanelGeometry;

namespace
{
// Used only to turn the "OUTPUT" axis label of the transfer display a quarter turn.
constexpr float pi = juce::MathConstants<float>::pi;

// Whether the clip holds any pixel of the area. The context's own test compares with the clip's
// bounding box once the context scales, and a poll's repaint is a few small areas far apart.
bool clipHolds (juce::Graphics& g, juce::Rectangle<int> area)
{
    // The saved state puts the clip back on return, so the test leaves the caller's clip as it
    // was. reduceClipRegion reports whether any of the area survives. For example, a meter bar
    // outside a small repaint area gives false, and its segments are skipped.
    juce::Graphics::ScopedSaveState state (g);
    return g.reduceClipRegion (area);
}
} // namespace

// Either draws both layers straight into the context, or copies the cached static image and then
// draws the live layer over it. The copy must come first because the live parts are drawn on top
// of the static pixels.
void OstrelGUI::paint (juce::Graphics& g)
{
    // Copied onto whole physical pixels, an image drawn at the context's scale gives exactly the
    // pixels that drawing its content there would.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // A scale of 2.0 passes. 1.5 fails because it is fractional, and 0.5 fails because it is below
    // 1; both of those fall back to drawing directly.
    const auto wholeScale = scale >= 1.0f && juce::approximatelyEqual (scale, std::round (scale));

    // The fallback draws the same pixels, just without reusing an image.
    if (! cacheStaticLayer || ! wholeScale || ! liveAreasStayClear ((float) getWidth(), (float) getHeight()))
    {
        drawLayers (g, bothLayers);
        return;
    }

    // Rebuilds the image when it is null (first paint, or cleared by resized or a power change) or
    // when the scale has moved, e.g. the window went from a 1x to a 2x display. A 400 by 300 panel
    // at scale 2 gives an 800 by 600 image.
    if (staticLayerImage.isNull() || ! juce::approximatelyEqual (staticLayerScale, scale))
    {
        // Opaque, so without an alpha channel: copying it then writes pixels instead of blending them.
        staticLayerImage = juce::Image (juce::Image::RGB, nearest ((float) getWidth() * scale),
                                        nearest ((float) getHeight() * scale), true, juce::SoftwareImageType());
        // Stored with the image so the next paint can tell whether the image still matches the
        // context.
        staticLayerScale = scale;

        juce::Graphics imageContext (staticLayerImage);
        // The transform lets drawLayers keep working in the panel's own coordinates while filling
        // the image's physical pixels.
        imageContext.addTransform (juce::AffineTransform::scale (scale));
        // Static drawing reads shown.powerOn, so the image holds the power state it was drawn
        // with; showLiveState clears it when that state changes.
        drawLayers (imageContext, staticLayer);
    }

    copyStaticLayer (g, scale);
    drawLayers (g, liveLayer);
}

void OstrelGUI::copyStaticLayer (juce::Graphics& g, float scale) const
{
    // Copying under a clip costs in proportion to the part of the image the copy covers, and a
    // poll's repaint is a few small areas far apart. So each live area in the clip is copied on
    // its own and taken out of the clip, then whatever the clip still holds is copied in one piece.
    juce::Graphics::ScopedSaveState state (g);
    // Full opacity makes each copy replace the pixels underneath, whatever opacity the context
    // carried in.
    g.setOpacity (1.0f);

    const auto copy = [&] (juce::Rectangle<int> area)
    {
        // A live area that reaches past the panel's edge is trimmed first, so the pixel rectangle
        // stays inside the image.
        area = area.getIntersection (getLocalBounds());

        if (area.isEmpty())
            return;

        // At a whole-number scale the area's corner falls on a pixel of the image.
        const auto pixels = (area.toFloat() * scale).toNearestInt();
        // The copy is clipped out of the image and then scaled down, so it is placed at a
        // whole-pixel offset and needs no resampling.
        g.drawImageTransformed (
            staticLayerImage.getClippedImage (pixels),
            juce::AffineTransform::scale (1.0f / scale).translated ((float) area.getX(), (float) area.getY()));
    };

    // Taking each copied area out of the clip stops the final copy from covering it again. When a
    // repaint held only live areas, the clip ends up empty and the final copy is skipped.
    for (auto area : liveAreas.all())
    {
        if (clipHolds (g, area))
        {
            copy (area);
            g.excludeClipRegion (area);
        }
    }

    // What remains is copied by its bounding box; the clip still limits the pixels actually
    // written. After a full repaint this is the whole panel minus the live areas.
    if (! g.isClipEmpty())
        copy (g.getClipBounds());
}

// The layer mask is passed down unchanged, so the same call order serves the direct pass, the
// image pass and the live-only pass.
void OstrelGUI::drawLayers (juce::Graphics& g, int layers) const
{
    if ((layers & staticLayer) != 0)
    {
        const auto W = (float) getWidth();
        const auto H = (float) getHeight();
        // brandPanelBounds comes from resized, so the layout used here matches the children's
        // bounds only after a resize has run.
        const auto layout = paintLayout (W, H, brandPanelBounds);

        g.fillAll (backgroundColour);

        const auto& outer = layout.outerPanel;
        g.setGradientFill ({ panelColour.brighter (0.04f), 0.0f, outer.getY(), panelColour.darker (0.15f), 0.0f,
                             outer.getBottom(), false });
        g.fillRoundedRectangle (outer, 18.0f);
        g.setColour (panelEdgeColour);
        g.drawRoundedRectangle (outer, 18.0f, 1.0f);
        g.setColour (panelInnerEdgeColour);
        g.drawRoundedRectangle (outer.reduced (1.0f), 17.0f, 1.0f);

        // A hairline every 7 pixels, with every third one stronger: x = 0, 21, 42 are strong, and
        // 7, 14, 28 are ordinary.
        for (int x = 0; x < getWidth(); x += 7)
        {
            g.setColour (x % 21 == 0 ? Palette::strongHairlineColour : Palette::hairlineColour);
            g.drawVerticalLine (x, 0.0f, H);
        }

        // The title and subtitle colours follow the power state, which is one reason a power
        // change discards the cached image.
        g.setColour (shown.powerOn ? textColour : textDimColour);
        g.setFont (juce::Font (layout.title.fontHeight, juce::Font::bold));
        g.drawFittedText ("OSTREL", layout.title.box, juce::Justification::centred, 1);

        g.setColour (shown.powerOn ? accentColour : textMutedColour);
        g.setFont (juce::Font (layout.subtitle.fontHeight, juce::Font::plain));
        g.drawFittedText ("PEAK SHAPER & LOUDNESS CLIPPER", layout.subtitle.box, juce::Justification::centred, 1);
    }

    drawPanels (g, layers);
}

// Each panel part is drawn in a fixed order, with later parts covering earlier ones. The meters,
// the display and the clip meter are called whatever the mask is; they check it themselves and
// draw only their live parts during a live-only pass.
void OstrelGUI::drawPanels (juce::Graphics& g, int layers) const
{
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    const auto layout = paintLayout (W, H, brandPanelBounds);
    const auto titleColour = shown.powerOn ? textColour : textDimColour;

    drawStereoMeter (g, layout.inputPanel, 0, "INPUT", layers);
    drawStereoMeter (g, layout.outputPanel, 2, "OUTPUT", layers);

    if ((layers & staticLayer) != 0)
    {
        // The centre frame is drawn before the display and the clip meter so that they sit on top
        // of it.
        drawPanelFrame (g, layout.centrePanel, 14.0f);

        g.setColour (titleColour);
        g.setFont (juce::Font (layout.modeTitle.fontHeight, juce::Font::bold));
        g.drawFittedText ("MODE", layout.modeTitle.box, juce::Justification::centredLeft, 1);
        g.setFont (juce::Font (layout.shapeTitle.fontHeight, juce::Font::bold));
        g.drawFittedText ("SHAPE", layout.shapeTitle.box, juce::Justification::centred, 1);
    }

    drawTransferDisplay (g, layout.display, layers);
    drawClipMeter (g, layout.centrePanel, layers);

    // Everything from here on is static.
    if ((layers & staticLayer) == 0)
        return;

    // Captions are placed from each slider's bounds, which resized sets.
    for (auto knob : { inputKnob, ceilingKnob, driveKnob, mixKnob, masterKnob })
        drawCaption (g, knobs[(size_t) knob]);

    // Before a resize, or when the layout leaves no room, the brand panel has zero width or height
    // and is skipped entirely.
    const auto hasBrandPanel = brandPanelBounds.getWidth() > 0.0f && brandPanelBounds.getHeight() > 0.0f;

    if (hasBrandPanel)
    {
        drawPanelFrame (g, brandPanelBounds, 12.0f);

        if (logoDrawable != nullptr)
        {
            // logoDrawable is a shared_ptr, so this const method may still change the drawable.
            // The check means the alpha is set only the first time.
            if (! juce::approximatelyEqual (logoDrawable->getAlpha(), 0.8f))
                logoDrawable->setAlpha (0.8f);

            // Drawing at an opacity below 1 composites through a layer the size of the clip;
            // clipping to the logo's own area first keeps that layer small.
            const auto area = logoArea (brandPanelBounds);
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (area.getSmallestIntegerContainer());
            logoDrawable->drawWithin (g, area, juce::RectanglePlacement::centred, 0.5f);
        }

        const auto name = brandNameBox (brandPanelBounds);
        // The name is dimmed further while the plug-in is bypassed.
        g.setColour ((shown.powerOn ? textDimColour : textMutedColour.brighter (0.08f)).withMultipliedAlpha (0.8f));
        g.setFont (juce::Font (name.fontHeight, juce::Font::bold));
        g.drawFittedText ("LARKFEN AUDIO", name.box, juce::Justification::centred, 1);
    }

    for (auto knob : { edgeKnob, lowProtectKnob })
        drawCaption (g, knobs[(size_t) knob]);

    g.setColour (titleColour);
    g.setFont (juce::Font (layout.oversamplingTitle.fontHeight, juce::Font::bold));
    g.drawFittedText ("OVERSAMPLING", layout.oversamplingTitle.box, juce::Justification::centred, 1);

    // The shape knob has no caption of its own: the "SHAPE" title beside it names it.
}

// Fills with a top-to-bottom gradient, then draws an outer edge and a shadow edge inset by one
// pixel. The inset edge's corner shrinks by one pixel and is kept from going negative.
void OstrelGUI::drawPanelFrame (juce::Graphics& g, juce::Rectangle<float> r, float cornerSize) const
{
    g.setGradientFill (
        { frameColour.brighter (0.03f), 0.0f, r.getY(), frameColour.darker (0.02f), 0.0f, r.getBottom(), false });
    g.fillRoundedRectangle (r, cornerSize);

    g.setColour (frameEdgeColour);
    g.drawRoundedRectangle (r, cornerSize, 1.0f);
    g.setColour (Palette::shadowEdgeColour);
    g.drawRoundedRectangle (r.reduced (1.0f), std::max (0.0f, cornerSize - 1.0f), 1.0f);

    // The sheen covers the top 16% of the frame; a 200-pixel-tall panel gets a 32-pixel band.
    const auto band = r.withHeight (std::min (r.getHeight(), 0.16f * r.getHeight()));
    g.setGradientFill ({ Palette::sheenColour, band.getCentreX(), band.getY(), Palette::clearWhite, band.getCentreX(),
                         band.getBottom(), false });
    g.fillRoundedRectangle (band, cornerSize);
}

void OstrelGUI::drawCaption (juce::Graphics& g, const Knob& knob) const
{
    const juce::String text (knob.row->caption);

    // A row without caption text draws nothing.
    if (text.isEmpty())
        return;

    const auto caption = captionBox (knob.slider.getBounds().toFloat());
    g.setColour (shown.powerOn ? textColour : textDimColour);
    g.setFont (juce::Font (caption.fontHeight, juce::Font::bold));
    g.drawFittedText (text, caption.box, juce::Justification::centred, 1);
}

// firstBar selects this meter's two entries in meterSegments and meterBars: 0 for input L and R, 2
// for output L and R.
void OstrelGUI::drawStereoMeter (juce::Graphics& g, juce::Rectangle<float> area, size_t firstBar,
                                 const juce::String& label, int layers) const
{
    const auto powerOn = shown.powerOn;
    const auto m = stereoMeterLayout (area);

    if ((layers & staticLayer) != 0)
    {
        drawPanelFrame (g, area, 12.0f);

        g.setColour (powerOn ? textColour : textDimColour);
        g.setFont (juce::Font (m.label.fontHeight, juce::Font::bold));
        g.drawFittedText (label, m.label.box, juce::Justification::centred, 1);
    }

    for (size_t bar = 0; bar < 2; ++bar)
    {
        const auto& well = m.wells[bar];

        if ((layers & staticLayer) != 0)
        {
            g.setColour (Palette::meterWellColour);
            g.fillRoundedRectangle (well, 7.0f);
            g.setColour (Palette::shadowEdgeColour);
            g.drawRoundedRectangle (well, 7.0f, 1.0f);
        }

        // In a live pass, a bar outside the clip is skipped. Every segment of a drawn bar is
        // painted, lit or not, so unlit segments cover whatever was lit before.
        if ((layers & liveLayer) == 0 || ! clipHolds (g, liveAreas.meterBars[firstBar + bar]))
            continue;

        // With lit = 5, segments 0 to 4 get the lit colour and an outline grown by one pixel; the
        // rest get the off colour.
        const auto lit = shown.meterSegments[firstBar + bar];

        for (int i = 0; i < stereoSegments; ++i)
        {
            const auto segment = stereoSegment (well, i);
            const auto colour = segmentColour (i, stereoSegments, i < lit, 0.92f, meterColour, meterOffColour);
            g.setColour (colour);
            g.fillRect (segment);

            if (i < lit)
            {
                g.setColour (Palette::withAlphaByte (colour, 0x57));
                g.drawRect (segment.expanded (1.0f), 1.0f);
            }
        }
    }

    if ((layers & staticLayer) == 0)
        return;

    const auto scaleColour = powerOn ? textMutedColour : textMutedColour.brighter (0.15f);

    g.setColour (powerOn ? textDimColour : textMutedColour.brighter (0.15f));
    g.setFont (juce::Font (m.channelLetters[0].fontHeight, juce::Font::bold));
    g.drawFittedText ("L", m.channelLetters[0].box, juce::Justification::centred, 1);
    g.drawFittedText ("R", m.channelLetters[1].box, juce::Justification::centred, 1);

    g.setColour (scaleColour);
    g.setFont (juce::Font (m.scaleFontHeight, juce::Font::plain));
    // The six marks pair with m.scaleBoxes by index.
    const std::array<const char*, 6> scale { "0", "-12", "-24", "-36", "-48", "-INF" };

    for (size_t j = 0; j < scale.size(); ++j)
        g.drawFittedText (scale[j], m.scaleBoxes[j], juce::Justification::centredRight, 1);
}

// Static and live parts are interleaved (well, segments, scale, readout), so the stacking order is
// the same whether both layers are drawn in one pass or in two.
void OstrelGUI::drawClipMeter (juce::Graphics& g, juce::Rectangle<float> centrePanel, int layers) const
{
    const auto powerOn = shown.powerOn;
    const auto c = clipMeterLayout (centrePanel);
    const auto drawsStatic = (layers & staticLayer) != 0;
    const auto drawsLive = (layers & liveLayer) != 0;

    if (drawsStatic)
    {
        drawPanelFrame (g, c.panel, 10.0f);

        g.setColour (powerOn ? textColour : textDimColour);
        g.setFont (juce::Font (c.title.fontHeight, juce::Font::bold));
        g.drawFittedText ("CLIP AMOUNT", c.title.box, juce::Justification::centredLeft, 2);

        g.setColour (Palette::meterWellColour);
        g.fillRoundedRectangle (c.well, 7.0f);
        g.setColour (Palette::shadowEdgeColour);
        g.drawRoundedRectangle (c.well, 7.0f, 1.0f);
    }

    if (drawsLive && clipHolds (g, liveAreas.clipBar))
    {
        for (int i = 0; i < clipSegments; ++i)
        {
            // shown.clipSegments = 3 lights segments 0 to 2 and leaves the rest off.
            g.setColour (segmentColour (i, clipSegments, i < shown.clipSegments, 0.78f, meterColour, meterOffColour));
            g.fillRect (clipSegment (c.well, c.segmentHeight, i));
        }
    }

    if (drawsStatic)
    {
        g.setColour (powerOn ? textDimColour : Palette::bypassedClipScaleColour);
        g.setFont (juce::Font (c.scaleFontHeight, juce::Font::plain));
        g.drawFittedText ("100%", c.scaleBoxes[0], juce::Justification::topLeft, 1);
        g.drawFittedText ("75%", c.scaleBoxes[1], juce::Justification::centredLeft, 1);
        g.drawFittedText ("50%", c.scaleBoxes[2], juce::Justification::centredLeft, 1);
        g.drawFittedText ("25%", c.scaleBoxes[3], juce::Justification::centredLeft, 1);
        g.drawFittedText ("0%", c.scaleBoxes[4], juce::Justification::bottomLeft, 1);
    }

    if (drawsLive && clipHolds (g, liveAreas.clipReadout))
    {
        g.setColour (powerOn ? accentColour : textMutedColour);
        g.setFont (juce::Font (c.readout.fontHeight, juce::Font::bold));
        g.drawFittedText (shown.clipReadout, c.readout.box, juce::Justification::centredLeft, 1);
    }
}

void OstrelGUI::drawTransferDisplay (juce::Graphics& g, juce::Rectangle<float> display, int layers) const
{
    const auto xd = display.getX();
    const auto yd = display.getY();
    const auto wd = display.getWidth();
    const auto hd = display.getHeight();

    if ((layers & staticLayer) != 0)
    {
        g.setColour (Palette::displayColour);
        g.fillRoundedRectangle (display, 10.0f);
        g.setColour (Palette::displayOutlineColour);
        g.drawRoundedRectangle (display, 10.0f, 1.2f);

        // The grid and the unity diagonal appear only while powered, and they belong to the cached
        // static image.
        if (shown.powerOn)
        {
            g.setColour (gridColour);

            for (auto x : gridLines (xd, wd))
                g.drawVerticalLine (x, yd, yd + hd);

            for (auto y : gridLines (yd, hd))
                g.drawHorizontalLine (y, xd, xd + wd);

            juce::Path diagonal;
            diagonal.startNewSubPath (xd, yd + hd);
            diagonal.lineTo (xd + wd, yd);
            g.setColour (Palette::diagonalColour);
            g.strokePath (diagonal, roundStroke (1.3f));
        }
    }

    // The curve and, drawn over it, the axis labels.
    if (! shown.powerOn || (layers & liveLayer) == 0 || ! clipHolds (g, liveAreas.transferCurve))
        return;

    // The order is input, drive, ceiling, shape, raw mode, as readLiveState fills it.
    const auto& in = shown.curveInputs;
    const auto transfer = TransferCurve::make (in[0], in[1], in[2], in[3], in[4]);
    juce::Path curve;

    // 160 samples sweep the input from -1 to +1 across the display's width. i = 0 gives -1 at the
    // left edge, i = 159 gives +1 at the right edge, and i = 80 gives about 0.006.
    for (int i = 0; i < 160; ++i)
    {
        const auto position = (float) i / 159.0f;
        const juce::Point<float> point (xd + position * wd, curveY (display, transfer.output (2.0f * position - 1.0f)));

        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }

    // The fill follows the curve, then closes along the display's bottom corners. Its gradient
    // fades from tinted accent at the top to transparent at the bottom.
    auto fill = curve;
    fill.lineTo (xd + wd, yd + hd);
    fill.lineTo (xd, yd + hd);
    fill.closeSubPath();
    g.setGradientFill ({ Palette::withAlphaByte (accentColour, 0x3d), xd + wd / 2.0f, yd,
                         juce::Colours::transparentBlack, xd + wd / 2.0f, yd + hd, false });
    g.fillPath (fill);

    // A wide faint stroke is drawn under a narrow solid one, giving the line a glow.
    g.setColour (Palette::withAlphaByte (accentColour, 0x2e));
    g.strokePath (curve, roundStroke (7.0f));
    g.setColour (accentColour);
    g.strokePath (curve, roundStroke (2.2f));

    const auto labels = transferLabels (display);
    g.setColour (textDimColour);
    g.setFont (juce::Font (labels.fontHeight, juce::Font::bold));
    g.drawFittedText ("INPUT", labels.input, juce::Justification::centred, 1);

    const auto outputBox = labels.output.toFloat();
    // The saved state keeps the rotation from lasting past the label. Rotating by minus a quarter
    // turn about the box centre makes "OUTPUT" read from bottom to top while staying centred on
    // its box.
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::rotation (-pi / 2.0f, outputBox.getCentreX(), outputBox.getCentreY()));
    g.drawFittedText ("OUTPUT", labels.output, juce::Justification::centred, 1);
}
