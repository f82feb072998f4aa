#include "PluginProcessor.h"

#include "gui/PluginEditor.h"
#include "state/ParameterTable.h"
#include "state/XmlText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr auto masterRow = Parameters::indexOf (ParamIDs::master);

/** The session's root attribute for the true-peak ceiling, present only while it is on. */
const juce::Identifier truePeakAttribute { "uiTruePeakCeiling" };

/** Likewise for the loudness meter. */
const juce::Identifier loudnessMeterAttribute { "uiLoudnessMeter" };

/** The session's root attribute for the way of clipping: present, as cleanClippingValue, only while
    Clean clipping is on; absent (or any other value) means the classic way.
*/
const juce::Identifier clippingAttribute { "uiClipping" };
const juce::String cleanClippingValue { "clean" };
} // namespace

//==============================================================================
OstrelAudioProcessor::OstrelAudioProcessor() :
    AudioProcessor (BusesProperties()
                        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
    apvts (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    for (size_t i = 0; i < Parameters::count; ++i)
        raw[i] = apvts.getRawParameterValue (Parameters::table[i].id);

    for (auto* id : ParamIDs::all)
        apvts.addParameterListener (id, this);
}

OstrelAudioProcessor::~OstrelAudioProcessor()
{
    for (auto* id : ParamIDs::all)
        apvts.removeParameterListener (id, this);
}

juce::AudioProcessorValueTreeState::ParameterLayout OstrelAudioProcessor::createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

    for (const auto& row : Parameters::table)
    {
        const juce::ParameterID id { row.id, 1 };

        switch (row.kind)
        {
            case Parameters::Kind::toggle:
                params.push_back (std::make_unique<juce::AudioParameterBool> (id, row.name, row.defaultValue >= 0.5f));
                break;
            case Parameters::Kind::choice:
            {
                juce::StringArray choices;

                for (auto* text : row.choices)
                    if (text != nullptr)
                        choices.add (text);

                params.push_back (
                    std::make_unique<juce::AudioParameterChoice> (id, row.name, choices, (int) row.defaultValue));
                break;
            }
            case Parameters::Kind::linear:
                params.push_back (std::make_unique<juce::AudioParameterFloat> (
                    id, row.name, juce::NormalisableRange<float> (row.minimum, row.maximum, row.step),
                    row.defaultValue));
                break;
        }
    }

    return { params.begin(), params.end() };
}

//==============================================================================
void OstrelAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    if (! engineDrivenDirectly)
        feedEngine();

    engine.prepare (sampleRate, samplesPerBlock, getTotalNumInputChannels());

    // Report the latency of the present choice now: a host re-activates the plug-in after a
    // latency change, and a 0 here would start the change over again on the next block.
    setLatencySamples (engine.getLatency());
}

void OstrelAudioProcessor::releaseResources() {}

void OstrelAudioProcessor::reset()
{
    if (! engineDrivenDirectly)
        feedEngine();

    engine.reset();
}

bool OstrelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

//==============================================================================
float OstrelAudioProcessor::presentValue (size_t row) const noexcept
{
    return engineDrivenDirectly ? engine.getParameter (row) : raw[row]->load();
}

void OstrelAudioProcessor::engineTakesParameters() noexcept
{
    // The framework tells listeners only of values that differ from those it last saw, and an
    // engine driven directly may have moved on since: it takes every value of what was applied.
    if (engineDrivenDirectly)
        feedEngine();
}

void OstrelAudioProcessor::feedEngine() noexcept
{
    for (size_t row = 0; row < Parameters::count; ++row)
        engine.setParameter (row, raw[row]->load (std::memory_order_relaxed));
}

template <typename EngineCall>
void OstrelAudioProcessor::processWithEngine (juce::AudioBuffer<float>& buffer, EngineCall&& run) noexcept
{
    const int totalIn = getTotalNumInputChannels();
    const int numSamples = buffer.getNumSamples();

    for (int ch = totalIn; ch < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()); ++ch)
        buffer.clear (ch, 0, numSamples);

    if (! engineDrivenDirectly)
        feedEngine();

    run (buffer.getArrayOfWritePointers(), juce::jmin (totalIn, buffer.getNumChannels()), numSamples);

    // Before the first prepareToPlay the engine reports no latency, and the host is told none.
    if (const int latency = engine.getLatency(); latency != getLatencySamples())
        setLatencySamples (latency);
}

void OstrelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    processWithEngine (buffer, [this] (float* const* channels, int numChannels, int numSamples)
                       { engine.process (channels, numChannels, numSamples); });
}

void OstrelAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    processWithEngine (buffer, [this] (float* const* channels, int numChannels, int numSamples)
                       { engine.processBypassed (channels, numChannels, numSamples); });
}

void OstrelAudioProcessor::setSessionOption (Option option, bool on)
{
    // Not a parameter, so nothing else tells the host that the session has something to save.
    if (engine.setOption (option, on))
        updateHostDisplay (ChangeDetails {}.withNonParameterStateChanged (true));
}

void OstrelAudioProcessor::setTruePeakCeiling (bool on) { setSessionOption (Option::truePeakCeiling, on); }
void OstrelAudioProcessor::setCleanClipping (bool on) { setSessionOption (Option::cleanClipping, on); }
void OstrelAudioProcessor::setLoudnessMeter (bool on) { setSessionOption (Option::loudnessMeter, on); }

float OstrelAudioProcessor::getLoudnessGainLu() const noexcept
{
    const float gain = getOutputLoudness().integratedLufs - getInputLoudness().integratedLufs;
    return std::isfinite (gain) ? gain : std::numeric_limits<float>::quiet_NaN();
}

//==============================================================================
void OstrelAudioProcessor::setParamValue (const juce::String& parameterID, float value)
{
    if (auto* parameter = apvts.getParameter (parameterID))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void OstrelAudioProcessor::parameterChanged (const juce::String&, float) { presetStore.noteParameterChange(); }

void OstrelAudioProcessor::setCurrentPresetInfo (const juce::String& name, bool isUser, bool modified)
{
    presetStore.setRecord (name, isUser, modified);
}

// The VST3 wrapper publishes a program list for a single program, and a program without a name
// fails validation.
const juce::String OstrelAudioProcessor::getProgramName (int) { return "Default"; }

//==============================================================================
juce::ValueTree OstrelAudioProcessor::copyParameterState()
{
    auto state = apvts.copyState();

    for (size_t row = 0; row < Parameters::count; ++row)
        state.getChildWithProperty ("id", Parameters::table[row].id).setProperty ("value", presentValue (row), nullptr);

    return state;
}

void OstrelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = copyParameterState();
    const auto record = presetStore.getRecord();

    state.setProperty ("uiCurrentPresetName", record.name, nullptr);
    state.setProperty ("uiCurrentPresetIsUser", record.isUser, nullptr);
    state.setProperty ("uiCurrentPresetModified", record.modified, nullptr);

    // Written only while on, so a session without the option is stored exactly as before it
    // existed.
    if (isTruePeakCeiling())
        state.setProperty (truePeakAttribute, true, nullptr);

    if (isCleanClipping())
        state.setProperty (clippingAttribute, cleanClippingValue, nullptr);

    if (isLoudnessMeter())
        state.setProperty (loudnessMeterAttribute, true, nullptr);

    if (state.isValid())
        if (auto xml = state.createXml())
            copyXmlToBinary (*xml, destData);
}

void OstrelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // getXmlFromBinary checks the magic, the length and the XML, and cuts the length to the data;
    // the text it would take must be safe to parse first (see XmlText).
    if (sizeInBytes > 8 && data != nullptr)
    {
        const auto storedLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (! XmlText::isSafeToParse (juce::addBytesToPointer (data, 8), juce::jmin (storedLength, sizeInBytes - 8)))
            return;
    }

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr)
        return;

    auto state = juce::ValueTree::fromXml (*xml);

    if (! state.isValid())
        return;

    const auto name = state.getProperty ("uiCurrentPresetName", "Presets").toString();
    const bool isUser = state.getProperty ("uiCurrentPresetIsUser", false);
    const bool modified = state.getProperty ("uiCurrentPresetModified", false);

    // The options stay out of the live tree, so that presets saved from it never carry them.
    engine.setOption (Option::truePeakCeiling, state.getProperty (truePeakAttribute, false));
    state.removeProperty (truePeakAttribute, nullptr);
    engine.setOption (Option::cleanClipping, state.getProperty (clippingAttribute).toString() == cleanClippingValue);
    state.removeProperty (clippingAttribute, nullptr);
    engine.setOption (Option::deltaListening, false);
    engine.setOption (Option::matchLoudness, false);
    engine.setOption (Option::loudnessMeter, state.getProperty (loudnessMeterAttribute, false));
    state.removeProperty (loudnessMeterAttribute, nullptr);

    // What was measured belongs to the session before; the audio thread starts over.
    resetLoudnessMeter();

    {
        const PresetStore::ScopedSuppressModified suppress (presetStore);
        apvts.replaceState (completeParameterTree (std::move (state)));
    }

    engineTakesParameters();
    setCurrentPresetInfo (name, isUser, modified);
}

juce::ValueTree OstrelAudioProcessor::completeParameterTree (juce::ValueTree tree) const
{
    for (auto* id : ParamIDs::all)
    {
        const float present = presentValue (Parameters::indexOf (id));
        bool found = false;

        // The framework applies every child that names a parameter, so each one is checked.
        for (auto child : tree)
        {
            if (child.getProperty ("id").toString() != id)
                continue;

            found = true;

            // The framework gives a child without a value the default, and would pass "nan" or
            // "inf" on to the parameter; both keep the present value instead.
            if (! child.hasProperty ("value") || ! std::isfinite ((double) child.getProperty ("value")))
                child.setProperty ("value", present, nullptr);
        }

        // replaceState would reset a parameter without a child to its default.
        if (! found)
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", id, nullptr);
            child.setProperty ("value", present, nullptr);
            tree.appendChild (child, nullptr);
        }
    }

    return tree;
}

//==============================================================================
const juce::StringArray& OstrelAudioProcessor::factoryPresetNames = PresetStore::factoryPresetNames();

void OstrelAudioProcessor::applyFactoryPreset (const juce::String& name)
{
    const auto* preset = PresetStore::findFactoryPreset (name);

    if (preset == nullptr)
        return;

    {
        const PresetStore::ScopedSuppressModified suppress (presetStore);
        const float master = presentValue (masterRow);

        setParamValue (ParamIDs::power, 1.0f);

        for (const auto& [id, value] : preset->values())
            setParamValue (id, value);

        setParamValue (ParamIDs::master, master);
    }

    engineTakesParameters();
    setCurrentPresetInfo (name, false, false);
}

bool OstrelAudioProcessor::loadUserPreset (const juce::String& name)
{
    auto tree = presetStore.readUserPreset (name);

    if (! tree.isValid())
        return false;

    const float master = presentValue (masterRow);

    // Processing is suspended only now, so a file that cannot be read never interrupts audio.
    const ScopedProcessingSuspend suspend (*this);

    {
        const PresetStore::ScopedSuppressModified suppress (presetStore);
        apvts.replaceState (completeParameterTree (std::move (tree)));
        setParamValue (ParamIDs::master, master);
    }

    engineTakesParameters();
    setCurrentPresetInfo (name, true, false);
    return true;
}

juce::AudioProcessorEditor* OstrelAudioProcessor::createEditor()
{
    // An engineer who opens the editor hears the effect as it is bounced, never a leftover delta
    // or matched gain.
    setDeltaListening (false);
    setMatchLoudness (false);
    return new OstrelAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new OstrelAudioProcessor(); }
