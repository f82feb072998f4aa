// Match loudness: the output turned down by the loudness the plug-in adds, how closely it matches
// the input's loudness on programme material, that it never turns up, holds while switched off,
// and that no session keeps the two monitoring aids.
#include "DemoLoop.h"
#include "PluginProcessor.h"
#include "gui/PluginEditor.h"
#include "state/ParameterTable.h"
#include "support/ProcessInBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int stepLength = 4800; // the meters' 100 ms

/** The demo loop, repeated to the given length. */
juce::AudioBuffer<float> loopedDemo (double seconds)
{
    const auto demo = DemoLoop::render();
    juce::AudioBuffer<float> buffer (2, (int) (seconds * rate));

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, demo.getSample (c, i % demo.getNumSamples()));

    return buffer;
}

/** A song-like programme: verses and choruses 2 dB louder, of bass, chords and noise hits, 8 s
    each, so that what the clipper adds changes from section to section. (Both ends of the match
    look through 3 s windows, so a larger change of what is added shows for a few seconds.)
*/
juce::AudioBuffer<float> sectionedMusic (double seconds)
{
    juce::AudioBuffer<float> buffer (2, (int) (seconds * rate));
    juce::Random random (11);
    const double twoPi = juce::MathConstants<double>::twoPi;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double t = i / rate;
        const bool chorus = ((int) (t / 8.0)) % 2 == 1;
        const double beat = std::fmod (t, 0.5) / 0.5;
        const double hit = std::exp (-beat * 12.0) * (2.0 * random.nextDouble() - 1.0);
        const double bass = std::sin (twoPi * 55.0 * t) * (0.7 + 0.3 * std::exp (-beat * 4.0));
        const double chord = std::sin (twoPi * 220.0 * t) + std::sin (twoPi * 277.2 * t) + std::sin (twoPi * 329.6 * t);

        for (int c = 0; c < 2; ++c)
        {
            const double level = chorus ? 0.42 : 0.33;
            buffer.setSample (c, i, (float) (level * (bass + 0.25 * chord + (c == 0 ? 0.6 : 0.5) * hit)));
        }
    }

    return buffer;
}

/** The short-term loudness after every 100 ms of the signal from `offset` on, once `skip` samples
    are measured, and the integrated loudness from there on.
*/
struct Measured
{
    std::vector<float> shortTerm;
    float integrated;
};

Measured measure (const juce::AudioBuffer<float>& buffer, int offset, int skip)
{
    LoudnessMeter running, fromSkip;
    running.prepare (rate, stepLength, 2, false);
    fromSkip.prepare (rate, stepLength, 2, false);
    Measured measured;

    for (int i = offset; i + stepLength <= buffer.getNumSamples(); i += stepLength)
    {
        const float* piece[] = { buffer.getReadPointer (0, i), buffer.getReadPointer (1, i) };
        running.process (piece, 2, stepLength);

        if (i - offset >= skip)
        {
            fromSkip.process (piece, 2, stepLength);
            measured.shortTerm.push_back (running.getReadings().shortTermLufs);
        }
    }

    measured.integrated = fromSkip.getReadings().integratedLufs;
    return measured;
}

std::unique_ptr<OstrelAudioProcessor> makeMatched (const juce::String& preset)
{
    auto processor = std::make_unique<OstrelAudioProcessor>();
    processor->applyFactoryPreset (preset);
    processor->prepareToPlay (rate, blockSize);
    processor->setMatchLoudness (true);
    return processor;
}
} // namespace

TEST (MatchLoudness, EveryFactoryPresetComesOutAtTheInputsLoudnessAfterTheFirstFiveSeconds)
{
    const std::vector<std::pair<std::string, juce::AudioBuffer<float>>> programmes = {
        { "demo loop", loopedDemo (40.0) }, { "sectioned music", sectionedMusic (48.0) }
    };
    const int skip = (int) (5.0 * rate);

    for (const auto& [name, input] : programmes)
    {
        for (const auto& preset : OstrelAudioProcessor::factoryPresetNames)
        {
            auto processor = makeMatched (preset);
            auto output = input;
            processInBlocks (*processor, output, blockSize);

            // The output is late by the latency; measured from the same moment of the music.
            const int latency = processor->getLatencySamples();
            const auto in = measure (input, 0, skip);
            const auto out = measure (output, latency, skip);
            const auto points = std::min (in.shortTerm.size(), out.shortTerm.size());

            float worst = 0.0f;

            for (size_t k = 0; k < points; ++k)
                worst = std::max (worst, std::abs (out.shortTerm[k] - in.shortTerm[k]));

            SCOPED_TRACE (name + ", " + preset.toStdString());
            EXPECT_LT (std::abs (out.integrated - in.integrated), 0.5f);
            EXPECT_LT (worst, 1.5f);
            EXPECT_LT (processor->getMatchGainDb(), -0.5f); // every preset adds loudness to these
            std::printf ("%-16s %-18s gain %6.2f dB  integrated %+.3f LU  worst short-term %.3f LU\n", name.c_str(),
                         preset.toRawUTF8(), processor->getMatchGainDb(), out.integrated - in.integrated, worst);
        }
    }
}

TEST (MatchLoudness, TheGainTakesItsAimAtFirstThenMovesAtMostTwoDecibelsASecondAndHoldsWhilePowerIsOff)
{
    auto processor = makeMatched ("Parallel Smash");
    auto input = loopedDemo (20.0);
    auto output = input;
    float last = 0.0f, largestStep = 0.0f, largestFirstStep = 0.0f;
    const int acquired = (int) (LoudnessMatch::acquireSeconds * rate);
    const int powerOff = (int) (12.0 * rate), powerOn = (int) (16.0 * rate);
    float held = 0.0f;

    for (int i = 0; i < input.getNumSamples(); i += blockSize)
    {
        if (i == powerOff / blockSize * blockSize)
        {
            held = processor->getMatchGainDb();
            processor->setParamValue (ParamIDs::power, 0.0f);
        }

        if (i == powerOn / blockSize * blockSize)
        {
            EXPECT_EQ (held, processor->getMatchGainDb());
            processor->setParamValue (ParamIDs::power, 1.0f);
        }

        processInBlocks (*processor, output, blockSize, i, std::min (i + blockSize, input.getNumSamples()));
        auto& largest = i < acquired ? largestFirstStep : largestStep;
        largest = std::max (largest, std::abs (processor->getMatchGainDb() - last));
        last = processor->getMatchGainDb();
    }

    EXPECT_LT (held, -3.0f);
    EXPECT_GT (largestFirstStep, 3.0f); // the first reading is taken at once
    EXPECT_LE (largestStep, 2.0f * blockSize / (float) rate * 1.0001f);

    // Once POWER's fade is over, the switched-off plug-in passes the dry signal untouched.
    const int latency = processor->getLatencySamples();
    const int from = powerOff + (int) (0.1 * rate), to = powerOn - blockSize;

    for (int c = 0; c < 2; ++c)
        for (int i = from; i < to; ++i)
            ASSERT_EQ (input.getSample (c, i - latency), output.getSample (c, i))
                << "channel " << c << ", sample " << i;
}

TEST (MatchLoudness, NeverTurnsUpAndLeavesAQuieterOutputExactlyAsItIs)
{
    // Turned down by OUTPUT and MASTER, the output is quieter than the input throughout.
    const auto make = [] (bool match)
    {
        auto processor = std::make_unique<OstrelAudioProcessor>();
        processor->setParamValue (ParamIDs::output, -12.0f);
        processor->setParamValue (ParamIDs::master, -12.0f);
        processor->prepareToPlay (rate, blockSize);
        processor->setMatchLoudness (match);
        return processor;
    };

    auto input = loopedDemo (8.0);
    auto matched = input, plain = input;
    auto on = make (true), off = make (false);
    processInBlocks (*on, matched, blockSize);
    processInBlocks (*off, plain, blockSize);

    EXPECT_EQ (0.0f, on->getMatchGainDb());

    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (0, std::memcmp (plain.getReadPointer (c), matched.getReadPointer (c),
                                   sizeof (float) * (size_t) plain.getNumSamples()));
}

TEST (MatchLoudness, SwitchingOffFadesBackToTheUnmatchedOutputWithinABlock)
{
    auto processor = makeMatched ("Parallel Smash");
    auto reference = std::make_unique<OstrelAudioProcessor>();
    reference->applyFactoryPreset ("Parallel Smash");
    reference->prepareToPlay (rate, blockSize);

    auto input = loopedDemo (10.0);
    auto matched = input, plain = input;
    const int switchAt = (int) (8.0 * rate) / blockSize * blockSize;

    processInBlocks (*processor, matched, blockSize, 0, switchAt);
    const float gain = processor->getMatchGainDb();
    processor->setMatchLoudness (false);
    processInBlocks (*processor, matched, blockSize, switchAt);
    processInBlocks (*reference, plain, blockSize);

    EXPECT_LT (gain, -3.0f);
    EXPECT_EQ (0.0f, processor->getMatchGainDb());

    // Over the first block the gain goes linearly from the matched one to 1, then nothing differs.
    const float startGain = std::pow (10.0f, 0.05f * gain);

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const float expected = startGain + (1.0f - startGain) * (float) (i + 1) / (float) blockSize;
            EXPECT_NEAR (expected * plain.getSample (c, switchAt + i), matched.getSample (c, switchAt + i), 1e-6f);
        }

        EXPECT_EQ (0, std::memcmp (plain.getReadPointer (c, switchAt + blockSize),
                                   matched.getReadPointer (c, switchAt + blockSize),
                                   sizeof (float) * (size_t) (plain.getNumSamples() - switchAt - blockSize)));
    }
}

TEST (MonitoringAids, NoSessionKeepsThemAndOpeningASessionOrTheEditorSwitchesThemOff)
{
    struct Aid
    {
        const char* name;
        std::function<void (OstrelAudioProcessor&, bool)> set;
        std::function<bool (const OstrelAudioProcessor&)> isOn;
    };

    const Aid aids[] = {
        { "delta", [] (OstrelAudioProcessor& p, bool on) { p.setDeltaListening (on); },
          [] (const OstrelAudioProcessor& p) { return p.isDeltaListening(); } },
        { "match", [] (OstrelAudioProcessor& p, bool on) { p.setMatchLoudness (on); },
          [] (const OstrelAudioProcessor& p) { return p.isMatchLoudness(); } },
    };

    for (const auto& aid : aids)
    {
        SCOPED_TRACE (aid.name);
        OstrelAudioProcessor processor;
        processor.prepareToPlay (rate, blockSize);
        juce::MemoryBlock off, on;
        processor.getStateInformation (off);

        aid.set (processor, true);
        processor.getStateInformation (on);
        EXPECT_EQ (off, on);
        EXPECT_EQ (11, (int) processor.getParameters().size());

        processor.setStateInformation (on.getData(), (int) on.getSize());
        EXPECT_FALSE (aid.isOn (processor));

        aid.set (processor, true);
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        EXPECT_FALSE (aid.isOn (processor));
    }
}
