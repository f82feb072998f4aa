/*
 * Forwards each of the menu bar's preset, option and monitor requests to the processor through the
 * header's ask and tell helpers. A read passes a fallback, which ask returns while the processor
 * pointer is null; a command goes through tell, which does nothing in that case. Each lambda runs
 * synchronously inside ask, so capturing the name arguments by reference is enough. The pointer is
 * read anew on every call, so results follow the editor setting or clearing it with no further
 * notice.
 */
#include "ProcessorLink.h"

#include "state/ParameterTable.h"

using Processor = OstrelAudioProcessor;

PresetStore::Record ProcessorLink::getCurrentPreset() const
{
    // The fallback is a record built from PresetStore::noPresetName.
    return ask (PresetStore::Record { PresetStore::noPresetName },
                [] (const Processor& p) { return p.getCurrentPresetRecord(); });
}

juce::StringArray ProcessorLink::getFactoryPresetNames() const
{
    // The list is static, but it still goes through ask, so an unset link gives an empty list and
    // the menu gets no factory items.
    return ask (juce::StringArray(), [] (const Processor&) { return Processor::factoryPresetNames; });
}

juce::StringArray ProcessorLink::getUserPresetNames() const
{
    return ask (juce::StringArray(), [] (const Processor& p) { return p.getUserPresetNames(); });
}

bool ProcessorLink::userPresetExists (const juce::String& name) const
{
    return ask (false, [&] (const Processor& p) { return p.userPresetExists (name); });
}

bool ProcessorLink::isSameUserPreset (const juce::String& first, const juce::String& second) const
{
    return ask (false, [&] (const Processor& p) { return p.isSameUserPreset (first, second); });
}

juce::String ProcessorLink::getDefaultNewPresetName() const
{
    return ask (juce::String(), [] (const Processor& p) { return p.getDefaultNewPresetName(); });
}

void ProcessorLink::applyFactoryPreset (const juce::String& name)
{
    // Returns nothing, so a caller can't learn that nothing was applied because no processor was
    // set.
    tell ([&] (Processor& p) { p.applyFactoryPreset (name); });
}

bool ProcessorLink::saveUserPreset (const juce::String& name)
{
    // false means either that there is no processor or that the save failed; callers can't tell
    // these apart.
    return ask (false, [&] (Processor& p) { return p.saveUserPreset (name); });
}

bool ProcessorLink::loadUserPreset (const juce::String& name)
{
    return ask (false, [&] (Processor& p) { return p.loadUserPreset (name); });
}

bool ProcessorLink::renameUserPreset (const juce::String& oldName, const juce::String& newName)
{
    return ask (false, [&] (Processor& p) { return p.renameUserPreset (oldName, newName); });
}

bool ProcessorLink::renameReplacingUserPreset (const juce::String& oldName, const juce::String& newName)
{
    return ask (false, [&] (Processor& p) { return p.renameReplacingUserPreset (oldName, newName); });
}

bool ProcessorLink::deleteUserPreset (const juce::String& name)
{
    return ask (false, [&] (Processor& p) { return p.deleteUserPreset (name); });
}

//==============================================================================
bool ProcessorLink::isOn (Option option) const
{
    return ask (false,
                [option] (const Processor& p)
                {
                    // The switch names all five options, so the return after it is reached only
                    // for a value outside the enum.
                    switch (option)
                    {
                        case Option::cleanClipping:
                            return p.isCleanClipping();
                        case Option::truePeakCeiling:
                            return p.isTruePeakCeiling();
                        case Option::deltaListening:
                            return p.isDeltaListening();
                        case Option::loudnessMeter:
                            return p.isLoudnessMeter();
                        case Option::matchLoudness:
                            return p.isMatchLoudness();
                    }

                    return false;
                });
}

void ProcessorLink::set (Option option, bool on)
{
    // The option and the on flag are copied into the lambda; nothing is set while the link is
    // unset.
    tell (
        [option, on] (Processor& p)
        {
            switch (option)
            {
                case Option::cleanClipping:
                    p.setCleanClipping (on);
                    break;
                case Option::truePeakCeiling:
                    p.setTruePeakCeiling (on);
                    break;
                case Option::deltaListening:
                    p.setDeltaListening (on);
                    break;
                case Option::loudnessMeter:
                    p.setLoudnessMeter (on);
                    break;
                case Option::matchLoudness:
                    p.setMatchLoudness (on);
                    break;
            }
        });
}

ProcessorLink::Monitor ProcessorLink::getMonitor() const
{
    return ask (Monitor(),
                [] (const Processor& p)
                {
                    Monitor m;
                    m.loudnessMeter = p.isLoudnessMeter();
                    m.deltaListening = p.isDeltaListening();
                    m.matchLoudness = p.isMatchLoudness();
                    m.matchGainDb = p.getMatchGainDb();
                    m.output = p.getOutputLoudness();
                    m.loudnessGainLu = p.getLoudnessGainLu();
                    // Both raw parameter values are read at this moment and added: a CEILING of −1
                    // dB with a MASTER of +3 dB gives an output ceiling of 2 dB.
                    m.outputCeilingDb = p.apvts.getRawParameterValue (ParamIDs::ceiling)->load()
                                        + p.apvts.getRawParameterValue (ParamIDs::master)->load();
                    return m;
                });
}

void ProcessorLink::resetLoudnessMeter()
{
    // Does nothing without a processor.
    tell ([] (Processor& p) { p.resetLoudnessMeter(); });
}
