#include "ControlPanel.h"

#include "Palette.h"
#include "PanelGeometry.h"
#include "ValueReadout.h"
#include "state/ParameterTable.h"

#include <string_view>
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

// The panel's knob order (PanelGeometry::Knob) is the table's order of the rows with knobs.
constexpr bool knobIs (Knob knob, std::string_view id) noexcept
{
    return id == Parameters::table[Parameters::knobRows[(size_t) knob]].id;
}

static_assert (Parameters::knobRows.size() == numKnobs && knobIs (inputKnob, ParamIDs::input)
                   && knobIs (shapeKnob, ParamIDs::shape) && knobIs (ceilingKnob, ParamIDs::ceiling)
                   && knobIs (driveKnob, ParamIDs::output) && knobIs (masterKnob, ParamIDs::master)
                   && knobIs (mixKnob, ParamIDs::mix) && knobIs (edgeKnob, ParamIDs::edge)
                   && knobIs (lowProtectKnob, ParamIDs::lowProtect),
               "the panel lays its knobs out in the table's order");

/** A segment button's component name: the choice's text, a factor's "x" written as on the button. */
juce::String segmentName (const char* choice) { return juce::String (choice).replaceCharacter ('x', 'X'); }
} // namespace

//==============================================================================
OstrelGUI::OstrelGUI (OstrelAudioProcessor& p) : processor (p)
{
    if (auto svg = juce::XmlDocument::parse (logoSvg))
        logoDrawable = juce::Drawable::createFromSVG (*svg);

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = knobs[i];
        knob.row = &Parameters::table[Parameters::knobRows[i]];
        knob.slider.setName (knob.row->knob);
        knob.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.slider.setLookAndFeel (&knobLookAndFeel);
    }

    for (auto& knob : knobs)
        addAndMakeVisible (knob.slider);

    for (auto& knob : knobs)
        configureValueLabel (knob.readout,
                             [this, &knob] (const juce::String& text) { commitValue (knob.slider, text); });

    // One button per choice, captioned with its text; a click sets the choice.
    for (auto& group : segmentGroups)
    {
        for (size_t i = 0; i < group.buttons.size(); ++i)
        {
            auto* button = group.buttons[i];
            button->setName (segmentName (group.row.choices[i]));
            button->setButtonText (juce::String (group.row.choices[i]).toUpperCase());
            button->setClickingTogglesState (false);
            button->setLookAndFeel (&segmentLookAndFeel);
            addAndMakeVisible (*button);

            button->onClick = [this, id = group.row.id, value = (float) i] { processor.setParamValue (id, value); };
        }
    }

    // The power button toggles itself and its attachment writes the new state to "power" as one
    // gesture. The attachment reports every change of "power" back to the button as a click, so a
    // click handler that flipped "power" would undo changes arriving from the host's threads.
    powerButton.setClickingTogglesState (true);
    addAndMakeVisible (powerButton);

    for (auto& knob : knobs)
        knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            processor.apvts, knob.row->id, knob.slider);

    powerAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        processor.apvts, ParamIDs::power, powerButton);

    shown = readLiveState();
    showPowerState (shown.powerOn);

    // The panel fills every pixel of its bounds, so nothing behind it needs painting.
    setOpaque (true);

    refreshValueLabels();
    startTimer (33);
}

OstrelGUI::~OstrelGUI()
{
    for (auto& knob : knobs)
        knob.slider.setLookAndFeel (nullptr);

    for (auto& group : segmentGroups)
        for (auto* button : group.buttons)
            button->setLookAndFeel (nullptr);
}

const OstrelGUI::Knob* OstrelGUI::knobOf (const juce::Slider& slider) const noexcept
{
    for (auto& knob : knobs)
        if (&knob.slider == &slider)
            return &knob;

    return nullptr;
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

    // Buttons and readouts repaint themselves, and only when their state or text changes. A value
    // outside the choices lights no segment.
    for (auto& group : segmentGroups)
    {
        const auto choice = std::lround (readParameter (group.row.id));

        for (size_t i = 0; i < group.buttons.size(); ++i)
            group.buttons[i]->setToggleState (choice == (long) i, juce::dontSendNotification);
    }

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

    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i].slider.setBounds (layout.knobs[i]);

    for (size_t i = 0; i < layout.modeButtons.size(); ++i)
        segmentGroups[0].buttons[i]->setBounds (layout.modeButtons[i]);

    for (size_t i = 0; i < layout.oversamplingButtons.size(); ++i)
        segmentGroups[1].buttons[i]->setBounds (layout.oversamplingButtons[i]);

    powerButton.setBounds (layout.powerButton);

    const juce::Font labelFont (layout.valueLabelFontHeight, juce::Font::bold);

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& label = knobs[i].readout;

        if (label.getFont() != labelFont)
            label.setFont (labelFont);

        label.setBounds (layout.valueLabels[i]);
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
    const auto* knob = knobOf (slider);
    const auto decibels = knob != nullptr && knob->row->unit == Parameters::Unit::decibels;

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
    for (auto& knob : knobs)
    {
        auto& label = knob.readout;
        const auto text = formatValue (knob.slider);

        if (! label.isBeingEdited())
            label.setText (text, juce::dontSendNotification);

        label.setVisible (shown.powerOn);
        label.setColour (juce::Label::textColourId, accentColour);
    }
}
