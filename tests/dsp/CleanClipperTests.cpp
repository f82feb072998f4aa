// Clean clipping through the chain (ClipperChain with setClean): its aliasing against the goals,
// its mean against a dense evaluation, its output against clipping at 64 times the rate, the flat
// sum of dry and wet, the latency, the ceiling's bound, splits into blocks and the switch.
#include "dsp/BiquadDesign.h"
#include "dsp/CleanCurve.h"
#include "dsp/CleanTables.h"
#include "dsp/ClipperChain.h"
#include "dsp/SamplePeakLimiter.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using Values = ClipperChain::SteadyValues;
using Signal = std::vector<float>;

constexpr double pi = juce::MathConstants<double>::pi;
constexpr const char* modeNames[] = { "Soft", "Hard", "Punch" };

float gain (float decibels) { return std::pow (10.0f, decibels / 20.0f); }

/** The chain's values for settings in the parameters' own units; power on. */
Values valuesFor (float inputDb, float shapePercent, float ceilingDb, float outputDb, float mixPercent,
                  float edgePercent = 0.0f, float lowProtectPercent = 0.0f, float masterDb = 0.0f)
{
    Values v {};
    v[ClipperChain::inputGain] = gain (inputDb);
    v[ClipperChain::shape] = 1.0f + 0.07f * shapePercent;
    v[ClipperChain::outputGain] = gain (outputDb);
    v[ClipperChain::masterGain] = gain (masterDb);
    v[ClipperChain::mix] = 0.01f * mixPercent;
    v[ClipperChain::edge] = 0.01f * edgePercent;
    v[ClipperChain::lowProtect] = 0.01f * lowProtectPercent;
    v[ClipperChain::ceiling] = gain (ceilingDb);
    v[ClipperChain::power] = 1.0f;
    return v;
}

/** The settings of the aliasing measurements: shape 0, INPUT +12 dB, edge and low protect 0, the
    other values at their defaults (CEILING −1 dB, DRIVE and OUTPUT 0 dB, MIX 100 %).
*/
const Values aliasingSettings = valuesFor (12.0f, 0.0f, -1.0f, 0.0f, 100.0f);

/** A prepared chain for one or two channels with Clean on or off at osIndex. */
struct TestChain
{
    TestChain (double rate, int blockSize, int channels, bool clean, int oversampling) :
        maxBlock (blockSize), osIndex (oversampling)
    {
        chain.prepare (rate, blockSize, channels);
        chain.setClean (clean);
        chain.applyLatency (osIndex);
        latency = chain.latencyFor (osIndex);
    }

    /** Runs the channels in place in blocks of the given size (at most the prepared one). */
    void run (std::vector<Signal>& channels, int mode, const Values& values, int blockSize = 0)
    {
        const int block = blockSize > 0 ? blockSize : maxBlock;
        const int length = (int) channels[0].size();

        for (int start = 0; start < length; start += block)
        {
            float* pointers[2] = {};
            int count = 0;

            for (auto& channel : channels)
                pointers[count++] = channel.data() + start;

            chain.process (pointers, count, std::min (block, length - start), mode, osIndex, values);
        }
    }

    ClipperChain chain;
    int maxBlock, osIndex, latency = 0;
};

/** A sine of the given peak level that completes whole periods over analysisLength samples. */
Signal coherentSine (double frequency, double rate, int length, float level, int& bin)
{
    bin = (int) std::lround (frequency * 65536.0 / rate) | 1; // odd: no aliased harmonic on a harmonic
    Signal x ((size_t) length);

    for (int i = 0; i < length; ++i)
        x[(size_t) i] = level * (float) std::sin (2.0 * pi * bin * (double) i / 65536.0);

    return x;
}

/** Fundamental over aliases, in dB: the power of the sine's bin over the summed power of every bin
    from 20 Hz to 20 kHz that is neither the sine nor one of its harmonics, over 65536 samples
    starting at start (a rectangular window: the sine completes whole periods in it).
*/
double signalToAlias (const Signal& x, int start, int bin, double rate)
{
    constexpr int order = 16, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data (2 * size, 0.0f);
    std::copy (x.begin() + start, x.begin() + start + size, data.begin());
    fft.performFrequencyOnlyForwardTransform (data.data(), true);

    const double binWidth = rate / size;
    double aliases = 0.0;

    for (int k = (int) std::ceil (20.0 / binWidth); k <= (int) (20000.0 / binWidth); ++k)
        if (k % bin != 0)
            aliases += (double) data[(size_t) k] * data[(size_t) k];

    return 10.0 * std::log10 ((double) data[(size_t) bin] * data[(size_t) bin] / aliases);
}

/** The aliasing of a chain on a sine at −6 dBFS under aliasingSettings and the mode's curve. */
double measureAliasing (double frequency, double rate, int mode, int osIndex, bool clean)
{
    const int skip = (int) (rate / 2);
    int bin = 0;
    std::vector<Signal> x { coherentSine (frequency, rate, skip + 65536, gain (-6.0f), bin) };
    TestChain chain (rate, 512, 1, clean, osIndex);
    chain.run (x, mode, aliasingSettings);
    return signalToAlias (x[0], skip, bin, rate);
}

TEST (CleanClipping, AliasingAtTheDefaultsMeetsItsGoalInEveryModeAndFactor)
{
    // A 4999 Hz sine at −6 dBFS, 48 kHz, INPUT +12 dB: the curve and the ceiling both clip.
    const double goals[] = { 38.0, 58.0, 74.0, 88.0 };

    for (int mode = 0; mode < 3; ++mode)
    {
        std::printf ("[ signal to alias ] %-5s", modeNames[mode]);

        for (int osIndex = 0; osIndex < 4; ++osIndex)
        {
            const double clean = measureAliasing (4999.0, 48000.0, mode, osIndex, true);
            std::printf ("  %dx %6.1f dB", 1 << osIndex, clean);
            EXPECT_GE (clean, goals[osIndex]) << modeNames[mode] << " at " << (1 << osIndex) << "x";
        }

        std::printf ("\n");
    }
}

TEST (CleanClipping, AliasingOfOtherTonesStaysWellUnderTheHardCurveAlone)
{
    // Today's Hard curve alone (CEILING 0 dB, DRIVE −3 dB) at Off, 2x, 4x and 8x; Clean at the
    // defaults stays at least 8 dB cleaner at Off and 15 dB at 2x to 8x, in every mode.
    struct Tone
    {
        double frequency, rate, hardAlone[4];
    };

    const Tone tones[] = { { 1009.0, 48000.0, { 48.4, 62.7, 75.2, 87.2 } },
                           { 7919.0, 48000.0, { 24.7, 37.8, 49.0, 59.4 } },
                           { 7001.0, 44100.0, { 24.0, 36.4, 47.9, 60.9 } },
                           // Periods just over a whole number of samples (26.02, 6.004): the sample
                           // peaks drift slowly against the period, which a limiter gain that
                           // followed them would turn into sidebands.
                           { 1695.0, 44100.0, { 38.7, 53.7, 66.9, 78.8 } },
                           { 7994.0, 48000.0, { 24.6, 37.7, 48.9, 59.6 } },
                           { 3001.0, 44100.0, { 0.0, 0.0, 0.0, 0.0 } } };

    for (const auto& tone : tones)
        for (int mode = 0; mode < 3; ++mode)
        {
            std::printf ("[ signal to alias ] %6.0f Hz at %5.0f Hz, %-5s", tone.frequency, tone.rate, modeNames[mode]);

            for (int osIndex = 0; osIndex < 4; ++osIndex)
            {
                const double clean = measureAliasing (tone.frequency, tone.rate, mode, osIndex, true);
                std::printf ("  %dx %6.1f dB", 1 << osIndex, clean);

                if (tone.hardAlone[osIndex] > 0.0)
                {
                    EXPECT_GE (clean, tone.hardAlone[osIndex] + (osIndex == 0 ? 8.0 : 15.0))
                        << tone.frequency << " Hz at " << tone.rate << " Hz, " << modeNames[mode] << " at "
                        << (1 << osIndex) << "x";
                }
            }

            std::printf ("\n");
        }
}

/** The magnitude response in dB at the given frequencies of the chain's impulse response. */
std::vector<double> magnitudeResponse (const Signal& impulseResponse, double rate, const std::vector<double>& at)
{
    std::vector<double> result;

    for (const double frequency : at)
    {
        double re = 0.0, im = 0.0;

        for (size_t i = 0; i < impulseResponse.size(); ++i)
        {
            re += impulseResponse[i] * std::cos (2.0 * pi * frequency * (double) i / rate);
            im -= impulseResponse[i] * std::sin (2.0 * pi * frequency * (double) i / rate);
        }

        result.push_back (10.0 * std::log10 (re * re + im * im));
    }

    return result;
}

TEST (CleanClipping, BelowTheKneeAnyMixIsFlatFrom200HzTo20kHz)
{
    // Hard with shape 0 is linear up to 0.95; an impulse of 0.25 stays under that in every filter.
    // The wet path's gain (1 / 0.95) differs from the dry one's, so a mix is only flat where both
    // line up in time as well as in level.
    std::vector<double> frequencies;
    for (double f = 200.0; f <= 20000.0; f *= 1.05)
        frequencies.push_back (f);
    frequencies.push_back (20000.0);

    for (const double rate : { 44100.0, 48000.0 })
        for (int osIndex = 0; osIndex < 4; ++osIndex)
            for (const float mix : { 100.0f, 50.0f, 25.0f })
            {
                std::vector<Signal> x { Signal (16384, 0.0f) };
                x[0][100] = 0.25f;
                TestChain chain (rate, 512, 1, true, osIndex);
                chain.run (x, ClipCurve::hard, valuesFor (0.0f, 0.0f, 0.0f, 0.0f, mix));

                const auto response = magnitudeResponse (x[0], rate, frequencies);
                const auto [lowest, highest] = std::minmax_element (response.begin(), response.end());
                const double middle = 0.5 * (*lowest + *highest);
                EXPECT_LE (*highest - middle, 0.05)
                    << rate << " Hz, " << (1 << osIndex) << "x, mix " << mix << ": " << *lowest << " … " << *highest;
            }
}

TEST (CleanClipping, LatencyIsWholeLinesUpAndAddsAtMostOneMillisecond)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (int osIndex = 0; osIndex < 4; ++osIndex)
        {
            TestChain classic (rate, 512, 1, false, osIndex);
            TestChain clean (rate, 512, 1, true, osIndex);
            EXPECT_LE (clean.latency - classic.latency, 0.001 * rate) << rate << " Hz, " << (1 << osIndex) << "x";

            // Linear phase about the latency: the impulse response is symmetric around it.
            std::vector<Signal> x { Signal (4096, 0.0f) };
            x[0][1000] = 0.25f;
            clean.run (x, ClipCurve::hard, valuesFor (0.0f, 0.0f, 0.0f, 0.0f, 100.0f));
            const int centre = 1000 + clean.latency;
            const auto peak = std::max_element (x[0].begin(), x[0].end(),
                                                [] (float a, float b) { return std::abs (a) < std::abs (b); });
            EXPECT_EQ (peak - x[0].begin(), centre) << rate << " Hz, " << (1 << osIndex) << "x";

            float asymmetry = 0.0f;
            for (int k = 1; k < 40; ++k)
                asymmetry = std::max (asymmetry, std::abs (x[0][(size_t) (centre + k)] - x[0][(size_t) (centre - k)]));

            // All but the 18 Hz high-pass, whose impulse response leaves a tail of about
            // 2π · 18 · √2 / rate times the impulse on one side only.
            EXPECT_LT (asymmetry, 0.25f * 200.0f / (float) rate) << rate << " Hz, " << (1 << osIndex) << "x";
        }
}

TEST (CleanClipping, SamplePeaksStayAtOrUnderCeilingTimesMaster)
{
    for (int mode = 0; mode < 3; ++mode)
        for (int osIndex = 0; osIndex < 4; ++osIndex)
            for (const float masterDb : { 0.0f, -3.7f })
            {
                // Sines and noise 18 dB into the clipper, the curve's own limit above the ceiling.
                const double rate = 48000.0;
                juce::Random random (7);
                std::vector<Signal> x { Signal (48000), Signal (48000) };

                for (int c = 0; c < 2; ++c)
                    for (size_t i = 0; i < x[0].size(); ++i)
                        x[(size_t) c][i] =
                            0.6f * (float) std::sin (2.0 * pi * (c == 0 ? 97.0 : 5311.0) * (double) i / rate)
                            + 0.4f * (2.0f * random.nextFloat() - 1.0f);

                const auto values = valuesFor (18.0f, 60.0f, -2.5f, 3.0f, 100.0f, 30.0f, 50.0f, masterDb);
                TestChain chain (rate, 512, 2, true, osIndex);
                chain.run (x, mode, values);

                const float bound = values[ClipperChain::ceiling] * values[ClipperChain::masterGain];
                float peak = 0.0f;
                for (const auto& channel : x)
                    for (const float v : channel)
                        peak = std::max (peak, std::abs (v));

                EXPECT_LE (peak, bound) << modeNames[mode] << " at " << (1 << osIndex) << "x, master " << masterDb;
                EXPECT_GT (peak, 0.9f * bound) << "the test does not reach the ceiling";
            }
}

TEST (CleanClipping, AnySplitIntoBlocksGivesTheSameBits)
{
    // Every value moves, the shape and the ceiling included, in both channels at every factor.
    const double rate = 44100.0;
    const int length = 3000;
    juce::Random random (11);
    std::vector<Signal> input { Signal (length), Signal (length) };
    std::array<std::vector<float>, ClipperChain::numValues> ramps;

    for (auto& channel : input)
        for (auto& v : channel)
            v = 1.5f * (2.0f * random.nextFloat() - 1.0f);

    const auto from = valuesFor (0.0f, 0.0f, -6.0f, -3.0f, 30.0f, -50.0f, 0.0f, 2.0f);
    const auto to = valuesFor (9.0f, 100.0f, 0.0f, 6.0f, 100.0f, 80.0f, 100.0f, -2.0f);

    for (size_t k = 0; k < ClipperChain::numValues; ++k)
    {
        ramps[k].resize ((size_t) length);
        for (int i = 0; i < length; ++i)
            ramps[k][(size_t) i] = from[k] + (to[k] - from[k]) * (float) i / (float) length;
    }

    for (int mode = 0; mode < 3; ++mode)
        for (int osIndex = 0; osIndex < 4; ++osIndex)
        {
            std::vector<std::vector<Signal>> outputs;

            for (const int block : { 512, 37, 1 })
            {
                auto x = input;
                TestChain chain (rate, 512, 2, true, osIndex);

                for (int start = 0; start < length; start += block)
                {
                    const int n = std::min (block, length - start);
                    float* pointers[2] = { x[0].data() + start, x[1].data() + start };
                    ClipperChain::RampingValues values;

                    for (size_t k = 0; k < ClipperChain::numValues; ++k)
                        values[k] = ramps[k].data() + start;

                    chain.chain.process (pointers, 2, n, mode, osIndex, values);
                }

                outputs.push_back (x);
            }

            for (size_t split = 1; split < outputs.size(); ++split)
                for (int c = 0; c < 2; ++c)
                    EXPECT_EQ (0, std::memcmp (outputs[0][(size_t) c].data(), outputs[split][(size_t) c].data(),
                                               sizeof (float) * (size_t) length))
                        << modeNames[mode] << " at " << (1 << osIndex) << "x, split " << split << ", channel " << c;
        }
}

/** A Kaiser-windowed sinc (beta 10, halfWidth base-rate samples on either side) with its cut-off
    at cutoff times the base rate, scaled to unit gain at 0 Hz when summed over the base rate.
*/
double windowedSinc (double t, double cutoff, double halfWidth)
{
    if (std::abs (t) >= halfWidth)
        return 0.0;

    const auto besselI0 = [] (double x)
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 40; ++k)
            sum += (term *= (x / (2.0 * k)) * (x / (2.0 * k)));
        return sum;
    };

    const double beta = 10.0, ratio = t / halfWidth;
    const double window = besselI0 (beta * std::sqrt (1.0 - ratio * ratio)) / besselI0 (beta);
    const double x = 2.0 * pi * cutoff * t;
    return 2.0 * cutoff * (x == 0.0 ? 1.0 : std::sin (x) / x) * window;
}

TEST (CleanClipping, FollowsTheCurveAndCeilingEvaluatedAtSixtyFourTimesTheRate)
{
    // The reference: the front end, then the signal to clip and the low band reconstructed at 64
    // times the rate, the curve and the ceiling applied there sample by sample with the values of
    // their base-rate sample, the result band-limited to 20 kHz and read at the chain's latency
    // before its limiter, then that limiter. Low-frequency sines driven well into the curve, with
    // the shape, the ceiling and the output gain moving all along, and full low protect.
    //
    // Held by the curve's own limits under a ceiling that moves above them, nothing rings over
    // the ceiling and the limiter rests: the two agree closely. Held by the ceiling, the band-limited
    // result rings over it in both, a little differently (the reference is cut at 20 kHz, the chain
    // lets its down filter's band edge through), and each limiter holds its own gain for 20 ms: the
    // two agree within that.
    const double rate = 48000.0;
    const int length = 4000, over = 64, halfWidth = 16;

    struct Case
    {
        const char* name;
        float ceilingFrom, ceilingTo, outputFrom, outputTo, goodTo;
    };

    for (const auto& test : { Case { "under the ceiling", -1.0f, 0.0f, -4.5f, -5.0f, -50.0f },
                              Case { "at the ceiling", -4.5f, -2.5f, 2.5f, 1.5f, -36.0f } })
    {
        SCOPED_TRACE (test.name);
        std::vector<ClipperChain::SteadyValues> perSample ((size_t) length);
        for (int i = 0; i < length; ++i)
        {
            const float t = (float) i / (float) length;
            perSample[(size_t) i] =
                valuesFor (6.0f, 30.0f + 50.0f * t, test.ceilingFrom + (test.ceilingTo - test.ceilingFrom) * t,
                           test.outputFrom + (test.outputTo - test.outputFrom) * t, 100.0f, 0.0f, 100.0f);
        }

        Signal input ((size_t) length);
        for (int i = 0; i < length; ++i)
            input[(size_t) i] =
                (float) (0.7 * std::sin (2.0 * pi * 150.0 * i / rate) + 0.5 * std::sin (2.0 * pi * 410.0 * i / rate));

        // The front end in double precision: gain, the 18 Hz high-pass, the 150 Hz band.
        std::vector<double> pre ((size_t) length), low ((size_t) length);
        {
            const auto dc = BiquadDesign::highPass (rate, 18.0), lowPass = BiquadDesign::lowPass (rate, 150.0);
            double d1 = 0, d2 = 0, l1 = 0, l2 = 0;

            for (int i = 0; i < length; ++i)
            {
                const auto& v = perSample[(size_t) i];
                const double x = (double) input[(size_t) i] * v[ClipperChain::inputGain];
                const double y = dc[0] * x + d1;
                d1 = dc[1] * x - dc[3] * y + d2;
                d2 = dc[2] * x - dc[4] * y;
                const double band = lowPass[0] * y + l1;
                l1 = lowPass[1] * y - lowPass[3] * band + l2;
                l2 = lowPass[2] * y - lowPass[4] * band;
                const double lowPart = band * v[ClipperChain::lowProtect];
                pre[(size_t) i] = y - 0.28 * lowPart;
                low[(size_t) i] = 0.2 * lowPart;
            }
        }

        // The interpolator's phase r of 64: taps[r][k] weighs base-rate sample i − halfWidth + 1 + k
        // for the point r / 64 after sample i; the band limit's taps at the same points.
        std::vector<std::vector<double>> interpolator ((size_t) over), bandLimit ((size_t) over);
        for (int r = 0; r < over; ++r)
            for (int k = 0; k < 2 * halfWidth; ++k)
            {
                const double t = (double) r / over - (double) (k - halfWidth + 1);
                interpolator[(size_t) r].push_back (windowedSinc (t, 0.5, halfWidth));
                bandLimit[(size_t) r].push_back (windowedSinc (t, 20000.0 / rate, halfWidth) / over);
            }

        const auto reconstruct = [&] (const std::vector<double>& x, int i, int r)
        {
            double sum = 0.0;
            for (int k = 0; k < 2 * halfWidth; ++k)
            {
                const int at = i - halfWidth + 1 + k;
                if (at >= 0 && at < length)
                    sum += x[(size_t) at] * interpolator[(size_t) r][(size_t) k];
            }
            return sum;
        };

        const int limiterLatency = SamplePeakLimiter::rampLengthFor (rate) - 1;

        for (int mode = 0; mode < 3; ++mode)
        {
            std::vector<double> clipped ((size_t) (length * over));
            for (int i = 0; i < length; ++i)
                for (int r = 0; r < over; ++r)
                {
                    const auto& v = perSample[(size_t) i];
                    const float u = (float) reconstruct (pre, i, r), b = (float) reconstruct (low, i, r);
                    const float o = v[ClipperChain::outputGain], c = v[ClipperChain::ceiling];
                    clipped[(size_t) (i * over + r)] =
                        std::clamp (o * (clipCurve (mode, u, v[ClipperChain::shape]) + b), -c, c);
                }

            for (int osIndex = 0; osIndex < 4; ++osIndex)
            {
                std::vector<Signal> x { input };
                TestChain chain (rate, 512, 1, true, osIndex);

                for (int start = 0; start < length; start += 512)
                {
                    const int n = std::min (512, length - start);
                    std::array<std::vector<float>, ClipperChain::numValues> arrays;
                    ClipperChain::RampingValues values;

                    for (size_t k = 0; k < ClipperChain::numValues; ++k)
                    {
                        for (int i = 0; i < n; ++i)
                            arrays[k].push_back (perSample[(size_t) (start + i)][k]);
                        values[k] = arrays[k].data();
                    }

                    float* pointers[1] = { x[0].data() + start };
                    chain.chain.process (pointers, 1, n, mode, osIndex, values);
                }

                // Band-limited at the base-rate points, the path's latency before the limiter back.
                const int delay = chain.latency - limiterLatency;
                Signal reference ((size_t) length, 0.0f), bounds ((size_t) length);

                for (int n = delay + halfWidth; n < length; ++n)
                {
                    double sum = 0.0;
                    for (int k = 0; k < 2 * halfWidth; ++k)
                        for (int r = 0; r < over; ++r)
                        {
                            // Points r / 64 after base-rate sample n − delay − halfWidth + 1 + k.
                            const int at = (n - delay - halfWidth + 1 + k) * over - r;
                            if (at >= 0 && at < length * over)
                                sum += clipped[(size_t) at] * bandLimit[(size_t) r][(size_t) k];
                        }
                    reference[(size_t) n] = (float) sum;
                }

                for (int n = 0; n < length; ++n)
                    bounds[(size_t) n] = perSample[(size_t) n][ClipperChain::ceiling];

                SamplePeakLimiter limiter;
                limiter.prepare (rate, length);
                float* channel[1] = { reference.data() };
                limiter.process (channel, 1, length, bounds.data());

                double error = 0.0, power = 0.0, largest = 0.0;
                for (int i = 1000; i < length - 200; ++i)
                {
                    const double difference = (double) x[0][(size_t) i] - reference[(size_t) i];
                    error += difference * difference;
                    power += (double) reference[(size_t) i] * reference[(size_t) i];
                    largest = std::max (largest, std::abs (difference));
                }

                const double errorDb = 10.0 * std::log10 (error / power);
                std::printf ("[ against 64x ] %-17s %-5s %dx: error %.1f dB of the signal, largest %.5f\n", test.name,
                             modeNames[mode], 1 << osIndex, errorDb, largest);
                EXPECT_LT (errorDb, test.goodTo) << modeNames[mode] << " at " << (1 << osIndex) << "x";
            }
        }
    }
}

TEST (SamplePeakLimiter, BurstsAfterQuietStretchesGiveTheSameBitsForAnySplitIntoBlocks)
{
    // Overshooting bursts between quiet stretches longer than every hold: blocks that need nothing
    // skip the gain's work, and the holds must still end at the same sample for any split.
    const double rate = 48000.0;
    const int length = 96000;
    Signal input ((size_t) length);
    juce::Random random (5);

    for (auto& v : input)
        v = 0.1f * (2.0f * random.nextFloat() - 1.0f);

    for (const int start : { 3000, 17000, 40111, 71234 })
        for (int i = start; i < start + 2400; ++i)
            input[(size_t) i] = (1.0f + 0.3f * random.nextFloat()) * (i % 2 == 0 ? 1.0f : -1.0f);

    const std::vector<float> bounds ((size_t) length, 1.0f);
    std::vector<Signal> outputs;

    for (const int block : { 4096, 512, 37, 1 })
    {
        Signal x = input;
        SamplePeakLimiter limiter;
        limiter.prepare (rate, block);

        for (int start = 0; start < length; start += block)
        {
            float* channel[1] = { x.data() + start };
            limiter.process (channel, 1, std::min (block, length - start), bounds.data() + start);
        }

        outputs.push_back (x);
    }

    for (size_t k = 1; k < outputs.size(); ++k)
        EXPECT_EQ (outputs[k], outputs[0]) << "split " << k;
}

TEST (CleanCurve, MeanIsTheAverageOfCurveAndCeilingAlongTheSegment)
{
    // Random segments, gains, low bands, ceilings and shapes; the average by 4096 points along each.
    juce::Random random (3);
    const auto between = [&random] (float low, float high) { return low + (high - low) * random.nextFloat(); };

    for (int mode = 0; mode < 3; ++mode)
    {
        double insideError = 0.0, crossingError = 0.0;
        int crossings = 0;

        for (int trial = 0; trial < 4000; ++trial)
        {
            const auto curve = ClipCurve::make (mode, between (1.0f, 8.0f));
            const float o = gain (between (-6.0f, 6.0f)), b = between (-0.2f, 0.2f), c = gain (between (-6.0f, 0.0f));
            const float u0 = between (-1.5f, 1.5f), u1 = u0 + between (-0.3f, 0.3f);

            const auto qOf = [&] (float u)
            {
                const Float1 x { u }, k { curve.k }, n { curve.norm }, a { curve.sineAmount };
                switch (mode)
                {
                    case 0:
                        return o * (CleanCurve::smooth<0> (x, k, n, a).v + b);
                    case 1:
                        return o * (CleanCurve::smooth<1> (x, k, n, a).v + b);
                    default:
                        return o * (CleanCurve::smooth<2> (x, k, n, a).v + b);
                }
            };

            Float1 lo, hi;
            const Float1 oo { o }, bb { b }, cc { c };
            switch (mode)
            {
                case 0:
                    CleanCurve::bounds<0> (oo, bb, cc, lo, hi);
                    break;
                case 1:
                    CleanCurve::bounds<1> (oo, bb, cc, lo, hi);
                    break;
                default:
                    CleanCurve::bounds<2> (oo, bb, cc, lo, hi);
                    break;
            }

            double dense = 0.0;
            bool crosses = false;
            for (int p = 0; p < 4096; ++p)
            {
                const double v = qOf (u0 + (u1 - u0) * (float) ((p + 0.5) / 4096.0));
                crosses = crosses || v < lo.v || v > hi.v;
                dense += std::clamp (v, (double) lo.v, (double) hi.v);
            }
            dense /= 4096.0;

            const Float1 args[] = { { u0 }, { u1 }, { qOf (u0) }, { qOf (u1) } };
            float mean = 0.0f;
            switch (mode)
            {
                case 0:
                    mean = CleanCurve::mean<0> (args[0], args[1], args[2], args[3], oo, bb, lo, hi, Float1 { curve.k },
                                                Float1 { curve.norm }, Float1 { curve.sineAmount })
                               .v;
                    break;
                case 1:
                    mean = CleanCurve::mean<1> (args[0], args[1], args[2], args[3], oo, bb, lo, hi, Float1 { curve.k },
                                                Float1 { curve.norm }, Float1 { curve.sineAmount })
                               .v;
                    break;
                default:
                    mean = CleanCurve::mean<2> (args[0], args[1], args[2], args[3], oo, bb, lo, hi, Float1 { curve.k },
                                                Float1 { curve.norm }, Float1 { curve.sineAmount })
                               .v;
                    break;
            }

            ASSERT_GE (mean, lo.v);
            ASSERT_LE (mean, hi.v);

            const double error = std::abs (mean - dense) / std::max (1.0e-3, (double) std::abs (hi.v - lo.v));
            if (crosses)
                crossingError = std::max (crossingError, error), ++crossings;
            else
                insideError = std::max (insideError, error);
        }

        std::printf ("[ mean ] %-5s largest error inside %.2e, across a bound %.2e (%d segments)\n", modeNames[mode],
                     insideError, crossingError, crossings);
        // Segments up to 0.3 long, where the curve bends hardest (k · 0.3 up to 2.8): Hard is exact
        // but for rounding, Soft and Punch within a few thousandths of the clamp's range.
        EXPECT_LT (insideError, mode == ClipCurve::hard ? 1.0e-5 : 1.0e-3) << modeNames[mode];
        EXPECT_LT (crossingError, mode == ClipCurve::hard ? 1.0e-5 : 5.0e-3) << modeNames[mode];
        EXPECT_GT (crossings, 500);
    }
}
} // namespace
