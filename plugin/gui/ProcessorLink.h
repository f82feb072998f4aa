#pragma once

#include "PluginProcessor.h"

#include <limits>

/** The menu bar's one way to its processor: the preset names and the current-preset record, the
    user-preset operations, and the options of the instance (settings kept in its session, not in
    presets, such as the way of clipping and the ceiling's kind).

    It reads the bar's processor pointer, which is null until the editor sets it. While it is null
    every read gives the empty answer (no preset names, the record of no preset, options off) and
    every operation does nothing and reports failure, so no caller needs a check of its own: a menu
    built from these answers is empty and does not open, and an operation that fails shows nothing.
*/
class ProcessorLink
{
public:
    explicit ProcessorLink (OstrelAudioProcessor* const& processorPointer) noexcept : processor (processorPointer) {}

    /** True once the editor has set the processor. */
    bool isSet() const noexcept { return processor != nullptr; }

    //==============================================================================
    PresetStore::Record getCurrentPreset() const;

    /** The factory presets' names, in menu order. */
    juce::StringArray getFactoryPresetNames() const;
    juce::StringArray getUserPresetNames() const;
    bool userPresetExists (const juce::String& name) const;
    bool isSameUserPreset (const juce::String& first, const juce::String& second) const;
    juce::String getDefaultNewPresetName() const;

    void applyFactoryPreset (const juce::String& name);
    bool saveUserPreset (const juce::String& name);
    bool loadUserPreset (const juce::String& name);
    bool renameUserPreset (const juce::String& oldName, const juce::String& newName);
    bool renameReplacingUserPreset (const juce::String& oldName, const juce::String& newName);
    bool deleteUserPreset (const juce::String& name);

    //==============================================================================
    /** The instance's on/off options, which the settings menu shows and sets. */
    enum class Option
    {
        cleanClipping,   // the curve and the ceiling clip anti-aliased instead of the classic way
        truePeakCeiling, // the ceiling bounds the true peak instead of the sample peak
        deltaListening,  // the output is what the clipping takes off (never saved)
        loudnessMeter,   // the input and output loudness are measured
        matchLoudness    // the output is turned down by the loudness added (never saved)
    };

    bool isOn (Option) const;
    void set (Option, bool on);

    /** What the monitor display shows, read in one go. Without a processor every option reads off
        and nothing as measured: −∞ readings and a NaN gain.
    */
    struct Monitor
    {
        bool loudnessMeter = false, deltaListening = false, matchLoudness = false;
        LoudnessMeter::Readings output { minusInfinity, minusInfinity, minusInfinity, minusInfinity };
        float loudnessGainLu = std::numeric_limits<float>::quiet_NaN(); // output minus input, integrated
        float outputCeilingDb = 0.0f; // CEILING plus MASTER: the highest peak the ceiling lets out
        float matchGainDb = 0.0f;     // the gain Match loudness applies (0 or less)
    };

    Monitor getMonitor() const;

    /** Starts the loudness meter's readings over. */
    void resetLoudnessMeter();

private:
    static constexpr float minusInfinity = -std::numeric_limits<float>::infinity();

    /** The call's result on the processor, or whenUnset while there is none. */
    template <typename Result, typename Call>
    Result ask (Result whenUnset, Call&& call) const
    {
        return processor != nullptr ? call (*processor) : whenUnset;
    }

    /** Makes the call on the processor, or nothing while there is none. */
    template <typename Call>
    void tell (Call&& call)
    {
        ask (false,
             [&call] (OstrelAudioProcessor& p)
             {
                 call (p);
                 return true;
             });
    }

    OstrelAudioProcessor* const& processor;
};
