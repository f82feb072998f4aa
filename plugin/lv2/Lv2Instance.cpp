#include "lv2/Lv2Instance.h"

#include <lv2/atom/atom.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
std::unique_ptr<OstrelAudioProcessor> createProcessor()
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_LV2;
    return std::make_unique<OstrelAudioProcessor>();
}

/** True on a thread while the timer hands port values to the parameters, so that the engine,
    which has them already, does not take them again after newer ones.
*/
thread_local bool applyingPortValues = false;
} // namespace

Lv2Instance::Lv2Instance (double sampleRate, const LV2_Feature* const* features) :
    processor (createProcessor()), engine (processor->getEngine())
{
    if (auto* map = Lv2Ports::findFeature<LV2_URID_Map> (features, LV2_URID__map))
    {
        stateKey = map->map (map->handle, Lv2Ports::stateKeyUri);
        presetNameKey = map->map (map->handle, Lv2Ports::presetNameKeyUri);
        atomString = map->map (map->handle, LV2_ATOM__String);
    }

    for (size_t row = 0; row < Parameters::count; ++row)
    {
        parameters[row] = processor->apvts.getParameter (Parameters::table[row].id);
        lastPortValues[row].store (std::numeric_limits<float>::quiet_NaN());
        processor->apvts.addParameterListener (Parameters::table[row].id, this);
    }

    for (auto& value : lastOptionPortValues)
        value.store (std::numeric_limits<float>::quiet_NaN());

    // The engine holds the parameters' defaults, as the ports do until the host sets them.
    processor->setEngineDrivenDirectly();
    processor->setPlayConfigDetails (2, 2, sampleRate, maxPiece);
    processor->prepareToPlay (sampleRate, maxPiece);

    // Hosts and automation move the ports faster than an editor needs to follow.
    startTimerHz (30);
}

Lv2Instance::~Lv2Instance()
{
    stopTimer();

    for (const auto& row : Parameters::table)
        processor->apvts.removeParameterListener (row.id, this);

    processor->releaseResources();
}

void Lv2Instance::connectPort (std::uint32_t port, void* data) noexcept
{
    if (port < Lv2Ports::count)
        ports[port] = static_cast<float*> (data);
}

void Lv2Instance::activate() { startPending = true; }

void Lv2Instance::takePortValues() noexcept
{
    for (size_t row = 0; row < Parameters::count; ++row)
    {
        const auto* port = ports[Lv2Ports::portOfRow (row)];

        if (port == nullptr || ! std::isfinite (*port) || *port == lastPortValues[row].load())
            continue;

        lastPortValues[row].store (*port);

        // The value as the parameter would hold it.
        const auto& parameter = *parameters[row];
        const auto value = parameter.convertFrom0to1 (parameter.convertTo0to1 (*port));

        if (value != engine.getParameter (row))
        {
            engine.setParameter (row, value);
            changedByPort[row].store (true);
        }
    }

    for (size_t i = 0; i < std::size (optionPorts); ++i)
    {
        const auto* port = ports[optionPorts[i].port];

        if (port == nullptr || ! std::isfinite (*port) || *port == lastOptionPortValues[i].load())
            continue;

        lastOptionPortValues[i].store (*port);
        engine.setOption (optionPorts[i].option, *port >= 0.5f);
    }
}

void Lv2Instance::run (std::uint32_t numSamples) noexcept
{
    const juce::ScopedNoDenormals noDenormals;
    takePortValues();

    // The values a host set before starting are in place from the first sample on, not reached
    // by a ramp from those before.
    if (startPending)
    {
        engine.reset();
        startPending = false;
    }

    const float* inputs[] = { ports[Lv2Ports::audioIn1], ports[Lv2Ports::audioIn2] };
    float* outputs[] = { ports[Lv2Ports::audioOut1], ports[Lv2Ports::audioOut2] };

    // Each piece goes through a buffer of our own, so a host may pass the same buffer as an
    // input and an output, and any block length works.
    for (std::uint32_t start = 0; start < numSamples; start += maxPiece)
    {
        const auto n = (int) std::min<std::uint32_t> (maxPiece, numSamples - start);

        for (int ch = 0; ch < 2; ++ch)
        {
            if (inputs[ch] != nullptr)
                piece.copyFrom (ch, 0, inputs[ch] + start, n);
            else
                piece.clear (ch, 0, n);
        }

        // Silence while a preset load or a restore holds the engine.
        engine.process (piece.getArrayOfWritePointers(), 2, n);

        for (int ch = 0; ch < 2; ++ch)
            if (outputs[ch] != nullptr)
                std::memcpy (outputs[ch] + start, piece.getReadPointer (ch), sizeof (float) * (size_t) n);
    }

    if (auto* latency = ports[Lv2Ports::latency])
        *latency = (float) engine.getLatency();
}

void Lv2Instance::timerCallback()
{
    int changed = 0;

    for (size_t row = 0; row < Parameters::count; ++row)
    {
        if (! changedByPort[row].exchange (false))
            continue;

        const juce::ScopedValueSetter<bool> fromPorts (applyingPortValues, true);
        auto& parameter = *parameters[row];
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (engine.getParameter (row)));
        ++changed;
    }

    keepRecordAfterPortChanges (changed);
}

void Lv2Instance::keepRecordAfterPortChanges (int changed)
{
    if (changed == 0)
        return;

    // The current preset is kept here, after the processor's own listener has marked it modified.
    // A host's preset menu that sets a factory preset's ports at once, rather than handing the
    // preset's state over, names the preset too. Any other change modifies the current preset.
    if (const auto* preset = changed > 1 ? factoryPresetOfPortValues() : nullptr)
    {
        processor->setCurrentPresetInfo (preset->name, false, false);
    }
    else
    {
        const auto record = processor->getCurrentPresetRecord();
        processor->setCurrentPresetInfo (record.name, record.isUser, true);
    }
}

const PresetStore::FactoryPreset* Lv2Instance::factoryPresetOfPortValues() const
{
    const auto holds = [this] (const char* id, float value)
    {
        const auto row = Parameters::indexOf (id);
        return parameters[row]->convertFrom0to1 (parameters[row]->convertTo0to1 (value)) == engine.getParameter (row);
    };

    if (! holds (ParamIDs::power, 1.0f))
        return nullptr;

    for (const auto& name : PresetStore::factoryPresetNames())
    {
        const auto* preset = PresetStore::findFactoryPreset (name);
        const auto values = preset->values();

        if (std::all_of (values.begin(), values.end(), [&] (const auto& v) { return holds (v.first, v.second); }))
            return preset;
    }

    return nullptr;
}

void Lv2Instance::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (! applyingPortValues)
        engine.setParameter (Parameters::indexOf (parameterID.toRawUTF8()), newValue);
}

LV2_State_Status Lv2Instance::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    if (stateKey == 0)
        return LV2_STATE_ERR_NO_FEATURE;

    juce::MemoryBlock block;
    processor->getStateInformation (block);
    const auto text = block.toBase64Encoding();
    return store (handle, stateKey, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, atomString,
                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

std::optional<juce::String> Lv2Instance::retrieveText (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                                       LV2_URID key, LV2_State_Status& status) const
{
    size_t size = 0;
    std::uint32_t type = 0, flags = 0;
    const auto* data = static_cast<const char*> (retrieve (handle, key, &size, &type, &flags));

    if (data == nullptr)
    {
        status = LV2_STATE_ERR_NO_PROPERTY;
        return std::nullopt;
    }

    if (type != atomString)
    {
        status = LV2_STATE_ERR_BAD_TYPE;
        return std::nullopt;
    }

    return juce::String::fromUTF8 (data, (int) ::strnlen (data, size));
}

LV2_State_Status Lv2Instance::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (stateKey == 0)
        return LV2_STATE_ERR_NO_FEATURE;

    auto status = LV2_STATE_SUCCESS;

    // A factory preset of the bundle: applied by name, as the editor's preset menu applies it.
    if (const auto name = retrieveText (retrieve, handle, presetNameKey, status))
    {
        if (PresetStore::findFactoryPreset (*name) == nullptr)
            return LV2_STATE_ERR_UNKNOWN;

        {
            const OstrelEngine::ProcessingHold hold (engine);
            processor->applyFactoryPreset (*name);
        }

        notePortValuesAsTaken();
        return LV2_STATE_SUCCESS;
    }

    status = LV2_STATE_SUCCESS;
    const auto text = retrieveText (retrieve, handle, stateKey, status);

    if (! text)
        return status;

    juce::MemoryBlock block;

    if (! block.fromBase64Encoding (*text))
        return LV2_STATE_ERR_UNKNOWN;

    {
        // Not while a run goes on: the session's values and options arrive as one.
        const OstrelEngine::ProcessingHold hold (engine);
        processor->setStateInformation (block.getData(), (int) block.getSize());
    }

    notePortValuesAsTaken();
    return LV2_STATE_SUCCESS;
}

void Lv2Instance::notePortValuesAsTaken() noexcept
{
    // The restored values and options stand until a port changes: a host that keeps no port values
    // (such as sessions saved before the plug-in had ports) leaves the ports at their defaults.
    for (size_t row = 0; row < Parameters::count; ++row)
        if (const auto* port = ports[Lv2Ports::portOfRow (row)]; port != nullptr && std::isfinite (*port))
            lastPortValues[row].store (*port);

    for (size_t i = 0; i < std::size (optionPorts); ++i)
        if (const auto* port = ports[optionPorts[i].port]; port != nullptr && std::isfinite (*port))
            lastOptionPortValues[i].store (*port);
}
