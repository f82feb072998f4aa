#include "Hosting.h"

#include "PluginProcessor.h"
#include "state/ParameterIDs.h"

#include <cmath>

namespace
{
juce::AudioProcessor::BusesLayout layoutFor (int numChannels)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numChannels));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numChannels));
    return layout;
}

[[noreturn]] void fail (int code, const juce::String& message) { throw RenderFailure { code, message }; }

juce::String quoted (const juce::String& text) { return "\"" + text + "\""; }

/** The file the framework's VST3 hosting loads for a bundle. On Windows it takes only the module
    inside the bundle folder (the framework's hosting there accepts files, not folders). */
juce::File moduleFileOf (const juce::File& bundle)
{
#if JUCE_WINDOWS
    if (bundle.isDirectory())
        return bundle.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (bundle.getFileName());
#endif
    return bundle;
}

juce::String knownParameterIDs()
{
    juce::StringArray ids;

    for (auto* id : ParamIDs::all)
        ids.add (id);

    return ids.joinIntoString (", ");
}
/** A --set value that names a choice ("punch", "8x", "off"), in any case, becomes its index;
    a number stays as it is. Throws RenderFailure for any other text.
*/
ParameterSetting resolveChoiceName (const ParameterSetting& setting, const juce::AudioProcessorParameter& parameter)
{
    if (setting.isNumber)
        return setting;

    juce::StringArray choices;

    if (parameter.isDiscrete() || parameter.isBoolean())
        for (int i = 0, steps = parameter.getNumSteps(); i < steps; ++i)
        {
            choices.add (parameter.getText ((float) i / (float) (steps - 1), 64));

            if (choices[i].equalsIgnoreCase (setting.text))
                return { setting.id, setting.text, (double) i, true };
        }

    fail (ExitCode::usage,
          "the value of " + setting.id + " is not a number"
              + (choices.isEmpty() ? juce::String() : " or one of its choices (" + choices.joinIntoString (", ") + ")")
              + ": " + quoted (setting.text));
}

/** Applies --preset or --user-preset to the built-in processor. */
void applyPreset (const Options& options, OstrelAudioProcessor& ostrel)
{
    if (options.preset.isNotEmpty())
    {
        if (! OstrelAudioProcessor::factoryPresetNames.contains (options.preset))
            fail (ExitCode::usage, "unknown preset " + quoted (options.preset) + " (factory presets: "
                                       + OstrelAudioProcessor::factoryPresetNames.joinIntoString (", ") + ")");

        ostrel.applyFactoryPreset (options.preset);
    }

    if (options.userPreset.isNotEmpty() && ! ostrel.loadUserPreset (options.userPreset))
    {
        const auto names = ostrel.getUserPresetNames();
        fail (ExitCode::usage, "unknown or unreadable user preset " + quoted (options.userPreset) + " (your presets: "
                                   + (names.isEmpty() ? juce::String ("none") : names.joinIntoString (", ")) + ")");
    }
}
} // namespace

HostedProcessor createBuiltInProcessor (const Options& options, int numChannels)
{
    auto ostrel = std::make_unique<OstrelAudioProcessor>();

    if (! ostrel->setBusesLayout (layoutFor (numChannels)))
        fail (ExitCode::input, "the processor does not accept " + juce::String (numChannels) + " channels");

    // A preset first, so that --set values adjust it.
    applyPreset (options, *ostrel);

    std::vector<ParameterSetting> settings;

    for (const auto& setting : options.settings)
    {
        auto* parameter = ostrel->apvts.getParameter (setting.id);
        settings.push_back (parameter != nullptr ? resolveChoiceName (setting, *parameter) : setting);
    }

    for (const auto& setting : settings)
    {
        auto* parameter = ostrel->apvts.getParameter (setting.id);

        if (parameter == nullptr)
            fail (ExitCode::usage,
                  "unknown parameter ID " + quoted (setting.id) + " (known IDs: " + knownParameterIDs() + ")");

        const auto& range = ostrel->apvts.getParameterRange (setting.id);

        if (setting.value < range.start || setting.value > range.end)
            fail (ExitCode::usage, "the value " + setting.text + " of " + setting.id + " is out of range ("
                                       + juce::String (range.start) + " to " + juce::String (range.end) + ")");

        ostrel->setParamValue (setting.id, (float) setting.value);
    }

    // The hard clip sits before the master gain, so the output's ceiling is the sum of both.
    const auto rawValue = [&] (const char* id) { return (double) ostrel->apvts.getRawParameterValue (id)->load(); };
    const double ceilingDb = rawValue (ParamIDs::ceiling) + rawValue (ParamIDs::master);

    auto name = juce::String ("Ostrel (built-in)");

    if (options.preset.isNotEmpty())
        name << ", preset " << quoted (options.preset);
    else if (options.userPreset.isNotEmpty())
        name << ", user preset " << quoted (options.userPreset);

    return { std::move (ostrel), name, ceilingDb, {} };
}

namespace
{
/** Sets a hosted parameter from a value in the units its host text uses; a discrete parameter
    also takes its step index, as the built-in processor's choices do.
*/
void setHostedParameter (juce::AudioProcessorParameter& parameter, const ParameterSetting& setting)
{
    const int steps = parameter.getNumSteps();
    const bool isIndex = setting.isNumber && setting.value == std::floor (setting.value) && setting.value >= 0.0
                         && setting.value <= steps - 1;

    if ((parameter.isDiscrete() || parameter.isBoolean()) && steps >= 2 && isIndex)
        parameter.setValueNotifyingHost ((float) (setting.value / (steps - 1)));
    else
        parameter.setValueNotifyingHost (parameter.getValueForText (setting.text));
}
} // namespace

HostedProcessor loadBundle (const Options& options, int numChannels, double sampleRate)
{
    const auto path = options.plugin.getFullPathName();

    if (! options.plugin.exists())
        fail (ExitCode::plugin, "plug-in bundle not found: " + path);

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, moduleFileOf (options.plugin).getFullPathName());

    if (types.isEmpty())
        fail (ExitCode::plugin, "no VST3 plug-in found in " + path);

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, options.blockSize, error);

    if (instance == nullptr)
        fail (ExitCode::plugin, "cannot load " + path + ": " + (error.isNotEmpty() ? error : "unknown error"));

    if (! instance->setBusesLayout (layoutFor (numChannels)))
        fail (ExitCode::plugin,
              instance->getName() + " does not accept " + juce::String (numChannels) + " channels in and out");

    // A preset reaches the bundle as a host's saved session would: as the state the built-in
    // processor has after loading it. The built-in processor also knows the parameters' IDs and
    // ranges, which the bundle's parameters share under their host names.
    OstrelAudioProcessor reference;

    if (options.preset.isNotEmpty() || options.userPreset.isNotEmpty())
    {
        applyPreset (options, reference);
        juce::MemoryBlock state;
        reference.getStateInformation (state);

        // The framework's VST3 hosting takes a host's saved state: the plug-in's own state, as
        // its component stores it, inside a "VST3PluginState" element.
        juce::XmlElement hostState ("VST3PluginState");
        hostState.createNewChildElement ("IComponent")->addTextElement (state.toBase64Encoding());
        juce::MemoryBlock wrapped;
        juce::AudioProcessor::copyXmlToBinary (hostState, wrapped);
        instance->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
    }

    for (const auto& setting : options.settings)
    {
        juce::AudioProcessorParameter* match = nullptr;
        juce::StringArray names;
        // A parameter ID of Ostrel's stands for its host name.
        auto* own = reference.apvts.getParameter (setting.id);
        const auto hostName = own != nullptr ? own->getName (256) : setting.id;

        for (auto* parameter : instance->getParameters())
        {
            const auto name = parameter->getName (256);
            names.add (name);

            if (match == nullptr && (name.equalsIgnoreCase (setting.id) || name.equalsIgnoreCase (hostName)))
                match = parameter;
        }

        if (match == nullptr)
            fail (ExitCode::usage, "unknown parameter " + quoted (setting.id) + " for " + instance->getName()
                                       + " (its parameters: " + names.joinIntoString (", ") + ")");

        setHostedParameter (*match, own != nullptr ? resolveChoiceName (setting, *own) : setting);
    }

    const auto name = instance->getName() + " (" + path + ")";

    // The report's ceiling, from the bundle's own parameters: the hard clip plus the master gain
    // behind it, each converted from the bundle's normalised value with the built-in range.
    double ceilingDb = 0.0;

    for (const auto* id : { ParamIDs::ceiling, ParamIDs::master })
    {
        auto* own = reference.apvts.getParameter (id);

        for (auto* parameter : instance->getParameters())
            if (parameter->getName (256) == own->getName (256))
                ceilingDb += (double) own->convertFrom0to1 (parameter->getValue());
    }

    // The bundle's latency report travels through asynchronous messages on both sides of the
    // VST3 interface; a host's message thread would deliver them while audio runs.
    const auto deliverMessages = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (100); };

    return { std::move (instance), name, ceilingDb, deliverMessages };
}

void prepareForRender (juce::AudioProcessor& processor, double sampleRate, int blockSize)
{
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

juce::String parameterList()
{
    OstrelAudioProcessor ostrel;
    juce::String text = juce::String ("ID").paddedRight (' ', 14) + juce::String ("Name").paddedRight (' ', 14)
                        + juce::String ("Range").paddedRight (' ', 26) + juce::String ("Default").paddedRight (' ', 9)
                        + "Unit\n";

    for (auto* id : ParamIDs::all)
    {
        auto* parameter = ostrel.apvts.getParameter (id);
        const auto& range = parameter->getNormalisableRange();
        const auto defaultValue = parameter->getDefaultValue();
        juce::String values, byDefault = parameter->getText (defaultValue, 64);

        if (parameter->isDiscrete() || parameter->isBoolean())
        {
            juce::StringArray choices;

            for (int i = 0, steps = parameter->getNumSteps(); i < steps; ++i)
                choices.add (juce::String (i) + " " + parameter->getText ((float) i / (float) (steps - 1), 64));

            values = choices.joinIntoString (", ");
        }
        else
        {
            values = juce::String (range.start) + " to " + juce::String (range.end);
            byDefault = juce::String (range.convertFrom0to1 (defaultValue));
        }

        text << juce::String (id).paddedRight (' ', 14) << parameter->getName (64).paddedRight (' ', 14)
             << (values.paddedRight (' ', 26) + byDefault.paddedRight (' ', 9) + parameter->getLabel()).trimEnd()
             << "\n";
    }

    return text;
}

juce::String presetList()
{
    OstrelAudioProcessor ostrel;
    juce::String text = "Factory presets:\n";

    for (const auto& name : OstrelAudioProcessor::factoryPresetNames)
        text << "  " << name << "\n";

    const auto user = ostrel.getUserPresetNames();
    text << "Your presets" << (user.isEmpty() ? ": none\n" : ":\n");

    for (const auto& name : user)
        text << "  " << name << "\n";

    return text;
}
