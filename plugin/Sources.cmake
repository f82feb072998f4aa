# The plug-in's sources by subsystem; every format, the tests, the tools and the benchmarks build
# from these lists (paths relative to the project root).

# dsp/: the lanes (Float4, Float8, Double2), their maths (LaneMath), the filters (BiquadLanes), the
# clipping curves, the oversampler and the clipper chain that processBlock runs. Header-only units
# have no entry here.
set (OSTREL_DSP_SOURCES
    plugin/dsp/ClipperChain.cpp
    plugin/dsp/Oversampler.cpp
    plugin/dsp/OversamplerAvx.cpp
    plugin/dsp/TruePeakCeiling.cpp)

# state/: parameter IDs, the preset and preferences files and the helpers that read them.
set (OSTREL_STATE_SOURCES
    plugin/state/PresetManager.cpp
    plugin/state/UserPreferences.cpp)

# gui/: the control panel with its geometry, transfer curve and readouts, the menu bar with its
# buttons, menus and dialogs, the editor that holds both, and the embedded font they draw with.
set (OSTREL_GUI_SOURCES
    plugin/gui/ControlPanel.cpp
    plugin/gui/EmbeddedFont.cpp
    plugin/gui/IconButton.cpp
    plugin/gui/MenuBar.cpp
    plugin/gui/PluginEditor.cpp)

# On top: the host-facing processor. The Standalone application (plugin/StandaloneApp.cpp) belongs
# to its format only and is added in cmake/OstrelFormats.cmake.
set (OSTREL_PLUGIN_SOURCES
    plugin/PluginProcessor.cpp
    ${OSTREL_DSP_SOURCES}
    ${OSTREL_STATE_SOURCES}
    ${OSTREL_GUI_SOURCES})
