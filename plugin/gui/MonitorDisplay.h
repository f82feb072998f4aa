#pragma once

#include "ProcessorLink.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** What the menu bar shows while a monitoring option is on, in two parts that the bar places in
    its free space: the readout of the loudness meter (left of the preset button) and the lit
    markers of the listening options (between the Save button and the gear).

    The readout draws in two rows: the output's short-term and integrated loudness, its
    highest true peak (in the accent colour while above the ceiling the output is allowed) and the
    loudness the plug-in adds; a click on it starts the meter over. The markers, one above the
    other or a lone one in the middle: DELTA while delta listening is on, and MATCH with the gain
    in force ("MATCH −5.4 dB") while Match loudness is.

    It reads everything through the bar's link. While every option is off both parts are hidden
    and its timer is stopped; followOptions, which the bar calls from its own poll and after a
    menu choice, starts the timer again. While running, it polls 12.5 times a second and repaints
    only text that changes (a row of the readout, or the markers).
*/
class MonitorDisplay : private juce::Timer
{
public:
    explicit MonitorDisplay (ProcessorLink&);

    /** Shows or hides the parts for the options now on and updates their texts; polls while any
        option is on.
    */
    void followOptions();

    /** One stretch of text of a single colour. */
    struct Piece
    {
        juce::String text;
        juce::Colour colour;

        bool operator== (const Piece& o) const { return text == o.text && colour == o.colour; }
    };

    using Row = std::vector<Piece>;

    /** A row laid out in a part: its pieces, the font and the box each piece is drawn in. */
    struct Placed
    {
        juce::String text;
        juce::Colour colour, fill; // fill: the marker's background, transparent for the readout
        juce::Font font;
        juce::Rectangle<float> box, textBox;
    };

    /** A reading with one decimal: "−8.6", "+5.4", "0.0" (no sign when it rounds to zero), and
        "–∞" for a value not measured (−∞ or NaN). Negative values carry the minus sign U+2212.
    */
    static juce::String formatValue (float value);

    /** The readout's two rows for the readings: "S −8.6  I −9.1 LUFS" and "TP −1.0 dBTP  +5.4 LU".
        They fit the space the bar leaves at the editor's smallest size with six characters in every
        value (MonitorDisplayBar tests), so they are never shortened.
    */
    static std::vector<Row> readoutRows (const ProcessorLink::Monitor&);

    /** True while the true peak is above the ceiling the output is allowed. */
    static bool isPeakOverCeiling (const ProcessorLink::Monitor&);

    //==============================================================================
    /** The loudness readout; a click starts the meter over. */
    class Readout : public juce::Component
    {
    public:
        explicit Readout (ProcessorLink&);

        /** Takes the readings; repaints only the rows whose text changes. */
        void show (const ProcessorLink::Monitor&);

        /** Everything paint draws: each piece of the rows, left-aligned. */
        std::vector<Placed> layOut() const;

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;

    private:
        ProcessorLink& link;
        std::vector<Row> shown; // the rows of the readings last shown, as paint draws them
    };

    /** The lit markers of the listening options that are on. */
    class Markers : public juce::Component
    {
    public:
        /** Takes the options; repaints only when the markers change. */
        void show (const ProcessorLink::Monitor&);

        /** Everything paint draws: one filled box per marker, right-aligned; a lone marker is
            centred, two take the top and the bottom row.
        */
        std::vector<Placed> layOut() const;

        void paint (juce::Graphics&) override;

    private:
        struct Marker
        {
            juce::String text;
            juce::Colour colour;

            bool operator== (const Marker& o) const { return text == o.text && colour == o.colour; }
        };

        std::vector<Marker> markers;
    };

    Readout readout;
    Markers markers;

    /** A row's box in a part of the given height (the bar's): the top and the bottom row of two,
        or one row in the middle.
    */
    static juce::Rectangle<float> rowBox (int row, int numRows, float width, float height) noexcept;

private:
    void timerCallback() override;

    ProcessorLink& link;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonitorDisplay)
};
