# The plug-in's sources by subsystem; every format, the tests, the tools and the benchmarks build
# from these lists (paths relative to the project root).

# dsp/: the lanes (lanes/: Float4, Float8, Double2) and their maths (lanes/LaneMath), the filters
# (BiquadLanes), the clipping curves, the oversampler, the true-peak stage (the top band's split, the
# detector and the gain ramp it composes), Clean clipping (its path, curve and sample-peak limiter),
# the clipper chain that processBlock runs, and the loudness meter beside it.
# Header-only units have no entry here.
set (OSTREL_DSP_SOURCES
    plugin/dsp/CleanClipper.cpp
    plugin/dsp/ClipperChain.cpp
    plugin/dsp/LoudnessMatch.cpp
    plugin/dsp/LoudnessMeter.cpp
    plugin/dsp/Oversampler.cpp
    plugin/dsp/OversamplerAvx.cpp
    plugin/dsp/PeakGainRamp.cpp
    plugin/dsp/SamplePeakLimiter.cpp
    plugin/dsp/TopBandSplit.cpp
    plugin/dsp/TruePeakCeiling.cpp
    plugin/dsp/TruePeakDetector.cpp)

# state/: the parameter table, the preset store, the preset and preferences files and the helpers
# that read them.
set (OSTREL_STATE_SOURCES
    plugin/state/PresetManager.cpp
    plugin/state/PresetStore.cpp
    plugin/state/UserPreferences.cpp)

# gui/: the control panel (construction and poll, painting, geometry) with its transfer curve and
# readouts, the palette every part draws with, the menu bar with its menus' and dialogs' looks, its
# preset menu and dialogs, its monitor display and its link to the processor, the editor that holds
# both with its repaint fallback for windows without vertical blanks, the embedded font they draw with, and widgets/: the knob look, the
# segmented buttons, the power button, the editable value label and the icon button.
set (OSTREL_GUI_SOURCES
    plugin/gui/ControlPanel.cpp
    plugin/gui/ControlPanelPainting.cpp
    plugin/gui/DialogLookAndFeel.cpp
    plugin/gui/EmbeddedFont.cpp
    plugin/gui/MenuBar.cpp
    plugin/gui/MenuBarLookAndFeel.cpp
    plugin/gui/MonitorDisplay.cpp
    plugin/gui/PanelGeometry.cpp
    plugin/gui/PluginEditor.cpp
    plugin/gui/PresetBrowser.cpp
    plugin/gui/ProcessorLink.cpp
    plugin/gui/RepaintFallback.cpp
    plugin/gui/widgets/EditableValueLabel.cpp
    plugin/gui/widgets/IconButton.cpp
    plugin/gui/widgets/PowerButton.cpp
    plugin/gui/widgets/RotaryKnobLookAndFeel.cpp
    plugin/gui/widgets/SegmentedButtonLookAndFeel.cpp)

# engine/: the sound with no host in it (parameter values and smoothers, the chain, the meters and
# the options of an instance), which every format and the renderer drive.
set (OSTREL_ENGINE_SOURCES
    plugin/engine/OstrelEngine.cpp)

# On top: the host-facing processor. The Standalone application (plugin/StandaloneApp.cpp) belongs
# to its format only and is added in cmake/OstrelFormats.cmake.
set (OSTREL_PLUGIN_SOURCES
    plugin/PluginProcessor.cpp
    ${OSTREL_ENGINE_SOURCES}
    ${OSTREL_DSP_SOURCES}
    ${OSTREL_STATE_SOURCES}
    ${OSTREL_GUI_SOURCES})
