/*
 * Draws the manual's three pictures into fixed-size RGB images in the control panel's colours: the
 * clipper's curves for each mode at several shape values, a diagram of the processing chain, and
 * the spectra of a test tone. The helpers in the anonymous namespace do the drawing. Each public
 * function creates and clears an image, then hands those helpers rectangles cut from it with
 * removeFromTop, removeFromLeft and removeFromBottom, so the order of the calls decides where each
 * part lands. The curve and spectrum pictures run the real DSP code (ClipCurve, ClipperChain). The
 * signal-flow picture is placed entirely by fixed pixel coordinates.
 */
#include "ManualPictures.h"

#include "dsp/ClipperChain.h"
#include "dsp/ClipperCurves.h"
#include "gui/Palette.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace
{
// The control panel's palette, so that the pictures sit well beside its screenshots.
const juce::Colour& background = Palette::panelColour;
const juce::Colour& well = Palette::frameColour;
const juce::Colour& grid = Palette::gridColour;
const juce::Colour& text = Palette::textColour;
const juce::Colour& dimText = Palette::textDimColour;
const juce::Colour& accent = Palette::accentColour;

// A true bold flag maps to juce::Font::bold; otherwise the style flags are 0, a plain face.
juce::Font font (float height, bool bold = false) { return juce::Font (height, bold ? juce::Font::bold : 0); }

/** The colour of the i-th of n curves: from the dim accent to the bright one. */
juce::Colour curveColour (size_t i, size_t n)
{
    // The brightness factor rises linearly from 0.35 for the first curve to 1.0 for the last; with
    // n = 3 it is 0.35, 0.675 and 1.0. This needs n of at least 2 so that the divisor n − 1 is not
    // zero.
    return accent.withMultipliedBrightness (0.35f + 0.65f * (float) i / (float) (n - 1));
}

void plotOneMode (juce::Graphics& g, juce::Rectangle<float> area, int mode, const juce::String& title)
{
    g.setColour (text);
    g.setFont (font (26.0f, true));
    // removeFromTop cuts the 40-pixel title strip off area, so everything drawn after it sits
    // below the title.
    g.drawText (title, area.removeFromTop (40.0f), juce::Justification::centred);

    const auto frame = area.reduced (14.0f, 10.0f);
    g.setColour (well);
    g.fillRoundedRectangle (frame, 6.0f);

    // Inputs −2 … 2 across, outputs −1.25 … 1.25 up.
    constexpr float xRange = 2.0f, yRange = 1.25f;
    const auto plot = frame.reduced (10.0f);
    // toX maps inputs −2 … 2 onto the plot's left … right edges; v = 1 lands three quarters of the
    // way across. toY subtracts because screen y grows downwards, so +1.25 is at the top.
    const auto toX = [&] (float v) { return plot.getCentreX() + v / xRange * plot.getWidth() * 0.5f; };
    const auto toY = [&] (float y) { return plot.getCentreY() - y / yRange * plot.getHeight() * 0.5f; };

    g.setColour (grid);
    // Vertical lines mark whole inputs. The horizontal ones at −1, 0 and 1 mark zero and the
    // output levels ±1.
    for (float v : { -2.0f, -1.0f, 0.0f, 1.0f, 2.0f })
        g.drawVerticalLine (juce::roundToInt (toX (v)), plot.getY(), plot.getBottom());
    for (float y : { -1.0f, 0.0f, 1.0f })
        g.drawHorizontalLine (juce::roundToInt (toY (y)), plot.getX(), plot.getRight());

    g.setColour (dimText.withAlpha (0.6f));
    // The grey output = input diagonal runs only from −1.25 to 1.25 on both axes, so it ends at
    // the plot's top and bottom edges.
    g.drawLine (toX (-yRange), toY (-yRange), toX (yRange), toY (yRange), 1.0f);

    g.setFont (font (15.0f));
    g.setColour (dimText);
    // One "1" under the input 1 line along the bottom, and one above the output 1 line at the left
    // edge.
    g.drawText ("1", juce::Rectangle<float> (toX (1.0f) - 20.0f, plot.getBottom() - 20.0f, 40.0f, 18.0f),
                juce::Justification::centred);
    g.drawText ("1", juce::Rectangle<float> (plot.getX() + 4.0f, toY (1.0f) - 18.0f, 30.0f, 18.0f),
                juce::Justification::centredLeft);

    constexpr auto numShapes = std::size (ManualPictures::plottedShapes);

    for (size_t i = 0; i < numShapes; ++i)
    {
        // The shape value the chain uses for a shape percentage.
        const auto curve = ClipCurve::make (mode, 1.0f + 0.07f * ManualPictures::plottedShapes[i]);
        juce::Path path;
        // 800 segments across the 4-unit input range give one point every 0.005 of input.
        constexpr int steps = 800;

        for (int step = 0; step <= steps; ++step)
        {
            // The loop runs to steps inclusive, so v covers −2 at step 0 through exactly +2 at
            // step 800.
            const float v = -xRange + 2.0f * xRange * (float) step / (float) steps;
            const juce::Point<float> point (toX (v), toY (curve.apply (v)));

            if (step == 0)
                path.startNewSubPath (point);
            else
                path.lineTo (point);
        }

        g.setColour (curveColour (i, numShapes));
        g.strokePath (path, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

/** One box of the signal flow: a title and a line of detail. */
struct Block
{
    // In image pixels; every block in signalFlow is 150 × 78.
    juce::Rectangle<float> box;
    juce::String title, detail;
    // Accented blocks get an accent-tinted fill and an accent border instead of the plain well and
    // grey edge.
    bool accented = false;
};

void drawBlock (juce::Graphics& g, const Block& b)
{
    g.setColour (b.accented ? accent.withAlpha (0.18f) : well);
    g.fillRoundedRectangle (b.box, 8.0f);
    g.setColour (b.accented ? accent : dimText.withAlpha (0.5f));
    g.drawRoundedRectangle (b.box, 8.0f, 1.5f);

    auto inside = b.box.reduced (6.0f, 8.0f);
    g.setColour (text);
    g.setFont (font (17.0f, true));
    // The title takes the upper 45 % of the inset box, aligned to its bottom on one line. The
    // detail takes the rest, aligned to its top on up to two lines, so both texts meet near the
    // middle.
    g.drawFittedText (b.title, inside.removeFromTop (inside.getHeight() * 0.45f).toNearestInt(),
                      juce::Justification::centredBottom, 1);
    g.setColour (dimText);
    g.setFont (font (14.0f));
    g.drawFittedText (b.detail, inside.toNearestInt(), juce::Justification::centredTop, 2);
}

void arrow (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, const juce::String& label = {})
{
    g.setColour (dimText);
    g.drawArrow ({ from, to }, 2.0f, 10.0f, 10.0f);

    if (label.isNotEmpty())
    {
        // Above a horizontal arrow, to the right of a vertical one.
        const auto middle = (from + to) * 0.5f;
        // The longer of the two spans decides the orientation, so a diagonal arrow counts as
        // horizontal when it is wider than it is tall.
        const bool vertical = std::abs (to.x - from.x) < std::abs (to.y - from.y);
        g.setFont (font (15.0f));
        g.drawText (label,
                    vertical ? juce::Rectangle<float> (middle.x + 8.0f, middle.y - 10.0f, 120.0f, 20.0f)
                             : juce::Rectangle<float> (120.0f, 20.0f).withCentre (middle.translated (0.0f, -13.0f)),
                    vertical ? juce::Justification::centredLeft : juce::Justification::centred);
    }
}

/** A path of straight lines through the given points, ending in an arrow head. */
void elbow (juce::Graphics& g, std::initializer_list<juce::Point<float>> points, const juce::String& label = {})
{
    // The initializer_list is copied into a vector for indexed access to the last two points.
    std::vector<juce::Point<float>> p (points);

    // Every segment except the last is a plain line; the last becomes the arrow, so the head lands
    // on the final point. Three points draw one line p0–p1 and an arrow p1–p2. The call needs at
    // least two points.
    for (size_t i = 0; i + 2 < p.size(); ++i)
    {
        g.setColour (dimText);
        g.drawLine ({ p[i], p[i + 1] }, 2.0f);
    }

    arrow (g, p[p.size() - 2], p.back(), label);
}

void summingPoint (juce::Graphics& g, juce::Point<float> centre)
{
    // A 30-pixel circle, radius 15, which is why signalFlow's arrows stop 15 pixels from each sum
    // point's centre.
    const auto circle = juce::Rectangle<float> (30.0f, 30.0f).withCentre (centre);
    g.setColour (well);
    g.fillEllipse (circle);
    g.setColour (dimText);
    g.drawEllipse (circle, 1.5f);
    g.setColour (text);
    g.setFont (font (22.0f, true));
    g.drawText ("+", circle, juce::Justification::centred);
}
} // namespace

juce::Image ManualPictures::clipperCurves()
{
    juce::Image image (juce::Image::RGB, 1500, 600, true);
    juce::Graphics g (image);
    g.fillAll (background);

    // After the 16-pixel margin, a 46-pixel legend strip comes off the bottom. The remaining 1468
    // pixels of width split into three columns of about 489.3.
    auto area = image.getBounds().toFloat().reduced (16.0f);
    auto legend = area.removeFromBottom (46.0f);
    const auto width = area.getWidth() / 3.0f;

    plotOneMode (g, area.removeFromLeft (width), ClipCurve::soft, "SOFT");
    plotOneMode (g, area.removeFromLeft (width), ClipCurve::hard, "HARD");
    // The third plot gets whatever area is left after the two removeFromLeft calls.
    plotOneMode (g, area, ClipCurve::punch, "PUNCH");

    // The legend: one swatch per shape value, then the axes.
    g.setFont (font (18.0f));
    auto row = legend.reduced (20.0f, 8.0f);
    g.setColour (dimText);
    g.drawText ("SHAPE", row.removeFromLeft (80.0f), juce::Justification::centredLeft);

    constexpr auto numShapes = std::size (plottedShapes);

    for (size_t i = 0; i < numShapes; ++i)
    {
        // The second entry is wider, 210 pixels instead of 140, to fit its "(default)" suffix.
        auto item = row.removeFromLeft (i == 1 ? 210.0f : 140.0f);
        g.setColour (curveColour (i, numShapes));
        g.fillRect (item.removeFromLeft (36.0f).withSizeKeepingCentre (36.0f, 4.0f));
        g.setColour (text);
        // For example, a shape of 50 prints as "  50 %". The value is rounded to a whole number
        // first.
        g.drawText ("  " + juce::String (juce::roundToInt (plottedShapes[i])) + " %" + (i == 1 ? " (default)" : ""),
                    item, juce::Justification::centredLeft);
    }

    g.setColour (dimText);
    // The axis note takes what the swatches left of the row, aligned to its right edge.
    g.drawText ("across: input to the clipper, -2 ... 2   up: output   grey: output = input", row,
                juce::Justification::centredRight);
    return image;
}

juce::Image ManualPictures::signalFlow()
{
    juce::Image image (juce::Image::RGB, 1600, 600, true);
    juce::Graphics g (image);
    g.fillAll (background);

    // Branch blocks sit 150 pixels above and below the main row at y = 230.
    constexpr float w = 150.0f, h = 78.0f, mainY = 230.0f;
    // at places a block's top-left corner; every block shares the same w × h.
    const auto at = [] (float x, float y) { return juce::Rectangle<float> (x, y, w, h); };

    const Block input { at (90.0f, mainY), "INPUT", "gain, -24 ... +24 dB" };
    const Block dc { at (280.0f, mainY), "DC BLOCK", "high-pass 18 Hz" };
    const Block edge { at (470.0f, mainY - 150.0f), "EDGE", "high-pass 2.2 kHz, x 1.5 x edge" };
    const Block low { at (470.0f, mainY + 150.0f), "LOW PROTECT", "low-pass 150 Hz, x amount" };
    const Block clipper { at (720.0f, mainY), "CLIPPER", "SOFT / HARD / PUNCH curve, SHAPE; 1x ... 8x", true };
    const Block drive { at (950.0f, mainY), "DRIVE", "gain, -24 ... +24 dB" };
    const Block ceiling { at (1140.0f, mainY), "CEILING", "hard clip, -12 ... 0 dB", true };
    const Block mix { at (1140.0f, mainY + 150.0f), "MIX", "dry ... wet" };
    const Block output { at (1330.0f, mainY + 150.0f), "OUTPUT", "gain, -24 ... +24 dB" };
    const Block delay { at (720.0f, mainY + 260.0f), "DELAY", "the oversampler's latency" };

    // Blocks are drawn before the arrows, so arrow ends lie over block edges.
    for (const auto* b : { &input, &dc, &edge, &low, &clipper, &drive, &ceiling, &mix, &output, &delay })
        drawBlock (g, *b);

    // Connection points at the middle of each edge of a block's box.
    const auto left = [] (const Block& b) { return juce::Point<float> (b.box.getX(), b.box.getCentreY()); };
    const auto right = [] (const Block& b) { return juce::Point<float> (b.box.getRight(), b.box.getCentreY()); };
    const auto top = [] (const Block& b) { return juce::Point<float> (b.box.getCentreX(), b.box.getY()); };
    const auto bottom = [] (const Block& b) { return juce::Point<float> (b.box.getCentreX(), b.box.getBottom()); };

    g.setColour (text);
    g.setFont (font (18.0f, true));
    g.drawText ("IN", juce::Rectangle<float> (10.0f, mainY, 50.0f, h), juce::Justification::centred);
    g.drawText ("OUT", juce::Rectangle<float> (1520.0f, mainY + 150.0f, 70.0f, h), juce::Justification::centred);

    // Both sum points lie on the main row's centre line, 230 + 78 / 2 = 269.
    const juce::Point<float> sumIn (650.0f, mainY + h * 0.5f), sumOut (885.0f, mainY + h * 0.5f);
    // The branch split sits at x = 440, between the DC block's right edge (430) and the branch
    // blocks' left edges (470).
    const auto splitX = 440.0f;

    arrow (g, { 60.0f, mainY + h * 0.5f }, left (input));
    arrow (g, right (input), left (dc));
    // The arrow stops 15 pixels short of sumIn, at the edge of its circle.
    arrow (g, right (dc), sumIn.translated (-15.0f, 0.0f));
    elbow (g, { { splitX, mainY + h * 0.5f }, { splitX, edge.box.getCentreY() }, left (edge) });
    elbow (g, { { splitX, mainY + h * 0.5f }, { splitX, low.box.getCentreY() }, left (low) });
    // The edge band enters sumIn from above and the low band from below, so their labels do not
    // collide.
    elbow (g, { right (edge), { sumIn.x, edge.box.getCentreY() }, sumIn.translated (0.0f, -15.0f) }, "+ or -");
    elbow (g, { right (low), { sumIn.x, low.box.getCentreY() }, sumIn.translated (0.0f, 15.0f) }, "- 28 %");
    arrow (g, sumIn.translated (15.0f, 0.0f), left (clipper));
    arrow (g, right (clipper), sumOut.translated (-15.0f, 0.0f));
    // The low band also reaches sumOut from below. This elbow starts at the same right (low) point
    // as the one into sumIn and overlaps its horizontal run.
    elbow (g, { right (low), { sumOut.x, low.box.getCentreY() }, sumOut.translated (0.0f, 15.0f) }, "+ 20 %");
    arrow (g, sumOut.translated (15.0f, 0.0f), left (drive));
    arrow (g, right (drive), left (ceiling));
    arrow (g, bottom (ceiling), top (mix), "wet");
    arrow (g, right (mix), left (output));
    arrow (g, right (output), { 1525.0f, mix.box.getCentreY() });
    // Drawn after the arrows so the circles cover the arrow tips.
    summingPoint (g, sumIn);
    summingPoint (g, sumOut);

    // The dry path: the raw input, delayed like the clipped signal, into the mix and the power switch.
    elbow (g, { { 75.0f, mainY + h * 0.5f }, { 75.0f, delay.box.getCentreY() }, left (delay) });
    elbow (g, { right (delay), { mix.box.getCentreX(), delay.box.getCentreY() }, bottom (mix) }, "dry");

    g.setFont (font (16.0f));
    g.setColour (dimText);
    // The caption is fitted into a strip at the top, at most two lines.
    g.drawFittedText (
        "POWER off crossfades the output to the delayed dry signal in 20 ms. With oversampling on, the "
        "clipper runs at 2, 4 or 8 times the rate and the dry path and the low band are delayed to match.",
        juce::Rectangle<int> (40, 16, 1520, 50), juce::Justification::centredLeft, 2);
    return image;
}

namespace
{
/** The test tone through the chain, Classic or Clean, and its spectrum in dB under the tone's bin. */
std::vector<float> testToneSpectrum (bool clean)
{
    constexpr double rate = 48000.0;
    // 65536-point FFT (order 16). The first 24000 samples (0.5 s at 48 kHz) are processed but left
    // out of the analysis, giving 89536 samples in all.
    constexpr int order = 16, size = 1 << order, skip = 24000, block = 512;
    std::vector<float> x ((size_t) (skip + size));

    // A 4999 Hz sine at 48 kHz, computed in double precision before being stored as float.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5011872f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 4999.0 * (double) i / rate);

    ClipperChain chain;
    chain.prepare (rate, block, 1);
    chain.setClean (clean);
    chain.applyLatency (2);

    // INPUT +12 dB, shape 0, CEILING −1 dB, the gains at 0 dB, MIX 100 %, edge and low protect 0.
    const ClipperChain::SteadyValues values { 3.9810717f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.8912509f, 1.0f };

    // The chain processes in place in 512-sample blocks. 89536 samples make 174 full blocks
    // (89088) and a last one of 448, which the jmin sizes correctly.
    for (size_t start = 0; start < x.size(); start += block)
    {
        // The channel pointer aims into x itself, so the processed signal overwrites the input the
        // analysis later reads.
        float* channel[1] = { x.data() + start };
        chain.process (channel, 1, (int) juce::jmin ((size_t) block, x.size() - start), ClipCurve::punch, 2, values);
    }

    // The buffer is twice the FFT size because JUCE's frequency-only transform works in place and
    // needs that room. Its second half starts at zero.
    std::vector<float> data (2 * size, 0.0f);
    for (int i = 0; i < size; ++i)
    {
        // Blackman–Harris, four terms: side lobes 92 dB down.
        const double phase = 2.0 * juce::MathConstants<double>::pi * i / size;
        const double window =
            0.35875 - 0.48829 * std::cos (phase) + 0.14128 * std::cos (2.0 * phase) - 0.01168 * std::cos (3.0 * phase);
        // Only the samples after the skipped start are windowed and analysed.
        data[(size_t) i] = (float) (window * x[(size_t) (skip + i)]);
    }

    // With true, only the non-negative frequencies are computed, the first size / 2 bins used
    // below.
    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (data.data(), true);
    // The largest magnitude, the tone's bin, becomes the 0 dB reference, so every other bin reads
    // as dB below the tone.
    const float tone = *std::max_element (data.begin(), data.begin() + size / 2);
    std::vector<float> decibels ((size_t) (size / 2));

    for (size_t k = 0; k < decibels.size(); ++k)
        decibels[k] = 20.0f * std::log10 (juce::jmax (data[k], 1.0e-12f) / tone);

    return decibels;
}

void plotSpectrum (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<float>& decibels,
                   const juce::String& title, juce::Colour colour)
{
    g.setColour (text);
    g.setFont (font (24.0f, true));
    g.drawText (title, area.removeFromTop (38.0f), juce::Justification::centredLeft);

    const auto frame = area.reduced (0.0f, 4.0f);
    g.setColour (well);
    g.fillRoundedRectangle (frame, 6.0f);

    // 20 Hz … 24 kHz across, logarithmic; 0 … −140 dB down.
    auto plot = frame.reduced (12.0f);
    plot.removeFromLeft (58.0f);
    plot.removeFromBottom (24.0f);
    // binWidth is 48000 / 65536 ≈ 0.732 Hz per bin, matching testToneSpectrum's rate and FFT size.
    constexpr double lowest = 20.0, highest = 24000.0, binWidth = 48000.0 / 65536.0;
    // Logarithmic: 20 Hz is at the left edge and 24 kHz at the right. 1 kHz lands ln (50) / ln
    // (1200) ≈ 0.55 of the way across.
    const auto toX = [&] (double hz)
    { return plot.getX() + (float) (std::log (hz / lowest) / std::log (highest / lowest)) * plot.getWidth(); };
    // 0 dB maps to the plot's top and −140 dB to its bottom. Lower values fall below and are
    // clamped when the trace is built.
    const auto toY = [&] (float db) { return plot.getY() - db / 140.0f * plot.getHeight(); };

    g.setFont (font (15.0f));

    // Eight grid lines, every 20 dB from 0 to −140, each labelled in the strip left of the plot.
    for (float db = 0.0f; db >= -140.0f; db -= 20.0f)
    {
        g.setColour (grid);
        g.drawHorizontalLine (juce::roundToInt (toY (db)), plot.getX(), plot.getRight());
        g.setColour (dimText);
        g.drawText (juce::String ((int) db) + " dB",
                    juce::Rectangle<float> (frame.getX() + 6.0f, toY (db) - 9.0f, 56.0f, 18.0f),
                    juce::Justification::centredLeft);
    }

    for (double hz : { 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
    {
        g.setColour (grid);
        g.drawVerticalLine (juce::roundToInt (toX (hz)), plot.getY(), plot.getBottom());
        g.setColour (dimText);
        // Frequencies of 1 kHz and up are labelled in whole kilohertz, so 2000 shows as "2k".
        g.drawText (hz >= 1000.0 ? juce::String ((int) (hz / 1000.0)) + "k" : juce::String ((int) hz),
                    juce::Rectangle<float> (toX (hz) - 24.0f, plot.getBottom() + 4.0f, 48.0f, 18.0f),
                    juce::Justification::centred);
    }

    // One point per pixel column: the largest bin under it, as an analyser's peak trace.
    juce::Path path;
    // The loop runs to columns inclusive, so the trace reaches the plot's right edge.
    const int columns = (int) plot.getWidth();

    for (int column = 0; column <= columns; ++column)
    {
        // Each column covers the log-spaced band from … to. Column 0 starts at 20 Hz.
        const double from = lowest * std::pow (highest / lowest, (double) column / columns);
        const double to = lowest * std::pow (highest / lowest, (double) (column + 1) / columns);
        // Start value below every bin's level, so any bin found replaces it. A column that finds
        // no bin keeps −200 and is clamped to the bottom.
        float largest = -200.0f;

        // The bins from floor (from / binWidth) to ceil (to / binWidth) all count, so a low column
        // narrower than one bin still covers at least one. Column 0 starts at bin 27 (20 / 0.732 ≈
        // 27.3). The size check stops at the last bin.
        for (auto k = (size_t) std::floor (from / binWidth);
             k <= (size_t) std::ceil (to / binWidth) && k < decibels.size(); ++k)
            largest = juce::jmax (largest, decibels[k]);

        const juce::Point<float> point (plot.getX() + (float) column,
                                        juce::jlimit (plot.getY(), plot.getBottom(), toY (largest)));

        if (column == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }

    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (1.6f));
}
} // namespace

juce::Image ManualPictures::cleanClippingSpectrum()
{
    juce::Image image (juce::Image::RGB, 1500, 760, true);
    juce::Graphics g (image);
    g.fillAll (background);

    auto area = image.getBounds().toFloat().reduced (24.0f, 16.0f);
    // The image is split into two stacked halves, Classic above and Clean below.
    const float half = area.getHeight() * 0.5f;
    // Each call renders the whole 89536-sample tone through a freshly prepared chain, so the two
    // spectra do not share any state.
    plotSpectrum (g, area.removeFromTop (half), testToneSpectrum (false),
                  "Classic, 4x: the ceiling clips at the base rate", dimText);
    plotSpectrum (g, area, testToneSpectrum (true), "Clean (anti-aliased), 4x", accent);
    return image;
}
