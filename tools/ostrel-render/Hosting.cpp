#include "Hosting.h"

#include "PluginProcessor.h"
#include "state/ParameterTable.h"

#include <cmath>
#include <cstdlib>
#include <optional>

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
juce::String rangeText (double minimum, double maximum)
{
    return "(" + juce::String (minimum) + " to " + juce::String (maximum) + ")";
}

/** The index a --set value gives a parameter with these choices (its texts by index): a whole
    index, or a choice's text in any case. Throws RenderFailure for anything else, a fraction
    included, rather than round it to some choice.
*/
int choiceIndex (const ParameterSetting& setting, const juce::StringArray& choices)
{
    const int last = choices.size() - 1;
    const auto named = "one of its choices (" + choices.joinIntoString (", ") + ")";

    if (! setting.isNumber)
    {
        for (int i = 0; i <= last; ++i)
            if (choices[i].equalsIgnoreCase (setting.text))
                return i;

        fail (ExitCode::usage,
              "the value of " + setting.id + " is not a number or " + named + ": " + quoted (setting.text));
    }

    if (setting.value != std::floor (setting.value))
        fail (ExitCode::usage, "the value of " + setting.id + " is a whole index from 0 to " + juce::String (last)
                                   + " or " + named + ", not " + quoted (setting.text));

    if (setting.value < 0.0 || setting.value > last)
        fail (ExitCode::usage,
              "the value " + setting.text + " of " + setting.id + " is out of range " + rangeText (0, last));

    return (int) setting.value;
}

/** Checks that a --set value is a number within a continuous parameter's range. */
void checkInRange (const ParameterSetting& setting, double minimum, double maximum)
{
    if (! setting.isNumber)
        fail (ExitCode::usage, "the value of " + setting.id + " is not a number: " + quoted (setting.text));

    if (setting.value < minimum || setting.value > maximum)
        fail (ExitCode::usage,
              "the value " + setting.text + " of " + setting.id + " is out of range " + rangeText (minimum, maximum));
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
    ostrel->setCleanClipping (options.clean);
    ostrel->setDeltaListening (options.delta);
    ostrel->setMatchLoudness (options.matchLoudness);

    for (const auto& given : options.settings)
    {
        const auto row = Parameters::indexOf (given.id.toRawUTF8());

        if (row == Parameters::count)
            fail (ExitCode::usage,
                  "unknown parameter ID " + quoted (given.id) + " (known IDs: " + knownParameterIDs() + ")");

        const auto& parameter = Parameters::table[row];
        const auto choices = choicesOf (parameter);

        if (choices.isEmpty())
            checkInRange (given, parameter.minimum, parameter.maximum);

        ostrel->setParamValue (given.id,
                               choices.isEmpty() ? (float) given.value : (float) choiceIndex (given, choices));
    }

    // The hard clip sits before the master gain, so the output's ceiling is the sum of both.
    const auto rawValue = [&] (const char* id) { return (double) ostrel->apvts.getRawParameterValue (id)->load(); };
    const double ceilingDb = rawValue (ParamIDs::ceiling) + rawValue (ParamIDs::master);

    auto name = juce::String ("Ostrel (built-in)");

    if (options.preset.isNotEmpty())
        name << ", preset " << quoted (options.preset);
    else if (options.userPreset.isNotEmpty())
        name << ", user preset " << quoted (options.userPreset);

    return { std::move (ostrel), name, ceilingDb, options.truePeak, options.clean, {} };
}

namespace
{
/** The number a hosted parameter's text for a value starts with ("-12.00" of "-12.00 dB"). */
std::optional<double> numberInText (const juce::AudioProcessorParameter& parameter, float value)
{
    const auto text = parameter.getText (value, 256).trim().toStdString();
    char* end = nullptr;
    const double number = std::strtod (text.c_str(), &end);

    if (end == text.c_str() || ! std::isfinite (number))
        return std::nullopt;

    return number;
}

/** Sets a hosted parameter from a --set value, held to what the parameter reports of itself: a
    discrete one takes a whole step index or one of its steps' texts, as the built-in processor's
    choices do; a continuous one a number within the values its two ends show, or a text it reads
    itself.
*/
void setHostedParameter (juce::AudioProcessorParameter& parameter, const ParameterSetting& setting)
{
    const int steps = parameter.getNumSteps();

    if ((parameter.isDiscrete() || parameter.isBoolean()) && steps >= 2
        && steps != juce::AudioProcessor::getDefaultNumParameterSteps())
    {
        juce::StringArray choices;

        for (int i = 0; i < steps; ++i)
            choices.add (parameter.getText ((float) i / (float) (steps - 1), 256));

        parameter.setValueNotifyingHost ((float) (choiceIndex (setting, choices) / (double) (steps - 1)));
        return;
    }

    const auto lowest = numberInText (parameter, 0.0f), highest = numberInText (parameter, 1.0f);

    if (setting.isNumber && lowest.has_value() && highest.has_value())
        checkInRange (setting, juce::jmin (*lowest, *highest), juce::jmax (*lowest, *highest));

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

    setHostedParameter (*match, setting);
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

    return { std::move (instance), name, ceilingDb, false, false, deliverMessages };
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
