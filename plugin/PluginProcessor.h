#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/ClipperChain.h"
#include "dsp/LoudnessMatch.h"
#include "dsp/LoudnessMeter.h"
#include "state/ParameterTable.h"
#include "state/PresetManager.h"
#include "state/PresetStore.h"

#include <array>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

/** Ostrel's audio processor: a stereo peak shaper and loudness clipper.

    The processor is what the host sees: parameters (see Parameters::table), their smoothing,
    session state, the meters and the latency; its PresetStore keeps the presets and the record. The
    signal chain itself (see ClipperChain) takes the smoothed values. Latency is 0 at the base
    rate and the selected oversampler's integer latency otherwise; it is reported when preparing
    and, from the audio thread, when the oversampling choice changes.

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

    /** Maps a sample to the meter scale: linear in dB from −60 dBFS (0) to 0 dBFS (1). */
    static float levelFromSample (float v) noexcept;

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
    bool isTruePeakCeiling() const noexcept { return truePeakCeiling.load(); }

    /** Clean clipping: the curve and the ceiling anti-aliased (see ClipperChain::setClean) instead
        of the classic way. An option of the instance like the true-peak ceiling: kept in the
        session, not in presets, not a host parameter; a change marks the host's session as
        changed. The audio thread takes it at its next block, crossfades the output from one way of
        clipping to the other and reports the latency that comes with it.
    */
    void setCleanClipping (bool on);
    bool isCleanClipping() const noexcept { return cleanClipping.load(); }

    /** Delta listening: the output becomes what the clipping takes off (see ClipperChain). A
        monitoring aid of the instance: never in the session, presets or host parameters, and off
        again whenever a session is restored or an editor opens. The audio thread takes it at its
        next block and crossfades; the latency stays.
    */
    void setDeltaListening (bool on) noexcept { deltaListening.store (on); }
    bool isDeltaListening() const noexcept { return deltaListening.load(); }

    /** The loudness meter: an option of the instance like the true-peak ceiling (kept in the
        session, not in presets, not a host parameter). While it is on, the audio thread measures
        the input as the host gives it and the output as it goes back (after MASTER), from its
        last reset on: switching it on, reset(), restoring a session and resetLoudnessMeter start
        both over; the host's transport does not. While it is off nothing is measured and the
        readings stay as they were.
    */
    void setLoudnessMeter (bool on);
    bool isLoudnessMeter() const noexcept { return loudnessMeter.load(); }

    /** Match loudness: the output is turned down by the loudness the plug-in adds, output minus
        input short-term, followed slowly (see LoudnessMatch), so that switching POWER compares the
        processed and the dry signal at equal loudness. The gain is held while POWER is off and
        while the host bypasses. A monitoring aid like delta listening: never in the session,
        presets or host parameters, off whenever a session is restored or an editor opens, and
        back at 0 dB whenever it is switched on. It uses the loudness meters, which run while it is
        on even with the meter off.
    */
    void setMatchLoudness (bool on) noexcept { matchLoudness.store (on); }
    bool isMatchLoudness() const noexcept { return matchLoudness.load(); }

    /** The gain Match loudness applies, in dB (0 or less; 0 while off); any thread. */
    float getMatchGainDb() const noexcept { return isMatchLoudness() ? loudnessMatch.getGainDb() : 0.0f; }

    /** Asks the audio thread to start both meters over at its next block; any thread. */
    void resetLoudnessMeter() noexcept { loudnessMeterResetPending.store (true); }

    /** The meters' readings; any thread. The input's true peak is not measured (it reads −∞). */
    LoudnessMeter::Readings getInputLoudness() const noexcept { return inputLoudness.getReadings(); }
    LoudnessMeter::Readings getOutputLoudness() const noexcept { return outputLoudness.getReadings(); }

    /** Output integrated minus input integrated, in LU; NaN while either is unmeasured. */
    float getLoudnessGainLu() const noexcept;

    /** The latency last reported to the host, in samples. */
    int getCurrentLatency() const noexcept { return currentLatency; }

    /** The length of the dry and low-band delay rings, in samples per channel. */
    int getDelayRingSize() const noexcept { return chain.getDelayRingSize(); }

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

    /** Holds audio processing suspended for its lifetime. */
    struct ScopedProcessingSuspend
    {
        explicit ScopedProcessingSuspend (juce::AudioProcessor& p) : processor (p)
        {
            processor.suspendProcessing (true);
        }
        ~ScopedProcessingSuspend() { processor.suspendProcessing (false); }

        juce::AudioProcessor& processor;

        JUCE_DECLARE_NON_COPYABLE (ScopedProcessingSuspend)
    };

    /** Processes numSamples samples (at most the prepared block size) of the given channels as
        one block: smoothers, latency check, chain and meters.
    */
    void processChunk (float* const* channels, int numChannels, int numSamples) noexcept;

    /** The host-buffer housekeeping that processBlock and processBlockBypassed share: clears the
        output channels that have no input, then calls processOneChunk (channels, numChannels, n)
        for consecutive pieces of the buffer of at most the prepared size. Before the first
        prepareToPlay the input passes through with unusable samples silenced instead.
    */
    template <typename ChunkFunction>
    void forEachChunk (juce::AudioBuffer<float>& buffer, ChunkFunction&& processOneChunk) noexcept;

    /** Before the chain: starts the loudness meters over where asked or where they start running,
        and keeps the input for them.
    */
    void startMetering (float* const* channels, int numChannels, int numSamples, bool metering) noexcept;

    /** After the meters: applies Match loudness's gain while it is on, or fades it out in the
        block after it was switched off.
    */
    void matchLoudnessOf (float* const* channels, int numChannels, int numSamples, bool matching,
                          const float* powerRamp) noexcept;

    void publishMeters (const ClipperChain::Measures&, int numSamples, int numChannels) noexcept;
    void setSmootherTargets() noexcept;

    template <size_t... values>
    void setSmootherTargets (std::index_sequence<values...>) noexcept;

    /** The chain's value made from a table row's present raw value. */
    float chainValueOf (size_t row) const noexcept;

    ClipperChain chain;
    std::atomic<bool> truePeakCeiling { false };
    std::atomic<bool> cleanClipping { false };
    std::atomic<bool> deltaListening { false };

    LoudnessMeter inputLoudness, outputLoudness;
    std::array<std::vector<float>, 2> meteredInput; // this chunk's input, for inputLoudness
    std::atomic<bool> loudnessMeter { false }, loudnessMeterResetPending { false };
    bool loudnessMeterRan = false; // audio thread: whether the last block measured

    LoudnessMatch loudnessMatch;
    std::atomic<bool> matchLoudness { false };
    bool matchRan = false; // audio thread: whether the last block matched

    double currentSampleRate = 44100.0;
    int numProcessChannels = 2;
    int currentLatency = 0;

    // One per chain value, in ClipperChain::Value's order.
    std::array<juce::SmoothedValue<float>, ClipperChain::numValues> smoothers;

public:
    std::atomic<float> inputLevel[2] { 0.0f, 0.0f };
    std::atomic<float> outputLevel[2] { 0.0f, 0.0f };
    std::atomic<float> clipAmount { 0.0f };

    PresetManager presetManager;

private:
    PresetStore presetStore { presetManager };

    //==============================================================================
    // Per-block working data, sized in prepareToPlay so the audio thread never allocates.
    // One array per smoother: its value for each sample of the block while any smoother moves.
    std::array<std::vector<float>, ClipperChain::numValues> workArrays;
    int preparedBlockSize = 0;

    // Raw parameter values in the table's order, looked up once at construction.
    std::array<std::atomic<float>*, Parameters::count> raw {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OstrelAudioProcessor)
};
