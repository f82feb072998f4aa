// The cost of processBlock (stereo, 48 kHz) for every oversampling choice, mode and three block
// sizes, beside the bare oversampler with the same settings (up and down, nothing between) and the
// same with the processor's curve loop between up and down. After the runs a table gives, at 2x,
// 4x and 8x, the ratio of each processor figure to the bare oversampler and what the curve alone
// adds to it, and a second one the 1x figures of the three modes, with the cost of the DC
// blocker's recursion alone, which bounds the processor from below at 1x. A last table sets
// Clean clipping against Classic and against a clipper built plainly on the framework's oversampler.
#include "LoopedSource.h"
#include "PluginProcessor.h"
#include "RatioReporter.h"
#include "dsp/ClipperCurves.h"
#include "dsp/LoudnessMeter.h"
#include "dsp/Oversampler.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int numChannels = 2;
constexpr float defaultShape = 1.0f + 0.07f * 40.0f; // the default "shape" of 40 %

/** A loud, changing stereo signal, so the filters see real audio. */
LoopedSource makeSource()
{
    juce::Random random (3);

    return LoopedSource (
        numChannels,
        [&random] (int i)
        {
            return 0.8f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 70.0 * i / sampleRate)
                   + 0.4f * (random.nextFloat() * 2.0f - 1.0f);
        });
}

void setCounters (benchmark::State& state, int blockSize)
{
    state.counters["ns_per_frame"] = benchmark::Counter (
        (double) blockSize * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] =
        benchmark::Counter ((double) blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

/** Prepares the processor for blockSize and times processBlock on the looped source. */
void runProcessor (benchmark::State& state, OstrelAudioProcessor& processor, int blockSize)
{
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    auto source = makeSource();
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        source.next (block);
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    setCounters (state, blockSize);
}

void BM_Process (benchmark::State& state)
{
    const int osIndex = (int) state.range (0), mode = (int) state.range (1), blockSize = (int) state.range (2);

    OstrelAudioProcessor processor;
    processor.setParamValue ("oversampling", (float) osIndex);
    processor.setParamValue ("mode", (float) mode);
    runProcessor (state, processor, blockSize);
}

/** One block of the bare oversampler: up and down, with the processor's curve loop on every
    oversampled sample when a curve is given. Not inlined, so that callgrind can count its
    instructions apart from the benchmark loop.
*/
__attribute__ ((noinline)) void bareBlock (Oversampler& oversampler, const ClipCurve* curve,
                                           juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    juce::dsp::AudioBlock<float> block (buffer);
    auto up = oversampler.processSamplesUp (block);

    if (curve != nullptr)
        for (size_t c = 0; c < up.getNumChannels(); ++c)
        {
            auto* data = up.getChannelPointer (c);
            const int n = (int) up.getNumSamples();

            if (curve->mode == ClipCurve::soft)
                curve->applyInPlace<ClipCurve::soft> (data, n);
            else if (curve->mode == ClipCurve::hard)
                curve->applyInPlace<ClipCurve::hard> (data, n);
            else
                curve->applyInPlace<ClipCurve::punch> (data, n);
        }

    oversampler.processSamplesDown (block);
}

/** The bare oversampler with the processor's settings (mode -1), or the same with the curve of a
    mode at the default shape between up and down: what the curve adds to the oversampler.
*/
void BM_Bare (benchmark::State& state)
{
    const int osIndex = (int) state.range (0), mode = (int) state.range (1), blockSize = (int) state.range (2);
    const auto curve = ClipCurve::make (juce::jmax (0, mode), defaultShape);

    Oversampler oversampler (numChannels, osIndex);
    oversampler.initProcessing (blockSize);

    auto source = makeSource();
    juce::AudioBuffer<float> buffer (numChannels, blockSize);

    for (auto _ : state)
    {
        source.next (buffer);
        bareBlock (oversampler, mode >= 0 ? &curve : nullptr, buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    setCounters (state, blockSize);
}

/** The DC blocker of both channels alone, sample by sample in double precision as the chain runs
    it, with its coefficients and state in registers: a recursion the chain must run, each output
    feeding the next through a multiply, a subtract and two adds. Its time per frame bounds from
    below any rendition of the chain that gives the same output.
*/
void BM_Recursion (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const auto coefficients = juce::dsp::IIR::Coefficients<double>::makeHighPass (sampleRate, 18.0);
    const double* c = coefficients->getRawCoefficients();
    const double b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[3], a2 = c[4];
    double s0[numChannels] {}, s1[numChannels] {};

    auto source = makeSource();
    juce::AudioBuffer<float> buffer (numChannels, blockSize);

    for (auto _ : state)
    {
        source.next (buffer);
        float* data[numChannels] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };
        double l0 = s0[0], l1 = s1[0], r0 = s0[1], r1 = s1[1];

        for (int i = 0; i < blockSize; ++i)
        {
            const double x = data[0][i], y = b0 * x + l0;
            l0 = (b1 * x - a1 * y) + l1;
            l1 = b2 * x - a2 * y;
            data[0][i] = (float) y;

            const double xr = data[1][i], yr = b0 * xr + r0;
            r0 = (b1 * xr - a1 * yr) + r1;
            r1 = b2 * xr - a2 * yr;
            data[1][i] = (float) yr;
        }

        s0[0] = l0, s1[0] = l1, s0[1] = r0, s1[1] = r1;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    setCounters (state, blockSize);
}

/** The default settings (Punch at 4x), block 512, with the true-peak ceiling off and on: what the
    option costs on a signal that keeps the ceiling busy.
*/
void BM_TruePeak (benchmark::State& state)
{
    constexpr int blockSize = 512;

    OstrelAudioProcessor processor;
    processor.setTruePeakCeiling (state.range (0) != 0);
    runProcessor (state, processor, blockSize);
}

/** The default settings (Punch at 4x), block 512, with delta listening off and on: what listening
    to the take-off costs (its own down path and the output stage's extra arithmetic).
*/
void BM_Delta (benchmark::State& state)
{
    constexpr int blockSize = 512;

    OstrelAudioProcessor processor;
    processor.setDeltaListening (state.range (0) != 0);
    runProcessor (state, processor, blockSize);
}

/** The default settings (Punch at 4x), block 512, with the loudness meter off and on: its two
    meters, input and output, on the audio thread.
*/
void BM_LoudnessMeter (benchmark::State& state)
{
    constexpr int blockSize = 512;

    OstrelAudioProcessor processor;
    processor.setLoudnessMeter (state.range (0) != 0);
    runProcessor (state, processor, blockSize);
}

/** One LoudnessMeter alone on stereo blocks of 512: its share of a core is ns/fr × 48000 / 1e9. */
void BM_MeterAlone (benchmark::State& state)
{
    constexpr int blockSize = 512;

    LoudnessMeter meter;
    meter.prepare (sampleRate, blockSize, numChannels);
    auto source = makeSource();
    juce::AudioBuffer<float> block (numChannels, blockSize);

    for (auto _ : state)
    {
        source.next (block);
        meter.process (block.getArrayOfReadPointers(), numChannels, blockSize);
        benchmark::DoNotOptimize (meter.getReadings());
    }

    setCounters (state, blockSize);
}

/** processBlock with Clean clipping on, every factor and mode, block 512: its cost beside
    BM_Process with the same arguments.
*/
void BM_Clean (benchmark::State& state)
{
    const int osIndex = (int) state.range (0), mode = (int) state.range (1);

    OstrelAudioProcessor processor;
    processor.setParamValue ("oversampling", (float) osIndex);
    processor.setParamValue ("mode", (float) mode);
    processor.setCleanClipping (true);
    runProcessor (state, processor, (int) state.range (2));
}

/** A clipper built the plain way on the framework, for scale: juce::dsp::Oversampling (half-band
    equiripple FIR, maximum quality, as the framework offers it) with a curve on every oversampled
    sample (mode 0: 2/π · atan, mode 1: a hard clip at −1 dB), stereo, block 512; at 1x the curve
    alone.
*/
void BM_FrameworkClipper (benchmark::State& state)
{
    const int osIndex = (int) state.range (0), mode = (int) state.range (1);
    constexpr int blockSize = 512;

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampling;

    if (osIndex > 0)
    {
        oversampling = std::make_unique<juce::dsp::Oversampling<float>> (
            numChannels, (size_t) osIndex, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        oversampling->initProcessing (blockSize);
    }

    auto source = makeSource();
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    const float ceiling = std::pow (10.0f, -1.0f / 20.0f);

    for (auto _ : state)
    {
        juce::ScopedNoDenormals noDenormals;
        source.next (buffer);
        juce::dsp::AudioBlock<float> block (buffer);
        auto up = oversampling != nullptr ? oversampling->processSamplesUp (block) : block;

        for (size_t c = 0; c < up.getNumChannels(); ++c)
        {
            auto* data = up.getChannelPointer (c);

            for (size_t i = 0; i < up.getNumSamples(); ++i)
                data[i] = mode == 0 ? 0.63661977f * std::atan (data[i]) : juce::jlimit (-ceiling, ceiling, data[i]);
        }

        if (oversampling != nullptr)
            oversampling->processSamplesDown (block);

        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    setCounters (state, blockSize);
}

void arguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "os", "mode", "block" });

    for (int os = 0; os <= 3; ++os)
        for (int mode = 0; mode <= 2; ++mode)
            for (int block : { 64, 512, 2048 })
                b->Args ({ os, mode, block });
}

void bareArguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "os", "mode", "block" });

    for (int os = 1; os <= 3; ++os)
        for (int mode = -1; mode <= 2; ++mode)
            for (int block : { 64, 512, 2048 })
                b->Args ({ os, mode, block });
}

BENCHMARK (BM_Process)->Apply (arguments);
BENCHMARK (BM_Clean)->ArgNames ({ "os", "mode", "block" })->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1, 2 }, { 512 } });
BENCHMARK (BM_FrameworkClipper)->ArgNames ({ "os", "mode" })->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } });
BENCHMARK (BM_Bare)->Apply (bareArguments);
BENCHMARK (BM_Recursion)->ArgName ("block")->Arg (64)->Arg (512)->Arg (2048);
BENCHMARK (BM_TruePeak)->ArgName ("truePeak")->Arg (0)->Arg (1);
BENCHMARK (BM_Delta)->ArgName ("delta")->Arg (0)->Arg (1);
BENCHMARK (BM_LoudnessMeter)->ArgName ("meter")->Arg (0)->Arg (1);
BENCHMARK (BM_MeterAlone)->ArgName ("block")->Arg (512);

/** The tables of the goals: the processor over the bare oversampler at 2x, 4x and 8x, and Soft and
    Punch over Hard at 1x.
*/
void printRatios (const RatioReporter& figures)
{
    static const char* modes[] = { "Soft", "Hard", "Punch" };
    const auto processKey = [] (int os, int mode, int block)
    { return "os:" + std::to_string (os) + "/mode:" + std::to_string (mode) + "/block:" + std::to_string (block); };

    std::printf ("\n%-7s %-6s %6s %14s %14s %14s %10s %14s %10s\n", "factor", "mode", "block", "process ns/fr",
                 "bare os ns/fr", "os+curve ns/fr", "ratio", "curve adds %", "x realtime");

    for (int os = 1; os <= 3; ++os)
        for (int mode = 0; mode <= 2; ++mode)
            for (int block : { 64, 512, 2048 })
            {
                const double process = figures.nsPerFrame ("BM_Process", processKey (os, mode, block), block);
                const double bare = figures.nsPerFrame ("BM_Bare", processKey (os, -1, block), block);
                const double withCurve = figures.nsPerFrame ("BM_Bare", processKey (os, mode, block), block);

                if (process > 0.0 && bare > 0.0 && withCurve > 0.0)
                    std::printf ("%-7s %-6s %6d %14.1f %14.1f %14.1f %10.3f %14.1f %10.1f\n",
                                 (std::to_string (1 << os) + "x").c_str(), modes[mode], block, process, bare, withCurve,
                                 process / bare, 100.0 * (withCurve / bare - 1.0), 1e9 / (process * sampleRate));
            }

    std::printf ("\n%-6s %14s %14s %14s %10s %10s %16s\n", "block", "1x Soft ns/fr", "1x Hard ns/fr", "1x Punch ns/fr",
                 "Soft/Hard", "Punch/Hard", "recursion ns/fr");

    for (int block : { 64, 512, 2048 })
    {
        const double soft = figures.nsPerFrame ("BM_Process", processKey (0, 0, block), block);
        const double hard = figures.nsPerFrame ("BM_Process", processKey (0, 1, block), block);
        const double punch = figures.nsPerFrame ("BM_Process", processKey (0, 2, block), block);
        const double recursion = figures.nsPerFrame ("BM_Recursion", "block:" + std::to_string (block), block);

        if (soft > 0.0 && hard > 0.0 && punch > 0.0)
            std::printf ("%-6d %14.1f %14.1f %14.1f %10.3f %10.3f %16.1f\n", block, soft, hard, punch, soft / hard,
                         punch / hard, recursion);
    }

    const double truePeakOff = figures.nsPerFrame ("BM_TruePeak", "truePeak:0", 512);
    const double truePeakOn = figures.nsPerFrame ("BM_TruePeak", "truePeak:1", 512);

    if (truePeakOff > 0.0 && truePeakOn > 0.0)
        std::printf ("\nTrue-peak ceiling, Punch 4x, block 512: off %.1f, on %.1f ns/fr, adds %.1f ns/fr\n",
                     truePeakOff, truePeakOn, truePeakOn - truePeakOff);

    const double deltaOff = figures.nsPerFrame ("BM_Delta", "delta:0", 512);
    const double deltaOn = figures.nsPerFrame ("BM_Delta", "delta:1", 512);

    if (deltaOff > 0.0 && deltaOn > 0.0)
        std::printf ("Delta listening, Punch 4x, block 512: off %.1f, on %.1f ns/fr, adds %.1f %%\n", deltaOff, deltaOn,
                     100.0 * (deltaOn / deltaOff - 1.0));

    const double meterOff = figures.nsPerFrame ("BM_LoudnessMeter", "meter:0", 512);
    const double meterOn = figures.nsPerFrame ("BM_LoudnessMeter", "meter:1", 512);
    const double meterAlone = figures.nsPerFrame ("BM_MeterAlone", "block:512", 512);

    if (meterOff > 0.0 && meterOn > 0.0)
        std::printf ("Loudness meter, Punch 4x, block 512: off %.1f, on %.1f ns/fr, adds %.1f %%\n", meterOff, meterOn,
                     100.0 * (meterOn / meterOff - 1.0));

    if (meterAlone > 0.0)
        std::printf ("One loudness meter alone, stereo: %.1f ns/fr, %.3f %% of a core at 48 kHz\n", meterAlone,
                     100.0 * meterAlone * sampleRate * 1e-9);

    // Clean against Classic at the same mode and factor, and against the framework-built clipper
    // at the same factor (its dearer curve, the arctangent).
    std::printf ("\n%-7s %-6s %14s %14s %10s %16s %14s\n", "factor", "mode", "Classic ns/fr", "Clean ns/fr",
                 "Clean/Cl.", "framework ns/fr", "Clean/frame.");

    for (int os = 0; os <= 3; ++os)
        for (int mode = 0; mode <= 2; ++mode)
        {
            const double classic = figures.nsPerFrame ("BM_Process", processKey (os, mode, 512), 512);
            const double clean = figures.nsPerFrame ("BM_Clean", processKey (os, mode, 512), 512);
            const double framework =
                figures.nsPerFrame ("BM_FrameworkClipper", "os:" + std::to_string (os) + "/mode:0", 512);

            if (classic > 0.0 && clean > 0.0 && framework > 0.0)
                std::printf ("%-7s %-6s %14.1f %14.1f %10.3f %16.1f %14.3f\n", (std::to_string (1 << os) + "x").c_str(),
                             modes[mode], classic, clean, clean / classic, framework, clean / framework);
        }
}

const char* curveInstructions()
{
#if OSTREL_FLOAT8_AVX2
    switch (availableLanes)
    {
        case LaneInstructions::avx2:
            return "AVX2";
        case LaneInstructions::avx:
            return "AVX";
        case LaneInstructions::sse2:
            break;
    }

    return "SSE2";
#else
    return "four lanes";
#endif
}
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    // The instruction sets chosen at run time, so that runs on different systems (Windows under
    // Wine beside Linux, say) can be checked to take the same paths.
    benchmark::AddCustomContext ("curve loops", curveInstructions());
    benchmark::AddCustomContext ("oversampler lanes", std::to_string (Oversampler (2, 3).getNumLanes()));

    RatioReporter reporter (printRatios);
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
