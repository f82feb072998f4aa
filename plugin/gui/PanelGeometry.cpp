/*
 * Computes every rectangle, font height and segment of the control panel from its size W by H,
 * mostly as proportions so the layout scales. bodyRegions is the shared skeleton. childLayout
 * places the child components from it with a knob column of 0.146 of the content width, and
 * paintLayout places the painted areas with 0.11, so their centre panels differ. The meter, clip
 * meter and transfer display helpers take boxes from paintLayout. liveAreas runs them again to
 * find the pixel areas that change with the readings, and the remaining functions give segment
 * colours, readout text and the power icon.
 */
#include "PanelGeometry.h"

#include "Palette.h"

#include <algorithm>

namespace PanelGeometry
{
BodyRegions bodyRegions (float W, float H, float knobColumnShare) noexcept
{
    BodyRegions b;
    // Example with W 1000 and H 600: the content is inset 22 and 12, giving the box (22, 12, 956,
    // 576).
    b.content = Box (0.0f, 0.0f, W, H).reduced (0.022f * W, 0.02f * H);
    const auto cw = b.content.getWidth();

    auto body = b.content;
    // A header strip of 11% of H, 66 px in the example, is taken off, leaving the body (22, 78,
    // 956, 510).
    body.removeFromTop (0.11f * H);
    b.body = body;

    // Side columns take 12.8% of the content width each, 122.4 px in the example, with gaps of 1%
    // of W.
    b.leftColumn = body.removeFromLeft (0.128f * cw);
    body.removeFromLeft (0.01f * W);
    b.rightColumn = body.removeFromRight (0.128f * cw);
    body.removeFromRight (0.01f * W);
    // The knob column is cut from the right of what is left, so it sits just inside the right
    // column; the centre gets the rest.
    b.knobColumn = body.removeFromRight (knobColumnShare * cw);
    body.removeFromRight (0.008f * W);
    b.centre = body;

    const auto bodyH = b.body.getHeight();
    // The main row takes 76% of the body; the bottom row below it spans the full content width.
    b.mainHeight = 0.76f * bodyH;
    b.bottomRow = { b.content.getX(), b.body.getY() + b.mainHeight, cw, bodyH - b.mainHeight };

    const auto top = b.body.getY() + 6.0f;
    // Panels are inset 6 px at top and bottom of the main row, and the height is clamped at zero
    // for very small sizes.
    const auto height = std::max (0.0f, b.mainHeight - 12.0f);
    const auto atMainRow = [&] (Box column) { return Box (column.getX(), top, column.getWidth(), height); };

    b.inputPanel = atMainRow (b.leftColumn);
    b.outputPanel = atMainRow (b.rightColumn);
    b.knobPanel = atMainRow (b.knobColumn);
    // The centre panel is narrowed a further 1% of W on each side.
    b.centrePanel = atMainRow (b.centre).reduced (0.01f * W, 0.0f);
    return b;
}

BottomRowCells bottomRowCells (Box row, float W, CellShares shares) noexcept
{
    // The two modes differ only in what the edge and low-protect fractions are taken of. Example
    // with a row 500 wide and W 1000: the margin is 20 and the lead-in 4.8, leaving 475.2. With
    // ofWhatIsLeft the edge cell is 0.19 × 475.2, which is 90.3; with ofRowLessMargin it is 0.19 ×
    // 480, which is 91.2.
    const auto ofWhatIsLeft = shares == CellShares::ofWhatIsLeft;
    const auto margin = 0.04f * row.getWidth();
    const auto rowLessMargin = row.getWidth() - margin;

    BottomRowCells cells;
    row.removeFromLeft (margin);
    row.removeFromLeft (ofWhatIsLeft ? 0.4f * (0.012f * W) : 0.4f * 0.012f * W);
    cells.edge = row.removeFromLeft (0.19f * (ofWhatIsLeft ? row.getWidth() : rowLessMargin));
    row.removeFromLeft (0.012f * W);
    cells.lowProtect = row.removeFromLeft (0.21f * (ofWhatIsLeft ? row.getWidth() : rowLessMargin));
    row.removeFromLeft (0.012f * W);
    // The oversampling cell gets whatever width remains.
    cells.oversampling = row;
    return cells;
}

ChildLayout childLayout (float W, float H) noexcept
{
    ChildLayout l;
    const auto b = bodyRegions (W, H, 0.146f);
    const auto cw = b.content.getWidth();

    l.inputPanel = b.inputPanel;
    l.outputPanel = b.outputPanel;

    // Knob column: ceiling, drive and mix in three cells.
    {
        // The knob panel's interior is split into three equal cells separated by two gaps of 4.5%
        // of its height.
        auto inner = b.knobPanel.reduced (0.06f * b.knobPanel.getWidth(), 0.05f * b.knobPanel.getHeight());
        const auto gap = 0.045f * inner.getHeight();
        const auto cellHeight = (inner.getHeight() - 2.0f * gap) / 3.0f;
        const auto placeIn = [] (Box cell)
        {
            // Each knob is the smaller of 72% of the cell height and 84% of its width, centred and
            // then lifted by 1% of the cell height.
            const auto s = std::min (0.72f * cell.getHeight(), 0.84f * cell.getWidth());
            return centredSquare (cell, s).translated (0.0f, -0.01f * cell.getHeight());
        };

        const auto ceilingCell = inner.removeFromTop (cellHeight);
        inner.removeFromTop (gap);
        const auto driveCell = inner.removeFromTop (cellHeight);
        inner.removeFromTop (gap);

        l.knobs[ceilingKnob] = rounded (placeIn (ceilingCell));
        l.knobs[driveKnob] = rounded (placeIn (driveCell));
        // The mix knob uses what remains after two cells and two gaps, which equals one cell
        // height up to float rounding.
        l.knobs[mixKnob] = rounded (placeIn (inner));
    }

    // Centre: the mode buttons and the shape knob in the top strip.
    {
        auto inner = b.centrePanel.reduced (0.04f * b.centrePanel.getWidth(), 0.08f * b.centrePanel.getHeight());
        auto strip = inner.removeFromTop (0.2f * inner.getHeight());
        const auto stripHeight = strip.getHeight();
        const auto modeArea = strip.removeFromLeft (0.46f * strip.getWidth());

        const auto total = 0.96f * modeArea.getWidth();
        const auto bw = total / 3.0f;
        const auto top = strip.getY() + 0.56f * stripHeight;
        const auto height = 0.34f * stripHeight;
        const auto x0 = modeArea.getX();
        l.modeButtons[0] = rounded ({ x0, top, bw, height });
        l.modeButtons[1] = rounded ({ x0 + bw, top, bw, height });
        // The third button takes total minus two widths, so the three buttons together span
        // exactly total.
        l.modeButtons[2] = rounded ({ x0 + 2.0f * bw, top, total - 2.0f * bw, height });

        const auto r = strip.getWidth();
        const auto s = std::min (0.72f * stripHeight, 0.22f * r);
        // The shape knob is centred in the strip right of the mode area, moved right by 1% of that
        // width and up by 20% of the strip height.
        l.knobs[shapeKnob] = rounded (centredSquare (strip, s).translated (0.01f * r, -0.2f * stripHeight));
    }

    // Bottom row: brand panel, edge and low-protect knobs, oversampling buttons.
    {
        auto row = b.bottomRow;
        const auto rowHeight = row.getHeight();
        const auto brandArea = row.removeFromRight (0.28f * cw);
        l.brandPanel = brandArea.reduced (0.02f * brandArea.getWidth(), 0.08f * brandArea.getHeight());

        row.removeFromRight (0.012f * W);
        const auto cells = bottomRowCells (row, W, CellShares::ofWhatIsLeft);
        const auto& edgeCell = cells.edge;
        const auto& lowProtectCell = cells.lowProtect;
        const auto& area = cells.oversampling;

        // The edge knob's side is capped at 60% of the row height or 88% of its cell width; low
        // protect uses 68% of its cell width.
        l.knobs[edgeKnob] =
            rounded (centredSquare (edgeCell, std::min (0.6f * rowHeight, 0.88f * edgeCell.getWidth())));
        l.knobs[lowProtectKnob] =
            rounded (centredSquare (lowProtectCell, std::min (0.6f * rowHeight, 0.68f * lowProtectCell.getWidth())));

        const auto h = 0.22f * rowHeight;
        const auto top = area.getY() + rowHeight / 2.0f - h / 2.0f;
        const auto total = 0.8f * area.getWidth();
        // Four oversampling buttons share 80% of the area's width, starting 8% in; the last takes
        // the remainder so their widths add up to total.
        const auto bw = total / 4.0f;
        const auto x0 = area.getX() + 0.08f * area.getWidth();

        for (int i = 0; i < 3; ++i)
            l.oversamplingButtons[(size_t) i] = rounded ({ x0 + (float) i * bw, top, bw, h });

        l.oversamplingButtons[3] = rounded ({ x0 + 3.0f * bw, top, total - 3.0f * bw, h });
    }

    // Input and master knobs below the meters of their side panels.
    const auto meterKnob = [] (Box panel)
    {
        auto inner = panel.reduced (0.16f * panel.getWidth(), 0.1f * panel.getHeight());
        // Removing 11% and then 72% of the interior leaves the bottom part below the meter. The
        // knob's area starts 18% down that part and is 78% of its height.
        inner.removeFromTop (0.11f * inner.getHeight());
        inner.removeFromTop (0.72f * inner.getHeight());
        const auto r = inner.getHeight();
        const Box area (inner.getX(), inner.getY() + 0.18f * r, inner.getWidth(), 0.78f * r);
        const auto s = std::min (0.92f * area.getHeight(), 0.92f * area.getWidth());
        return centredSquare (area, s).translated (0.0f, 0.02f * area.getHeight());
    };

    l.knobs[inputKnob] = rounded (meterKnob (b.inputPanel));
    l.knobs[masterKnob] = rounded (meterKnob (b.outputPanel));

    // The power button's side is the smaller of 8% of H and 4.4% of W. It is centred over the
    // output panel, with 72% of the button above the panel's top.
    const auto side = std::min (0.08f * H, 0.044f * W);
    l.powerButton =
        rounded ({ b.outputPanel.getCentreX() - side / 2.0f, b.outputPanel.getY() - 0.72f * side, side, side });

    l.valueLabelFontHeight = 0.025f * H;

    for (size_t i = 0; i < numKnobs; ++i)
    {
        const auto k = l.knobs[i];
        // Value labels sit directly under each knob and are 20 px tall; the shape knob's label
        // starts one pixel higher and is 22 px tall.
        l.valueLabels[i] = i == shapeKnob ? IntBox (k.getX(), k.getBottom() - 1, k.getWidth(), 22)
                                          : IntBox (k.getX(), k.getBottom(), k.getWidth(), 20);
    }

    return l;
}

PaintLayout paintLayout (float W, float H, Box brandPanel) noexcept
{
    PaintLayout p;
    p.outerPanel = Box (0.0f, 0.0f, W, H).reduced (0.012f * W, 0.012f * H);

    // Example with H 600: hh is 72, the title area starts at 8.64 and is 63.36 tall with a 30.4 px
    // font; the subtitle is the bottom 17.7 px of it, with an 11 px font.
    const auto hh = 0.12f * H;
    const Box titleArea (0.0f, 0.12f * hh, W, 0.88f * hh);
    p.title = { rounded (titleArea), 0.48f * titleArea.getHeight() };
    const auto sh = 0.28f * titleArea.getHeight();
    p.subtitle = { rounded ({ 0.0f, titleArea.getBottom() - sh, W, sh }), 0.62f * sh };

    // The narrower knob share here leaves the centre panel wider than the one childLayout uses.
    const auto b = bodyRegions (W, H, 0.11f);
    p.inputPanel = b.inputPanel;
    p.outputPanel = b.outputPanel;
    p.centrePanel = b.centrePanel;
    p.bottomRow = b.bottomRow;

    const auto& P = b.centrePanel;
    auto inner = P.reduced (0.05f * P.getWidth(), 0.06f * P.getHeight());
    const auto iw = inner.getWidth();
    const auto strip = inner.removeFromTop (0.18f * inner.getHeight());
    const auto sH = strip.getHeight();
    p.modeTitle = { rounded ({ strip.getX(), strip.getY(), 0.42f * iw, 0.72f * sH }), 0.38f * sH };
    // The shape title starts after the 42% mode part plus a fifth of the remaining 58%.
    p.shapeTitle = { truncated ({ strip.getX() + 0.42f * iw + 0.2f * 0.58f * iw, strip.getY(), 0.58f * iw, sH }),
                     0.35f * sH };

    const auto g = std::min (inner.getHeight(), 0.026f * P.getHeight());
    // The display starts g + 4 below the strip and stops 4 px above the bottom of the interior.
    p.display = { inner.getX(), strip.getBottom() + g + 4.0f, std::min (iw, 0.82f * iw), inner.getHeight() - g - 8.0f };

    auto row = b.bottomRow.reduced (0.0f, 0.005f * H);
    const auto rowTop = row.getY();
    const auto rowHeight = row.getHeight();

    // An empty brand panel, as liveAreas passes, leaves the whole row for the cells.
    if (brandPanel.getWidth() > 0.0f && brandPanel.getHeight() > 0.0f)
    {
        row.removeFromRight (brandPanel.getWidth());
        row.removeFromRight (0.012f * W);
    }

    // Only the oversampling cell is used: its title starts 3% of its width to the left of it, in a
    // fixed 20 px font.
    row = bottomRowCells (row, W, CellShares::ofRowLessMargin).oversampling;
    p.oversamplingTitle = { truncated ({ row.getX() - 0.03f * row.getWidth(), rowTop + 0.1f * rowHeight, row.getWidth(),
                                         0.28f * rowHeight }),
                            20.0f };
    return p;
}

TextBox captionBox (Box k) noexcept
{
    // The caption sits above the knob: it starts 9% of the knob's height above its top, is 13%
    // tall and 6% wider, centred, with a font 2% taller than the box.
    return { rounded ({ k.getX() - 0.03f * k.getWidth(), k.getY() - 0.09f * k.getHeight(), 1.06f * k.getWidth(),
                        0.13f * k.getHeight() }),
             1.02f * 0.13f * k.getHeight() };
}

TextBox brandNameBox (Box brandPanel) noexcept { return { rounded (brandPanel), 0.1872f * brandPanel.getHeight() }; }

Box logoArea (Box brandPanel) noexcept
{
    return { brandPanel.getX(), brandPanel.getY() + 0.1f * brandPanel.getHeight(), brandPanel.getWidth(),
             0.8f * brandPanel.getHeight() };
}

int litSegments (float value, int numSegments, bool powerOn) noexcept
{
    // The negated comparison also turns NaN into zero lit segments. Example: 0.5 of 20 segments
    // lights 10; values above 1 light all of them.
    if (! powerOn || ! (value > 0.0f))
        return 0;

    return std::clamp (nearest (std::min (value, 1.0f) * (float) numSegments), 0, numSegments);
}

juce::Colour segmentColour (int i, int numSegments, bool lit, float brightnessBase, juce::Colour meterColour,
                            juce::Colour meterOffColour) noexcept
{
    if (! lit)
        return meterOffColour;

    // k is the fraction of the bar reached at the top of segment i. With 20 segments, i 17 gives
    // 0.9, which is red; i 13 gives 0.7, which is amber; i 12 gives 0.65 and the base colour at
    // brightness brightnessBase + 0.065.
    const auto k = (float) (i + 1) / (float) numSegments;

    if (k > 0.875f)
        return Palette::meterRedColour;

    if (k > 0.68f)
        return Palette::meterAmberColour;

    return meterColour.withMultipliedBrightness (brightnessBase + 0.1f * k);
}

StereoMeterLayout stereoMeterLayout (Box area) noexcept
{
    StereoMeterLayout m;
    const auto w = area.getWidth();
    const auto h = area.getHeight();
    auto inner = area.reduced (0.16f * w, 0.05f * h);

    const auto labelBox = inner.removeFromTop (0.11f * inner.getHeight());
    // The label font is the smaller of 16% of the width and 62% of the label box's height.
    m.label = { rounded (labelBox), std::min (0.16f * w, 0.62f * labelBox.getHeight()) };

    const auto r = inner.getHeight();
    const auto meterArea = inner.withHeight (0.77f * r);

    m.barArea = { inner.getX() + 0.1f * inner.getWidth(), meterArea.getY() + 0.06f * meterArea.getHeight(),
                  std::max (0.0f, 0.8f * inner.getWidth()), std::max (0.0f, 0.88f * meterArea.getHeight()) };

    const auto bw = m.barArea.getWidth();
    const auto gap = 0.22f * bw;
    // Two bars share the bar area with a gap of 22% of its width: 50 px gives an 11 px gap and
    // bars of 19.5. Each well is inset 8 px at top and bottom.
    const auto barWidth = (bw - gap) / 2.0f;
    const Box left (m.barArea.getX(), m.barArea.getY(), barWidth, m.barArea.getHeight());
    m.wells[0] = left.reduced (0.0f, 8.0f);
    m.wells[1] = left.withX (m.barArea.getX() + barWidth + gap).reduced (0.0f, 8.0f);

    const auto r2 = r - meterArea.getHeight();
    const auto stripTop = meterArea.getBottom() + 0.02f * r2;
    const auto stripHeight = 0.18f * r2;
    const auto letterFont = 0.6f * stripHeight;
    // Below the meter, the first letter box takes 44% of the bar area's width, and the second
    // starts after a gap of 12% of the rest.
    const auto lWidth = 0.44f * bw;
    const auto rest = bw - lWidth;
    const auto rGap = 0.12f * rest;
    m.channelLetters[0] = { rounded ({ m.barArea.getX(), stripTop, lWidth, stripHeight }), letterFont };
    m.channelLetters[1] = { rounded ({ m.barArea.getX() + lWidth + rGap, stripTop, rest - rGap, stripHeight }),
                            letterFont };

    m.scaleFontHeight = 0.03f * h;
    const auto top = m.barArea.getY() + 10.0f;
    const auto bottom = m.barArea.getBottom() - 10.0f;

    for (size_t j = 0; j < m.scaleBoxes.size(); ++j)
        m.scaleBoxes[j] = rounded ({ area.getX(), top + (float) j * (bottom - top) / 5.0f - 8.0f, 0.16f * w, 16.0f });

    return m;
}

Box stereoSegment (Box well, int i) noexcept
{
    // Each well keeps 4 px at either end, and 15 px of its height is left out of the segments;
    // segment i starts i whole pixels above the point where equal heights would place it, counting
    // up from the bottom.
    const auto height = (well.getHeight() - 8.0f - 15.0f) / (float) stereoSegments;
    const auto top = well.getBottom() - 4.0f - (float) (i + 1) * height - (float) i;
    return { well.getX() + 4.0f, top, std::max (0.0f, well.getWidth() - 8.0f), std::max (0.0f, height) };
}

ClipMeterLayout clipMeterLayout (Box P) noexcept
{
    ClipMeterLayout c;
    auto inner = P.reduced (0.04f * P.getWidth(), 0.08f * P.getHeight());
    const auto strip = inner.removeFromTop (0.18f * inner.getHeight());
    const auto rest = inner.getHeight();

    // The clip panel is 16% of the interior's width, at its right, and starts 10% of the remaining
    // height below the strip and is 72% of it tall.
    c.panel = { inner.getRight() - 0.155f * inner.getWidth(), strip.getBottom() + 0.1f * rest, 0.16f * inner.getWidth(),
                0.72f * rest };
    const auto cw = c.panel.getWidth();
    const auto ch = c.panel.getHeight();

    auto inner2 = c.panel.reduced (0.18f * cw, 0.1f * ch);
    const auto titleBox = inner2.removeFromTop (0.18f * inner2.getHeight());
    c.title = { rounded (titleBox), std::min (0.18f * cw, 0.58f * titleBox.getHeight()) };

    c.well = inner2.reduced (0.16f * inner2.getWidth(), 0.04f * inner2.getHeight());
    // 24.5 px of the well's height is kept from the segments; clipSegment below uses 5 px at each
    // end and 1.5 px between segments.
    c.segmentHeight = (c.well.getHeight() - 24.5f) / (float) clipSegments;

    const auto wh = c.well.getHeight();
    c.scaleFontHeight = 0.075f * wh;
    const auto x = (int) (c.well.getRight() + 0.08f * cw);
    const auto width = (int) (0.28f * cw);
    // Scale boxes are 18 px tall, right of the well: the first at its top, three at its quarters,
    // and the last ending at its bottom.
    c.scaleBoxes[0] = { x, (int) c.well.getY(), width, 18 };

    for (size_t j = 1; j < 4; ++j)
        c.scaleBoxes[j] = { x, nearest (c.well.getY() + 0.25f * (float) j * wh), width, 18 };

    c.scaleBoxes[4] = { x, nearest (c.well.getBottom() - 18.0f), width, 18 };

    // The readout is 8% of the panel height tall, ending 3% above the panel's bottom, with a font
    // of 70% of its height.
    c.readout = { rounded ({ c.panel.getX(), c.panel.getBottom() - 0.11f * ch, cw, 0.08f * ch }), 0.7f * (0.08f * ch) };
    return c;
}

Box clipSegment (Box well, float segmentHeight, int i) noexcept
{
    return { well.getX() + 5.0f, well.getBottom() - 5.0f - (float) (i + 1) * segmentHeight - 1.5f * (float) i,
             std::max (0.0f, well.getWidth() - 10.0f), std::max (0.0f, segmentHeight) };
}

juce::String clipReadoutText (float clipAmount, bool powerOn)
{
    // Example: 0.237 gives "24%"; while the power is off the text is always "0%".
    return juce::String (powerOn ? nearest (clipAmount * 100.0f) : 0) + "%";
}

std::array<int, 7> gridLines (float start, float length) noexcept
{
    std::array<int, 7> lines {};

    // Seven lines split the length into eighths without the two ends: start 0 and length 80 give
    // 10, 20 and so on to 70.
    for (size_t i = 0; i < lines.size(); ++i)
        lines[i] = nearest (start + (float) (i + 1) * length / 8.0f);

    return lines;
}

TransferLabels transferLabels (Box display) noexcept
{
    const auto xd = display.getX(), yd = display.getY(), wd = display.getWidth(), hd = display.getHeight();
    // One box lies under the display, 18 px tall; the other is a band 15% of the display's width,
    // starting 10% of that width to its left. The font is 6% of the display's height.
    return { rounded ({ xd, yd + hd - 0.01f * hd, wd, 18.0f }), rounded ({ xd - 0.1f * wd, yd, 0.15f * wd, hd }),
             0.06f * hd };
}

float curveY (Box display, float o) noexcept
{
    // o from −1 to 1 maps from the bottom to the top of the display, and values outside are
    // clamped: 0 gives the middle, 0.5 a quarter of the way down.
    const auto v = o < -1.0f ? 1.0f : (o > 1.0f ? 0.0f : 1.0f - (o + 1.0f) / 2.0f);
    return display.getY() + display.getHeight() * v;
}

LiveAreas liveAreas (float W, float H) noexcept
{
    // The pixels a shape touches. Filled rectangles never reach beyond them; text and stroked
    // curves get one more pixel all round.
    const auto container = [] (Box b) { return b.getSmallestIntegerContainer(); };

    LiveAreas a;
    const auto p = paintLayout (W, H, {});
    size_t bar = 0;

    // Two wells in each of the two side panels fill the four meter bar entries in order.
    for (auto panel : { p.inputPanel, p.outputPanel })
    {
        for (auto well : stereoMeterLayout (panel).wells)
        {
            // A lit segment's outline runs 1 px outside it.
            auto area = container (stereoSegment (well, 0).expanded (1.0f));

            for (int i = 1; i < stereoSegments; ++i)
                area = area.getUnion (container (stereoSegment (well, i).expanded (1.0f)));

            a.meterBars[bar++] = area;
        }
    }

    const auto c = clipMeterLayout (p.centrePanel);
    // Clip segments are unioned without the one-pixel growth, since filled rectangles stay within
    // their pixels.
    a.clipBar = container (clipSegment (c.well, c.segmentHeight, 0));

    for (int i = 1; i < clipSegments; ++i)
        a.clipBar = a.clipBar.getUnion (container (clipSegment (c.well, c.segmentHeight, i)));

    a.clipReadout = container (c.readout.box.toFloat()).expanded (1);

    // The curve stays inside the display box; its 7 px glow with round ends reaches 3.5 px beyond.
    // A font taller than its box overflows it evenly above and below, and the upright label's line
    // is centred in its box before the box is turned.
    const auto labels = transferLabels (p.display);
    const auto inputBox = labels.input.toFloat();
    const auto inputLine =
        inputBox.withSizeKeepingCentre (inputBox.getWidth(), std::max (inputBox.getHeight(), labels.fontHeight));
    const auto outputBox = labels.output.toFloat();
    const auto outputLine = outputBox.withSizeKeepingCentre (outputBox.getWidth(), labels.fontHeight);
    const auto upright = juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, outputBox.getCentreX(),
                                                          outputBox.getCentreY());
    a.transferCurve =
        container (p.display.expanded (3.5f).getUnion (inputLine).getUnion (outputLine.transformedBy (upright)))
            .expanded (1);
    return a;
}

bool liveAreasStayClear (float W, float H) noexcept
{
    // True only for sizes of at least 300 by 200 whose sides are within a ratio of 3 to 1 either
    // way.
    return W >= 300.0f && H >= 200.0f && W <= 3.0f * H && H <= 3.0f * W;
}

PowerIcon powerIcon (float width, float height) noexcept
{
    PowerIcon p;
    p.frame = Box (width, height).reduced (1.0f);
    // Example for 40 by 40: the frame is 38 wide, the square inside it 16.72, the radius 7.36, and
    // the bar runs from 8.68 to 0.59 above the centre.
    const auto square = p.frame.reduced (0.28f * (height - 2.0f));
    p.centre = square.getCentre();
    p.radius = 0.44f * std::min (square.getWidth(), square.getHeight());
    p.barTop = p.centre.y - 1.18f * p.radius;
    p.barBottom = p.centre.y - 0.08f * p.radius;
    return p;
}
} // namespace PanelGeometry
