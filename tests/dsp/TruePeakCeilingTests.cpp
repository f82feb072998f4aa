// TruePeakCeiling against a plain whole-signal reference over a table of block sizes, its
// transparency under the bound, its reset, and the bound on driven square waves, a sweep and noise
// measured by a long band-limited reconstruction.
#include "dsp/TruePeakCeiling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

namespace
{
using Channels = std::vector<std::vector<float>>;

/** The long detector's points between a sample and the next (phases 1 … 7) by its folded taps,
    summed in the order the class comment fixes; x(j) is the input sample j samples back.
*/
template <typename Input>
std::array<float, 7> foldedPoints (const TruePeakCeiling::FoldedTaps& rows, Input x)
{
    constexpr int length = TruePeakCeiling::foldedLength, last = TruePeakCeiling::tapsPerPhase - 1;
    float totals[8] {};

    for (int r = 0; r < TruePeakCeiling::foldedRows; ++r)
    {
        float lanes[8];

        for (int l = 0; l < 8; ++l)
            for (int j = l; j < length; j += 8)
            {
                const float value = r < 4 ? x (j) + x (last - j) : x (j) - x (last - j);
                const float product = rows[(size_t) r][(size_t) j] * value;
                lanes[l] = j == l ? product : lanes[l] + product;
            }

        totals[r] = ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
    }

    return { totals[0] + totals[4], totals[1] + totals[5], totals[2] + totals[6], totals[3] + totals[7],
             totals[2] - totals[6], totals[1] - totals[5], totals[0] - totals[4] };
}

/** The stage written out over the whole signal, one sample after another: every sum, minimum and
    average taken afresh.
*/
Channels referenceStage (const Channels& input, const std::vector<float>& thresholds, double sampleRate)
{
    constexpr int taps = TruePeakCeiling::tapsPerPhase;
    constexpr int bandLength = TruePeakCeiling::topBandLength, bandHalf = TruePeakCeiling::topBandHalf;
    const auto folded = TruePeakCeiling::designFoldedTaps (TruePeakCeiling::designTaps());
    const auto meter = TruePeakCeiling::designMeterTaps (sampleRate);
    const auto lowPass = TruePeakCeiling::designTopBandTaps();
    const int ramp = std::max (12, (int) (sampleRate * 0.00025 + 0.5));
    const int hold = (int) (sampleRate * 0.5 + 0.5);
    const int detectorLatency = taps / 2 + ramp - 1;
    const int n = (int) input[0].size();
    const size_t channels = input.size();

    const auto at = [&] (int c, int i) { return i >= 0 && i < n ? input[(size_t) c][(size_t) i] : 0.0f; };

    // cut[i]: whether the top band is out at sample i: a sample within the hold after one that
    // came near the threshold, or after one the detector read near it 4 samples before.
    std::vector<bool> sampleNear ((size_t) n), detectorNear ((size_t) n), cut ((size_t) n), wholeCut ((size_t) n);
    // detected[c][i]: what the detector reads at sample i, the input's sample i − bandHalf after the cut.
    Channels detected (channels, std::vector<float> ((size_t) n));
    const auto detectedAt = [&] (int c, int i) { return i >= 0 ? detected[(size_t) c][(size_t) i] : 0.0f; };
    std::vector<float> between ((size_t) n), need ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        const float trigger = thresholds[(size_t) i] * TruePeakCeiling::triggerRatio;
        for (size_t c = 0; c < channels; ++c)
            sampleNear[(size_t) i] = sampleNear[(size_t) i] || std::abs (at ((int) c, i)) > trigger;

        bool isCut = false;
        for (int j = std::max (0, i - hold + 1); j <= i; ++j)
            isCut = isCut || sampleNear[(size_t) j] || (j >= 4 && detectorNear[(size_t) j - 4]);
        cut[(size_t) i] = isCut;

        int cutCount = 0;
        for (int j = std::max (0, i - bandHalf + 1); j <= i; ++j)
            cutCount += cut[(size_t) j] ? 1 : 0;
        wholeCut[(size_t) i] = cutCount == bandHalf;

        for (size_t c = 0; c < channels; ++c)
        {
            float x = at ((int) c, i - bandHalf);
            if (cutCount > 0)
            {
                float low = 0.0f;
                for (int k = 0; k < bandLength; ++k)
                    low += lowPass[(size_t) k] * at ((int) c, i - k);
                x -= (float) cutCount / (float) bandHalf * (x - low);
            }
            detected[c][(size_t) i] = x;
        }

        float peakBetween = 0.0f, peakHere = 0.0f;

        for (size_t c = 0; c < channels; ++c)
        {
            peakHere = std::max (peakHere, std::abs (detectedAt ((int) c, i - taps / 2)));

            for (float point : foldedPoints (folded, [&] (int k) { return detectedAt ((int) c, i - k); }))
                peakBetween = std::max (peakBetween, std::abs (point));

            for (int p = 0; p < TruePeakCeiling::meterPhases; ++p)
            {
                float point = 0.0f;
                for (int k = 0; k < meter.rows; ++k)
                    point += meter.taps[(size_t) p][(size_t) k] * detectedAt ((int) c, i - taps / 2 + meter.centre - k);
                peakBetween = std::max (peakBetween, std::abs (point));
            }
        }

        between[(size_t) i] = peakBetween;
        const float peak = std::max (peakHere, std::max (peakBetween, i > 0 ? between[(size_t) i - 1] : 0.0f));
        detectorNear[(size_t) i] = peak > trigger;
        // A sample read near the threshold without its top band wholly cut gets a lower bound.
        const bool uncut = detectorNear[(size_t) i] && (i < taps / 2 || ! wholeCut[(size_t) (i - taps / 2)]);
        const float bound =
            thresholds[(size_t) i] * TruePeakCeiling::margin * (uncut ? TruePeakCeiling::uncutMargin : 1.0f);
        need[(size_t) i] = peak > bound ? bound / peak : 1.0f;
    }

    constexpr std::int64_t unit = std::int64_t { 1 } << 30;
    std::vector<std::int64_t> units ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        float smallest = 1.0f;
        for (int j = std::max (0, i - ramp + 1); j <= i; ++j)
            smallest = std::min (smallest, need[(size_t) j]);
        units[(size_t) i] = (std::int64_t) ((double) smallest * (double) unit);
    }

    Channels output (channels, std::vector<float> ((size_t) n));

    for (int i = 0; i < n; ++i)
    {
        std::int64_t sum = 0;
        for (int j = i - ramp + 1; j <= i; ++j)
            sum += j >= 0 ? units[(size_t) j] : unit;

        const float gain = (float) ((double) sum / (double) (unit * ramp));

        for (size_t c = 0; c < channels; ++c)
            output[c][(size_t) i] = detectedAt ((int) c, i - detectorLatency) * gain;
    }

    return output;
}

/** Runs the stage over the signal in blocks of the given sizes, repeated to the end. */
Channels runStage (TruePeakCeiling& stage, Channels signal, const std::vector<float>& thresholds,
                   const std::vector<int>& blockSizes, float* taken = nullptr)
{
    const int n = (int) signal[0].size();
    float total = 0.0f;

    for (int start = 0, b = 0; start < n; ++b)
    {
        const int count = std::min (blockSizes[(size_t) b % blockSizes.size()], n - start);
        float* channels[2] = { signal[0].data() + start, signal.back().data() + start };
        total += stage.process (channels, (int) signal.size(), count, thresholds.data() + start);
        start += count;
    }

    if (taken != nullptr)
        *taken = total;

    return signal;
}

enum class Kind
{
    square1k,
    square7k,
    sweep,
    noise
};

/** A full-scale test signal driven by 12 dB into a hard clip at the ceiling, as the chain's
    ceiling would leave it.
*/
Channels drivenSignal (Kind kind, double rate, double seconds, float ceiling)
{
    const int n = (int) (rate * seconds);
    Channels signal (2, std::vector<float> ((size_t) n));
    std::mt19937 random (7);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    const double pi = 3.141592653589793, drive = 3.981071705534972;

    for (int i = 0; i < n; ++i)
    {
        const double t = (double) i / rate;
        double left = 0.0, right = 0.0;

        switch (kind)
        {
            case Kind::square1k:
                left = right = std::sin (2.0 * pi * 1000.0 * t) >= 0.0 ? 1.0 : -1.0;
                break;
            case Kind::square7k:
                left = right = std::sin (2.0 * pi * 7000.0 * t) >= 0.0 ? 1.0 : -1.0;
                break;
            case Kind::sweep:
            {
                const double k = std::log (1000.0) / seconds;
                left = right = std::sin (2.0 * pi * 20.0 / k * (std::exp (k * t) - 1.0));
                break;
            }
            case Kind::noise:
                left = uniform (random);
                right = uniform (random);
                break;
        }

        signal[0][(size_t) i] = (float) std::clamp (left * drive, (double) -ceiling, (double) ceiling);
        signal[1][(size_t) i] = (float) std::clamp (right * drive, (double) -ceiling, (double) ceiling);
    }

    return signal;
}

/** The largest magnitude of a 16× band-limited reconstruction (Kaiser-windowed sinc, beta 10,
    128 taps per phase, cut-off 0.999 of the Nyquist frequency), leaving out the first and last
    skip samples.
*/
double reconstructedPeak (const Channels& signal, int skip)
{
    constexpr int factor = 16, taps = 128, half = taps / 2;
    const double pi = 3.141592653589793, beta = 10.0, cutoff = 0.999;

    const auto besselI0 = [] (double x)
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 100; ++k)
        {
            term *= (x * x / 4.0) / (double) (k * k);
            sum += term;
        }
        return sum;
    };

    std::vector<std::vector<double>> table (factor, std::vector<double> (taps));
    for (int p = 0; p < factor; ++p)
        for (int k = 0; k < taps; ++k)
        {
            const double u = (double) (k - half) + (double) p / factor;
            const double r = u / (double) half;
            const double window =
                std::abs (r) < 1.0 ? besselI0 (beta * std::sqrt (1.0 - r * r)) / besselI0 (beta) : 0.0;
            table[(size_t) p][(size_t) k] = (u == 0.0 ? 1.0 : std::sin (pi * cutoff * u) / (pi * u)) * window;
        }

    double peak = 0.0;
    for (const auto& channel : signal)
    {
        const int n = (int) channel.size();
        for (int i = skip; i < n - skip; ++i)
            for (int p = 0; p < factor; ++p)
            {
                double sum = 0.0;
                for (int k = 0; k < taps; ++k)
                {
                    const int j = i + half - k;
                    if (j >= 0 && j < n)
                        sum += table[(size_t) p][(size_t) k] * channel[(size_t) j];
                }
                peak = std::max (peak, std::abs (sum));
            }
    }

    return peak;
}

/** The largest magnitude that a BS.1770 meter reads as libebur128 builds it: a 49-tap
    Hann-windowed sinc at 4× below 96 kHz, 2× below 192 kHz, the samples themselves above; the
    first and last skip samples left out.
*/
double meterPeak (const Channels& signal, double rate, int skip)
{
    const int factor = rate < 96000.0 ? 4 : rate < 192000.0 ? 2 : 1, taps = 49, half = taps / 2;
    const double pi = 3.141592653589793;

    std::vector<double> kernel ((size_t) taps);
    for (int j = 0; j < taps; ++j)
    {
        const double m = (double) (j - half) * pi / factor;
        kernel[(size_t) j] = (j == half ? 1.0 : std::sin (m) / m) * 0.5 * (1.0 - std::cos (2.0 * pi * j / (taps - 1)));
    }

    double peak = 0.0;
    for (const auto& channel : signal)
    {
        const int n = (int) channel.size();
        for (int point = skip * factor; point < (n - skip) * factor; ++point)
        {
            // The upsampled stream holds the samples at multiples of factor, zeros between.
            double sum = 0.0;
            for (int j = 0; j < taps; ++j)
            {
                const int at = point + half - j;
                if (at % factor == 0 && at >= 0 && at / factor < n)
                    sum += kernel[(size_t) j] * channel[(size_t) (at / factor)];
            }
            peak = std::max (peak, std::abs (sum));
        }
    }

    return peak;
}

double decibels (double gain) { return 20.0 * std::log10 (gain); }

TEST (TruePeakCeiling, MatchesTheWholeSignalReferenceWhateverTheBlockSizes)
{
    // One rate for each kind of meter interpolator: 4×, 2× and none; and 88.2 kHz, whose ramp of 22
    // samples is not a whole number of lanes.
    for (const double rate : { 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        const auto stereo = drivenSignal (Kind::noise, rate, 0.05, 1.0f);

        // A threshold that moves, so that block boundaries fall in its ramp as well.
        std::vector<float> thresholds (stereo[0].size());
        for (size_t i = 0; i < thresholds.size(); ++i)
            thresholds[i] = 0.9f - 0.3f * (float) i / (float) thresholds.size();

        for (const size_t channelCount : { size_t { 2 }, size_t { 1 } })
        {
            const Channels signal (stereo.begin(), stereo.begin() + (std::ptrdiff_t) channelCount);
            const auto expected = referenceStage (signal, thresholds, rate);

            const std::vector<std::vector<int>> blockSizeTable = { { 1 }, { 7 }, { 64 }, { 512 }, { 300, 1, 211 } };

            for (const auto& sizes : blockSizeTable)
            {
                TruePeakCeiling stage;
                stage.prepare (rate);
                const auto output = runStage (stage, signal, thresholds, sizes);

                for (size_t c = 0; c < channelCount; ++c)
                    ASSERT_EQ (0, std::memcmp (expected[c].data(), output[c].data(), output[c].size() * sizeof (float)))
                        << "blocks of " << sizes[0] << ", " << channelCount << " channels, channel " << c << " at "
                        << rate;
            }
        }
    }
}

TEST (TruePeakCeiling, FoldedDetectorReadsEveryDesignedPhase)
{
    const auto phases = TruePeakCeiling::designTaps();
    const auto folded = TruePeakCeiling::designFoldedTaps (phases);
    std::mt19937 random (11);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);

    for (int trial = 0; trial < 20; ++trial)
    {
        std::array<float, TruePeakCeiling::tapsPerPhase> x {};
        for (auto& sample : x)
            sample = uniform (random);

        const auto points = foldedPoints (folded, [&] (int k) { return x[(size_t) k]; });

        for (int p = 1; p < TruePeakCeiling::phases; ++p)
        {
            double direct = 0.0;
            for (int k = 0; k < TruePeakCeiling::tapsPerPhase; ++k)
                direct += (double) phases[(size_t) p][(size_t) k] * (double) x[(size_t) k];

            EXPECT_NEAR (direct, points[(size_t) p - 1], 2.0e-6) << "phase " << p;
        }
    }
}

TEST (TruePeakCeiling, PassesASignalUnderTheBoundUntouchedOnlyDelayed)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        TruePeakCeiling stage;
        stage.prepare (rate);
        const int latency = stage.getLatency();
        EXPECT_LE (latency, (int) (rate * 0.0015)) << rate;

        // Both sines peak 0.5 dB under the bound between their samples too; they fade in, as a
        // sine that starts at full level overshoots between its first samples.
        const int n = 8192;
        Channels signal (2, std::vector<float> ((size_t) n));
        for (int i = 0; i < n; ++i)
        {
            const double fade = std::min (1.0, i / 2000.0);
            signal[0][(size_t) i] = (float) (0.84 * fade * std::sin (0.9 * 3.141592653589793 * i));
            signal[1][(size_t) i] = (float) (0.84 * fade * std::sin (0.01 * i));
        }

        const std::vector<float> thresholds ((size_t) n, 0.891251f);
        float taken = -1.0f;
        const auto output = runStage (stage, signal, thresholds, { 512 }, &taken);

        EXPECT_EQ (0.0f, taken) << rate;
        for (size_t c = 0; c < 2; ++c)
        {
            EXPECT_TRUE (
                std::all_of (output[c].begin(), output[c].begin() + latency, [] (float v) { return v == 0.0f; }));
            EXPECT_EQ (
                0, std::memcmp (signal[c].data(), output[c].data() + latency, (size_t) (n - latency) * sizeof (float)))
                << rate;
        }
    }
}

TEST (TruePeakCeiling, ResetForgetsEverythingAndKeepsTheLatency)
{
    TruePeakCeiling stage;
    stage.prepare (44100.0);
    const int latency = stage.getLatency();

    const auto noise = drivenSignal (Kind::noise, 44100.0, 0.02, 1.0f);
    const std::vector<float> thresholds (noise[0].size(), 0.5f);
    runStage (stage, noise, thresholds, { 128 });

    stage.reset();
    EXPECT_EQ (latency, stage.getLatency());

    const Channels silence (2, std::vector<float> (noise[0].size(), 0.0f));
    const auto output = runStage (stage, silence, thresholds, { 128 });

    for (const auto& channel : output)
        EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float v) { return v == 0.0f; }));
}

TEST (TruePeakCeiling, HoldsDrivenSignalsNearTheCeilingBetweenTheSamples)
{
    struct Case
    {
        Kind kind;
        double rate;
    };

    // Content close to the Nyquist frequency (the top of the sweep, clipped noise) is what the top
    // band's cut is for: a 64-tap detector alone leaves about 1 dB there.
    const Case cases[] = { { Kind::square1k, 44100.0 }, { Kind::square7k, 44100.0 }, { Kind::square1k, 96000.0 },
                           { Kind::square7k, 48000.0 }, { Kind::sweep, 48000.0 },    { Kind::noise, 48000.0 },
                           { Kind::sweep, 44100.0 },    { Kind::noise, 96000.0 } };

    const float ceiling = 0.891251f;

    for (const auto& testCase : cases)
    {
        const auto input = drivenSignal (testCase.kind, testCase.rate, 0.25, ceiling);
        const double before = decibels (reconstructedPeak (input, 0) / ceiling);

        TruePeakCeiling stage;
        stage.prepare (testCase.rate);
        const std::vector<float> thresholds (input[0].size(), ceiling);
        const auto output = runStage (stage, input, thresholds, { 512 });
        const double after = decibels (reconstructedPeak (output, (int) (testCase.rate * 0.005)) / ceiling);

        EXPECT_LE (after, 0.3) << (int) testCase.kind << " at " << testCase.rate;
        EXPECT_LT (after, before) << (int) testCase.kind << " at " << testCase.rate;
    }
}

// Meters switch to 2× interpolation from 96 kHz, which reads bright material higher than 4× does.
TEST (TruePeakCeiling, DrivenNoiseReadsUnderTheCeilingOnAMeterAtEveryRate)
{
    const float ceiling = 0.891251f;

    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        const auto input = drivenSignal (Kind::noise, rate, 0.1, ceiling);

        TruePeakCeiling stage;
        stage.prepare (rate);
        const std::vector<float> thresholds (input[0].size(), ceiling);
        const auto output = runStage (stage, input, thresholds, { 512 });

        EXPECT_LE (decibels (meterPeak (output, rate, (int) (rate * 0.005)) / ceiling), 0.05) << rate;
    }
}
} // namespace
