// LoudnessMeter against libebur128 over a table of rates, channel counts and signals, the
// reference tone, gating through silence, block sizes and reset.
#include "dsp/LoudnessMeter.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using Channels = std::vector<std::vector<float>>;

constexpr double twoPi = 6.283185307179586;

enum class Signal
{
    tone,  // 1 kHz at −23 dBFS in every channel
    music, // a chord, a bright top and noise under a slow swell, near full scale
    gated  // noise bursts at two levels with long silences between them
};

/** seconds of the signal, a whole number of 100 ms steps so the last windows line up. */
Channels makeSignal (Signal signal, double rate, int numChannels, double seconds)
{
    const auto length = (size_t) std::lround (rate * seconds);
    Channels channels ((size_t) numChannels, std::vector<float> (length));
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (size_t i = 0; i < length; ++i)
    {
        const double t = (double) i / rate;

        for (int c = 0; c < numChannels; ++c)
        {
            double v = 0.0;

            switch (signal)
            {
                case Signal::tone:
                    v = std::pow (10.0, -23.0 / 20.0) * std::sin (twoPi * 1000.0 * t);
                    break;
                case Signal::music:
                {
                    const double swell = 0.55 + 0.4 * std::sin (twoPi * 0.3 * t + c);
                    // 9.7 kHz reads far between the samples at 44.1 and 48 kHz.
                    v = swell
                        * (0.35 * std::sin (twoPi * 110.0 * t) + 0.25 * std::sin (twoPi * 440.0 * t + c)
                           + 0.2 * std::sin (twoPi * 9700.0 * t + 0.3) + 0.1 * noise (random));
                    break;
                }
                case Signal::gated:
                {
                    const double level = t < 3.0 ? 0.3 : (t >= 6.0 && t < 8.0) ? 0.05 : 0.0;
                    v = level * noise (random);
                    break;
                }
            }

            channels[(size_t) c][i] = (float) v;
        }
    }

    return channels;
}

LoudnessMeter::Readings measure (const Channels& signal, double rate, int blockSize,
                                 LoudnessMeter::Lanes lanes = LoudnessMeter::Lanes::widest)
{
    LoudnessMeter meter;
    const auto numChannels = (int) signal.size();
    meter.prepare (rate, blockSize, numChannels, true, lanes);
    const auto length = (int) signal[0].size();

    for (int start = 0; start < length; start += blockSize)
    {
        const float* pointers[2] = {};

        for (int c = 0; c < numChannels; ++c)
            pointers[c] = signal[(size_t) c].data() + start;

        meter.process (pointers, numChannels, std::min (blockSize, length - start));
    }

    return meter.getReadings();
}

void expectSameReadings (const LoudnessMeter::Readings& actual, const LoudnessMeter::Readings& expected)
{
    EXPECT_EQ (actual.momentaryLufs, expected.momentaryLufs);
    EXPECT_EQ (actual.shortTermLufs, expected.shortTermLufs);
    EXPECT_EQ (actual.integratedLufs, expected.integratedLufs);
    EXPECT_EQ (actual.truePeakDbtp, expected.truePeakDbtp);
}

/** The same true peak, and loudness readings within 1e-4 LU (a pair's chain rounds its fused
    products once).
*/
void expectPairedReadings (const LoudnessMeter::Readings& actual, const LoudnessMeter::Readings& expected)
{
    EXPECT_NEAR (actual.momentaryLufs, expected.momentaryLufs, 1.0e-4);
    EXPECT_NEAR (actual.shortTermLufs, expected.shortTermLufs, 1.0e-4);
    EXPECT_NEAR (actual.integratedLufs, expected.integratedLufs, 1.0e-4);
    EXPECT_EQ (actual.truePeakDbtp, expected.truePeakDbtp);
}

struct Reference
{
    double momentary, shortTerm, integrated, truePeakDb;
};

Reference measureWithLibebur128 (const Channels& signal, double rate)
{
    const auto numChannels = signal.size();
    const auto deleter = [] (ebur128_state* s) { ebur128_destroy (&s); };
    std::unique_ptr<ebur128_state, decltype (deleter)> state (
        ebur128_init ((unsigned) numChannels, (unsigned long) rate,
                      EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK),
        deleter);

    std::vector<float> interleaved (signal[0].size() * numChannels);

    for (size_t i = 0; i < signal[0].size(); ++i)
        for (size_t c = 0; c < numChannels; ++c)
            interleaved[i * numChannels + c] = signal[c][i];

    ebur128_add_frames_float (state.get(), interleaved.data(), signal[0].size());

    Reference r {};
    ebur128_loudness_momentary (state.get(), &r.momentary);
    ebur128_loudness_shortterm (state.get(), &r.shortTerm);
    ebur128_loudness_global (state.get(), &r.integrated);
    double peak = 0.0;

    for (unsigned c = 0; c < numChannels; ++c)
    {
        double channelPeak = 0.0;
        ebur128_true_peak (state.get(), c, &channelPeak);
        peak = std::max (peak, channelPeak);
    }

    r.truePeakDb = 20.0 * std::log10 (peak);
    return r;
}

const char* nameOf (Signal signal)
{
    return signal == Signal::tone ? "tone" : signal == Signal::music ? "music" : "gated";
}
} // namespace

TEST (LoudnessMeter, AgreesWithLibebur128AtEveryRateInMonoAndStereo)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const int numChannels : { 1, 2 })
            for (const auto signal : { Signal::tone, Signal::music, Signal::gated })
            {
                SCOPED_TRACE (std::to_string (rate) + " Hz, " + std::to_string (numChannels) + " channel(s), "
                              + nameOf (signal));
                // The gated signal ends in 2 s of silence, so its short-term and momentary
                // readings end within the quiet burst's last second.
                const double seconds = signal == Signal::gated ? 9.0 : 4.0;
                const auto input = makeSignal (signal, rate, numChannels, seconds);
                const auto ours = measure (input, rate, 512);
                const auto reference = measureWithLibebur128 (input, rate);

                EXPECT_NEAR (ours.integratedLufs, reference.integrated, 0.1);
                EXPECT_NEAR (ours.shortTermLufs, reference.shortTerm, 0.1);
                EXPECT_NEAR (ours.truePeakDbtp, reference.truePeakDb, 0.1);

                // The gated signal's last 400 ms are silence, where only the filters' decaying
                // tails are left: both read far under the absolute gate.
                if (reference.momentary < -70.0)
                {
                    EXPECT_LT (ours.momentaryLufs, -70.0f);
                }
                else
                {
                    EXPECT_NEAR (ours.momentaryLufs, reference.momentary, 0.1);
                }

                // Two channels of the reference tone make −23 LUFS; one channel is 3 dB less.
                if (signal == Signal::tone)
                {
                    EXPECT_NEAR (ours.integratedLufs, numChannels == 2 ? -23.0 : -26.01, 0.1);
                }
            }
}

TEST (LoudnessMeter, SilenceBetweenTheBurstsLeavesTheIntegratedLoudnessAsItIs)
{
    constexpr double rate = 48000.0;
    const auto gated = makeSignal (Signal::gated, rate, 2, 9.0);

    // The same two bursts back to back (the silence of 3 s … 6 s cut out).
    auto joined = gated;
    for (auto& channel : joined)
        channel.erase (channel.begin() + (long) (3.0 * rate), channel.begin() + (long) (6.0 * rate));

    const auto withSilence = measure (gated, rate, 512);
    const auto without = measure (joined, rate, 512);
    EXPECT_NEAR (withSilence.integratedLufs, without.integratedLufs, 0.05);

    // The quiet burst lies more than 10 LU under the loud one, so the relative gate leaves it out:
    // the loud burst and the second after it read the same.
    const auto loudOnly = measure (makeSignal (Signal::gated, rate, 2, 4.0), rate, 512);
    EXPECT_NEAR (withSilence.integratedLufs, loudOnly.integratedLufs, 0.05);
}

TEST (LoudnessMeter, ReadingsDoNotDependOnTheBlockSize)
{
    constexpr double rate = 44100.0;
    const auto input = makeSignal (Signal::music, rate, 2, 4.25);
    const auto whole = measure (input, rate, 512);

    for (const int blockSize : { 1, 37 })
    {
        const auto split = measure (input, rate, blockSize);
        EXPECT_EQ (whole.momentaryLufs, split.momentaryLufs) << blockSize;
        EXPECT_EQ (whole.shortTermLufs, split.shortTermLufs) << blockSize;
        EXPECT_EQ (whole.integratedLufs, split.integratedLufs) << blockSize;
        EXPECT_EQ (whole.truePeakDbtp, split.truePeakDbtp) << blockSize;
    }
}

TEST (LoudnessMeter, ResetForgetsEverythingMeasured)
{
    constexpr double rate = 48000.0;
    const auto loud = makeSignal (Signal::music, rate, 2, 2.0);
    const auto tone = makeSignal (Signal::tone, rate, 2, 2.0);

    LoudnessMeter meter;
    meter.prepare (rate, 48000, 2);
    const auto before = meter.getReadings();
    EXPECT_EQ (before.integratedLufs, -std::numeric_limits<float>::infinity());
    EXPECT_EQ (before.truePeakDbtp, -std::numeric_limits<float>::infinity());

    const auto feed = [&meter] (const Channels& signal)
    {
        const float* pointers[] = { signal[0].data(), signal[1].data() };
        meter.process (pointers, 2, (int) signal[0].size());
    };

    feed (loud);
    meter.reset();
    const auto cleared = meter.getReadings();
    EXPECT_EQ (cleared.momentaryLufs, -std::numeric_limits<float>::infinity());
    EXPECT_EQ (cleared.shortTermLufs, -std::numeric_limits<float>::infinity());
    EXPECT_EQ (cleared.integratedLufs, -std::numeric_limits<float>::infinity());
    EXPECT_EQ (cleared.truePeakDbtp, -std::numeric_limits<float>::infinity());

    // After the reset the meter reads the tone exactly as a fresh one does.
    feed (tone);
    const auto fresh = measure (tone, rate, (int) tone[0].size());
    const auto after = meter.getReadings();
    EXPECT_EQ (after.momentaryLufs, fresh.momentaryLufs);
    EXPECT_EQ (after.shortTermLufs, fresh.shortTermLufs);
    EXPECT_EQ (after.integratedLufs, fresh.integratedLufs);
    EXPECT_EQ (after.truePeakDbtp, fresh.truePeakDbtp);
}

// The widest lanes (eight for the true peak, both meters of a pair in one chain) where the
// processor has them, and four lanes one meter at a time everywhere.
TEST (LoudnessMeter, PairsAndEveryLaneChoiceReadAsOneMeterOnFourLanes)
{
    for (const double rate : { 44100.0, 96000.0 })
        for (const int numChannels : { 1, 2 })
            for (const int blockSize : { 37, 512 })
            {
                SCOPED_TRACE (std::to_string (rate) + " Hz, " + std::to_string (numChannels) + " channel(s), block of "
                              + std::to_string (blockSize));
                const auto music = makeSignal (Signal::music, rate, numChannels, 2.25);
                const auto gated = makeSignal (Signal::gated, rate, numChannels, 2.25);
                const auto fourLanes = measure (music, rate, blockSize, LoudnessMeter::Lanes::four);
                expectSameReadings (measure (music, rate, blockSize), fourLanes);

                // As the processor pairs them: the first meter without the true peak.
                LoudnessMeter first, second;
                first.prepare (rate, blockSize, numChannels, false);
                second.prepare (rate, blockSize, numChannels);
                const auto length = (int) music[0].size();

                for (int start = 0; start < length; start += blockSize)
                {
                    const float* firstPointers[2] = {};
                    const float* secondPointers[2] = {};

                    for (size_t c = 0; c < (size_t) numChannels; ++c)
                    {
                        firstPointers[c] = gated[c].data() + start;
                        secondPointers[c] = music[c].data() + start;
                    }

                    LoudnessMeter::processPair (first, firstPointers, second, secondPointers, numChannels,
                                                std::min (blockSize, length - start));
                }

                expectPairedReadings (second.getReadings(), fourLanes);
                auto gatedAlone = measure (gated, rate, blockSize, LoudnessMeter::Lanes::four);
                gatedAlone.truePeakDbtp = -std::numeric_limits<float>::infinity();
                expectPairedReadings (first.getReadings(), gatedAlone);
            }
}
