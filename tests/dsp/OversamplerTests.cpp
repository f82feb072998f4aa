// Oversampler against the framework's dsp::Oversampling with the processor's settings (half-band
// equiripple FIR, maximum quality, integer latency): the same upsampled blocks and the same
// downsampled blocks, bit for bit, over a table of factors, channel counts, block sizes and
// signals, through a reset, and while the factor changes from block to block.
#include "dsp/Oversampler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int preparedSize = 512;

using Reference = juce::dsp::Oversampling<float>;

std::unique_ptr<Reference> makeReference (int channels, int stages)
{
    auto reference = std::make_unique<Reference> ((size_t) channels, (size_t) stages,
                                                  Reference::filterHalfBandFIREquiripple, true, true);
    reference->initProcessing ((size_t) preparedSize);
    return reference;
}

using Lanes = Oversampler::Lanes;

std::unique_ptr<Oversampler> makeOurs (int channels, int stages, Lanes lanes = Lanes::widest)
{
    auto ours = std::make_unique<Oversampler> (channels, stages, lanes);
    ours->initProcessing (preparedSize);
    return ours;
}

enum class Signal
{
    random,    // uniform in −1 … 1
    fullScale, // ±1 in random order
    extreme    // the largest finite floats (2·x overflows), denormals and zeros of both signs
};

float nextSample (Signal signal, juce::Random& random)
{
    switch (signal)
    {
        case Signal::random:
            return random.nextFloat() * 2.0f - 1.0f;
        case Signal::fullScale:
            return random.nextBool() ? 1.0f : -1.0f;
        case Signal::extreme:
        {
            constexpr float largest = std::numeric_limits<float>::max();
            const float values[] = { largest, -largest, 1.0e-40f, -1.0e-40f, 0.0f, -0.0f, 0.5f, -3.0e38f };
            return values[random.nextInt ((int) std::size (values))];
        }
    }

    return 0.0f;
}

/** Fills the same samples into both blocks. */
void fillBoth (juce::dsp::AudioBlock<float> a, juce::dsp::AudioBlock<float> b, Signal signal, juce::Random& random)
{
    for (size_t c = 0; c < a.getNumChannels(); ++c)
        for (size_t i = 0; i < a.getNumSamples(); ++i)
        {
            const float v = nextSample (signal, random);
            a.setSample ((int) c, (int) i, v);
            b.setSample ((int) c, (int) i, v);
        }
}

/** The first sample whose bits differ, or an empty string when the blocks are the same. */
std::string firstDifference (const juce::dsp::AudioBlock<float>& ours, const juce::dsp::AudioBlock<float>& reference)
{
    if (ours.getNumChannels() != reference.getNumChannels() || ours.getNumSamples() != reference.getNumSamples())
        return "block sizes differ";

    for (size_t c = 0; c < ours.getNumChannels(); ++c)
        for (size_t i = 0; i < ours.getNumSamples(); ++i)
        {
            const float a = ours.getSample ((int) c, (int) i), b = reference.getSample ((int) c, (int) i);

            if (std::memcmp (&a, &b, sizeof (float)) != 0)
                return "channel " + std::to_string (c) + " sample " + std::to_string (i) + ": " + std::to_string (a)
                       + " instead of " + std::to_string (b);
        }

    return {};
}

/** One pair of oversamplers, and buffers for one block through both. */
struct Pair
{
    Pair (int channels, int stages, Lanes lanes) :
        ours (makeOurs (channels, stages, lanes)), reference (makeReference (channels, stages)),
        oursBuffer (channels, preparedSize), referenceBuffer (channels, preparedSize)
    {
    }

    /** Up through both, the same new oversampled signal into both, down through both; returns
        the first difference, or an empty string.
    */
    std::string runBlock (int numSamples, Signal signal, juce::Random& random)
    {
        auto oursBlock = juce::dsp::AudioBlock<float> (oursBuffer).getSubBlock (0, (size_t) numSamples);
        auto referenceBlock = juce::dsp::AudioBlock<float> (referenceBuffer).getSubBlock (0, (size_t) numSamples);
        fillBoth (oursBlock, referenceBlock, signal, random);

        auto oursUp = ours->processSamplesUp (oursBlock);
        auto referenceUp = reference->processSamplesUp (referenceBlock);

        if (auto difference = firstDifference (oursUp, referenceUp); ! difference.empty())
            return "up: " + difference;

        // The down stages get a signal of their own, as they do after the curve.
        fillBoth (oursUp, referenceUp, signal, random);
        ours->processSamplesDown (oursBlock);
        reference->processSamplesDown (referenceBlock);

        if (auto difference = firstDifference (oursBlock, referenceBlock); ! difference.empty())
            return "down: " + difference;

        return {};
    }

    std::unique_ptr<Oversampler> ours;
    std::unique_ptr<Reference> reference;
    juce::AudioBuffer<float> oursBuffer, referenceBuffer;
};

const char* signalName (Signal signal)
{
    return signal == Signal::random ? "random" : signal == Signal::fullScale ? "full scale" : "extreme";
}

/** Both lane widths this machine has, every factor, mono and stereo, every block size, with
    denormals kept and flushed: blocks until well past the filters' memory, a reset halfway, then as
    many blocks again.
*/
void expectSameAsTheFramework (Signal signal)
{
    for (auto lanes : { Lanes::four, Lanes::widest })
        for (bool flushDenormals : { false, true })
            for (int stages = 1; stages <= 3; ++stages)
                for (int channels : { 1, 2 })
                    for (int blockSize : { 1, 2, 3, 17, 64, 511, 512 })
                    {
                        const auto what = std::to_string (Oversampler (1, 1, lanes).getNumLanes()) + " lanes, "
                                          + signalName (signal) + ", " + std::to_string (1 << stages) + "x, "
                                          + std::to_string (channels) + " channels, blocks of "
                                          + std::to_string (blockSize) + (flushDenormals ? ", denormals flushed" : "");
                        SCOPED_TRACE (what);

                        std::unique_ptr<juce::ScopedNoDenormals> noDenormals;
                        if (flushDenormals)
                            noDenormals = std::make_unique<juce::ScopedNoDenormals>();

                        Pair pair (channels, stages, lanes);
                        juce::Random random (blockSize * 31 + stages * 7 + channels);
                        const int numBlocks = std::max (4, 600 / blockSize);

                        for (int block = 0; block < 2 * numBlocks; ++block)
                        {
                            if (block == numBlocks)
                            {
                                pair.ours->reset();
                                pair.reference->reset();
                            }

                            const auto difference = pair.runBlock (blockSize, signal, random);
                            ASSERT_EQ (difference, "") << "block " << block;
                        }
                    }
}
} // namespace

TEST (Oversampler, HasTheFrameworksLatencyAndFactor)
{
    for (int stages = 1; stages <= 3; ++stages)
        for (int channels : { 1, 2 })
        {
            const auto ours = makeOurs (channels, stages);
            const auto reference = makeReference (channels, stages);
            const float latency = ours->getLatencyInSamples();

            EXPECT_EQ (latency, reference->getLatencyInSamples()) << stages << " stages";
            EXPECT_EQ (latency, std::floor (latency)) << stages << " stages";
            EXPECT_EQ ((size_t) ours->getOversamplingFactor(), reference->getOversamplingFactor());
        }
}

TEST (Oversampler, MatchesTheFrameworkBitForBitOnRandomInput) { expectSameAsTheFramework (Signal::random); }

TEST (Oversampler, MatchesTheFrameworkBitForBitOnFullScaleInput) { expectSameAsTheFramework (Signal::fullScale); }

TEST (Oversampler, MatchesTheFrameworkBitForBitWhereDoublingOverflowsAndOnDenormals)
{
    expectSameAsTheFramework (Signal::extreme);
}

// The processor keeps one oversampler per factor and switches between them from block to block;
// each resumes with the state it had when last used.
TEST (Oversampler, MatchesTheFrameworkAcrossChangesOfFactor)
{
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (std::to_string (channels) + " channels");
        std::vector<std::unique_ptr<Pair>> pairs;

        for (int stages = 1; stages <= 3; ++stages)
            pairs.push_back (std::make_unique<Pair> (channels, stages, Lanes::widest));

        juce::Random random (channels);
        const int blockSizes[] = { 1, 2, 3, 17, 64, 511, 512 };

        for (int block = 0; block < 200; ++block)
        {
            const int stages = 1 + random.nextInt (3);
            const int blockSize = blockSizes[random.nextInt ((int) std::size (blockSizes))];
            const auto difference = pairs[(size_t) stages - 1]->runBlock (blockSize, Signal::random, random);
            ASSERT_EQ (difference, "") << "block " << block << ", " << (1 << stages) << "x, " << blockSize
                                       << " samples";
        }
    }
}
