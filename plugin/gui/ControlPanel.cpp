#include "ControlPanel.h"

#include "Palette.h"
#include "PanelGeometry.h"
#include "ValueReadout.h"
#include "state/ParameterTable.h"

#include <algorithm>
#include <utility>

using namespace PanelGeometry;

namespace
{
// The brand mark: a ring around a clipped wave, in a 0 0 100 100 view box.
constexpr const char* logoSvg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
  <circle cx="50" cy="50" r="42" fill="none" stroke="#8c8881" stroke-width="4"/>
  <path d="M18 50 C24 50 27 32 34 32 L42 32 C48 32 50 50 50 50 C50 50 52 68 58 68 L66 68 C73 68 76 50 82 50"
        fill="none" stroke="#c8701e" stroke-width="5" stroke-linecap="round" stroke-linejoin="round"/>
</svg>)svg";
} // namespace

//==============================================================================
OstrelGUI::OstrelGUI (OstrelAudioProcessor& p) : processor (p)
{
    if (auto svg = juce::XmlDocument::parse (logoSvg))
        logoDrawable = juce::Drawable::createFromSVG (*svg);

    const std::array<const char*, 8> knobNames { "Input",  "Shape", "Ceiling", "Drive",
                                                 "Master", "Mix",   "Edge",    "Low Protect" };
    const auto allKnobs = knobs();

    for (size_t i = 0; i < allKnobs.size(); ++i)
    {
        auto* knob = allKnobs[i];
        knob->setName (knobNames[i]);
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob->setLookAndFeel (&knobLookAndFeel);
    }

    for (auto* knob : allKnobs)
        addAndMakeVisible (*knob);

    for (size_t i = 0; i < valueLabels.size(); ++i)
        configureValueLabel (valueLabels[i],
                             [this, knob = allKnobs[i]] (const juce::String& text) { commitValue (*knob, text); });

    const std::array<const char*, 7> buttonTexts { "SOFT", "HARD", "PUNCH", "OFF", "2X", "4X", "8X" };
    const auto buttons = segmentButtons();

    for (size_t i = 0; i < buttons.size(); ++i)
    {
        buttons[i]->setButtonText (buttonTexts[i]);
        buttons[i]->setClickingTogglesState (false);
        buttons[i]->setLookAndFeel (&segmentLookAndFeel);
        addAndMakeVisible (*buttons[i]);
    }

    // The power button toggles itself and its attachment writes the new state to "power" as one
    // gesture. The attachment reports every change of "power" back to the button as a click, so a
    // click handler that flipped "power" would undo changes arriving from the host's threads.
    powerButton.setClickingTogglesState (true);
    addAndMakeVisible (powerButton);

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    const std::array<const char*, 8> knobParameters { ParamIDs::input,  ParamIDs::shape,     ParamIDs::ceiling,
                                                      ParamIDs::output, ParamIDs::master,    ParamIDs::mix,
                                                      ParamIDs::edge,   ParamIDs::lowProtect };

    for (size_t i = 0; i < allKnobs.size(); ++i)
    {
        sliderAttachments[i] = std::make_unique<SliderAttachment> (processor.apvts, knobParameters[i], *allKnobs[i]);
        knobUnits[i] = { allKnobs[i], Parameters::table[Parameters::indexOf (knobParameters[i])].unit };
    }

    powerAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        processor.apvts, ParamIDs::power, powerButton);

    const auto setsParameter = [this] (const char* parameterID, float value)
    { return [this, parameterID, value] { processor.setParamValue (parameterID, value); }; };

    softButton.onClick = setsParameter (ParamIDs::mode, 0.0f);
    hardButton.onClick = setsParameter (ParamIDs::mode, 1.0f);
    punchButton.onClick = setsParameter (ParamIDs::mode, 2.0f);
    oversamplingOffButton.onClick = setsParameter (ParamIDs::oversampling, 0.0f);
    oversampling2xButton.onClick = setsParameter (ParamIDs::oversampling, 1.0f);
    oversampling4xButton.onClick = setsParameter (ParamIDs::oversampling, 2.0f);
    oversampling8xButton.onClick = setsParameter (ParamIDs::oversampling, 3.0f);

    const std::array<const char*, 8> captions {
        "INPUT", "", "CEILING", "DRIVE", "OUTPUT", "MIX", "EDGE", "LOW PROTECT"
    };

    for (size_t i = 0; i < sliderMetas.size(); ++i)
        sliderMetas[i] = { allKnobs[i], captions[i] };

    shown = readLiveState();
    showPowerState (shown.powerOn);

    // The panel fills every pixel of its bounds, so nothing behind it needs painting.
    setOpaque (true);

    refreshValueLabels();
    startTimer (33);
}

OstrelGUI::~OstrelGUI()
{
    for (auto* knob : knobs())
        knob->setLookAndFeel (nullptr);

    for (auto* button : segmentButtons())
        button->setLookAndFeel (nullptr);
}

std::array<juce::Slider*, 8> OstrelGUI::knobs() noexcept
{
    return { &inputSlider,  &shapeSlider, &ceilingSlider, &driveSlider,
             &masterSlider, &mixSlider,   &edgeSlider,    &lowProtectSlider };
}

std::array<juce::TextButton*, 7> OstrelGUI::segmentButtons() noexcept
{
    return { &softButton,           &hardButton,           &punchButton,         &oversamplingOffButton,
             &oversampling2xButton, &oversampling4xButton, &oversampling8xButton };
}

float OstrelGUI::readParameter (const char* parameterID) const
{
    if (auto* value = processor.apvts.getRawParameterValue (parameterID))
        return value->load();

    return 0.0f;
}

//==============================================================================
void OstrelGUI::timerCallback()
{
    showLiveState (readLiveState());

    // Buttons and readouts repaint themselves, and only when their state or text changes.
    const auto mode = std::lround (readParameter (ParamIDs::mode));
    softButton.setToggleState (mode == 0, juce::dontSendNotification);
    hardButton.setToggleState (mode == 1, juce::dontSendNotification);
    punchButton.setToggleState (mode == 2, juce::dontSendNotification);

    const auto oversampling = std::lround (readParameter (ParamIDs::oversampling));
    oversamplingOffButton.setToggleState (oversampling == 0, juce::dontSendNotification);
    oversampling2xButton.setToggleState (oversampling == 1, juce::dontSendNotification);
    oversampling4xButton.setToggleState (oversampling == 2, juce::dontSendNotification);
    oversampling8xButton.setToggleState (oversampling == 3, juce::dontSendNotification);

    refreshValueLabels();
}

OstrelGUI::LiveState OstrelGUI::readLiveState() const
{
    LiveState s;
    s.powerOn = readParameter (ParamIDs::power) >= 0.5f;

    const std::array<float, 4> levels { processor.inputLevel[0].load(), processor.inputLevel[1].load(),
                                        processor.outputLevel[0].load(), processor.outputLevel[1].load() };

    for (size_t i = 0; i < levels.size(); ++i)
        s.meterSegments[i] = litSegments (levels[i], stereoSegments, s.powerOn);

    const auto amount = processor.clipAmount.load();
    s.clipSegments = litSegments (amount, clipSegments, s.powerOn);
    s.clipReadout = clipReadoutText (amount, s.powerOn);

    s.curveInputs = { (float) inputSlider.getValue(), (float) driveSlider.getValue(), (float) ceilingSlider.getValue(),
                      (float) shapeSlider.getValue(), readParameter (ParamIDs::mode) };
    return s;
}

void OstrelGUI::showLiveState (const LiveState& next)
{
    const auto previous = std::exchange (shown, next);

    // The power state changes the static layer and the look of every child.
    if (next.powerOn != previous.powerOn)
    {
        showPowerState (next.powerOn);
        staticLayerImage = {};
        repaint();
        return;
    }

    // A bar is repainted whole: the renderer rounds a shape's anti-aliased edge differently when a
    // clip cuts through the shape, so a clip through the segment stack could change a pixel.
    for (size_t bar = 0; bar < next.meterSegments.size(); ++bar)
        if (next.meterSegments[bar] != previous.meterSegments[bar])
            repaint (liveAreas.meterBars[bar]);

    if (next.clipSegments != previous.clipSegments)
        repaint (liveAreas.clipBar);

    if (next.clipReadout != previous.clipReadout)
        repaint (liveAreas.clipReadout);

    // While bypassed the display shows no curve.
    if (next.powerOn && next.curveInputs != previous.curveInputs)
        repaint (liveAreas.transferCurve);
}

void OstrelGUI::showPowerState (bool powerOn)
{
    powerButton.isOn = powerOn;
    knobLookAndFeel.powerOn = powerOn;
    segmentLookAndFeel.powerOn = powerOn;
}

void OstrelGUI::resized()
{
    const auto layout = childLayout ((float) getWidth(), (float) getHeight());
    liveAreas = PanelGeometry::liveAreas ((float) getWidth(), (float) getHeight());
    staticLayerImage = {};

    inputPanelBounds = layout.inputPanel;
    outputPanelBounds = layout.outputPanel;
    brandPanelBounds = layout.brandPanel;

    const auto allKnobs = knobs();

    for (size_t i = 0; i < allKnobs.size(); ++i)
        allKnobs[i]->setBounds (layout.knobs[i]);

    softButton.setBounds (layout.modeButtons[0]);
    hardButton.setBounds (layout.modeButtons[1]);
    punchButton.setBounds (layout.modeButtons[2]);
    oversamplingOffButton.setBounds (layout.oversamplingButtons[0]);
    oversampling2xButton.setBounds (layout.oversamplingButtons[1]);
    oversampling4xButton.setBounds (layout.oversamplingButtons[2]);
    oversampling8xButton.setBounds (layout.oversamplingButtons[3]);
    powerButton.setBounds (layout.powerButton);

    const juce::Font labelFont (layout.valueLabelFontHeight, juce::Font::bold);

    for (size_t i = 0; i < valueLabels.size(); ++i)
    {
        if (valueLabels[i].getFont() != labelFont)
            valueLabels[i].setFont (labelFont);

        valueLabels[i].setBounds (layout.valueLabels[i]);
    }
}

//==============================================================================
// Value readouts

void OstrelGUI::configureValueLabel (EditableValueLabel& label, std::function<void (const juce::String&)> callback)
{
    label.onCommit = std::move (callback);
    label.setJustificationType (juce::Justification::centred);
    label.setEditable (true, true, false);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::backgroundWhenEditingColourId, Palette::valueEditorColour);
    label.setColour (juce::Label::textWhenEditingColourId, Palette::valueEditorTextColour);
    label.setColour (juce::Label::outlineWhenEditingColourId, Palette::withAlphaByte (accentColour, 0xe6));
    addAndMakeVisible (label);
}

juce::String OstrelGUI::formatValue (const juce::Slider& slider) const
{
    const auto knob = std::find_if (knobUnits.begin(), knobUnits.end(),
                                    [&slider] (const auto& entry) { return entry.first == &slider; });
    const auto decibels = knob != knobUnits.end() && knob->second == Parameters::Unit::decibels;

    // The ceiling bounds the true peak while that option is on, and its unit says so.
    const auto unit = (&slider == &ceilingSlider && processor.isTruePeakCeiling()) ? "dBTP" : "dB";
    return ValueReadout::format (slider.getValue(), decibels, unit);
}

void OstrelGUI::commitValue (juce::Slider& slider, juce::String text)
{
    if (const auto value = ValueReadout::parse (text))
        slider.setValue (juce::jlimit (slider.getMinimum(), slider.getMaximum(), *value), juce::sendNotificationSync);

    refreshValueLabels();
}

void OstrelGUI::refreshValueLabels()
{
    const auto allKnobs = knobs();

    for (size_t i = 0; i < valueLabels.size(); ++i)
    {
        auto& label = valueLabels[i];
        const auto text = formatValue (*allKnobs[i]);

        if (! label.isBeingEdited())
            label.setText (text, juce::dontSendNotification);

        label.setVisible (shown.powerOn);
        label.setColour (juce::Label::textColourId, accentColour);
    }
}
