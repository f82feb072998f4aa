#pragma once

#include "Rounding.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The control panel's geometry as pure functions of its size.

    The panel's resized() and paint() call these, so the layout can be checked without a
    component or a single pixel. All arithmetic is single precision; juce::Rectangle's removal and
    reduction operations take at most what is left and never produce negative sizes.
*/
namespace PanelGeometry
{
using Box = juce::Rectangle<float>;
using IntBox = juce::Rectangle<int>;

using Rounding::nearest;

/** A box with each of its four numbers rounded to the nearest integer. */
inline IntBox rounded (Box r) noexcept
{
    return { nearest (r.getX()), nearest (r.getY()), nearest (r.getWidth()), nearest (r.getHeight()) };
}

/** A box with each of its four numbers truncated towards zero. */
inline IntBox truncated (Box r) noexcept
{
    return { (int) r.getX(), (int) r.getY(), (int) r.getWidth(), (int) r.getHeight() };
}

/** A text's integer box and its font height. */
struct TextBox
{
    IntBox box;
    float fontHeight = 0.0f;
};

//==============================================================================
/** The regions shared by the child layout and the painted layout. Only the width of the knob
    column differs between the two (0.146 of the content width for the children, 0.11 for
    painting), which makes the painted centre panel wider than the area of the centre's children.
*/
struct BodyRegions
{
    Box content, body;
    Box leftColumn, rightColumn, knobColumn, centre;
    float mainHeight = 0.0f;
    Box bottomRow;
    Box inputPanel, outputPanel, knobPanel, centrePanel;
};

BodyRegions bodyRegions (float W, float H, float knobColumnShare) noexcept;

/** The bottom row's cells left of the brand area, from the left: the edge knob's cell, the
    low-protect knob's cell and the oversampling area.
*/
struct BottomRowCells
{
    Box edge, lowProtect, oversampling;
};

/** How the two knob cells' shares of the row are measured. The children take each share of what
    is left at that point (and the left gap as 0.4 × (0.012 × W)); the painted oversampling title
    takes both of the row less its left margin (and the gap as (0.4 × 0.012) × W). The two give
    slightly different cells, and each keeps its own so that neither layout moves.
*/
enum class CellShares
{
    ofWhatIsLeft,
    ofRowLessMargin
};

/** Slices a bottom row whose right end (brand area and its gap) has already been taken off. */
BottomRowCells bottomRowCells (Box row, float W, CellShares) noexcept;

//==============================================================================
/** Knob indices: the order of every per-knob array of the panel. */
enum Knob
{
    inputKnob,
    shapeKnob,
    ceilingKnob,
    driveKnob,
    masterKnob,
    mixKnob,
    edgeKnob,
    lowProtectKnob,
    numKnobs
};

/** The bounds of the panel's children. */
struct ChildLayout
{
    std::array<IntBox, numKnobs> knobs;
    std::array<IntBox, 3> modeButtons;         // SOFT, HARD, PUNCH
    std::array<IntBox, 4> oversamplingButtons; // OFF, 2X, 4X, 8X
    IntBox powerButton;
    std::array<IntBox, numKnobs> valueLabels;
    float valueLabelFontHeight = 0.0f;
    Box inputPanel, outputPanel, brandPanel;
};

/** A square of side s centred in the area. */
inline Box centredSquare (Box area, float s) noexcept { return Box (s, s).withCentre (area.getCentre()); }

ChildLayout childLayout (float W, float H) noexcept;

//==============================================================================
/** The painted layout: the outer panel, header texts and the boxes of the centre panel. */
struct PaintLayout
{
    Box outerPanel;
    TextBox title, subtitle;
    Box inputPanel, outputPanel, centrePanel;
    TextBox modeTitle, shapeTitle;
    Box display;
    TextBox oversamplingTitle;
    Box bottomRow;
};

/** The painted layout for a panel of W × H whose brand panel has the given bounds (empty before
    the first layout).
*/
PaintLayout paintLayout (float W, float H, Box brandPanel) noexcept;

/** A knob's caption box, just above the knob bounds k. */
TextBox captionBox (Box k) noexcept;

/** The brand name's box and font height inside the brand panel. */
TextBox brandNameBox (Box brandPanel) noexcept;

/** Where the logo is drawn, centred with its aspect ratio kept, inside the brand panel. */
Box logoArea (Box brandPanel) noexcept;

//==============================================================================
// Meters

inline constexpr int stereoSegments = 16;
inline constexpr int clipSegments = 12;

/** The number of lit segments of an N-segment bar for a value in 0 … 1; none while bypassed, and
    none for negative or non-numeric values.
*/
int litSegments (float value, int numSegments, bool powerOn) noexcept;

/** The colour of segment i (counted from the bottom) of an N-segment bar. */
juce::Colour segmentColour (int i, int numSegments, bool lit, float brightnessBase, juce::Colour meterColour,
                            juce::Colour meterOffColour) noexcept;

/** The layout of a stereo meter drawn into area. */
struct StereoMeterLayout
{
    TextBox label;
    Box barArea;
    std::array<Box, 2> wells;
    std::array<TextBox, 2> channelLetters; // "L", "R"
    std::array<IntBox, 6> scaleBoxes;      // "0" … "-INF"
    float scaleFontHeight = 0.0f;
};

StereoMeterLayout stereoMeterLayout (Box area) noexcept;

/** Segment i (from the bottom) of a stereo meter's well: 16 segments 1 px apart, inset 4 px from
    the well's sides, bottom and top, so the stack fills the well exactly.
*/
Box stereoSegment (Box well, int i) noexcept;

/** The clip-amount meter inside the centre panel P. */
struct ClipMeterLayout
{
    Box panel;
    TextBox title;
    Box well;
    float segmentHeight = 0.0f;
    std::array<IntBox, 5> scaleBoxes; // "100%", "75%", "50%", "25%", "0%"
    float scaleFontHeight = 0.0f;
    TextBox readout;
};

ClipMeterLayout clipMeterLayout (Box P) noexcept;

/** Segment i (from the bottom) of the clip meter's well: 1.5 px apart, 5 px bottom margin. */
Box clipSegment (Box well, float segmentHeight, int i) noexcept;

/** The clip meter's readout text: the amount in whole percent, 0% while bypassed. */
juce::String clipReadoutText (float clipAmount, bool powerOn);

//==============================================================================
// Transfer display

/** The x positions (grid verticals) or y positions (grid horizontals) of the display's 8 × 8
    grid: the seven inner lines at i/8 of the box, rounded to whole pixels.
*/
std::array<int, 7> gridLines (float start, float length) noexcept;

/** The display's axis labels: "INPUT" under the curve, "OUTPUT" in a box left of it that is
    drawn turned by −π/2 about its centre (reading upwards).
*/
struct TransferLabels
{
    IntBox input, output;
    float fontHeight = 0.0f;
};

TransferLabels transferLabels (Box display) noexcept;

/** The vertical pixel position of the output level o in the display: +1 at the top, −1 at the
    bottom, pinned to the edges beyond.
*/
float curveY (Box display, float o) noexcept;

//==============================================================================
/** The parts of the panel whose pixels change while its size and the power state stay the
    same, each as an integer box that holds every pixel its content can touch: the four stereo
    meter bars (input left and right, output left and right) with their segments, the clip meter's
    bar and readout, and the transfer curve with its glow and axis labels. Everything else the
    panel paints depends only on its size and the power state.
*/
struct LiveAreas
{
    std::array<IntBox, 4> meterBars;
    IntBox clipBar, clipReadout, transferCurve;

    std::array<IntBox, 7> all() const noexcept
    {
        return { meterBars[0], meterBars[1], meterBars[2], meterBars[3], clipBar, clipReadout, transferCurve };
    }
};

LiveAreas liveAreas (float W, float H) noexcept;

/** True when nothing the panel paints after a live area's content shares a pixel with that area,
    so the live layer can be drawn over an image of the static layer. That holds at every size the
    editor takes; in cramped panels (smaller than 300 × 200, or one side more than three times the
    other) captions, axis labels and the curve's glow run into each other.
*/
bool liveAreasStayClear (float W, float H) noexcept;

/** The power button's icon: ring centre and radius, and the ends of its bar. */
struct PowerIcon
{
    Box frame;
    juce::Point<float> centre;
    float radius = 0.0f;
    float barTop = 0.0f, barBottom = 0.0f;
};

PowerIcon powerIcon (float width, float height) noexcept;
} // namespace PanelGeometry
