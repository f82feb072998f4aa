// The processor's true-peak ceiling option (latency, transparency, clip meter, presets), the
// session state of the instance's options, and the processor's reset.
#include "PluginProcessor.h"
#include "state/ParameterTable.h"
#include "support/ProcessInBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
// The rate also sets the latency bound in the first test: 0.0015 × 48000 gives the true-peak stage
// at most 72 extra samples.
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Oversampling and the true-peak option are set before prepareToPlay, so the latency reported at
// preparation already includes them. Tests that change the mix afterwards call prepareToPlay again
// themselves.
std::unique_ptr<OstrelAudioProcessor> makeProcessor (bool truePeak, float oversampling = 2.0f)
{
    auto processor = std::make_unique<OstrelAudioProcessor>();
    processor->setParamValue (ParamIDs::oversampling, oversampling);
    processor->setTruePeakCeiling (truePeak);
    processor->prepareToPlay (rate, blockSize);
    return processor;
}

/** A sine on both channels with a little noise, at the given peak level. */
juce::AudioBuffer<float> makeSignal (int numSamples, float level, float hz = 440.0f)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    // A fixed seed makes every call produce the same noise, so runs repeat exactly and two buffers
    // made with the same arguments match.
    juce::Random random (99);

    // The sine carries 0.9 of the level and the noise at most 0.1, so no sample exceeds the level.
    // For example, level 0.1 peaks at about −20 dBFS.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i,
                              level
                                  * (0.9f * std::sin (juce::MathConstants<float>::twoPi * hz * (float) i / (float) rate)
                                     + 0.1f * (2.0f * random.nextFloat() - 1.0f)));

    return buffer;
}

juce::MemoryBlock stateOf (OstrelAudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

/** The XML text of a session blob (after its 8-byte header). */
juce::String xmlOf (const juce::MemoryBlock& blob)
{
    // The first 8 bytes are the blob's header. The size minus 9 also drops the last byte, the zero
    // that copyXmlToBinary writes after the text.
    return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
}

// Each toggle is followed by a processed block before the latency is read. The latency must rise
// while the option is on, by no more than 1.5 ms, and return to exactly the off value.
TEST (TruePeakOption, AddsItsLatencyOnlyWhileOnAndTellsTheHost)
{
    auto processor = makeProcessor (false);
    auto silence = makeSignal (blockSize, 0.0f);
    processInBlocks (*processor, silence, blockSize);
    const int offLatency = processor->getLatencySamples();

    processor->setTruePeakCeiling (true);
    processInBlocks (*processor, silence, blockSize);
    const int onLatency = processor->getLatencySamples();
    EXPECT_GT (onLatency, offLatency);
    EXPECT_LE (onLatency - offLatency, (int) (rate * 0.0015));

    processor->setTruePeakCeiling (false);
    processInBlocks (*processor, silence, blockSize);
    EXPECT_EQ (offLatency, processor->getLatencySamples());
}

// The output with the option on must equal the output with it off, shifted by the stage's extra
// latency, bit for bit, at full mix and at half mix.
TEST (TruePeakOption, UnderTheCeilingTheOutputIsTodaysOnlyDelayedAtAnyMix)
{
    for (const float mix : { 100.0f, 50.0f })
    {
        auto off = makeProcessor (false);
        auto on = makeProcessor (true);
        off->setParamValue (ParamIDs::mix, mix);
        on->setParamValue (ParamIDs::mix, mix);
        off->prepareToPlay (rate, blockSize);
        on->prepareToPlay (rate, blockSize);

        // −20 dBFS: nowhere near the −1 dB ceiling, between the samples too.
        auto a = makeSignal (48000, 0.1f), b = a;
        processInBlocks (*off, a, blockSize);
        processInBlocks (*on, b, blockSize);

        // The extra latency is the stage's own delay. Sample i of the off output is compared with
        // sample i + extra of the on output, over the length minus extra.
        const int extra = on->getLatencySamples() - off->getLatencySamples();
        ASSERT_GT (extra, 0);

        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (0, std::memcmp (a.getReadPointer (c), b.getReadPointer (c) + extra,
                                       (size_t) (a.getNumSamples() - extra) * sizeof (float)))
                << "mix " << mix << " channel " << c;
    }
}

TEST (TruePeakOption, ClipMeterCountsWhatTheStageTakesOff)
{
    // At mix 0 the curve and the sample ceiling pass nothing, the dry signal goes out at +6 dB
    // over the ceiling, and only the true-peak stage takes anything off.
    float clip[2] {};

    for (const bool truePeak : { false, true })
    {
        // A fresh processor is made for each case, so the clip reading of one case cannot carry
        // into the other.
        auto processor = makeProcessor (truePeak);
        processor->setParamValue (ParamIDs::mix, 0.0f);
        processor->setParamValue (ParamIDs::input, -24.0f);
        processor->prepareToPlay (rate, blockSize);

        auto loud = makeSignal (blockSize * 8, 1.8f);
        processInBlocks (*processor, loud, blockSize);
        // The meter is read once, after all the blocks have been processed.
        clip[truePeak ? 1 : 0] = processor->clipAmount.load();

        if (truePeak)
        {
            // getMagnitude over all channels from the second block through six blocks. 0.891251 is
            // −1 dB as a gain, and the bound allows a relative tolerance of 0.01 %.
            EXPECT_LE (loud.getMagnitude (blockSize, blockSize * 7), 0.891251f * 1.0001f);
        }
    }

    EXPECT_EQ (0.0f, clip[0]);
    EXPECT_GT (clip[1], 0.0f);
}

/** The options of the instance kept in the session: the root attribute each writes while on, and
    its value.
*/
const struct InstanceOption
{
    // The root attribute's name, which must be absent from the blob while the option is off.
    const char* attribute;
    // The exact text the attribute must carry while the option is on.
    const char* value;
    // The option's setter, called through the pointer on each processor under test.
    void (OstrelAudioProcessor::*set) (bool);
    // The option's getter, used to check the state after a restore or a preset.
    bool (OstrelAudioProcessor::*isOn)() const noexcept;
} instanceOptions[] = {
    { "uiTruePeakCeiling", "1", &OstrelAudioProcessor::setTruePeakCeiling, &OstrelAudioProcessor::isTruePeakCeiling },
    { "uiClipping", "clean", &OstrelAudioProcessor::setCleanClipping, &OstrelAudioProcessor::isCleanClipping },
    { "uiLoudnessMeter", "1", &OstrelAudioProcessor::setLoudnessMeter, &OstrelAudioProcessor::isLoudnessMeter },
};

// For each option: the off blob lacks the attribute, and the on blob carries it with its value.
// Turning the option off again restores the off bytes. Restoring either blob gives back both the
// state and the bytes.
TEST (InstanceOptions, SessionBlobCarriesEachOnlyWhileOn)
{
    for (const auto& option : instanceOptions)
    {
        SCOPED_TRACE (option.attribute);
        auto processor = makeProcessor (false);
        const auto offBlob = stateOf (*processor);
        EXPECT_FALSE (xmlOf (offBlob).contains (option.attribute));

        (processor.get()->*option.set) (true);
        const auto onBlob = stateOf (*processor);
        EXPECT_TRUE (xmlOf (onBlob).contains (juce::String (option.attribute) + "=\"" + option.value + "\""))
            << xmlOf (onBlob);

        // On, then off again: the same bytes as never on.
        (processor.get()->*option.set) (false);
        EXPECT_EQ (offBlob, stateOf (*processor));

        auto reopened = makeProcessor (false);
        // The reopened instance must write exactly the bytes it was restored from, so a restore
        // followed by a save changes nothing.
        reopened->setStateInformation (onBlob.getData(), (int) onBlob.getSize());
        EXPECT_TRUE ((reopened.get()->*option.isOn)());
        EXPECT_EQ (onBlob, stateOf (*reopened));

        // A session saved before the option existed opens with it off.
        reopened->setStateInformation (offBlob.getData(), (int) offBlob.getSize());
        EXPECT_FALSE ((reopened.get()->*option.isOn)());
        EXPECT_EQ (offBlob, stateOf (*reopened));
    }
}

// Only real changes count: setting the same value twice marks the session once, and switching back
// marks it again.
TEST (InstanceOptions, TogglingOneMarksTheHostsSessionChanged)
{
    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // Only notifications flagged as non-parameter state changes are counted. Others, such
            // as latency changes, are ignored.
            marked += details.nonParameterStateChanged ? 1 : 0;
        }
        int marked = 0;
    };

    for (const auto& option : instanceOptions)
    {
        SCOPED_TRACE (option.attribute);
        Listener listener;
        auto processor = makeProcessor (false);
        processor->addListener (&listener);

        (processor.get()->*option.set) (true);
        EXPECT_EQ (1, listener.marked);
        (processor.get()->*option.set) (true);
        EXPECT_EQ (1, listener.marked) << "no change, nothing to save";
        (processor.get()->*option.set) (false);
        EXPECT_EQ (2, listener.marked);

        processor->removeListener (&listener);
    }
}

// Clean clipping is restored only from the exact value "clean". Case matters, so "Clean", "1",
// "classic" and an empty value all give classic clipping.
TEST (InstanceOptions, ClippingRestoresCleanOnlyFromTheValueClean)
{
    const auto classic = stateOf (*makeProcessor (false));

    const struct
    {
        const char* value;
        bool clean;
    } cases[] = { { "clean", true }, { "classic", false }, { "Clean", false }, { "1", false }, { "", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        auto xml = juce::AudioProcessor::getXmlFromBinary (classic.getData(), (int) classic.getSize());
        ASSERT_NE (xml, nullptr);
        xml->setAttribute ("uiClipping", c.value);
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);

        auto processor = makeProcessor (false);
        // The processor starts in the opposite state, so the restore must set the clipping in
        // either direction rather than leave it as it was.
        processor->setCleanClipping (! c.clean);
        processor->setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (c.clean, processor->isCleanClipping());

        // Whatever was stored, the session is written again as the clipping now is.
        if (! c.clean)
        {
            // An unrecognised stored value is not written back: the blob equals the one made with
            // classic clipping.
            EXPECT_EQ (classic, stateOf (*processor));
        }
    }
}

// The options belong to the instance, not to presets. Saving leaves them out, loading a factory or
// user preset keeps the current state, and none of them adds a host parameter.
TEST (InstanceOptions, PresetsLeaveEachAsItIsAndTheHostSeesNoNewParameter)
{
    for (const auto& option : instanceOptions)
    {
        for (const bool on : { false, true })
        {
            SCOPED_TRACE (juce::String (option.attribute) + (on ? " on" : " off"));

            // The option arrives through a restored session, as when a host opens one; the user
            // preset saved then must not carry it.
            auto author = makeProcessor (false);
            (author.get()->*option.set) (on);
            const auto session = stateOf (*author);

            auto processor = makeProcessor (false);
            processor->setStateInformation (session.getData(), (int) session.getSize());
            ASSERT_EQ (on, (processor.get()->*option.isOn)());
            // The preset is saved after the option came in through a restored session, and its
            // file must not mention the attribute.
            ASSERT_TRUE (processor->saveUserPreset ("Kept Options"));
            EXPECT_FALSE (
                processor->presetManager.getPresetFile ("Kept Options").loadFileAsString().contains (option.attribute));

            (processor.get()->*option.set) (! on);
            // The option is flipped first, so a preset that reset it would show up as a mismatch.
            processor->applyFactoryPreset (OstrelAudioProcessor::factoryPresetNames[3]);
            EXPECT_EQ (! on, (processor.get()->*option.isOn)()) << "factory preset";
            ASSERT_TRUE (processor->loadUserPreset ("Kept Options"));
            EXPECT_EQ (! on, (processor.get()->*option.isOn)()) << "user preset";
            // The host's parameter list stays at 11 entries.
            EXPECT_EQ (11, (int) processor->getParameters().size());
            // The preset is deleted, so the next case, which saves under the same name, starts
            // without it.
            processor->deleteUserPreset ("Kept Options");
        }
    }
}

// With an option on, prepareToPlay must already report the final latency, so the first processed
// blocks raise no latency change.
TEST (InstanceOptions, PreparedWithEachOnTheFirstBlocksReportNoLatencyChange)
{
    struct LatencyRecorder : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            changes += details.latencyChanged ? 1 : 0;
        }
        int changes = 0;
    };

    // prepareToPlay reports the latency the option brings, so the host is not asked to
    // re-activate the plug-in as soon as audio runs.
    for (const auto& option : instanceOptions)
    {
        for (const float oversampling : { 0.0f, 1.0f, 2.0f, 3.0f })
        {
            SCOPED_TRACE (juce::String (option.attribute) + ", oversampling " + juce::String (oversampling));
            // Oversampling values 0 to 3 cover every factor the tests use.
            auto processor = makeProcessor (false, oversampling);
            (processor.get()->*option.set) (true);
            // The processor is prepared again after the option is set, so the latency read next is
            // the one preparation reports.
            processor->prepareToPlay (rate, blockSize);
            const int prepared = processor->getLatencySamples();

            LatencyRecorder host;
            processor->addListener (&host);
            auto silence = makeSignal (blockSize * 2, 0.0f);
            processInBlocks (*processor, silence, blockSize);
            processor->removeListener (&host);

            // No latency change was announced while processing, and the latency still matches the
            // prepared value.
            EXPECT_EQ (0, host.changes);
            EXPECT_EQ (prepared, processor->getLatencySamples());
        }
    }
}

// After loud noise, reset must clear all internal state, so silence comes out as exact zeros, and
// the latency must survive the reset.
TEST (ProcessorReset, AfterNoiseAResetAndSilenceTheOutputIsExactlyZero)
{
    for (const bool truePeak : { false, true })
        for (const float oversampling : { 0.0f, 2.0f, 3.0f })
        {
            auto processor = makeProcessor (truePeak, oversampling);
            // A level of 3 at 3 kHz drives the processor well past full scale, so its filters and
            // limiters hold a lot of state when reset is called.
            auto noise = makeSignal (blockSize * 4, 3.0f, 3000.0f);
            processInBlocks (*processor, noise, blockSize);
            const int latency = processor->getLatencySamples();

            processor->reset();
            EXPECT_EQ (latency, processor->getLatencySamples());

            auto silence = makeSignal (blockSize * 2, 0.0f);
            processInBlocks (*processor, silence, blockSize);

            // The check is for exact zero, so any leftover filter tail or held gain fails it.
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ (0.0f, silence.getMagnitude (c, 0, silence.getNumSamples()))
                    << "true peak " << truePeak << " oversampling " << oversampling;
        }
}
} // namespace
