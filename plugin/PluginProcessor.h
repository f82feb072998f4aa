#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "engine/OstrelEngine.h"
#include "state/ParameterTable.h"
#include "state/PresetManager.h"
#include "state/PresetStore.h"

#include <array>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

/** Ostrel's audio processor: the binding of the VST3 and Standalone formats to the engine.

    The processor is what the host sees: the parameter tree (see Parameters::table), whose values
    it hands to its OstrelEngine at each block, the session state, the options as the host's session
    keeps them, and the latency, which it reports when preparing and, from the audio thread, when
    the engine's latency changes; its PresetStore keeps the presets and the record. The sound, the meters
    and the readings are the engine's.

    Mono and stereo layouts (input width equal to output width) are accepted.
*/
class OstrelAudioProcessor : public juce::AudioProcessor, private juce::AudioProcessorValueTreeState::Listener
{
public:
    OstrelAudioProcessor();
    ~OstrelAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    /** Brings the chain, its rings and the smoothers back to rest (the smoothers at their targets)
        without changing the latency: the next samples out depend on no sample that came before.
    */
    void reset() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    /** The host's bypass: the input, delayed by the reported latency so that the host's latency
        compensation keeps the track in place; the meters fall as they do for silence. The loudness
        meters pause, and Match loudness holds its gain as it does while POWER is off: what they
        measure is the plug-in's effect.
    */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

    //==============================================================================
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Ostrel"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.05; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** Sets a parameter from a value in its own units (dB, percent, choice index) and notifies
        the host. An unknown ID does nothing.
    */
    void setParamValue (const juce::String& parameterID, float value);

    /** Maps a sample to the meter scale (see OstrelEngine::levelFromSample). */
    static float levelFromSample (float v) noexcept { return OstrelEngine::levelFromSample (v); }

    /** The current-preset record, kept by the PresetStore. */
    void setCurrentPresetInfo (const juce::String& name, bool isUser, bool modified);

    /** The whole record as one consistent snapshot: name and user flag are read as a pair. */
    PresetStore::Record getCurrentPresetRecord() const { return presetStore.getRecord(); }
    juce::String getCurrentPresetName() const { return presetStore.getRecord().name; }
    bool isCurrentPresetUser() const { return presetStore.getRecord().isUser; }
    bool isCurrentPresetModified() const { return presetStore.getRecord().modified; }

    //==============================================================================
    /** The ten factory presets, in the order the preset menu lists them. */
    static const juce::StringArray& factoryPresetNames;

    /** Switches the effect on and sets the named factory preset's nine values, keeping master
        as it is; the preset becomes current, not a user preset, not modified. A name that is not
        one of factoryPresetNames changes nothing.
    */
    void applyFactoryPreset (const juce::String& name);

    /** The user presets, as the PresetStore lists them. */
    juce::StringArray getUserPresetNames() const { return presetStore.getUserPresetNames(); }

    /** True when saving under this name would replace a listed preset (decided by file, see
        PresetStore).
    */
    bool userPresetExists (const juce::String& name) const { return presetStore.userPresetExists (name); }

    /** True when both names give the same preset file. */
    bool isSameUserPreset (const juce::String& first, const juce::String& second) const
    {
        return presetStore.isSameUserPreset (first, second);
    }

    /** The name a new preset is offered (see PresetStore). */
    juce::String getDefaultNewPresetName() const { return presetStore.getDefaultNewPresetName(); }

    /** Writes every parameter value to the preset's file, replacing an existing one. On success
        the name, exactly as given, becomes the current user preset, not modified.
    */
    bool saveUserPreset (const juce::String& name) { return presetStore.writeUserPreset (copyParameterState(), name); }

    /** Applies a preset file with audio processing suspended. Master keeps its value, and a
        parameter the file does not mention, or stores as a non-finite value, keeps its own. On
        success the name becomes the current user preset, not modified.
    */
    bool loadUserPreset (const juce::String& name);

    /** Moves a preset's file to the new name's file, never overwriting (see PresetStore). */
    bool renameUserPreset (const juce::String& oldName, const juce::String& newName)
    {
        return presetStore.renameUserPreset (oldName, newName);
    }

    /** Renames over an existing preset, which is kept until the rename has succeeded (see
        PresetStore).
    */
    bool renameReplacingUserPreset (const juce::String& oldName, const juce::String& newName)
    {
        return presetStore.renameReplacingUserPreset (oldName, newName);
    }

    /** Deletes a preset's file (see PresetStore). */
    bool deleteUserPreset (const juce::String& name) { return presetStore.deleteUserPreset (name); }

    /** The true-peak ceiling: an option of the instance, kept in the session but not in presets
        and not a host parameter. A change marks the host's session as changed; the audio thread
        takes it at its next block and reports the latency that comes with it.
    */
    void setTruePeakCeiling (bool on);
    bool isTruePeakCeiling() const noexcept { return engine.getOption (Option::truePeakCeiling); }

    /** Clean clipping: the curve and the ceiling anti-aliased (see ClipperChain::setClean) instead
        of the classic way. An option of the instance like the true-peak ceiling: kept in the
        session, not in presets, not a host parameter; a change marks the host's session as
        changed. The audio thread takes it at its next block, crossfades the output from one way of
        clipping to the other and reports the latency that comes with it.
    */
    void setCleanClipping (bool on);
    bool isCleanClipping() const noexcept { return engine.getOption (Option::cleanClipping); }

    /** Delta listening: the output becomes what the clipping takes off (see ClipperChain). A
        monitoring aid of the instance: never in the session, presets or host parameters, and off
        again whenever a session is restored or an editor opens. The audio thread takes it at its
        next block and crossfades; the latency stays.
    */
    void setDeltaListening (bool on) noexcept { engine.setOption (Option::deltaListening, on); }
    bool isDeltaListening() const noexcept { return engine.getOption (Option::deltaListening); }

    /** The loudness meter: an option of the instance like the true-peak ceiling (kept in the
        session, not in presets, not a host parameter). While it is on, the audio thread measures
        the input as the host gives it and the output as it goes back (after MASTER), from its
        last reset on: switching it on, reset(), restoring a session and resetLoudnessMeter start
        both over; the host's transport does not. While it is off nothing is measured and the
        readings stay as they were.
    */
    void setLoudnessMeter (bool on);
    bool isLoudnessMeter() const noexcept { return engine.getOption (Option::loudnessMeter); }

    /** Match loudness: the output is turned down by the loudness the plug-in adds, output minus
        input short-term, followed slowly (see LoudnessMatch), so that switching POWER compares the
        processed and the dry signal at equal loudness. The gain is held while POWER is off and
        while the host bypasses. A monitoring aid like delta listening: never in the session,
        presets or host parameters, off whenever a session is restored or an editor opens, and
        back at 0 dB whenever it is switched on. It uses the loudness meters, which run while it is
        on even with the meter off.
    */
    void setMatchLoudness (bool on) noexcept { engine.setOption (Option::matchLoudness, on); }
    bool isMatchLoudness() const noexcept { return engine.getOption (Option::matchLoudness); }

    /** The gain Match loudness applies, in dB (0 or less; 0 while off); any thread. */
    float getMatchGainDb() const noexcept { return engine.getMatchGainDb(); }

    /** Asks the audio thread to start both meters over at its next block; any thread. */
    void resetLoudnessMeter() noexcept { engine.resetLoudnessMeter(); }

    /** The meters' readings; any thread. The input's true peak is not measured (it reads −∞). */
    LoudnessMeter::Readings getInputLoudness() const noexcept { return engine.getInputLoudness(); }
    LoudnessMeter::Readings getOutputLoudness() const noexcept { return engine.getOutputLoudness(); }

    /** Output integrated minus input integrated, in LU; NaN while either is unmeasured. */
    float getLoudnessGainLu() const noexcept;

    /** The latency the last block ran with, in samples, as reported to the host. */
    int getCurrentLatency() const noexcept { return engine.getLatency(); }

    /** The length of the dry and low-band delay rings, in samples per channel. */
    int getDelayRingSize() const noexcept { return engine.getDelayRingSize(); }

    /** The engine that makes the sound: a format that runs it without the framework's processing
        callback (the LV2 entry) drives it directly.
    */
    OstrelEngine& getEngine() noexcept { return engine; }

    /** For a format that drives the engine itself and passes it every change of the parameters
        (the LV2 entry): the processor no longer hands the engine the parameters' values, and the
        session, the presets and the present values they keep are the engine's, which are then the
        newest.
    */
    void setEngineDrivenDirectly() noexcept { engineDrivenDirectly = true; }

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** A copy of the parameter tree holding the values the audio thread runs with: a host may set
        a value through its raw value, which the tree learns of only later.
    */
    juce::ValueTree copyParameterState();

    /** Prepares a restored parameter tree for replaceState: a parameter that the tree does not
        mention, or whose stored value is not a finite number, keeps its present value.
    */
    juce::ValueTree completeParameterTree (juce::ValueTree tree) const;

    /** Holds audio processing suspended for its lifetime: the framework's wrappers see the
        processor suspended, and a format that drives the engine directly finds it held.
    */
    struct ScopedProcessingSuspend
    {
        explicit ScopedProcessingSuspend (OstrelAudioProcessor& p) : processor (p), hold (p.engine)
        {
            processor.suspendProcessing (true);
        }
        ~ScopedProcessingSuspend() { processor.suspendProcessing (false); }

        OstrelAudioProcessor& processor;
        OstrelEngine::ProcessingHold hold;

        JUCE_DECLARE_NON_COPYABLE (ScopedProcessingSuspend)
    };

    using Option = OstrelEngine::Option;

    /** Hands the parameters' present raw values to the engine, in the table's order, unless the
        engine is driven directly.
    */
    void feedEngine() noexcept;

    /** After a session or a preset was applied as a whole: an engine driven directly takes every
        parameter's value.
    */
    void engineTakesParameters() noexcept;

    /** A table row's present value: the parameter's raw value, or the engine's when the engine is
        driven directly.
    */
    float presentValue (size_t row) const noexcept;

    /** The host-buffer housekeeping that processBlock and processBlockBypassed share: clears the
        output channels that have no input, hands the values to the engine, runs it on the channels
        it takes and reports a latency that changed.
    */
    template <typename EngineCall>
    void processWithEngine (juce::AudioBuffer<float>& buffer, EngineCall&& run) noexcept;

    /** Switches an option the host's session keeps, telling the host its session changed. */
    void setSessionOption (Option option, bool on);

    OstrelEngine engine;
    bool engineDrivenDirectly = false;

public:
    /** The level meters, which the engine writes once per block. */
    std::atomic<float> (&inputLevel)[2] = engine.levelMeters().inputLevel;
    std::atomic<float> (&outputLevel)[2] = engine.levelMeters().outputLevel;
    std::atomic<float>& clipAmount = engine.levelMeters().clipAmount;

    PresetManager presetManager;

private:
    PresetStore presetStore { presetManager };

    // Raw parameter values in the table's order, looked up once at construction.
    std::array<std::atomic<float>*, Parameters::count> raw {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OstrelAudioProcessor)
};
