/*
 * Drives the menu bar's monitor display from ProcessorLink readings. followOptions runs from the
 * bar and from this class's own 80 ms timer. When all three options are off it hides both parts
 * and stops the timer; otherwise it sets each part's visibility and hands one Monitor snapshot to
 * Readout::show and Markers::show. Each part keeps what it last showed, compares new content with
 * it and repaints only on change. layOut then turns the stored content into Placed boxes for
 * paint, with rowBox giving both parts the same vertical placement.
 */
#include "MonitorDisplay.h"

#include "Palette.h"

#include <cmath>

namespace
{
const juce::String minusSign { juce::CharPointer_UTF8 ("\xe2\x88\x92") };               // U+2212
const juce::String notMeasured { juce::CharPointer_UTF8 ("\xe2\x80\x93\xe2\x88\x9e") }; // U+2013 U+221E

// An 80 ms interval gives 12.5 polls a second.
constexpr int pollIntervalMs = 80;

// Font sizes follow the part's height: a 30 px bar gives an 8.1 px readout font and a 7.2 px bold
// marker font.
juce::Font readoutFont (float barHeight) { return juce::Font (0.27f * barHeight); }
juce::Font markerFont (float barHeight) { return juce::Font (0.24f * barHeight, juce::Font::bold); }

/** The baseline that centres the font's ascent and descent in the box. */
float baselineIn (juce::Rectangle<float> box, const juce::Font& font)
{
    // Example: box centre 15, ascent 10 and descent 3 give baseline 18.5, so the glyphs span from
    // 8.5 to 21.5, centred on 15.
    return box.getCentreY() + 0.5f * (font.getAscent() - font.getDescent());
}

void drawText (juce::Graphics& g, const MonitorDisplay::Placed& p)
{
    juce::GlyphArrangement glyphs;
    // addLineOfText takes a baseline, so the top of textBox is moved down by the ascent; the box's
    // width is not used here.
    glyphs.addLineOfText (p.font, p.text, p.textBox.getX(), p.textBox.getY() + p.font.getAscent());
    g.setColour (p.colour);
    glyphs.draw (g);
}
} // namespace

MonitorDisplay::MonitorDisplay (ProcessorLink& processorLink) : readout (processorLink), link (processorLink) {}

void MonitorDisplay::followOptions()
{
    using Option = ProcessorLink::Option;

    // With every option off the bar's own poll costs three flags and nothing else.
    if (! link.isOn (Option::loudnessMeter) && ! link.isOn (Option::deltaListening)
        && ! link.isOn (Option::matchLoudness))
    {
        readout.setVisible (false);
        markers.setVisible (false);
        // Once stopped, the timer restarts only when something else calls followOptions.
        stopTimer();
        return;
    }

    const auto monitor = link.getMonitor();
    // The readout shows only with the loudness meter on, and the markers with delta listening or
    // Match loudness on.
    readout.setVisible (monitor.loudnessMeter);
    markers.setVisible (monitor.deltaListening || monitor.matchLoudness);

    if (monitor.loudnessMeter)
        readout.show (monitor);

    // Markers::show runs even when both listening options are off, so its list empties and stale
    // markers are cleared.
    markers.show (monitor);

    // The check avoids calling startTimer on a running timer, which would restart its interval on
    // every poll.
    if (! isTimerRunning())
        startTimer (pollIntervalMs);
}

void MonitorDisplay::timerCallback() { followOptions(); }

juce::String MonitorDisplay::formatValue (float value)
{
    if (! std::isfinite (value))
        return notMeasured;

    // The value is rounded to tenths before the sign is chosen, so the sign follows the rounded
    // value: −0.04 gives 0 tenths and "0.0"; −8.56 gives −86 and the minus sign with "8.6"; 5.44
    // gives 54 and "+5.4".
    const auto tenths = std::lround (10.0 * (double) value);
    const auto digits = juce::String ((double) std::labs (tenths) / 10.0, 1);
    return (tenths < 0 ? minusSign : (tenths > 0 ? juce::String ("+") : juce::String())) + digits;
}

bool MonitorDisplay::isPeakOverCeiling (const ProcessorLink::Monitor& m)
{
    // Comparisons with NaN are false, so a peak that has not been measured never counts as over
    // the ceiling.
    return m.output.truePeakDbtp > m.outputCeilingDb;
}

std::vector<MonitorDisplay::Row> MonitorDisplay::readoutRows (const ProcessorLink::Monitor& m)
{
    const auto value = Palette::monitorValueColour, label = Palette::monitorLabelColour;
    const bool over = isPeakOverCeiling (m);
    // While over the ceiling, the true peak's value and its label and unit all take the accent
    // colour; the gain piece keeps the normal colours.
    const auto peakValue = over ? Palette::accentColour : value, peakLabel = over ? Palette::accentColour : label;

    return { { { "S ", label },
               { formatValue (m.output.shortTermLufs), value },
               { "  I ", label },
               { formatValue (m.output.integratedLufs), value },
               { " LUFS", label } },
             { { "TP ", peakLabel },
               { formatValue (m.output.truePeakDbtp), peakValue },
               { " dBTP", peakLabel },
               { "  " + formatValue (m.loudnessGainLu), value },
               { " LU", label } } };
}

juce::Rectangle<float> MonitorDisplay::rowBox (int row, int numRows, float width, float height) noexcept
{
    // Example with height 30: of two rows, row 0 starts at 3.6 and row 1 at 15.6, each 10.8 tall;
    // a single row starts at 9.6, so its centre is 15.
    const float top = numRows == 1 ? 0.32f : (row == 0 ? 0.12f : 0.52f);
    return { 0.0f, top * height, width, 0.36f * height };
}

//==============================================================================
MonitorDisplay::Readout::Readout (ProcessorLink& processorLink) : link (processorLink)
{
    setName ("Loudness readout");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void MonitorDisplay::Readout::show (const ProcessorLink::Monitor& m)
{
    auto rows = readoutRows (m);

    // Rows are compared piece by piece, by text and by colour.
    if (rows == shown)
        return;

    // The short-term loudness changes every 100 ms, the rest seldom: only changed rows repaint.
    for (size_t r = 0; r < rows.size(); ++r)
        if (r >= shown.size() || rows[r] != shown[r])
            repaint (rowBox ((int) r, (int) rows.size(), (float) getWidth(), (float) getHeight())
                         .expanded (0.0f, 1.0f)
                         .getSmallestIntegerContainer());

    // shown is replaced only after the loop, because the loop compares against the old rows.
    shown = std::move (rows);
}

std::vector<MonitorDisplay::Placed> MonitorDisplay::Readout::layOut() const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto font = readoutFont (h);
    const auto& rows = shown;
    std::vector<Placed> placed;

    for (int r = 0; r < (int) rows.size(); ++r)
    {
        const auto box = rowBox (r, (int) rows.size(), w, h);
        const auto top = baselineIn (box, font) - font.getAscent();
        float x = 0.0f;

        for (const auto& piece : rows[(size_t) r])
        {
            const auto width = font.getStringWidthFloat (piece.text);
            const juce::Rectangle<float> textBox (x, top, width, font.getHeight());
            // Readout pieces have no fill, so box and textBox are the same rectangle.
            placed.push_back ({ piece.text, piece.colour, juce::Colours::transparentBlack, font, textBox, textBox });
            // Pieces are laid end to end from the left edge, each as wide as its measured text.
            x += width;
        }
    }

    return placed;
}

void MonitorDisplay::Readout::paint (juce::Graphics& g)
{
    for (const auto& p : layOut())
        drawText (g, p);
}

// Any press on the readout resets the loudness meter.
void MonitorDisplay::Readout::mouseDown (const juce::MouseEvent&) { link.resetLoudnessMeter(); }

//==============================================================================
void MonitorDisplay::Markers::show (const ProcessorLink::Monitor& m)
{
    std::vector<Marker> lit;

    if (m.deltaListening)
        lit.push_back ({ "DELTA", Palette::deltaMarkerColour });

    if (m.matchLoudness)
        lit.push_back ({ "MATCH " + formatValue (m.matchGainDb) + " dB", Palette::matchMarkerColour });

    if (lit == markers)
        return;

    markers = std::move (lit);
    repaint();
}

std::vector<MonitorDisplay::Placed> MonitorDisplay::Markers::layOut() const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto font = markerFont (h);
    std::vector<Placed> placed;

    for (size_t i = 0; i < markers.size(); ++i)
    {
        const auto& marker = markers[i];
        const auto row = rowBox ((int) i, (int) markers.size(), w, h);
        // Example for a lone marker in a bar 30 px tall: the row is 10.8 tall, the padding is
        // 3.24, and 30 px of text makes a box ceil(36.48), which is 37 px wide, placed at the
        // right edge.
        const auto pad = 0.3f * row.getHeight();
        const auto& text = marker.text;
        const auto textWidth = font.getStringWidthFloat (text);
        const auto boxWidth = std::ceil (textWidth + 2.0f * pad);
        // The box's top and height are rounded to whole pixels.
        const juce::Rectangle<float> box (w - boxWidth, std::round (row.getY()), boxWidth,
                                          std::round (row.getHeight()));
        const juce::Rectangle<float> textBox (box.getX() + pad, baselineIn (box, font) - font.getAscent(), textWidth,
                                              font.getHeight());
        placed.push_back ({ text, Palette::markerTextColour, marker.colour, font, box, textBox });
    }

    return placed;
}

void MonitorDisplay::Markers::paint (juce::Graphics& g)
{
    for (const auto& p : layOut())
    {
        g.setColour (p.fill);
        // Corners are rounded by 20% of the box height.
        g.fillRoundedRectangle (p.box, 0.2f * p.box.getHeight());
        drawText (g, p);
    }
}
