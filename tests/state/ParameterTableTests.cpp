/*
 * Pins the plug-in's published parameter layout and the table behind it by comparing a real
 * processor and the static table against literal expectations kept here. The published array
 * drives the first test. It walks the processor's parameters by index and checks each one's ID,
 * name, type, range, default and choices against the row at the same position. It also checks that
 * the ID list and the index lookup follow that same order. The other tests check which table row
 * feeds each chain value, how raw values convert to chain values, and how choice indices are
 * rounded and clamped.
 */
#include "PluginProcessor.h"
#include "state/ParameterTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Kind of a parameter as these tests see it, found from its dynamic type rather than from any flag
// the parameter carries.
enum class Class
{
    boolean,
    choice,
    floating
};

// One expected parameter. The interval is compared only for non-boolean kinds, and choices is
// empty except for choice parameters, where it must equal the choice list exactly and in order.
struct PublishedParameter
{
    const char* id;
    const char* name;
    Class kind;
    float minimum, maximum, interval, defaultValue;
    std::vector<const char*> choices;
};

// The parameters as hosts, sessions and presets know them, in the host's order.
const PublishedParameter published[] = {
    { "power", "Power", Class::boolean, 0, 1, 0, 1, {} },
    { "mode", "Mode", Class::choice, 0, 2, 1, 2, { "Soft", "Hard", "Punch" } },
    { "input", "Input", Class::floating, -24, 24, 0.01f, 0, {} },
    { "shape", "Shape", Class::floating, 0, 100, 0.01f, 40, {} },
    { "ceiling", "Ceiling", Class::floating, -12, 0, 0.01f, -1, {} },
    { "output", "Output", Class::floating, -24, 24, 0.01f, 0, {} },
    { "master", "Master", Class::floating, -24, 24, 0.01f, 0, {} },
    { "mix", "Mix", Class::floating, 0, 100, 0.01f, 100, {} },
    { "edge", "Edge", Class::floating, -100, 100, 0.01f, 0, {} },
    { "lowProtect", "Low Protect", Class::floating, 0, 100, 0.01f, 50, {} },
    { "oversampling", "Oversampling", Class::choice, 0, 3, 1, 2, { "Off", "2x", "4x", "8x" } },
};

// Probes bool first, then choice. Anything else is expected to be a float parameter; if it is not,
// the failure is recorded but the function still reports floating.
Class classOf (juce::RangedAudioParameter* parameter)
{
    if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
        return Class::boolean;

    if (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr)
        return Class::choice;

    EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (parameter), nullptr);
    return Class::floating;
}
} // namespace

TEST (ParameterTable, LayoutPublishesTheSameParametersInTheSameOrder)
{
    OstrelAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // Stops the test on a count mismatch, so the loop below never indexes past either list.
    ASSERT_EQ (parameters.size(), (int) std::size (published));

    for (size_t i = 0; i < std::size (published); ++i)
    {
        const auto& e = published[i];
        SCOPED_TRACE (e.id);
        // A null result means the parameter at this index is not ranged, and the ASSERT ends the
        // test there.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i]);
        ASSERT_NE (parameter, nullptr);

        EXPECT_EQ (parameter->getParameterID(), e.id);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_EQ (parameter->getName (100), e.name);
        EXPECT_EQ (parameter->getLabel(), "");
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_EQ (classOf (parameter), e.kind);

        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ (range.start, e.minimum);
        EXPECT_EQ (range.end, e.maximum);
        EXPECT_EQ (range.skew, 1.0f);
        EXPECT_FALSE (range.symmetricSkew);

        // Boolean rows are not compared on interval, so only choice and float rows rely on their
        // interval column.
        if (e.kind != Class::boolean)
        {
            EXPECT_EQ (range.interval, e.interval);
        }

        // The default is held normalised, and mapping it back through the range must give the
        // plain default exactly. Shape's normalised default 0.4 over 0..100 with skew 1 gives 40.
        // The next line checks that the processor's state already holds that plain value.
        EXPECT_EQ (range.convertFrom0to1 (parameter->getDefaultValue()), e.defaultValue);
        EXPECT_EQ (processor.apvts.getRawParameterValue (e.id)->load(), e.defaultValue);

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        {
            EXPECT_EQ (choice->choices, juce::StringArray (e.choices.data(), (int) e.choices.size()));
        }

        // Position i must mean the same parameter in the published array, the ID list and the
        // index lookup.
        EXPECT_EQ (juce::String (ParamIDs::all[i]), e.id);
        EXPECT_EQ (Parameters::indexOf (e.id), i);
    }

    // Looking up an ID that is not in the table is expected to return count rather than any valid
    // row index.
    EXPECT_EQ (Parameters::indexOf ("volume"), Parameters::count);
}

TEST (ParameterTable, EachChainValueComesFromItsParameterWithItsRamp)
{
    // Links a chain value slot to the table row that feeds it and gives the smoothing time that
    // row must carry, in seconds.
    struct Feed
    {
        ClipperChain::Value value;
        const char* id;
        double rampSeconds;
    };

    const Feed feeds[] = {
        { ClipperChain::inputGain, "input", 0.02 },
        { ClipperChain::shape, "shape", 0.03 },
        { ClipperChain::outputGain, "output", 0.03 },
        { ClipperChain::masterGain, "master", 0.03 },
        { ClipperChain::mix, "mix", 0.03 },
        { ClipperChain::edge, "edge", 0.04 },
        { ClipperChain::lowProtect, "lowProtect", 0.04 },
        { ClipperChain::ceiling, "ceiling", 0.02 },
        { ClipperChain::power, "power", 0.02 },
    };

    // Requires exactly one feed per chain value. Mode and oversampling have no feed, and adding a
    // chain value without listing it here fails the test.
    ASSERT_EQ (std::size (feeds), (size_t) ClipperChain::numValues);

    for (const auto& feed : feeds)
    {
        SCOPED_TRACE (feed.id);
        // rowOfChainValue maps a chain slot to a table index, and the row found there must carry
        // the expected ID and ramp.
        const auto& row = Parameters::table[Parameters::rowOfChainValue[feed.value]];
        EXPECT_STREQ (row.id, feed.id);
        EXPECT_EQ (row.rampSeconds, feed.rampSeconds);
    }
}

TEST (ParameterTable, ChainValuesAreTheGainsFractionsAndShapeOfTheRawValues)
{
    struct Case
    {
        const char* id;
        float raw, chainValue;
    };

    // Gains convert from decibels, mix and edge scale by 0.01, and lowProtect 50 gives 0.5. Shape
    // maps to 1 + 0.07 × raw, so 40 gives 3.8 and 100 gives 8. Power switches at 0.5: 0.5 gives 1
    // and 0.49 gives 0.
    const Case cases[] = {
        { "input", -6.0f, juce::Decibels::decibelsToGain (-6.0f) },
        { "ceiling", -1.0f, juce::Decibels::decibelsToGain (-1.0f) },
        { "output", 24.0f, juce::Decibels::decibelsToGain (24.0f) },
        { "master", -24.0f, juce::Decibels::decibelsToGain (-24.0f) },
        { "shape", 40.0f, 1.0f + 0.07f * 40.0f },
        { "shape", 100.0f, 1.0f + 0.07f * 100.0f },
        { "mix", 72.0f, 72.0f * 0.01f },
        { "edge", -10.0f, -10.0f * 0.01f },
        { "lowProtect", 50.0f, 0.5f },
        { "power", 0.5f, 1.0f },
        { "power", 0.49f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.raw));
        const auto& row = Parameters::table[Parameters::indexOf (c.id)];
        // Exact equality is used, so the conversion must evaluate the same float expression as the
        // one written in each case.
        EXPECT_EQ (Parameters::chainValue (row.conversion, c.raw), c.chainValue);
    }
}

TEST (ParameterTable, ChoiceIndicesRoundAndClampToTheChoices)
{
    const auto& mode = Parameters::table[Parameters::indexOf ("mode")];
    const auto& oversampling = Parameters::table[Parameters::indexOf ("oversampling")];

    // Values round to the nearest index, with 0.5 going up to 1, and are clamped to 0..last
    // choice. Mode has three choices, so 1.6 gives 2, -3 gives 0 and 3 gives 2. Oversampling has
    // four, so 7 is clamped to 3.
    EXPECT_EQ (Parameters::choiceIndex (mode, 1.6f), 2);
    EXPECT_EQ (Parameters::choiceIndex (mode, 0.5f), 1);
    EXPECT_EQ (Parameters::choiceIndex (mode, -3.0f), 0);
    EXPECT_EQ (Parameters::choiceIndex (mode, 3.0f), 2);
    EXPECT_EQ (Parameters::choiceIndex (oversampling, 3.0f), 3);
    EXPECT_EQ (Parameters::choiceIndex (oversampling, 7.0f), 3);
}
