// BiquadDesign against the framework's IIR designs that it stands for: the chain's three filters
// at the usual sample rates and some odd ones, bit for bit.
#include "dsp/BiquadDesign.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace
{
// memcmp compares the stored bits, so −0.0 and 0.0 count as different and the values must match
// exactly.
bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof (a)) == 0; }
} // namespace

// Each design is compared against JUCE's factory for the same type and frequency at every listed
// rate. The list includes non-integer and uncommon rates.
TEST (BiquadDesign, EqualsTheFrameworksHighPassAndLowPassBitForBit)
{
    const double rates[] = { 22050.0, 32000.0,  44100.0,  48000.0,  88200.0, 96000.0, 176400.0, 192000.0,
                             8000.0,  11025.0,  16000.0,  24000.0,  37800.0, 44056.0, 47952.0,  50000.0,
                             64000.0, 100000.0, 352800.0, 384000.0, 44100.5, 12345.0, 705600.0, 768000.0 };

    using Coefficients = juce::dsp::IIR::Coefficients<double>;
    using Design = std::array<double, 5> (*) (double, double);

    struct Filter
    {
        const char* name;
        double frequency;
        Design ours;
        // The JUCE factory whose coefficients the design must reproduce.
        Coefficients::Ptr (*framework) (double, double);
    };

    const Filter filters[] = {
        { "18 Hz high-pass", 18.0, BiquadDesign::highPass, Coefficients::makeHighPass },
        { "150 Hz low-pass", 150.0, BiquadDesign::lowPass, Coefficients::makeLowPass },
        { "2.2 kHz high-pass", 2200.0, BiquadDesign::highPass, Coefficients::makeHighPass },
    };

    for (const double rate : rates)
    {
        for (const auto& filter : filters)
        {
            const auto ours = filter.ours (rate, filter.frequency);
            const auto framework = filter.framework (rate, filter.frequency);
            // JUCE stores a second-order section as five values with a0 normalised out, the same
            // layout as the array returned here.
            ASSERT_EQ (framework->coefficients.size(), 5);

            // Each of the five coefficients is checked separately, and a failure reports the
            // filter, the rate, the index and both values.
            for (int k = 0; k < 5; ++k)
                EXPECT_TRUE (sameBits (ours[(size_t) k], framework->coefficients[k]))
                    << filter.name << " at " << rate << " Hz, coefficient " << k << ": " << ours[(size_t) k] << " vs "
                    << framework->coefficients[k];
        }
    }
}
