#include "Hosting.h"

#include "PluginProcessor.h"
#include "state/ParameterTable.h"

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

    for (const auto& row : Parameters::table)
        ids.add (row.id);

    return ids.joinIntoString (", ");
}

/** A toggle's or a choice's texts by index; none for a continuous parameter. */
juce::StringArray choicesOf (const Parameters::Row& row)
{
    if (row.kind == Parameters::Kind::toggle)
        return { "Off", "On" };

    juce::StringArray choices;

    if (row.kind == Parameters::Kind::choice)
        for (const auto* choice : row.choices)
            if (choice != nullptr)
                choices.add (choice);

    return choices;
}
/** A --set value that names a choice ("punch", "8x", "off"), in any case, becomes its index;
    a number stays as it is. Throws RenderFailure for any other text.
*/
ParameterSetting resolveChoiceName (const ParameterSetting& setting, const Parameters::Row& row)
{
    if (setting.isNumber)
        return setting;

    const auto choices = choicesOf (row);

    for (int i = 0; i < choices.size(); ++i)
        if (choices[i].equalsIgnoreCase (setting.text))
            return { setting.id, setting.text, (double) i, true };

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

    ostrel->setTruePeakCeiling (options.truePeak);

    for (const auto& given : options.settings)
    {
        const auto row = Parameters::indexOf (given.id.toRawUTF8());

        if (row == Parameters::count)
            fail (ExitCode::usage,
                  "unknown parameter ID " + quoted (given.id) + " (known IDs: " + knownParameterIDs() + ")");

        const auto& parameter = Parameters::table[row];
        const auto setting = resolveChoiceName (given, parameter);

        if (! Parameters::isInRange (parameter, setting.value))
            fail (ExitCode::usage, "the value " + setting.text + " of " + setting.id + " is out of range ("
                                       + juce::String (parameter.minimum) + " to " + juce::String (parameter.maximum)
                                       + ")");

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

    return { std::move (ostrel), name, ceilingDb, options.truePeak, {} };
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

/** Loads the bundle's first plug-in, with the channel count in and out. */
std::unique_ptr<juce::AudioPluginInstance> openBundle (const Options& options, int numChannels, double sampleRate)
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

    return instance;
}

/** Gives the bundle the state the built-in processor reference has after loading the preset, as
    a host's saved session would.
*/
void loadPresetInto (juce::AudioPluginInstance& instance, const Options& options, OstrelAudioProcessor& reference)
{
    applyPreset (options, reference);
    juce::MemoryBlock state;
    reference.getStateInformation (state);

    // The framework's VST3 hosting takes a host's saved state: the plug-in's own state, as its
    // component stores it, inside a "VST3PluginState" element.
    juce::XmlElement hostState ("VST3PluginState");
    hostState.createNewChildElement ("IComponent")->addTextElement (state.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (hostState, wrapped);
    instance.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
}

/** Applies one --set to the bundle's parameter of that name (or, for an ID of Ostrel's, of its
    host name).
*/
void applyHostedSetting (juce::AudioPluginInstance& instance, const ParameterSetting& setting)
{
    juce::AudioProcessorParameter* match = nullptr;
    juce::StringArray names;
    const auto row = Parameters::indexOf (setting.id.toRawUTF8());
    const auto hostName = row != Parameters::count ? juce::String (Parameters::table[row].name) : setting.id;

    for (auto* parameter : instance.getParameters())
    {
        const auto name = parameter->getName (256);
        names.add (name);

        if (match == nullptr && (name.equalsIgnoreCase (setting.id) || name.equalsIgnoreCase (hostName)))
            match = parameter;
    }

    if (match == nullptr)
        fail (ExitCode::usage, "unknown parameter " + quoted (setting.id) + " for " + instance.getName()
                                   + " (its parameters: " + names.joinIntoString (", ") + ")");

    setHostedParameter (*match,
                        row != Parameters::count ? resolveChoiceName (setting, Parameters::table[row]) : setting);
}

/** The report's ceiling, from the bundle's own parameters: the hard clip plus the master gain
    behind it, each converted from the bundle's normalised value with the built-in range.
*/
double bundleCeilingDb (juce::AudioPluginInstance& instance, OstrelAudioProcessor& reference)
{
    double ceilingDb = 0.0;

    for (const auto* id : { ParamIDs::ceiling, ParamIDs::master })
    {
        auto* own = reference.apvts.getParameter (id);

        for (auto* parameter : instance.getParameters())
            if (parameter->getName (256) == own->getName (256))
                ceilingDb += (double) own->convertFrom0to1 (parameter->getValue());
    }

    return ceilingDb;
}
} // namespace

HostedProcessor loadBundle (const Options& options, int numChannels, double sampleRate)
{
    auto instance = openBundle (options, numChannels, sampleRate);

    // The built-in processor knows the presets and the parameters' IDs and ranges, which the
    // bundle's parameters share under their host names.
    OstrelAudioProcessor reference;

    if (options.preset.isNotEmpty() || options.userPreset.isNotEmpty())
        loadPresetInto (*instance, options, reference);

    for (const auto& setting : options.settings)
        applyHostedSetting (*instance, setting);

    const auto name = instance->getName() + " (" + options.plugin.getFullPathName() + ")";
    const double ceilingDb = bundleCeilingDb (*instance, reference);

    // The bundle's latency report travels through asynchronous messages on both sides of the
    // VST3 interface; a host's message thread would deliver them while audio runs.
    const auto deliverMessages = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (100); };

    return { std::move (instance), name, ceilingDb, false, deliverMessages };
}

void prepareForRender (juce::AudioProcessor& processor, double sampleRate, int blockSize)
{
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

juce::String parameterList()
{
    juce::String text = juce::String ("ID").paddedRight (' ', 14) + juce::String ("Name").paddedRight (' ', 14)
                        + juce::String ("Range").paddedRight (' ', 26) + juce::String ("Default").paddedRight (' ', 9)
                        + "Unit\n";

    for (const auto& row : Parameters::table)
    {
        const auto choices = choicesOf (row);
        juce::String values, byDefault;

        if (choices.isEmpty())
        {
            values = juce::String (row.minimum) + " to " + juce::String (row.maximum);
            byDefault = juce::String (row.defaultValue);
        }
        else
        {
            juce::StringArray indexed;

            for (int i = 0; i < choices.size(); ++i)
                indexed.add (juce::String (i) + " " + choices[i]);

            values = indexed.joinIntoString (", ");
            byDefault = choices[juce::roundToInt (row.defaultValue)];
        }

        const auto unit = row.unit == Parameters::Unit::decibels  ? "dB"
                          : row.unit == Parameters::Unit::percent ? "%"
                                                                  : "";

        text << juce::String (row.id).paddedRight (' ', 14) << juce::String (row.name).paddedRight (' ', 14)
             << (values.paddedRight (' ', 26) + byDefault.paddedRight (' ', 9) + unit).trimEnd() << "\n";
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
