#include "PluginProcessor.h"

#include "dsp/DecibelGain.h"
#include "gui/PluginEditor.h"
#include "state/ParameterIDs.h"
#include "state/XmlText.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Choice parameters are stored as floats; the chain rounds them (halves away from zero). */
int roundIndex (float value, int lastIndex) noexcept { return juce::jlimit (0, lastIndex, (int) std::lround (value)); }

/** The framework's decibelsToGain, with the same bits on every platform (see DecibelGain). */
float dbToGain (const std::atomic<float>* raw) noexcept
{
    return DecibelGain::toGain (raw->load (std::memory_order_relaxed));
}

float percent (const std::atomic<float>* raw) noexcept { return raw->load (std::memory_order_relaxed) * 0.01f; }

float shapeValue (const std::atomic<float>* raw) noexcept
{
    return 1.0f + 0.07f * raw->load (std::memory_order_relaxed);
}

float powerValue (const std::atomic<float>* raw) noexcept
{
    return raw->load (std::memory_order_relaxed) >= 0.5f ? 1.0f : 0.0f;
}

constexpr juce::int64 largestPresetFileBytes = 1 << 20;

/** The session's root attribute for the true-peak ceiling, present only while it is on. */
const juce::Identifier truePeakAttribute { "uiTruePeakCeiling" };

juce::ParameterID pid (const char* id) { return { id, 1 }; }
} // namespace

//==============================================================================
OstrelAudioProcessor::OstrelAudioProcessor() :
    AudioProcessor (BusesProperties()
                        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
    apvts (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    raw.power = apvts.getRawParameterValue (ParamIDs::power);
    raw.mode = apvts.getRawParameterValue (ParamIDs::mode);
    raw.input = apvts.getRawParameterValue (ParamIDs::input);
    raw.shape = apvts.getRawParameterValue (ParamIDs::shape);
    raw.ceiling = apvts.getRawParameterValue (ParamIDs::ceiling);
    raw.output = apvts.getRawParameterValue (ParamIDs::output);
    raw.master = apvts.getRawParameterValue (ParamIDs::master);
    raw.mix = apvts.getRawParameterValue (ParamIDs::mix);
    raw.edge = apvts.getRawParameterValue (ParamIDs::edge);
    raw.lowProtect = apvts.getRawParameterValue (ParamIDs::lowProtect);
    raw.oversampling = apvts.getRawParameterValue (ParamIDs::oversampling);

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

    const auto range = [] (float min, float max) { return juce::NormalisableRange<float> (min, max, 0.01f); };
    const auto addFloat = [&] (const char* id, const char* name, float min, float max, float def)
    { params.push_back (std::make_unique<juce::AudioParameterFloat> (pid (id), name, range (min, max), def)); };

    params.push_back (std::make_unique<juce::AudioParameterBool> (pid (ParamIDs::power), "Power", true));
    params.push_back (std::make_unique<juce::AudioParameterChoice> (pid (ParamIDs::mode), "Mode",
                                                                    juce::StringArray { "Soft", "Hard", "Punch" }, 2));
    addFloat (ParamIDs::input, "Input", -24.0f, 24.0f, 0.0f);
    addFloat (ParamIDs::shape, "Shape", 0.0f, 100.0f, 40.0f);
    addFloat (ParamIDs::ceiling, "Ceiling", -12.0f, 0.0f, -1.0f);
    addFloat (ParamIDs::output, "Output", -24.0f, 24.0f, 0.0f);
    addFloat (ParamIDs::master, "Master", -24.0f, 24.0f, 0.0f);
    addFloat (ParamIDs::mix, "Mix", 0.0f, 100.0f, 100.0f);
    addFloat (ParamIDs::edge, "Edge", -100.0f, 100.0f, 0.0f);
    addFloat (ParamIDs::lowProtect, "Low Protect", 0.0f, 100.0f, 50.0f);
    params.push_back (std::make_unique<juce::AudioParameterChoice> (pid (ParamIDs::oversampling), "Oversampling",
                                                                    juce::StringArray { "Off", "2x", "4x", "8x" }, 2));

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

    // Report the latency of the present choice now: a host re-activates the plug-in after a
    // latency change, and a 0 here would start the change over again on the next block.
    currentLatency = chain.latencyFor (roundIndex (raw.oversampling->load(), 3));
    chain.setLatency (currentLatency);
    setLatencySamples (currentLatency);

    const auto prepareSmoother = [this] (juce::SmoothedValue<float>& smoother, double seconds, float value)
    {
        smoother.reset (currentSampleRate, seconds);
        smoother.setCurrentAndTargetValue (value);
    };

    prepareSmoother (inputGainSmoother, 0.02, dbToGain (raw.input));
    prepareSmoother (shapeSmoother, 0.03, shapeValue (raw.shape));
    prepareSmoother (outputGainSmoother, 0.03, dbToGain (raw.output));
    prepareSmoother (masterGainSmoother, 0.03, dbToGain (raw.master));
    prepareSmoother (mixSmoother, 0.03, percent (raw.mix));
    prepareSmoother (edgeSmoother, 0.04, percent (raw.edge));
    prepareSmoother (lowProtectSmoother, 0.04, percent (raw.lowProtect));
    prepareSmoother (ceilingSmoother, 0.02, dbToGain (raw.ceiling));
    prepareSmoother (powerSmoother, 0.02, powerValue (raw.power));

    for (auto& array : workArrays)
        array.assign ((size_t) blockLength, 0.0f);

    preparedBlockSize = blockLength;
}

void OstrelAudioProcessor::releaseResources() {}

void OstrelAudioProcessor::reset()
{
    chain.reset();
    setSmootherTargets();

    for (auto* smoother : { &inputGainSmoother, &shapeSmoother, &outputGainSmoother, &masterGainSmoother, &mixSmoother,
                            &edgeSmoother, &lowProtectSmoother, &ceilingSmoother, &powerSmoother })
        smoother->setCurrentAndTargetValue (smoother->getTargetValue());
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

void OstrelAudioProcessor::setSmootherTargets() noexcept
{
    inputGainSmoother.setTargetValue (dbToGain (raw.input));
    shapeSmoother.setTargetValue (shapeValue (raw.shape));
    outputGainSmoother.setTargetValue (dbToGain (raw.output));
    masterGainSmoother.setTargetValue (dbToGain (raw.master));
    mixSmoother.setTargetValue (percent (raw.mix));
    edgeSmoother.setTargetValue (percent (raw.edge));
    lowProtectSmoother.setTargetValue (percent (raw.lowProtect));
    ceilingSmoother.setTargetValue (dbToGain (raw.ceiling));
    powerSmoother.setTargetValue (powerValue (raw.power));
}

void OstrelAudioProcessor::processChunk (float* const* channels, int numChannels, int numSamples) noexcept
{
    setSmootherTargets();

    const int clipMode = roundIndex (raw.mode->load (std::memory_order_relaxed), 2);
    const int osIndex = roundIndex (raw.oversampling->load (std::memory_order_relaxed), 3);
    chain.setTruePeak (truePeakCeiling.load (std::memory_order_relaxed));
    const int newLatency = chain.latencyFor (osIndex);

    if (newLatency != currentLatency)
    {
        currentLatency = newLatency;
        setLatencySamples (newLatency);
        chain.setLatency (newLatency);
    }

    ClipperChain::Measures measures;

    if (numSamples > 0)
    {
        juce::SmoothedValue<float>* const smoothers[] = { &inputGainSmoother,  &shapeSmoother,   &outputGainSmoother,
                                                          &masterGainSmoother, &mixSmoother,     &edgeSmoother,
                                                          &lowProtectSmoother, &ceilingSmoother, &powerSmoother };
        static_assert (std::size (smoothers) == ClipperChain::numValues);

        const bool moving = std::any_of (std::begin (smoothers), std::end (smoothers),
                                         [] (const auto* smoother) { return smoother->isSmoothing(); });

        if (moving)
        {
            ClipperChain::RampingValues values;

            for (size_t k = 0; k < ClipperChain::numValues; ++k)
            {
                auto* array = workArrays[k].data();

                for (int i = 0; i < numSamples; ++i)
                    array[i] = smoothers[k]->getNextValue();

                values[k] = array;
            }

            measures = chain.process (channels, numChannels, numSamples, clipMode, osIndex, values);
        }
        else
        {
            // No smoother moves in this block, so every step would return its target.
            ClipperChain::SteadyValues values;

            for (size_t k = 0; k < ClipperChain::numValues; ++k)
                values[k] = smoothers[k]->getTargetValue();

            measures = chain.process (channels, numChannels, numSamples, clipMode, osIndex, values);
        }
    }

    publishMeters (measures, numSamples, numChannels);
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

void OstrelAudioProcessor::parameterChanged (const juce::String&, float)
{
    if (! suppressModified.load())
        currentPresetModified.store (true);
}

void OstrelAudioProcessor::setCurrentPresetInfo (const juce::String& name, bool isUser, bool modified)
{
    {
        const juce::ScopedLock lock (presetInfoLock);
        currentPresetName = name.isEmpty() ? juce::String ("Presets") : name;
        currentPresetIsUser = isUser;
    }

    currentPresetModified.store (modified);
}

juce::String OstrelAudioProcessor::getCurrentPresetName() const
{
    const juce::ScopedLock lock (presetInfoLock);
    return currentPresetName;
}

bool OstrelAudioProcessor::isCurrentPresetUser() const
{
    const juce::ScopedLock lock (presetInfoLock);
    return currentPresetIsUser;
}

// The VST3 wrapper publishes a program list for a single program, and a program without a name
// fails validation.
const juce::String OstrelAudioProcessor::getProgramName (int) { return "Default"; }

//==============================================================================
void OstrelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();

    {
        const juce::ScopedLock lock (presetInfoLock);
        state.setProperty ("uiCurrentPresetName", currentPresetName, nullptr);
        state.setProperty ("uiCurrentPresetIsUser", currentPresetIsUser, nullptr);
    }

    state.setProperty ("uiCurrentPresetModified", currentPresetModified.load(), nullptr);

    // Written only while on, so a session without the option is stored exactly as before it
    // existed.
    if (truePeakCeiling.load())
        state.setProperty (truePeakAttribute, true, nullptr);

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

    // The option stays out of the live tree, so that presets saved from it never carry it.
    truePeakCeiling.store ((bool) state.getProperty (truePeakAttribute, false));
    state.removeProperty (truePeakAttribute, nullptr);

    suppressModified.store (true);
    apvts.replaceState (completeParameterTree (std::move (state)));
    suppressModified.store (false);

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
namespace
{
/** A factory preset's values in the parameters' own units; master is never part of one. */
struct FactoryPreset
{
    const char* name;
    float mode, input, shape, ceiling, output, mix, edge, lowProtect, oversampling;
};

constexpr FactoryPreset factoryPresets[] = {
    { "Punchy Drums", 2, 6.0f, 56, -1.0f, 2.0f, 100, 18, 52, 2 },
    { "Loud Mix Bus", 0, 3.0f, 34, -1.0f, 1.0f, 80, 8, 68, 2 },
    { "Snare Forward", 2, 8.0f, 62, -1.8f, 0.5f, 88, 36, 34, 1 },
    { "Clipper Glue", 1, 4.0f, 46, -0.8f, 1.5f, 72, 4, 72, 2 },
    { "Warm Masters", 0, 2.0f, 24, -1.2f, 0.0f, 64, -10, 84, 3 },
    { "Parallel Smash", 2, 10.0f, 72, -2.2f, 0.0f, 42, 20, 40, 2 },
    { "Vocal Peak Tame", 0, 3.0f, 28, -1.4f, -0.5f, 68, 6, 78, 1 },
    { "808 Grip", 1, 5.0f, 52, -1.5f, 1.0f, 100, -8, 92, 2 },
    { "Aggro Guitars", 2, 7.0f, 58, -1.2f, 1.2f, 90, 28, 38, 1 },
    { "Clean Loudness", 0, 1.5f, 18, -0.8f, 0.5f, 100, 0, 88, 3 },
};

const FactoryPreset* findFactoryPreset (const juce::String& name)
{
    for (const auto& preset : factoryPresets)
        if (name == preset.name)
            return &preset;

    return nullptr;
}
} // namespace

const juce::StringArray OstrelAudioProcessor::factoryPresetNames = []
{
    juce::StringArray names;

    for (const auto& preset : factoryPresets)
        names.add (preset.name);

    return names;
}();

void OstrelAudioProcessor::applyFactoryPreset (const juce::String& name)
{
    const auto* preset = findFactoryPreset (name);

    if (preset == nullptr)
        return;

    suppressModified.store (true);

    const float master = raw.master->load();

    setParamValue (ParamIDs::power, 1.0f);
    setParamValue (ParamIDs::mode, preset->mode);
    setParamValue (ParamIDs::input, preset->input);
    setParamValue (ParamIDs::shape, preset->shape);
    setParamValue (ParamIDs::ceiling, preset->ceiling);
    setParamValue (ParamIDs::output, preset->output);
    setParamValue (ParamIDs::mix, preset->mix);
    setParamValue (ParamIDs::edge, preset->edge);
    setParamValue (ParamIDs::lowProtect, preset->lowProtect);
    setParamValue (ParamIDs::oversampling, preset->oversampling);
    setParamValue (ParamIDs::master, master);

    suppressModified.store (false);
    setCurrentPresetInfo (name, false, false);
}

//==============================================================================
juce::StringArray OstrelAudioProcessor::getUserPresetNames() const
{
    juce::StringArray names;
    const auto folder = presetManager.getPresetsDirectory();

    if (! folder.isDirectory())
        return names;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.xml"))
        names.add (file.getFileNameWithoutExtension());

    names.sort (true);
    return names;
}

bool OstrelAudioProcessor::saveUserPreset (const juce::String& name)
{
    const auto state = apvts.copyState();
    const auto folder = presetManager.getPresetsDirectory();

    // The folder may have been removed since construction; if this fails, so does the write.
    if (! folder.isDirectory())
        folder.createDirectory();

    if (! state.isValid())
        return false;

    const auto xml = state.createXml();
    const auto file = presetManager.getPresetFile (name);

    // writeTo goes through a temporary file, so an existing preset is replaced only by a
    // complete new one. A folder in the file's place is never replaced: some file systems let
    // the temporary file's move take a folder's place, contents and all.
    if (xml == nullptr || file.isDirectory() || ! xml->writeTo (file))
        return false;

    setCurrentPresetInfo (name, true, false);
    return true;
}

bool OstrelAudioProcessor::loadUserPreset (const juce::String& name)
{
    const auto file = presetManager.getPresetFile (name);

    // A preset file is about a kilobyte. A far larger one is not a preset, and parsing it would
    // read all of it into memory on the message thread first.
    if (! file.existsAsFile() || file.getSize() > largestPresetFileBytes)
        return false;

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return false;

    const auto xml = XmlText::parseFileData (bytes);

    if (xml == nullptr)
        return false;

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return false;

    const float master = raw.master->load();

    // Processing is suspended only now, so a file that cannot be read never interrupts audio.
    const ScopedProcessingSuspend suspend (*this);

    suppressModified.store (true);
    apvts.replaceState (completeParameterTree (std::move (tree)));
    setParamValue (ParamIDs::master, master);
    suppressModified.store (false);

    setCurrentPresetInfo (name, true, false);
    return true;
}

bool OstrelAudioProcessor::renameUserPreset (const juce::String& oldName, const juce::String& newName)
{
    const auto oldFile = presetManager.getPresetFile (oldName);
    const auto newFile = presetManager.getPresetFile (newName);

    if (! oldFile.existsAsFile() || newName.trim().isEmpty())
        return false;

    // Never overwrite: names that reduce to the same file name (such as "A" and "A!") fail here.
    if (newFile.existsAsFile() || ! oldFile.moveFileTo (newFile))
        return false;

    const juce::ScopedLock lock (presetInfoLock);

    if (isCurrentUserPreset (oldName))
        setCurrentPresetInfo (newName, true, false);

    return true;
}

bool OstrelAudioProcessor::deleteUserPreset (const juce::String& name)
{
    const auto file = presetManager.getPresetFile (name);

    if (! file.existsAsFile() || ! file.deleteFile())
        return false;

    const juce::ScopedLock lock (presetInfoLock);

    if (isCurrentUserPreset (name))
        setCurrentPresetInfo ("Presets", false, false);

    return true;
}

bool OstrelAudioProcessor::isCurrentUserPreset (const juce::String& name) const
{
    const juce::ScopedLock lock (presetInfoLock);
    return currentPresetIsUser && currentPresetName.equalsIgnoreCase (name);
}

juce::AudioProcessorEditor* OstrelAudioProcessor::createEditor() { return new OstrelAudioProcessorEditor (*this); }

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new OstrelAudioProcessor(); }
