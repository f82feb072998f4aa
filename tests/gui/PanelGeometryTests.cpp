// The panel's geometry at 1000 × 620 against the layout worked out by hand, without pixels.

#include "gui/PanelGeometry.h"
#include "gui/TransferCurve.h"
#include "gui/ValueReadout.h"

#include <gtest/gtest.h>

using namespace PanelGeometry;

namespace
{
// W and H are the only window size the hand-worked layout below was computed for. Every expected
// box in this file holds only at 1000 × 620.
constexpr float W = 1000.0f;
constexpr float H = 620.0f;

// Holds a box as plain floats, so each case can write x, y, width and height as one brace literal.
struct Expected
{
    float x, y, w, h;
};

// Compares the four edges separately, each within 0.001, so a failure names which coordinate
// drifted. SCOPED_TRACE attaches the label to every message raised inside.
void expectBox (Box actual, Expected e, const char* what)
{
    SCOPED_TRACE (what);
    EXPECT_NEAR (actual.getX(), e.x, 0.001f);
    EXPECT_NEAR (actual.getY(), e.y, 0.001f);
    EXPECT_NEAR (actual.getWidth(), e.w, 0.001f);
    EXPECT_NEAR (actual.getHeight(), e.h, 0.001f);
}

// Text boxes are compared exactly because they sit on whole pixels. The font height gets a looser
// 0.005 tolerance since it stays fractional.
void expectText (const TextBox& actual, IntBox box, float fontHeight, const char* what)
{
    SCOPED_TRACE (what);
    EXPECT_EQ (actual.box, box);
    EXPECT_NEAR (actual.fontHeight, fontHeight, 0.005f);
}
} // namespace

TEST (PanelGeometry, PanelsOfTheChildLayout)
{
    const auto l = childLayout (W, H);
    // The input and output panels mirror each other. Both are 122.368 wide and 22 from their edge,
    // so the output panel starts at 1000 − 22 − 122.368 = 855.632. They share the same top and
    // height.
    expectBox (l.inputPanel, { 22.0f, 86.6f, 122.368f, 388.52f }, "input panel");
    expectBox (l.outputPanel, { 855.632f, 86.6f, 122.368f, 388.52f }, "output panel");
    expectBox (l.brandPanel, { 715.674f, 491.238f, 256.973f, 106.243f }, "brand panel");
    EXPECT_NEAR (l.valueLabelFontHeight, 15.5f, 0.001f);
}

TEST (PanelGeometry, PaintedLayoutMatchesTheWorkedExample)
{
    // paintLayout takes its brand panel from childLayout at the same size. The painted boxes below
    // therefore depend on the child layout being computed first.
    const auto p = paintLayout (W, H, childLayout (W, H).brandPanel);

    // The outer panel is inset 12 px on the sides: 12 + 976 + 12 = 1000. Vertically it is inset
    // 7.44 = 0.012 × 620, and 620 − 2 × 7.44 = 605.12.
    expectBox (p.outerPanel, { 12.0f, 7.44f, 976.0f, 605.12f }, "outer panel");
    expectBox (p.centrePanel, { 164.368f, 86.6f, 558.104f, 388.52f }, "centre panel");
    expectBox (p.display, { 192.273f, 185.554f, 411.881f, 262.254f }, "display");

    expectText (p.title, { 0, 9, 1000, 65 }, 31.43f, "title");
    expectText (p.subtitle, { 0, 56, 1000, 18 }, 11.37f, "subtitle");
    expectText (p.modeTitle, { 192, 110, 211, 44 }, 23.39f, "MODE");
    expectText (p.shapeTitle, { 461, 109, 291, 61 }, 21.54f, "SHAPE");
    expectText (p.oversamplingTitle, { 331, 496, 366, 33 }, 20.0f, "OVERSAMPLING");
    // The caption box is fed a 76 px square at y 120. It comes back above the square (top 113), a
    // little wider (81) and only 10 px tall.
    expectText (captionBox ({ 738.0f, 120.0f, 76.0f, 76.0f }), { 736, 113, 81, 10 }, 10.08f, "ceiling caption");
    // The brand name box is the brand panel rounded to whole pixels: 715.674 → 716, 491.238 → 491,
    // 256.973 → 257, 106.243 → 106.
    expectText (brandNameBox (childLayout (W, H).brandPanel), { 716, 491, 257, 106 }, 19.89f, "brand name");
}

TEST (PanelGeometry, OversamplingTitleSpansTheBottomRowBeforeTheFirstLayout)
{
    // Without a brand panel nothing is taken from the row's right: w0 = 956 and the box keeps
    // what is left after the knob cells, 0.03 of its width further left.
    const auto p = paintLayout (W, H, {});
    // Compared with the OVERSAMPLING box checked with a brand panel (331, 496, 366, 33), only the
    // horizontal extent changes. The top and height stay the same.
    EXPECT_EQ (p.oversamplingTitle.box, IntBox (440, 496, 521, 33));
}

TEST (PanelGeometry, StereoMeterMatchesTheWorkedExample)
{
    // The input panel box checked in the child layout test, so these numbers chain from that
    // layout.
    const auto m = stereoMeterLayout ({ 22.0f, 86.6f, 122.368f, 388.52f });

    expectText (m.label, { 42, 106, 83, 38 }, 19.58f, "label");
    // Both wells share top, width and height. They differ only in x, which is 40.607 apart.
    expectBox (m.wells[0], { 49.9f, 166.867f, 25.962f, 194.872f }, "left well");
    expectBox (m.wells[1], { 90.507f, 166.867f, 25.962f, 194.872f }, "right well");
    EXPECT_EQ (m.channelLetters[0].box, IntBox (50, 386, 29, 13));
    EXPECT_EQ (m.channelLetters[1].box, IntBox (84, 386, 33, 13));

    // Each scale label is a 20 × 16 whole-pixel box at x 22, the input panel's left edge. Only the
    // top changes from row to row.
    const std::array<int, 6> scaleTops { 161, 199, 237, 275, 314, 352 };

    for (size_t j = 0; j < scaleTops.size(); ++j)
        EXPECT_EQ (m.scaleBoxes[j], IntBox (22, scaleTops[j], 20, 16)) << "scale row " << j;
}

TEST (PanelGeometry, StereoSegmentsFillTheirWellWithoutLeavingIt)
{
    // The same left well the stereo meter test expects.
    const Box well (49.9f, 166.867f, 25.962f, 194.872f);
    // The well height less 23 px, shared among 16 segments. 23 = 4 px inset at each end + 15
    // one-pixel gaps. So (194.872 − 23) / 16 ≈ 10.742 px.
    const auto height = (194.872f - 23.0f) / 16.0f;

    for (int i = 0; i < stereoSegments; ++i)
    {
        const auto s = stereoSegment (well, i);
        SCOPED_TRACE (i);
        EXPECT_NEAR (s.getX(), well.getX() + 4.0f, 0.001f);
        EXPECT_NEAR (s.getWidth(), well.getWidth() - 8.0f, 0.001f);
        EXPECT_NEAR (s.getHeight(), height, 0.001f);

        // Segment 0 is the lowest and each higher index sits above the previous one. Hence the gap
        // is the previous segment's top minus this one's bottom.
        if (i > 0)
        {
            EXPECT_NEAR (stereoSegment (well, i - 1).getY() - s.getBottom(), 1.0f, 0.001f);
        }
    }

    // Together with the checks in the loop, this pins the whole stack to between 4 px above the
    // well's bottom and 4 px below its top.
    EXPECT_NEAR (stereoSegment (well, 0).getBottom(), well.getBottom() - 4.0f, 0.001f);
    EXPECT_NEAR (stereoSegment (well, stereoSegments - 1).getY(), well.getY() + 4.0f, 0.001f);
}

TEST (PanelGeometry, ClipMeterMatchesTheWorkedExample)
{
    // The centre panel box expected by the painted layout test.
    const auto c = clipMeterLayout ({ 164.368f, 86.6f, 558.104f, 388.52f });

    expectBox (c.panel, { 620.562f, 203.187f, 82.153f, 192.681f }, "clip panel");
    expectBox (c.well, { 643.762f, 255.257f, 35.753f, 116.287f }, "well");
    EXPECT_NEAR (c.segmentHeight, 7.649f, 0.001f);
    // 0.4 × 12 = 4.8, which rounds to 5 lit segments. The twelve-segment case in LitCounts gives
    // the same result.
    EXPECT_EQ (litSegments (0.4f, clipSegments, true), 5);
    EXPECT_EQ (clipReadoutText (0.4f, true), "40%");

    // The stack stays inside the well: 5 px below, 3 px left at the top.
    EXPECT_NEAR (clipSegment (c.well, c.segmentHeight, 0).getBottom(), c.well.getBottom() - 5.0f, 0.001f);
    EXPECT_NEAR (clipSegment (c.well, c.segmentHeight, 11).getY(), c.well.getY() + 3.0f, 0.001f);
}

TEST (PanelGeometry, PowerIconOfA44PixelButton)
{
    // A 44 × 44 button gets a frame inset 1 px on every side. The icon's centre is the button's
    // middle.
    const auto p = powerIcon (44.0f, 44.0f);
    expectBox (p.frame, { 1.0f, 1.0f, 42.0f, 42.0f }, "frame");
    EXPECT_NEAR (p.centre.x, 22.0f, 0.001f);
    EXPECT_NEAR (p.centre.y, 22.0f, 0.001f);
    EXPECT_NEAR (p.radius, 8.1312f, 0.0001f);
    EXPECT_NEAR (p.barTop, 12.405f, 0.001f);
    EXPECT_NEAR (p.barBottom, 21.350f, 0.001f);
}

//==============================================================================
TEST (MeterSegments, LitCounts)
{
    // Each row gives the meter value, segment count, power state and expected lit count. The value
    // times the count is rounded to the nearest whole number: 0.03 × 16 = 0.48 → 0 but 0.04 × 16 =
    // 0.64 → 1. Values above 1 light every segment. Negatives, NaN and a bypassed meter light
    // none.
    const struct
    {
        float value;
        int segments;
        bool powerOn;
        int lit;
    } cases[] = {
        { 0.5f, 16, true, 8 }, { 1.0f, 16, true, 16 }, { 1.7f, 16, true, 16 },          { -0.3f, 16, true, 0 },
        { 0.0f, 16, true, 0 }, { 0.03f, 16, true, 0 }, { 0.04f, 16, true, 1 },          { 1.0f, 16, false, 0 },
        { 0.4f, 12, true, 5 }, { 1.0f, 12, false, 0 }, { std::nanf (""), 16, true, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (litSegments (c.value, c.segments, c.powerOn), c.lit)
            << c.value << " of " << c.segments << (c.powerOn ? "" : " bypassed");
}

TEST (MeterSegments, ColourRule)
{
    const juce::Colour on (0xffff9b20), off (0xff1f2226), red (0xffff5c2c), amber (0xffffbc2e);

    // A full stereo bar: the top two red, the four below amber, the rest orange growing brighter.
    for (int i = 0; i < 16; ++i)
    {
        // The arguments are index, segment count, power state, base brightness, on colour and off
        // colour.
        const auto colour = segmentColour (i, 16, true, 0.92f, on, off);
        const auto k = (float) (i + 1) / 16.0f;
        // Segments below amber are the on colour brightened by base + 0.1 × (i + 1) / n. For
        // segment 9 that is 0.92 + 0.1 × 10/16 = 0.9825.
        const auto expected = i >= 14 ? red : (i >= 10 ? amber : on.withMultipliedBrightness (0.92f + 0.1f * k));
        EXPECT_EQ (colour, expected) << "segment " << i;
        // Without power every segment is the off colour, whatever its index.
        EXPECT_EQ (segmentColour (i, 16, false, 0.92f, on, off), off);
    }

    // Twelve segments: 11/12 is red, 10/12 and 9/12 amber; the clip meter's base is 0.78.
    EXPECT_EQ (segmentColour (10, 12, true, 0.78f, on, off), red);
    EXPECT_EQ (segmentColour (9, 12, true, 0.78f, on, off), amber);
    EXPECT_EQ (segmentColour (8, 12, true, 0.78f, on, off), amber);
    // Segment 7 of 12 is the first below amber, brightened by 0.78 + 0.1 × 8/12 ≈ 0.8467.
    EXPECT_EQ (segmentColour (7, 12, true, 0.78f, on, off), on.withMultipliedBrightness (0.78f + 0.1f * 8.0f / 12.0f));
}

TEST (MeterSegments, ClipReadout)
{
    EXPECT_EQ (clipReadoutText (0.0f, true), "0%");
    // 12.5 % rounds up to 13 %. A bypassed meter reads 0 % whatever its value.
    EXPECT_EQ (clipReadoutText (0.125f, true), "13%");
    EXPECT_EQ (clipReadoutText (1.0f, true), "100%");
    EXPECT_EQ (clipReadoutText (0.9f, false), "0%");
}

//==============================================================================
TEST (TransferDisplay, GridAndFirstPointOfTheWorkedExample)
{
    // The display box expected by the painted layout test.
    const Box display (192.273f, 185.554f, 411.881f, 262.254f);

    // The span is cut into eighths and the seven inner lines are rounded. For x: 192.273 + 411.881
    // / 8 ≈ 243.758 → 244. For y: 185.554 + 262.254 / 8 ≈ 218.336 → 218.
    EXPECT_EQ (gridLines (display.getX(), display.getWidth()),
               (std::array<int, 7> { 244, 295, 347, 398, 450, 501, 553 }));
    EXPECT_EQ (gridLines (display.getY(), display.getHeight()),
               (std::array<int, 7> { 218, 251, 284, 317, 349, 382, 415 }));

    // Soft, shape 50 %, input 0 dB, drive +3 dB, ceiling −0.3 dB: the first point sits at −C.
    const auto curve = TransferCurve::make (0.0f, 3.0f, -0.3f, 50.0f, 0.0f);
    // The ceiling is 10^(−0.3/20) ≈ 0.96605 and the drive gain is 10^(3/20) ≈ 1.41254. The soft
    // drive is 0.65 k + 1 with k = 7 × 0.5 + 1 = 4.5, which gives 3.925.
    EXPECT_NEAR (curve.ceiling, 0.96605f, 0.00001f);
    EXPECT_NEAR (curve.driveGain, 1.41254f, 0.00001f);
    EXPECT_NEAR (curve.softDrive, 3.925f, 0.00001f);
    // curveY puts +1 at the top and −1 at the bottom: 185.554 + (1 + 0.96605) / 2 × 262.254 ≈
    // 443.357.
    EXPECT_NEAR (curveY (display, curve.output (-1.0f)), 443.357f, 0.001f);
}

TEST (TransferDisplay, CurveOfEachMode)
{
    // Expected values from the display's own model, worked out independently: s = shape / 100,
    // k = 7 s + 1, knee M = 0.95 - 0.53 s, soft drive 0.65 k + 1, punch drive k + 1.25.
    const struct
    {
        float mode, shape, u, output;
    } cases[] = {
        { 0.0f, 50.0f, 0.5f, 0.962030f },   // tanh (3.925 u) / tanh (3.925)
        { 0.0f, 50.0f, -0.2f, -0.656078f }, //
        { 0.0f, 0.0f, 0.5f, 0.729694f },    // tanh (1.65 u) / tanh (1.65)
        { 1.0f, 100.0f, 0.3f, 0.714286f },  // u / 0.42
        { 1.0f, 100.0f, 0.42f, 1.0f },      // clamped at the knee …
        { 1.0f, 100.0f, 0.9f, 1.0f },       // … and beyond it
        { 1.0f, 50.0f, 0.5f, 0.729927f },   // u / 0.685
        { 2.0f, 50.0f, 0.5f, 0.933277f },   // atan (5.75 u) / atan (5.75) + 0.07 sin (π u / 2)
        { 2.0f, 50.0f, -0.2f, -0.632992f }, //
        { 2.0f, 0.0f, 0.5f, 0.732409f },    // atan (2.25 u) / atan (2.25), no sine at shape 0
        { 2.0f, 100.0f, 1.0f, 1.0f },       // 1.14 before the 0 dB ceiling
        { 1.0f, 0.0f, 0.5f, 0.5f / 0.95f }, // hard at shape 0: slope 1/0.95 …
        { 1.0f, 0.0f, -0.95f, -1.0f },      // … from the bottom edge at −0.95 …
        { 1.0f, 0.0f, 0.95f, 1.0f },        // … to the top edge at +0.95 …
        { 1.0f, 0.0f, -1.0f, -1.0f },       // … and along the edges outside
        { 1.0f, 0.0f, 1.0f, 1.0f },
    };

    // Input, drive and ceiling are all 0 dB here. The output is then the bare shaping curve as
    // long as it stays within ±1.
    for (const auto& c : cases)
        EXPECT_NEAR (TransferCurve::make (0.0f, 0.0f, 0.0f, c.shape, c.mode).output (c.u), c.output, 0.00001f)
            << "mode " << c.mode << ", shape " << c.shape << ", u " << c.u;
}

TEST (TransferDisplay, ShapingIsNotLimitedBeforeTheCeiling)
{
    // The display's punch curve overshoots to 1 + 0.14 s at full input; only the ceiling limits
    // it, so a ceiling above 0 dB shows the whole overshoot.
    const auto punch = TransferCurve::make (0.0f, 0.0f, 0.0f, 100.0f, 2.0f);
    // At full shape the sine term is 0.14 sin(π/2). This adds 0.14 on top of the normalised atan,
    // which is 1 at u = 1.
    EXPECT_NEAR (punch.shape (1.0f), 1.14f, 0.00001f);
    EXPECT_NEAR (punch.shape (-0.8f), -1.114946f, 0.00001f);

    const auto highCeiling = TransferCurve::make (0.0f, 0.0f, 3.0f, 100.0f, 2.0f);
    // A +3 dB ceiling is about 1.413, above 1.14, so nothing is cut.
    EXPECT_NEAR (highCeiling.output (1.0f), 1.14f, 0.00001f);
}

TEST (TransferDisplay, ModeIsRoundedAndOutputPinnedToTheEdges)
{
    // The mode value is rounded, so 1.6 → punch, 0.4 → soft and 0.5 → hard. −1.0 also gives punch.
    EXPECT_EQ (TransferCurve::curveMode (1.6f), TransferCurve::punch);
    EXPECT_EQ (TransferCurve::curveMode (0.4f), TransferCurve::soft);
    EXPECT_EQ (TransferCurve::curveMode (0.5f), TransferCurve::hard);
    EXPECT_EQ (TransferCurve::curveMode (-1.0f), TransferCurve::punch);

    const auto asPunch = TransferCurve::make (0.0f, 0.0f, 0.0f, 50.0f, 1.6f);
    // Mode 1.6 acts as punch: the same 0.933277 that mode 2 at shape 50 gives at u = 0.5.
    EXPECT_NEAR (asPunch.output (0.5f), 0.933277f, 0.00001f);

    const Box display (10.0f, 20.0f, 200.0f, 100.0f);
    // curveY maps the value linearly: top + (1 − v) / 2 × height, clamped to the box. Here 0.5
    // gives 20 + 0.25 × 100 = 45, and 1.5 and −7 stay on the edges.
    EXPECT_FLOAT_EQ (curveY (display, 1.5f), 20.0f);
    EXPECT_FLOAT_EQ (curveY (display, -7.0f), 120.0f);
    EXPECT_FLOAT_EQ (curveY (display, 0.0f), 70.0f);
    EXPECT_FLOAT_EQ (curveY (display, 0.5f), 45.0f);
}

//==============================================================================
TEST (ValueReadout, Formatting)
{
    // Decibels show one decimal and a plus sign when positive, and −0.0004 prints as "0.0 dB"
    // without a sign. Percentages round to whole numbers with halves away from zero, so 49.5 → 50
    // % and −49.5 → −50 %. A value that rounds to zero shows "0%" without a minus sign.
    const struct
    {
        double value;
        bool decibels;
        const char* text;
    } cases[] = {
        { -0.0004, true, "0.0 dB" }, { 0.0, true, "0.0 dB" },  { 3.5, true, "+3.5 dB" }, { -12.0, true, "-12.0 dB" },
        { 24.0, true, "+24.0 dB" },  { 0.4, false, "0%" },     { -0.4, false, "0%" },    { 49.5, false, "50%" },
        { -49.5, false, "-50%" },    { 100.0, false, "100%" }, { 49.49, false, "49%" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ValueReadout::format (c.value, c.decibels), c.text) << c.value;
}
