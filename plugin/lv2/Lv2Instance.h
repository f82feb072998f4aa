#pragma once

#include "PluginProcessor.h"
#include "lv2/Lv2MessageLoop.h"
#include "lv2/Lv2Ports.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

/** One instance of the LV2 plug-in: the processor's engine behind the ports of Lv2Ports, and the
    processor for the editor, the presets and the session.

    Needs no host feature (urid:map, when given, is used for the state only). Processes any number
    of samples per run, in pieces of at most maxPiece, at the sample rate given at instantiation;
    the first run after activation starts from rest at the ports' values. After each run the
    latency port holds the latency the processor reports.

    Before each run it takes every control port whose value changed since the last run, in the
    parameter's own units, clamped and snapped to the parameter's range; a non-finite value is
    ignored. On the audio thread this touches only the engine's values: the parameters (and through
    them the editor) follow from a timer on the message thread, which also keeps the current-preset
    record: ports that set a factory preset's values at once (a host's preset menu) make that preset
    the current one; any other change marks it modified. Changes made to the parameters themselves
    (the editor, its presets, a restored session) go to the engine as they are made.

    A run never overlaps a preset load or a restore: while either holds the engine, a run gives
    silence.

    The option ports (the true-peak ceiling, the clipping) are taken the same way, switching the
    engine's option; the session keeps the options as before, and the editor's menu shows them.

    The state interface stores the processor's whole session, as a host's session keeps it; the
    ports keep their own values, which hosts restore besides. After a restore, a port is taken
    again only once its value changes. A factory preset of the bundle restores as its name alone:
    the instance applies that preset, which becomes the current one, unmodified, before the host
    sets the same values on the ports.
*/
class Lv2Instance : private juce::Timer, private juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int maxPiece = 4096;

    Lv2Instance (double sampleRate, const LV2_Feature* const* features);
    ~Lv2Instance() override;

    void connectPort (std::uint32_t port, void* data) noexcept;
    void activate();
    void run (std::uint32_t numSamples) noexcept;

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    OstrelAudioProcessor& getProcessor() noexcept { return *processor; }

    /** Keeps the current-preset record after ports set this many parameters together (message
        thread): a factory preset's values (with POWER on) set by two or more make that preset the
        current one, unmodified; anything else marks the current preset modified.
    */
    void keepRecordAfterPortChanges (int changed);

    /** The value the plug-in last took from a parameter's port; NaN before its first run. */
    float getLastPortValue (size_t row) const noexcept { return lastPortValues[row].load(); }

private:
    void takePortValues() noexcept;

    /** The restored state's property of this key as text, or nothing when it is missing. */
    std::optional<juce::String> retrieveText (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                              LV2_URID key, LV2_State_Status& status) const;

    /** After a restore: the ports' present values count as taken. */
    void notePortValuesAsTaken() noexcept;

    /** The factory preset whose values (with POWER on) the parameters hold, or nullptr. */
    const PresetStore::FactoryPreset* factoryPresetOfPortValues() const;
    /** Gives the parameters the values the ports set since the last call. */
    void timerCallback() override;

    /** A parameter changed other than through a port: the engine takes it. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    Lv2MessageThread messageThread;
    std::unique_ptr<OstrelAudioProcessor> processor;
    OstrelEngine& engine;

    LV2_URID stateKey = 0, presetNameKey = 0, atomString = 0;

    std::array<float*, Lv2Ports::count> ports {};
    std::array<juce::RangedAudioParameter*, Parameters::count> parameters {};
    std::array<std::atomic<float>, Parameters::count> lastPortValues;
    std::array<std::atomic<bool>, Parameters::count> changedByPort {};

    /** The option behind each option port, and the value last taken from it (NaN before). */
    struct OptionPort
    {
        std::uint32_t port;
        OstrelEngine::Option option;
    };
    static constexpr OptionPort optionPorts[] = { { Lv2Ports::truePeak, OstrelEngine::Option::truePeakCeiling },
                                                  { Lv2Ports::clipping, OstrelEngine::Option::cleanClipping } };
    std::array<std::atomic<float>, std::size (optionPorts)> lastOptionPortValues;
    bool startPending = true; // the next run is the first since activation

    juce::AudioBuffer<float> piece { 2, maxPiece };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lv2Instance)
};
