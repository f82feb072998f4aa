#include "PluginProcessor.h"

#include "gui/PluginEditor.h"
#include "state/ParameterTable.h"
#include "state/XmlText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr auto modeRow = Parameters::indexOf (ParamIDs::mode);
constexpr auto oversamplingRow = Parameters::indexOf (ParamIDs::oversampling);
constexpr auto masterRow = Parameters::indexOf (ParamIDs::master);
constexpr auto powerRow = Parameters::indexOf (ParamIDs::power);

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
    currentSampleRate = sampleRate;
    numProcessChannels = juce::jlimit (1, 2, getTotalNumInputChannels());

    const int blockLength = juce::jmax (1, samplesPerBlock);
    chain.prepare (sampleRate, blockLength, numProcessChannels);
    chain.setTruePeak (truePeakCeiling.load());
    chain.setClean (cleanClipping.load());

    // Prepared whether on or not, so that switching the meter on never allocates. The input's
    // true peak is of no use (only its loudness is), so that meter does half the work.
    inputLoudness.prepare (sampleRate, blockLength, numProcessChannels, false);
    outputLoudness.prepare (sampleRate, blockLength, numProcessChannels);
    loudnessMatch.prepare (sampleRate);

    for (auto& channel : meteredInput)
        channel.assign ((size_t) blockLength, 0.0f);

    // Report the latency of the present choice now: a host re-activates the plug-in after a
    // latency change, and a 0 here would start the change over again on the next block.
    const int osIndex = Parameters::choiceIndex (Parameters::table[oversamplingRow], raw[oversamplingRow]->load());
    currentLatency = chain.latencyFor (osIndex);
    chain.applyLatency (osIndex);
    setLatencySamples (currentLatency);

    for (size_t k = 0; k < ClipperChain::numValues; ++k)
    {
        const auto& row = Parameters::table[Parameters::rowOfChainValue[k]];
        smoothers[k].reset (currentSampleRate, row.rampSeconds);
        smoothers[k].setCurrentAndTargetValue (chainValueOf (Parameters::rowOfChainValue[k]));
    }

    for (auto& array : workArrays)
        array.assign ((size_t) blockLength, 0.0f);

    preparedBlockSize = blockLength;
}

void OstrelAudioProcessor::releaseResources() {}

void OstrelAudioProcessor::reset()
{
    chain.reset();
    inputLoudness.reset();
    outputLoudness.reset();
    loudnessMatch.reset();
    setSmootherTargets();

    for (auto& smoother : smoothers)
        smoother.setCurrentAndTargetValue (smoother.getTargetValue());
}

bool OstrelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

//==============================================================================
template <typename ChunkFunction>
void OstrelAudioProcessor::forEachChunk (juce::AudioBuffer<float>& buffer, ChunkFunction&& processOneChunk) noexcept
{
    const int totalIn = getTotalNumInputChannels();
    const int numSamples = buffer.getNumSamples();

    for (int ch = totalIn; ch < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()); ++ch)
        buffer.clear (ch, 0, numSamples);

    const int numChannels = juce::jmin (totalIn, buffer.getNumChannels(), numProcessChannels);

    if (preparedBlockSize <= 0)
    {
        // Not prepared yet (outside the host contract; no latency is reported): the input passes
        // through, made safe.
        for (int c = 0; c < numChannels; ++c)
            ClipperChain::sanitiseInPlace (buffer.getWritePointer (c), numSamples);

        return;
    }

    float* channels[2] = {};

    // A block longer than the prepared size runs as consecutive blocks of at most that size.
    int start = 0;
    do
    {
        const int n = juce::jmin (preparedBlockSize, numSamples - start);

        for (int c = 0; c < numChannels; ++c)
            channels[c] = buffer.getWritePointer (c, start);

        processOneChunk (channels, numChannels, n);
        start += n;
    } while (start < numSamples);
}

void OstrelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    forEachChunk (buffer, [this] (float* const* channels, int numChannels, int numSamples)
                  { processChunk (channels, numChannels, numSamples); });
}

void OstrelAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // The meters fall once per prepared-size chunk, as they do for a silent processed block.
    forEachChunk (buffer,
                  [this] (float* const* channels, int numChannels, int numSamples)
                  {
                      chain.processBypassed (channels, numChannels, numSamples);
                      publishMeters ({}, numSamples, numChannels);
                  });
}

float OstrelAudioProcessor::chainValueOf (size_t row) const noexcept
{
    return Parameters::chainValue (Parameters::table[row].conversion, raw[row]->load (std::memory_order_relaxed));
}

void OstrelAudioProcessor::setSmootherTargets() noexcept
{
    // Unrolled at compile time, so each value's conversion is known where it is made: the
    // audio thread runs no switch over the table on every block.
    setSmootherTargets (std::make_index_sequence<ClipperChain::numValues>());
}

template <size_t... values>
void OstrelAudioProcessor::setSmootherTargets (std::index_sequence<values...>) noexcept
{
    constexpr size_t rows[] = { Parameters::rowOfChainValue[values]... };
    constexpr Parameters::Conversion conversions[] = {
        Parameters::table[Parameters::rowOfChainValue[values]].conversion...
    };

    (smoothers[values].setTargetValue (
         Parameters::chainValue (conversions[values], raw[rows[values]]->load (std::memory_order_relaxed))),
     ...);
}

void OstrelAudioProcessor::setTruePeakCeiling (bool on)
{
    // Not a parameter, so nothing else tells the host that the session has something to save.
    if (truePeakCeiling.exchange (on) != on)
        updateHostDisplay (ChangeDetails {}.withNonParameterStateChanged (true));
}

void OstrelAudioProcessor::setCleanClipping (bool on)
{
    if (cleanClipping.exchange (on) != on)
        updateHostDisplay (ChangeDetails {}.withNonParameterStateChanged (true));
}

void OstrelAudioProcessor::setLoudnessMeter (bool on)
{
    if (loudnessMeter.exchange (on) == on)
        return;

    // The meters may already be running for Match loudness; a meter switched on starts over anyway.
    if (on)
        resetLoudnessMeter();

    updateHostDisplay (ChangeDetails {}.withNonParameterStateChanged (true));
}

float OstrelAudioProcessor::getLoudnessGainLu() const noexcept
{
    const float gain = getOutputLoudness().integratedLufs - getInputLoudness().integratedLufs;
    return std::isfinite (gain) ? gain : std::numeric_limits<float>::quiet_NaN();
}

void OstrelAudioProcessor::processChunk (float* const* channels, int numChannels, int numSamples) noexcept
{
    setSmootherTargets();

    const auto index = [this] (size_t row)
    { return Parameters::choiceIndex (Parameters::table[row], raw[row]->load (std::memory_order_relaxed)); };

    const int clipMode = index (modeRow);
    const int osIndex = index (oversamplingRow);
    chain.setTruePeak (truePeakCeiling.load (std::memory_order_relaxed));
    chain.setClean (cleanClipping.load (std::memory_order_relaxed));
    chain.setDelta (deltaListening.load (std::memory_order_relaxed));
    const int newLatency = chain.latencyFor (osIndex);

    if (newLatency != currentLatency)
    {
        currentLatency = newLatency;
        setLatencySamples (newLatency);
        chain.applyLatency (osIndex);
    }

    ClipperChain::Measures measures;
    const float* powerRamp = nullptr; // the power fraction per sample while the smoothers move
    const bool matching = matchLoudness.load (std::memory_order_relaxed);
    const bool metering = matching || loudnessMeter.load (std::memory_order_relaxed);
    startMetering (channels, numChannels, numSamples, metering);

    if (numSamples > 0)
    {
        const bool moving = std::any_of (smoothers.begin(), smoothers.end(),
                                         [] (const auto& smoother) { return smoother.isSmoothing(); });

        if (moving)
        {
            ClipperChain::RampingValues values;

            for (size_t k = 0; k < ClipperChain::numValues; ++k)
            {
                auto* array = workArrays[k].data();

                for (int i = 0; i < numSamples; ++i)
                    array[i] = smoothers[k].getNextValue();

                values[k] = array;
            }

            measures = chain.process (channels, numChannels, numSamples, clipMode, osIndex, values);
            powerRamp = values[ClipperChain::power];
        }
        else
        {
            // No smoother moves in this block, so every step would return its target.
            ClipperChain::SteadyValues values;

            for (size_t k = 0; k < ClipperChain::numValues; ++k)
                values[k] = smoothers[k].getTargetValue();

            measures = chain.process (channels, numChannels, numSamples, clipMode, osIndex, values);
        }
    }

    if (metering)
    {
        // The meter reads what a bounce would write, so switching delta listening moves no reading.
        const float* bounced[2] = { chain.bouncedOutput (channels, 0),
                                    numChannels > 1 ? chain.bouncedOutput (channels, 1) : nullptr };
        const float* input[2] = { meteredInput[0].data(), meteredInput[1].data() };
        LoudnessMeter::processPair (inputLoudness, input, outputLoudness, bounced, numChannels, numSamples);
    }

    matchLoudnessOf (channels, numChannels, numSamples, matching, powerRamp);
    publishMeters (measures, numSamples, numChannels);
}

void OstrelAudioProcessor::startMetering (float* const* channels, int numChannels, int numSamples,
                                          bool metering) noexcept
{
    if (metering)
    {
        // Meters that start running start from nothing, as after a reset; a request made while
        // they were off is then taken too.
        const bool requested =
            loudnessMeterResetPending.load (std::memory_order_relaxed) && loudnessMeterResetPending.exchange (false);

        if (requested || ! loudnessMeterRan)
        {
            inputLoudness.reset();
            outputLoudness.reset();
        }

        // Kept for the input's meter, which runs after the chain beside the output's.
        for (int c = 0; c < numChannels; ++c)
            std::copy (channels[c], channels[c] + numSamples, meteredInput[(size_t) c].begin());
    }

    loudnessMeterRan = metering;
}

void OstrelAudioProcessor::matchLoudnessOf (float* const* channels, int numChannels, int numSamples, bool matching,
                                            const float* powerRamp) noexcept
{
    const float power = smoothers[ClipperChain::power].getTargetValue();

    if (matching)
    {
        // Switched on, it starts from 0 dB.
        if (! matchRan)
            loudnessMatch.reset();

        loudnessMatch.aimAt (inputLoudness.getReadings().shortTermLufs, outputLoudness.getReadings().shortTermLufs);

        // The gain follows only while POWER is on, so that the dry signal never pulls it to 0 dB.
        loudnessMatch.process (channels, numChannels, numSamples, power, powerRamp,
                               raw[powerRow]->load (std::memory_order_relaxed) >= 0.5f);
    }
    else if (matchRan)
    {
        loudnessMatch.fadeOut (channels, numChannels, numSamples, power, powerRamp);
    }

    matchRan = matching;
}

//==============================================================================
float OstrelAudioProcessor::levelFromSample (float v) noexcept
{
    const float magnitude = std::abs (v);

    if (! (magnitude > 0.000001f))
        return 0.0f;

    const float db = juce::jmax (-72.0f, 20.0f * std::log10 (magnitude));
    return juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f);
}

void OstrelAudioProcessor::publishMeters (const ClipperChain::Measures& acc, int numSamples, int numChannels) noexcept
{
    // The meter scale is monotonic in |v|, so converting the block's largest magnitude gives the
    // same value as taking the largest converted sample.
    const auto decay = [] (std::atomic<float>& meter, float factor, float peak)
    { meter.store (juce::jmax (meter.load() * factor, peak)); };

    decay (inputLevel[0], 0.87f, levelFromSample (acc.inputPeak[0]));
    decay (outputLevel[0], 0.87f, levelFromSample (acc.outputPeak[0]));
    decay (inputLevel[1], 0.87f, levelFromSample (acc.inputPeak[1]));
    decay (outputLevel[1], 0.87f, levelFromSample (acc.outputPeak[1]));

    const auto divisor = (float) juce::jmax (1, numSamples * juce::jmax (1, numChannels));
    decay (clipAmount, 0.86f, juce::jlimit (0.0f, 1.0f, 6.0f * acc.clipSum / divisor));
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
        state.getChildWithProperty ("id", Parameters::table[row].id).setProperty ("value", raw[row]->load(), nullptr);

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
    if (truePeakCeiling.load())
        state.setProperty (truePeakAttribute, true, nullptr);

    if (cleanClipping.load())
        state.setProperty (clippingAttribute, cleanClippingValue, nullptr);

    if (loudnessMeter.load())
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
    truePeakCeiling.store ((bool) state.getProperty (truePeakAttribute, false));
    state.removeProperty (truePeakAttribute, nullptr);
    cleanClipping.store (state.getProperty (clippingAttribute).toString() == cleanClippingValue);
    state.removeProperty (clippingAttribute, nullptr);
    deltaListening.store (false);
    matchLoudness.store (false);
    loudnessMeter.store ((bool) state.getProperty (loudnessMeterAttribute, false));
    state.removeProperty (loudnessMeterAttribute, nullptr);

    // What was measured belongs to the session before; the audio thread starts over.
    resetLoudnessMeter();

    {
        const PresetStore::ScopedSuppressModified suppress (presetStore);
        apvts.replaceState (completeParameterTree (std::move (state)));
    }

    setCurrentPresetInfo (name, isUser, modified);
}

juce::ValueTree OstrelAudioProcessor::completeParameterTree (juce::ValueTree tree) const
{
    for (auto* id : ParamIDs::all)
    {
        const float present = apvts.getRawParameterValue (id)->load();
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
        const float master = raw[masterRow]->load();

        setParamValue (ParamIDs::power, 1.0f);

        for (const auto& [id, value] : preset->values())
            setParamValue (id, value);

        setParamValue (ParamIDs::master, master);
    }

    setCurrentPresetInfo (name, false, false);
}

bool OstrelAudioProcessor::loadUserPreset (const juce::String& name)
{
    auto tree = presetStore.readUserPreset (name);

    if (! tree.isValid())
        return false;

    const float master = raw[masterRow]->load();

    // Processing is suspended only now, so a file that cannot be read never interrupts audio.
    const ScopedProcessingSuspend suspend (*this);

    {
        const PresetStore::ScopedSuppressModified suppress (presetStore);
        apvts.replaceState (completeParameterTree (std::move (tree)));
        setParamValue (ParamIDs::master, master);
    }

    setCurrentPresetInfo (name, true, false);
    return true;
}

juce::AudioProcessorEditor* OstrelAudioProcessor::createEditor()
{
    // An engineer who opens the editor hears the effect as it is bounced, never a leftover delta
    // or matched gain.
    deltaListening.store (false);
    matchLoudness.store (false);
    return new OstrelAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new OstrelAudioProcessor(); }
