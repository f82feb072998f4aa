#pragma once

#include "EmbeddedFont.h"
#include "Palette.h"
#include "PanelGeometry.h"
#include "PluginProcessor.h"
#include "state/ParameterTable.h"
#include "widgets/EditableValueLabel.h"
#include "widgets/PowerButton.h"
#include "widgets/RotaryKnobLookAndFeel.h"
#include "widgets/SegmentedButtonLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

/** Ostrel's main control panel: eight knobs with value readouts, the clipping-mode and
    oversampling selectors, the power button, the input, output and clip-amount meters and the
    transfer-curve display.

    The panel attaches its controls to the processor's parameters, lays them out proportionally to
    its own size (its owner gives it its bounds) and polls the processor every 33 ms: the poll
    follows the power state and the two selectors, refreshes the readouts and repaints what changed.

    Painting is split in two layers. The static layer (everything that depends only on the size
    and the power state) is drawn once into an image at the graphics context's pixel scale and
    copied on each paint; the live layer (meter segments, clip readout, transfer curve) is drawn
    over it from the values the poll last read. The poll compares those values with the ones on
    screen and repaints only the areas whose content changed, so a panel at rest paints nothing.
*/
class OstrelGUI : private UsesEmbeddedFont, public juce::Component, public juce::Timer
{
public:
    explicit OstrelGUI (OstrelAudioProcessor&);
    ~OstrelGUI() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The poll: power state, selector states, readouts, and a repaint of what changed. */
    void timerCallback() override;

    /** With this off, every paint draws both layers directly, as the panel did before it kept its
        static layer as an image; the pixels are the same either way. Painting at a fractional
        pixel scale, where the panel's pixels need not line up with an image's, and in a panel too
        cramped for the live parts to keep clear of the rest (PanelGeometry::liveAreasStayClear)
        always draws directly.
    */
    bool cacheStaticLayer = true;

    //==============================================================================
    /** A knob's readout text ("+3.5 dB", "50%"; the ceiling in "dBTP" while it bounds the true peak). */
    juce::String formatValue (const juce::Slider&) const;

    /** Applies typed text to a knob, clamped to its range; blank text changes nothing. */
    void commitValue (juce::Slider&, juce::String text);

    /** Puts every knob's value into its readout (unless the readout is being edited) and shows
        the readouts only while the plug-in is powered.
    */
    void refreshValueLabels();

    //==============================================================================
    // The panel's widgets (gui/widgets/), also named as its own.
    using EditableValueLabel = ::EditableValueLabel;
    using RotaryKnobLookAndFeel = ::RotaryKnobLookAndFeel;
    using SegmentedButtonLookAndFeel = ::SegmentedButtonLookAndFeel;
    using PowerButton = ::PowerButton;

    /** One knob: its parameter's row (the knob's name and caption, the range and the unit of its
        readout), the slider, its value readout and the slider's attachment to the parameter.
    */
    struct Knob
    {
        Knob (juce::Slider& s) noexcept : slider (s) {}

        juce::Slider& slider;
        const Parameters::Row* row = nullptr;
        EditableValueLabel readout;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    /** A segmented selector: a choice parameter's row and one button per choice, in choice order. */
    struct SegmentGroup
    {
        const Parameters::Row& row;
        std::vector<juce::TextButton*> buttons;
    };

private:
    OstrelAudioProcessor& processor;

public:
    /** The panel's palette (Palette.h). */
    const juce::Colour backgroundColour { Palette::backgroundColour };
    const juce::Colour panelColour { Palette::panelColour };
    const juce::Colour frameColour { Palette::frameColour };
    const juce::Colour panelInnerEdgeColour { Palette::panelInnerEdgeColour };
    const juce::Colour panelEdgeColour { Palette::panelEdgeColour };
    const juce::Colour textColour { Palette::textColour };
    const juce::Colour textDimColour { Palette::textDimColour };
    const juce::Colour textMutedColour { Palette::textMutedColour };
    const juce::Colour accentColour { Palette::accentColour };
    const juce::Colour accentDarkColour { Palette::accentDarkColour };
    const juce::Colour gridColour { Palette::gridColour };
    const juce::Colour meterOffColour { Palette::meterOffColour };
    const juce::Colour meterColour { Palette::meterColour };
    const juce::Colour frameEdgeColour { Palette::frameEdgeColour };

private:
    /** What the live layer draws, and the power state: everything painted that can change while
        the size stays the same.
    */
    struct LiveState
    {
        bool powerOn = true;
        std::array<int, 4> meterSegments {}; // lit segments: input left, right, output left, right
        int clipSegments = 0;
        juce::String clipReadout;
        std::array<float, 5> curveInputs {}; // input, drive, ceiling (dB), shape (%), raw mode
    };

    LiveState readLiveState() const;

    /** Makes `next` the state on screen, repainting only what differs from the current one. */
    void showLiveState (const LiveState& next);

    /** Hands the power state to the widgets that draw it; the caller repaints. */
    void showPowerState (bool powerOn);

    enum Layers
    {
        staticLayer = 1,
        liveLayer = 2,
        bothLayers = 3
    };

    /** Copies the static layer's image, drawn at this pixel scale, into the clip. */
    void copyStaticLayer (juce::Graphics&, float scale) const;

    // The drawing code paints everything in one order; `layers` selects which parts it draws.
    void drawLayers (juce::Graphics&, int layers) const;
    void drawPanels (juce::Graphics&, int layers) const;
    void drawStereoMeter (juce::Graphics&, juce::Rectangle<float> area, size_t firstBar, const juce::String& label,
                          int layers) const;
    void drawClipMeter (juce::Graphics&, juce::Rectangle<float> centrePanel, int layers) const;
    void drawTransferDisplay (juce::Graphics&, juce::Rectangle<float> display, int layers) const;
    void drawCaption (juce::Graphics&, const Knob&) const;
    void drawPanelFrame (juce::Graphics&, juce::Rectangle<float> r, float cornerSize) const;

    void configureValueLabel (EditableValueLabel&, std::function<void (const juce::String&)> callback);

    /** A parameter's raw value; 0 for an unknown ID. */
    float readParameter (const char* parameterID) const;

    /** The knob of a slider; null for a slider that is none of the panel's. */
    const Knob* knobOf (const juce::Slider&) const noexcept;

    RotaryKnobLookAndFeel knobLookAndFeel;
    SegmentedButtonLookAndFeel segmentLookAndFeel;

    juce::Slider inputSlider, shapeSlider, ceilingSlider, driveSlider, masterSlider, mixSlider, edgeSlider,
        lowProtectSlider;

    /** The eight knobs in knob order (PanelGeometry::Knob), one per row of Parameters::knobRows. */
    std::array<Knob, PanelGeometry::numKnobs> knobs { inputSlider,  shapeSlider, ceilingSlider, driveSlider,
                                                      masterSlider, mixSlider,   edgeSlider,    lowProtectSlider };

    juce::TextButton softButton, hardButton, punchButton, oversamplingOffButton, oversampling2xButton,
        oversampling4xButton, oversampling8xButton;

    /** The mode selector and the oversampling selector. */
    const std::array<SegmentGroup, 2> segmentGroups {
        { { Parameters::table[Parameters::indexOf (ParamIDs::mode)], { &softButton, &hardButton, &punchButton } },
          { Parameters::table[Parameters::indexOf (ParamIDs::oversampling)],
            { &oversamplingOffButton, &oversampling2xButton, &oversampling4xButton, &oversampling8xButton } } }
    };

    PowerButton powerButton { "Power" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> powerAttachment;

    juce::Rectangle<float> inputPanelBounds, outputPanelBounds, brandPanelBounds;

    std::shared_ptr<juce::Drawable> logoDrawable;

    LiveState shown;
    PanelGeometry::LiveAreas liveAreas;

    juce::Image staticLayerImage; // null until painted, and after a resize or a power change
    float staticLayerScale = 0.0f;

public:
    /** The editor's display-resolution mode (a MenuBar::ResolutionMode value, 3 = High). The
        editor writes it; layout and painting do not depend on it.
    */
    int resolutionMode = 3;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OstrelGUI)
};
