// What the control panel costs to paint. The panel polls 30 times a second; what each poll costs is
// the poll itself plus painting the areas it asked to repaint, which is what meterTick and idleTick
// measure. directPaint is the whole panel drawn without the static layer's image, as every poll
// drew it before the panel kept that image; repaintAfterResize is what a resize or a power change
// costs once (the static layer drawn again, then the whole panel painted from it). loadEmbeddedFont
// is the one-off cost of the font the panel draws with.
//
// Each benchmark takes the panel's width and height and the pixel scale (1, or 2 for a display
// at twice the density); the window that collects and paints the repaints is the tests' stand-in.

#include "gui/ControlPanel.h"
#include "gui/GuiTestHelpers.h"

#include <benchmark/benchmark.h>

namespace
{
struct PanelInWindow
{
    explicit PanelInWindow (const benchmark::State& state) : window (panel, (float) state.range (2))
    {
        setMeters (0.8f, 0.7f, 0.9f, 0.85f, 0.4f);
        window.setSize ((int) state.range (0), (int) state.range (1));
        panel.timerCallback();
        window.paintAll();
    }

    void setMeters (float inL, float inR, float outL, float outR, float clip)
    {
        processor.inputLevel[0] = inL;
        processor.inputLevel[1] = inR;
        processor.outputLevel[0] = outL;
        processor.outputLevel[1] = outR;
        processor.clipAmount = clip;
    }

    OstrelAudioProcessor processor;
    OstrelGUI panel { processor };
    GuiTest::RepaintingWindow window;
};
} // namespace

static void directPaint (benchmark::State& state)
{
    PanelInWindow p (state);
    p.panel.cacheStaticLayer = false;

    for (auto _ : state)
        p.window.paintAll();
}

static void repaintAfterResize (benchmark::State& state)
{
    PanelInWindow p (state);

    for (auto _ : state)
    {
        p.panel.resized(); // drops the static layer's image, as a resize or a power change does
        p.window.paintAll();
    }
}

static void meterTick (benchmark::State& state)
{
    PanelInWindow p (state);
    bool high = false;

    // Every bar and the clip readout change on every tick; nothing else does.
    for (auto _ : state)
    {
        high = ! high;
        high ? p.setMeters (0.9f, 0.8f, 0.95f, 0.9f, 0.5f) : p.setMeters (0.6f, 0.5f, 0.7f, 0.65f, 0.2f);
        p.panel.timerCallback();
        p.window.paintPending();
    }
}

static void idleTick (benchmark::State& state)
{
    PanelInWindow p (state);

    for (auto _ : state)
    {
        p.panel.timerCallback();
        p.window.paintPending();
    }
}

// Reading both embedded faces: paid when the first of Ostrel's editors or panels in a process opens.
static void loadEmbeddedFont (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (EmbeddedFontLookAndFeel().regular.get());
}

static void sizesAndScales (benchmark::internal::Benchmark* b)
{
    for (const auto scale : { 1, 2 })
    {
        b->Args ({ 1187, 712, scale });
        b->Args ({ 1600, 971, scale });
    }

    b->ArgNames ({ "width", "height", "scale" })->Unit (benchmark::kMillisecond);
}

BENCHMARK (directPaint)->Apply (sizesAndScales);
BENCHMARK (repaintAfterResize)->Apply (sizesAndScales);
BENCHMARK (meterTick)->Apply (sizesAndScales);
BENCHMARK (idleTick)->Apply (sizesAndScales);
BENCHMARK (loadEmbeddedFont)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
