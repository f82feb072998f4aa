// What the panel repaints on its poll, and that the frames built from those partial repaints over
// the kept static layer are, pixel for pixel, what painting everything at once gives.

#include "GuiTestHelpers.h"
#include "gui/MenuBar.h"
#include "state/ParameterTable.h"

#include <gtest/gtest.h>

using namespace GuiTest;

namespace
{
struct Size
{
    int width, height;
};

void setMeters (OstrelAudioProcessor& p, float inL, float inR, float outL, float outR, float clip)
{
    p.inputLevel[0] = inL;
    p.inputLevel[1] = inR;
    p.outputLevel[0] = outL;
    p.outputLevel[1] = outR;
    p.clipAmount = clip;
}

/** The panel painted at once with both layers drawn directly, as before the static layer was
    kept as an image.
*/
juce::Image directPaint (OstrelGUI& panel, const RepaintingWindow& window)
{
    // Turns the cached static layer off only for this one paint and turns it back on, so the
    // partial repaints under test keep drawing over the kept image rather than painting both
    // layers directly.
    panel.cacheStaticLayer = false;
    auto image = window.paintedAtOnce();
    panel.cacheStaticLayer = true;
    return image;
}
} // namespace

// Each scale and size gets a fresh processor, panel and window. One full paint is compared first,
// then each step is applied, polled and painted only where repaints are pending, and the resulting
// frame must equal a direct paint.
TEST (PanelRepaint, FramesBuiltFromPartialRepaintsMatchADirectPaint)
{
    struct Step
    {
        const char* what;
        std::function<void (OstrelAudioProcessor&, OstrelGUI&)> change;
    };

    const auto knob = [] (OstrelGUI& panel, const char* name) { return child<juce::Slider> (panel, name); };

    // The steps run in order on one processor and build on each other: the two steps marked "while
    // bypassed" only test bypass because the "bypassed" step before them set power to 0.
    const Step steps[] = {
        { "meters rise", [] (auto& p, auto&) { setMeters (p, 0.9f, 0.75f, 1.0f, 0.95f, 0.6f); } },
        { "meters fall", [] (auto& p, auto&) { setMeters (p, 0.3f, 0.75f, 0.45f, 0.2f, 0.05f); } },
        { "mode", [] (auto& p, auto&) { p.setParamValue (ParamIDs::mode, 0.0f); } },
        { "shape", [] (auto& p, auto&) { p.setParamValue (ParamIDs::shape, 85.0f); } },
        { "ceiling", [] (auto& p, auto&) { p.setParamValue (ParamIDs::ceiling, -6.0f); } },
        { "drive knob dragged",
          [&] (auto&, auto& panel) { knob (panel, "Drive")->setValue (7.5, juce::sendNotificationSync); } },
        { "oversampling", [] (auto& p, auto&) { p.setParamValue (ParamIDs::oversampling, 3.0f); } },
        { "meters and mode",
          [] (auto& p, auto&)
          {
              setMeters (p, 0.55f, 0.5f, 0.7f, 0.65f, 0.33f);
              p.setParamValue (ParamIDs::mode, 1.0f);
          } },
        { "bypassed", [] (auto& p, auto&) { p.setParamValue (ParamIDs::power, 0.0f); } },
        { "meters and shape while bypassed",
          [] (auto& p, auto&)
          {
              setMeters (p, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
              p.setParamValue (ParamIDs::shape, 10.0f);
          } },
        { "oversampling while bypassed", [] (auto& p, auto&) { p.setParamValue (ParamIDs::oversampling, 1.0f); } },
        { "powered again", [] (auto& p, auto&) { p.setParamValue (ParamIDs::power, 1.0f); } },
        { "meters at zero, clip full", [] (auto& p, auto&) { setMeters (p, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f); } },
        { "nothing", [] (auto&, auto&) {} },
    };

    // The last size, 300 x 200, is the smallest panel the aspect test below still accepts.
    const Size sizes[] = { { 1000, 620 }, { 1187, 712 }, { 1600, 971 }, { 300, 200 } };

    for (const auto scale : { 1.0f, 2.0f })
    {
        for (const auto size : sizes)
        {
            const auto where = juce::String (size.width) + " x " + juce::String (size.height) + " at scale "
                               + juce::String (scale) + ": ";

            OstrelAudioProcessor processor;
            setMeters (processor, 0.8f, 0.7f, 0.9f, 0.85f, 0.4f);
            OstrelGUI panel (processor);
            RepaintingWindow window (panel, scale);
            window.setSize (size.width, size.height);
            // The poll runs before the first full paint so the panel has already taken in the
            // meter values set just above.
            panel.timerCallback();

            window.paintAll();
            const auto opening = differingPixels (window.frame, directPaint (panel, window));
            ASSERT_EQ (opening.pixels, 0) << where << "opening, " << opening;

            for (const auto& step : steps)
            {
                // Only what the poll (or a knob's own repaint) queued is repainted into
                // window.frame. Any area the poll misses keeps stale pixels and so shows up as a
                // difference from the direct paint.
                step.change (processor, panel);
                panel.timerCallback();
                window.paintPending();
                const auto difference = differingPixels (window.frame, directPaint (panel, window));
                ASSERT_EQ (difference.pixels, 0) << where << step.what << ", " << difference;
            }
        }
    }
}

TEST (PanelRepaint, StaticLayerImageGivesTheSamePixelsAtAnySize)
{
    OstrelAudioProcessor processor;
    setMeters (processor, 1.0f, 0.6f, 0.95f, 0.5f, 0.7f);
    OstrelGUI panel (processor);

    // The editor's range of panel sizes and beyond, at aspect ratios up to the limits within which
    // the panel keeps its static layer as an image: the live layer, drawn over that image, must
    // never share a pixel with anything the panel draws after it.
    for (const auto scale : { 1.0f, 2.0f })
    {
        // One window per scale is reused while the panel is resized through every width and
        // aspect.
        RepaintingWindow window (panel, scale);

        // At scale 2 the widths are 300, 750, 1200 and 1650. At scale 1 they run from 300 up to
        // 1995 in steps of 113.
        for (int width = 300; width <= 2000; width += scale > 1.0f ? 450 : 113)
        {
            for (const auto aspect : { 0.34f, 1.0f, 1.65f, 2.95f })
            {
                // For example, width 300 at aspect 0.34 gives height 882 and is kept, while at
                // aspect 2.95 it gives 102 and is skipped. Width 1995 at aspect 0.34 gives 5868,
                // which is also skipped.
                const auto height = juce::roundToInt ((float) width / aspect);

                if (height < 200 || height > 2000)
                    continue;

                window.setSize (width, height);
                panel.timerCallback();
                window.paintAll();
                const auto difference = differingPixels (window.frame, directPaint (panel, window));
                EXPECT_EQ (difference.pixels, 0)
                    << window.getWidth() << " x " << window.getHeight() << " at scale " << scale << ", " << difference;
            }
        }
    }
}

TEST (PanelRepaint, PollRepaintsOnlyWhatChanged)
{
    OstrelAudioProcessor processor;
    OstrelGUI panel (processor);
    RepaintingWindow window (panel, 1.0f);
    window.setSize (1187, 712);
    panel.timerCallback();
    window.paintAll();

    const auto areas = PanelGeometry::liveAreas (1187.0f, 712.0f);
    // After recording what the poll queued, it paints those areas, so the next call starts from an
    // empty pending region.
    const auto pendingAfterTick = [&]
    {
        panel.timerCallback();
        auto pending = window.pendingRepaints();
        window.paintPending();
        return pending;
    };

    EXPECT_TRUE (pendingAfterTick().isEmpty()) << "a panel at rest paints nothing";

    processor.outputLevel[1] = 0.5f;
    // Only the bar given as meterBars[3] may be queued for a change to outputLevel[1].
    EXPECT_EQ (pendingAfterTick().getBounds(), areas.meterBars[3]);

    // 0.5 and 0.51 of 16 segments are 8 and 8.16, so the lit count stays at 8 and nothing needs
    // repainting.
    processor.outputLevel[1] = 0.51f; // the same 8 of 16 segments
    EXPECT_TRUE (pendingAfterTick().isEmpty());

    processor.clipAmount = 0.25f;
    auto pending = pendingAfterTick();
    EXPECT_TRUE (pending.containsRectangle (areas.clipBar));
    EXPECT_TRUE (pending.containsRectangle (areas.clipReadout));
    EXPECT_FALSE (pending.intersectsRectangle (areas.transferCurve));

    // The raw value is stored without any listener notification, so only the poll's own comparison
    // can detect the change.
    processor.apvts.getRawParameterValue (ParamIDs::mode)->store (0.0f);
    pending = pendingAfterTick();
    EXPECT_TRUE (pending.containsRectangle (areas.transferCurve));
    EXPECT_TRUE (pending.containsRectangle (child (panel, "Soft")->getBounds()));
    EXPECT_FALSE (pending.intersectsRectangle (areas.meterBars[0]));

    // A knob repaints itself; its readout and the curve it feeds follow on the next tick.
    auto* input = child<juce::Slider> (panel, "Input");
    // A synchronous setValue makes the slider queue its own bounds at once, before any tick. The
    // next tick adds the curve and the first value label, and a third tick finds nothing left.
    input->setValue (-3.0, juce::sendNotificationSync);
    EXPECT_EQ (window.pendingRepaints().getBounds(), input->getBounds());
    pending = pendingAfterTick();
    EXPECT_TRUE (pending.containsRectangle (areas.transferCurve));
    EXPECT_TRUE (pending.containsRectangle (valueLabels (panel)[0]->getBounds()));
    EXPECT_TRUE (pendingAfterTick().isEmpty());

    processor.setParamValue (ParamIDs::power, 0.0f);
    // Turning power off must queue the whole panel.
    EXPECT_TRUE (pendingAfterTick().containsRectangle (panel.getLocalBounds()));

    processor.clipAmount = 0.9f; // no lit segment and "0%" while bypassed
    processor.setParamValue (ParamIDs::shape, 20.0f);
    // The shape knob's own repaint is cleared first, so the check that follows sees only what the
    // poll adds, which must be nothing while bypassed.
    window.paintPending(); // the shape knob's own repaint
    EXPECT_TRUE (pendingAfterTick().isEmpty());
}

TEST (PanelRepaint, MenuBarRepaintsItsCaptionOnlyWhenItChanges)
{
    OstrelAudioProcessor processor;
    MenuBar bar;
    bar.processor = &processor;
    RepaintingWindow window (bar, 1.0f);
    window.setSize (1187, 71);
    // The caption is set before the first full paint so that the first tick finds it unchanged and
    // queues no repaint.
    bar.refreshPresetButtonText();
    window.paintAll();

    bar.timerCallback();
    EXPECT_TRUE (window.pendingRepaints().isEmpty());

    // Changing mix marks the preset modified, so the next tick adds " *" to the caption and queues
    // only the preset button's bounds.
    processor.setParamValue (ParamIDs::mix, 40.0f); // marks the preset modified
    bar.timerCallback();
    EXPECT_EQ (window.pendingRepaints().getBounds(), bar.presetButton.getBounds());
    EXPECT_TRUE (bar.presetButton.getText().contains (" *"));
}
