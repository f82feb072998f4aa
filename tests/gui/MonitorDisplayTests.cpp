/*
 * Tests the monitor display in the menu bar: the text and colours of its readout rows, the markers
 * for delta listening and matched loudness, their layout across bar sizes, and how the display
 * polls and repaints. Pure formatting is checked through MonitorDisplay's static functions on
 * hand-built ProcessorLink::Monitor readings. The fixture tests attach a real processor, feed it a
 * sine through playSine, and compare snapshots or pending repaint areas. Options are switched
 * through the bar's settings handler, and followOptions brings the display up to date without
 * waiting for the bar's poll.
 */
#include "GuiTestHelpers.h"
#include "gui/MenuBar.h"
#include "gui/MenuItemIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using GuiTest::pumpFor;
using GuiTest::pumpUntil;

namespace
{
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// Text the display shows for a reading that is minus infinity or NaN.
const juce::String notMeasured { juce::CharPointer_UTF8 ("\xe2\x80\x93\xe2\x88\x9e") };
// Sign formatValue uses for negatives; expected strings are written with ASCII hyphens, which are
// replaced by this.
const juce::String minus { juce::CharPointer_UTF8 ("\xe2\x88\x92") };

// Joins every piece of a row, so a whole row can be compared as one string.
juce::String textOf (const MonitorDisplay::Row& row)
{
    juce::String text;

    for (const auto& piece : row)
        text << piece.text;

    return text;
}

/** The colour of the piece that holds the text, or transparent when none does. */
juce::Colour colourOf (const MonitorDisplay::Row& row, const juce::String& text)
{
    for (const auto& piece : row)
        if (piece.text.contains (text))
            return piece.colour;

    return {};
}

// Readings as the meter reports them while it is on; the first output field is left at minus
// infinity and the rest take the arguments in order.
ProcessorLink::Monitor readings (float shortTerm, float integrated, float peak, float gain, float ceiling)
{
    ProcessorLink::Monitor m;
    m.loudnessMeter = true;
    m.output = { -inf, shortTerm, integrated, peak };
    m.loudnessGainLu = gain;
    m.outputCeilingDb = ceiling;
    return m;
}

/** Plays a second of a 1 kHz sine at −6 dBFS through the processor, at 48 kHz. */
void playSine (OstrelAudioProcessor& processor)
{
    // A block size of 480 at 48 kHz makes the 100 blocks below one second.
    processor.setPlayConfigDetails (2, 2, 48000.0, 480);
    processor.prepareToPlay (48000.0, 480);
    juce::AudioBuffer<float> block (2, 480);
    juce::MidiBuffer midi;

    for (int b = 0; b < 100; ++b)
    {
        // The phase uses each sample's position across all blocks, b × 480 + i, so the sine runs
        // on without a jump between blocks; one period is 48 samples.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 480; ++i)
                block.setSample (
                    c, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (b * 480 + i) / 48.0));

        // The same buffer is processed in place and refilled before the next block.
        processor.processBlock (block, midi);
    }
}
} // namespace

TEST (MonitorDisplayText, ReadingsWithOneDecimalTheMinusSignAndNoSignAtZero)
{
    // Rounded to one decimal: 0.04 and -0.04 both round to 0.0 and show no sign, while -0.05
    // rounds away from zero to -0.1; positive values get a plus sign.
    const std::pair<float, const char*> cases[] = {
        { -8.64f, "-8.6" }, { 5.44f, "+5.4" },     { 0.04f, "0.0" },   { -0.04f, "0.0" },
        { -0.05f, "-0.1" }, { -100.0f, "-100.0" }, { 24.0f, "+24.0" },
    };

    for (const auto& [value, expected] : cases)
        EXPECT_EQ (MonitorDisplay::formatValue (value), juce::String (expected).replace ("-", minus)) << value;

    // Neither minus infinity nor NaN is formatted as a number.
    for (float unmeasured : { -inf, notANumber })
        EXPECT_EQ (MonitorDisplay::formatValue (unmeasured), notMeasured) << unmeasured;
}

TEST (MonitorDisplayText, ThePeakTurnsToTheAccentAboveTheCeiling)
{
    struct Case
    {
        ProcessorLink::Monitor m;
        const char* loudness;
        const char* peakAndGain;
        bool over;
    };

    // Over means strictly above the ceiling before rounding: -0.96 is over -1.0 and -1.04 is not,
    // though both show as -1.0, and -6.0 at a -6.0 ceiling is not over. A default Monitor shows
    // every value as not measured.
    const Case cases[] = {
        { ProcessorLink::Monitor(), "S ~  I ~ LUFS", "TP ~ dBTP  ~ LU", false },
        { readings (-8.6f, -9.1f, -1.04f, 5.4f, -1.0f), "S -8.6  I -9.1 LUFS", "TP -1.0 dBTP  +5.4 LU", false },
        { readings (-8.6f, -9.1f, -0.96f, 5.4f, -1.0f), "S -8.6  I -9.1 LUFS", "TP -1.0 dBTP  +5.4 LU", true },
        { readings (-20.0f, -21.0f, 2.8f, -3.25f, -3.0f), "S -20.0  I -21.0 LUFS", "TP +2.8 dBTP  -3.3 LU", true },
        { readings (-20.0f, -inf, -6.0f, notANumber, -6.0f), "S -20.0  I ~ LUFS", "TP -6.0 dBTP  ~ LU", false },
    };

    for (const auto& c : cases)
    {
        // Row 0 holds short-term and integrated loudness, row 1 the peak and the loudness gain.
        const auto rows = MonitorDisplay::readoutRows (c.m);
        ASSERT_EQ (rows.size(), 2u);
        const auto expected = [] (const char* t)
        { return juce::String (t).replace ("-", minus).replace ("~", notMeasured); };
        EXPECT_EQ (textOf (rows[0]), expected (c.loudness));
        EXPECT_EQ (textOf (rows[1]), expected (c.peakAndGain));

        // The peak's label and value carry the accent while over the ceiling; nothing else does.
        EXPECT_EQ (colourOf (rows[1], "TP") == Palette::accentColour, c.over) << textOf (rows[1]);
        EXPECT_EQ (colourOf (rows[1], MonitorDisplay::formatValue (c.m.output.truePeakDbtp)) == Palette::accentColour,
                   c.over);
        // The gain and the loudness row never take the accent.
        EXPECT_NE (colourOf (rows[1], "LU"), Palette::accentColour);
        EXPECT_NE (colourOf (rows[0], "S"), Palette::accentColour);
    }
}

TEST (MonitorDisplayText, MarkersShowTheMatchGainInForce)
{
    struct Case
    {
        bool delta, match;
        float gain;
        std::vector<juce::String> texts;
    };

    // With both markers on, DELTA comes first; the match gain uses formatValue's rounding, so
    // -12.06 shows as 12.1 with the minus sign, and 0.0 gets no sign.
    const Case cases[] = {
        { true, false, 0.0f, { "DELTA" } },
        { false, true, 0.0f, { "MATCH 0.0 dB" } },
        { false, true, -5.44f, { "MATCH " + minus + "5.4 dB" } },
        { true, true, -12.06f, { "DELTA", "MATCH " + minus + "12.1 dB" } },
    };

    // One Markers component is reused, so each show must replace what the case before it laid out.
    MonitorDisplay::Markers markers;
    markers.setSize (300, 71);

    for (const auto& c : cases)
    {
        ProcessorLink::Monitor m;
        m.deltaListening = c.delta;
        m.matchLoudness = c.match;
        m.matchGainDb = c.gain;
        markers.show (m);

        std::vector<juce::String> texts;

        for (const auto& placed : markers.layOut())
            texts.push_back (placed.text);

        EXPECT_EQ (texts, c.texts) << c.gain;
    }
}

//==============================================================================
/** A menu bar of the editor's usual size on a processor of its own. */
class MonitorDisplayBar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bar = std::make_unique<MenuBar>();
        // The bar reads its readings and options through this pointer.
        bar->processor = &processor;
        bar->setSize (1187, 71);
    }

    // Declared before bar, so it is destroyed after the bar and outlives the bar's pointer to it.
    OstrelAudioProcessor processor;
    std::unique_ptr<MenuBar> bar;
};

TEST_F (MonitorDisplayBar, NothingOverlapsOrIsCutFromTheSmallestEditorToTheLargest)
{
    // The widest texts: six-character readings everywhere, and both markers lit.
    ProcessorLink::Monitor widest = readings (-100.0f, -70.0f, -100.0f, -100.0f, 0.0f);
    widest.deltaListening = true;
    widest.matchLoudness = true;
    widest.matchGainDb = -100.0f;

    for (const auto& size : { std::pair { 720, 43 }, std::pair { 1187, 71 }, std::pair { 1600, 96 } })
    {
        const int w = size.first;
        bar->setSize (w, size.second);
        auto& display = bar->monitorDisplay;
        // Readings go straight into both parts instead of waiting for a poll.
        display.readout.show (widest);
        display.markers.show (widest);

        std::vector<juce::Rectangle<float>> drawn;
        const auto collect = [&] (const juce::Component& part, const std::vector<MonitorDisplay::Placed>& placed)
        {
            for (const auto& p : placed)
            {
                // Every text lies inside its box, every box inside its part.
                EXPECT_TRUE (p.box.contains (p.textBox)) << w << ": " << p.text;
                EXPECT_LE (p.font.getStringWidthFloat (p.text), p.textBox.getWidth() + 0.001f) << w << ": " << p.text;
                EXPECT_TRUE (part.getLocalBounds().toFloat().contains (p.box))
                    << w << ": " << p.text << " in " << p.box.toString();
                // Boxes are moved into bar coordinates, so they can be compared with the buttons
                // and with each other.
                drawn.push_back (p.box + part.getPosition().toFloat());
            }
        };

        const auto readoutPlaced = display.readout.layOut();
        const auto markersPlaced = display.markers.layOut();
        collect (display.readout, readoutPlaced);
        collect (display.markers, markersPlaced);
        // Both markers are lit in widest, so two placed texts are expected.
        ASSERT_EQ (markersPlaced.size(), 2u);

        for (size_t i = 0; i < drawn.size(); ++i)
        {
            for (auto* button : { &bar->presetButton, &bar->saveButton, &bar->settingsButton })
                EXPECT_FALSE (drawn[i].intersects (button->getBounds().toFloat())) << w << ": " << button->getName();

            // Shrinking one box by 0.01 lets boxes that only share an edge pass.
            for (size_t j = i + 1; j < drawn.size(); ++j)
                EXPECT_FALSE (drawn[i].reduced (0.01f).intersects (drawn[j]))
                    << drawn[i].toString() << " " << drawn[j].toString() << w << ": " << i << ", " << j;
        }
    }
}

TEST_F (MonitorDisplayBar, BarPixelsAreUnchangedWhileEveryOptionIsOff)
{
    // Each snapshot renders the whole bar as it is at that moment.
    const auto snapshot = [&] { return bar->createComponentSnapshot (bar->getLocalBounds()); };
    playSine (processor);
    const auto before = snapshot();

    bar->handleSettingsMenuResult (MenuItemIds::loudnessMeter);
    bar->handleSettingsMenuResult (MenuItemIds::deltaListening);
    playSine (processor);
    // Brings the display up to date at once rather than waiting for the bar's poll.
    bar->monitorDisplay.followOptions();
    const auto on = GuiTest::differingPixels (before, snapshot());

    // The display draws in its places only, left of the preset button and right of Save.
    EXPECT_GT (on.pixels, 500);
    EXPECT_TRUE (
        bar->monitorDisplay.readout.getBounds().getUnion (bar->monitorDisplay.markers.getBounds()).contains (on.area))
        << on;

    // Choosing the same items again switches both off, and the bar must then match the first
    // snapshot pixel for pixel.
    bar->handleSettingsMenuResult (MenuItemIds::loudnessMeter);
    bar->handleSettingsMenuResult (MenuItemIds::deltaListening);
    EXPECT_EQ (GuiTest::differingPixels (before, snapshot()).pixels, 0);
}

TEST_F (MonitorDisplayBar, PollsOnlyWhileAnOptionIsOnAndRepaintsOnlyChangedText)
{
    auto& display = bar->monitorDisplay;
    GuiTest::RepaintingWindow window (*bar, 1.0f);
    window.setSize (1187, 71);
    // A full first frame, so later repaint requests can be checked on their own.
    window.paintAll();

    // Off: no timer of its own, and the bar's poll paints nothing.
    pumpFor (300);
    EXPECT_TRUE (window.pendingRepaints().isEmpty());

    bar->handleSettingsMenuResult (MenuItemIds::loudnessMeter);
    window.paintPending();

    // On, with nothing measured since: the readings stay as they are, so nothing is repainted.
    pumpFor (300);
    EXPECT_TRUE (window.pendingRepaints().isEmpty()) << window.pendingRepaints().getBounds().toString();

    // New readings reach the readout within two polls (≥ 10 per second), and only the readout.
    playSine (processor);
    ASSERT_TRUE (pumpUntil ([&] { return ! window.pendingRepaints().isEmpty(); }, 200));
    EXPECT_TRUE (display.readout.getBounds().contains (window.pendingRepaints().getBounds()));
    window.paintPending();
    // The frame painted piece by piece must equal one full paint, so the requested area covered
    // every changed pixel.
    EXPECT_EQ (GuiTest::differingPixels (window.frame, window.paintedAtOnce()).pixels, 0);

    // A new short-term loudness alone repaints its row, and the frame is still what one paint of
    // everything gives.
    auto readings = bar->link.getMonitor();
    readings.output.shortTermLufs -= 3.0f;
    display.readout.show (readings);
    const auto area = window.pendingRepaints().getBounds();
    EXPECT_FALSE (area.isEmpty());
    EXPECT_LE (area.getBottom(), display.readout.getBounds().getCentreY() + 1) << area.toString(); // the top half
    window.paintPending();
    EXPECT_EQ (GuiTest::differingPixels (window.frame, window.paintedAtOnce()).pixels, 0);

    bar->handleSettingsMenuResult (MenuItemIds::loudnessMeter);
    // Switching the meter off hides both parts, since delta is off in this test.
    EXPECT_FALSE (display.readout.isVisible());
    EXPECT_FALSE (display.markers.isVisible());
}

TEST_F (MonitorDisplayBar, AClickOnTheReadoutStartsTheMeterOver)
{
    bar->handleSettingsMenuResult (MenuItemIds::loudnessMeter);
    playSine (processor);
    // A second of sine gives a finite integrated loudness, so the reset below can be seen.
    ASSERT_TRUE (std::isfinite (processor.getOutputLoudness().integratedLufs));

    auto& readout = bar->monitorDisplay.readout;
    const auto centre = readout.getLocalBounds().getCentre().toFloat();
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // A synthetic press at the readout's centre, delivered to it directly.
    readout.mouseDown (juce::MouseEvent (source, centre, {}, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f,
                                         0.0f, &readout, &readout, juce::Time::getCurrentTime(), centre,
                                         juce::Time::getCurrentTime(), 1, false));

    juce::AudioBuffer<float> silence (2, 480);
    silence.clear();
    juce::MidiBuffer midi;
    // One block of silence after the reset leaves the integrated loudness at minus infinity.
    processor.processBlock (silence, midi);
    EXPECT_EQ (processor.getOutputLoudness().integratedLufs, -inf);

    bar->monitorDisplay.followOptions();
    // After followOptions, the readout's second placed piece shows as not measured.
    EXPECT_EQ (readout.layOut()[1].text, notMeasured);
}
