// ExactTables against what it was generated from (FrameworkDesigns.h): the framework's half-band
// designs and integer latency, and glibc's decibel gains, bit for bit. A failure here means the
// framework or the C library changed, and the tables need regenerating with ostrel_exact_tables.
#include "FrameworkDesigns.h"
#include "dsp/ExactTables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Compares the raw bits rather than using ==, so 0.0 and -0.0 count as different and two identical
// NaNs count as equal.
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (a)) == 0; }

template <size_t size>
std::vector<float> asVector (const float (&table)[size])
{
    // Copies the fixed-size array into a vector so that its length is compared along with its
    // taps.
    return { table, table + size };
}

void expectSameBits (const std::vector<float>& table, const std::vector<float>& framework, const char* name)
{
    // On a length mismatch the assertion returns from this helper only, so the tap loop never
    // reads past the shorter vector while the test goes on.
    ASSERT_EQ (table.size(), framework.size()) << name;

    for (size_t k = 0; k < table.size(); ++k)
        EXPECT_TRUE (sameBits (table[k], framework[k])) << name << " tap " << k;
}
} // namespace

TEST (ExactTables, HalfBandFiltersAreTheFrameworksDesigns)
{
    // Index k holds stage k's table, matching the stage number passed to halfBand.
    const std::vector<float> up[] = { asVector (ExactTables::halfBandUp0), asVector (ExactTables::halfBandUp1),
                                      asVector (ExactTables::halfBandUp2) };
    const std::vector<float> down[] = { asVector (ExactTables::halfBandDown0), asVector (ExactTables::halfBandDown1),
                                        asVector (ExactTables::halfBandDown2) };

    for (int stage = 0; stage < 3; ++stage)
    {
        SCOPED_TRACE (stage);
        expectSameBits (up[stage], FrameworkDesigns::halfBand (stage, true), "up");
        expectSameBits (down[stage], FrameworkDesigns::halfBand (stage, false), "down");
    }
}

TEST (ExactTables, IntegerLatencyAndAllpassAreTheFrameworks)
{
    for (int stages = 1; stages <= 3; ++stages)
    {
        SCOPED_TRACE (stages);
        // Entry stages - 1 belongs to 2^stages oversampling, so entry 0 is the 2x case.
        const auto& table = ExactTables::integerLatencies[stages - 1];
        const auto derived = FrameworkDesigns::integerLatency (stages);

        juce::dsp::Oversampling<float> framework (
            2, (size_t) stages, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        framework.initProcessing (512); // which sets up the fractional delay

        // The table's latency must equal both the running framework's and the one recomputed in
        // FrameworkDesigns, so all three sources agree.
        EXPECT_TRUE (sameBits (table.latency, framework.getLatencyInSamples()));
        EXPECT_TRUE (sameBits (table.latency, derived.latency));
        EXPECT_TRUE (sameBits (table.allpassAlpha, derived.allpassAlpha));
        EXPECT_EQ (table.usesAllpass, derived.usesAllpass);
    }
}

TEST (ExactTables, DecibelExceptionsAreExactlyTheGridValuesWhereTheOwnFunctionMissesGlibc)
{
    const auto misses = FrameworkDesigns::decibelGainsOwnFunctionMisses();
    // Asserting equal counts first keeps the index loop below within both containers.
    ASSERT_EQ (std::size (ExactTables::decibelGainExceptions), misses.size());

    // The misses come from a std::set, so they are in ascending decibels, and the table must list
    // its entries in that same order.
    for (size_t k = 0; k < misses.size(); ++k)
    {
        EXPECT_TRUE (sameBits (ExactTables::decibelGainExceptions[k].decibels, misses[k].first)) << k;
        EXPECT_TRUE (sameBits (ExactTables::decibelGainExceptions[k].gain, misses[k].second)) << k;
    }
}
