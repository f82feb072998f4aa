// DecibelGain against the framework's decibelsToGain (std::pow on float, glibc here) for every
// value the processor's decibel parameters can hold, reached the way a host reaches them.
#include "FrameworkDesigns.h"
#include "dsp/DecibelGain.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (a)) == 0; }
} // namespace

TEST (DecibelGain, EveryValueOfTheDecibelParametersGivesTheFrameworksGainBitForBit)
{
    OstrelAudioProcessor processor;
    const auto reachable = FrameworkDesigns::reachableDecibels();
    int checked = 0;

    for (const auto* id : FrameworkDesigns::decibelParameters)
    {
        SCOPED_TRACE (id);
        auto* parameter = processor.apvts.getParameter (id);
        const auto* raw = processor.apvts.getRawParameterValue (id);
        const auto& range = parameter->getNormalisableRange();

        const auto check = [&] (float decibels)
        {
            EXPECT_TRUE (sameBits (DecibelGain::toGain (decibels), juce::Decibels::decibelsToGain (decibels)))
                << decibels;
            EXPECT_EQ (reachable.count (decibels), 1u) << decibels;
            ++checked;
        };

        check (raw->load());

        // Every grid step as the host sets it, and normalised values between the steps.
        for (float v = range.start; v <= range.end + 0.005f; v += 0.001f)
        {
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (v));
            check (raw->load());
        }

        for (int k = 0; k <= 100000; ++k)
        {
            parameter->setValueNotifyingHost ((float) k / 100000.0f);
            check (raw->load());
        }
    }

    EXPECT_GT (checked, 4 * 100000);
}

TEST (DecibelGain, ValuesOffTheGridUseTheOwnFunction)
{
    for (const float decibels : { 0.005f, -23.995f, 3.14159f, -11.9999f, 23.999f, -60.0f, -100.0f, -120.0f })
        EXPECT_TRUE (sameBits (DecibelGain::toGain (decibels), DesignMath::decibelsToGain (decibels))) << decibels;

    for (const auto& exception : ExactTables::decibelGainExceptions)
        EXPECT_FALSE (sameBits (exception.gain, DesignMath::decibelsToGain (exception.decibels)));
}
