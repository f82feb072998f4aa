// Oversampler against the framework's dsp::Oversampling with the same settings (half-band
// equiripple FIR, maximum quality, integer latency): up then down with nothing between, stereo,
// at 2×, 4× and 8× in blocks of 64, 512 and 2048 samples, ours with four lanes and with the widest
// this machine has. After the runs a table gives the cost per stereo frame of each and ours as a
// fraction of the framework's.
#include "LoopedSource.h"
#include "RatioReporter.h"
#include "dsp/Oversampler.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace
{
constexpr int numChannels = 2;

/** Stereo noise. */
LoopedSource makeSource()
{
    juce::Random random (5);
    return LoopedSource (numChannels, [&random] (int) { return random.nextFloat() * 2.0f - 1.0f; });
}

template <typename Processor>
void run (benchmark::State& state, Processor& oversampler, int blockSize)
{
    juce::ScopedNoDenormals noDenormals;
    auto source = makeSource();
    juce::AudioBuffer<float> buffer (numChannels, blockSize);

    for (auto _ : state)
    {
        source.next (buffer);
        juce::dsp::AudioBlock<float> block (buffer);
        auto up = oversampler.processSamplesUp (block);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        oversampler.processSamplesDown (block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["ns_per_frame"] = benchmark::Counter (
        (double) blockSize * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Framework (benchmark::State& state)
{
    const int stages = (int) state.range (0), blockSize = (int) state.range (1);
    juce::dsp::Oversampling<float> oversampler (
        (size_t) numChannels, (size_t) stages, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
    oversampler.initProcessing ((size_t) blockSize);
    run (state, oversampler, blockSize);
}

void runOurs (benchmark::State& state, Oversampler::Lanes lanes)
{
    const int stages = (int) state.range (0), blockSize = (int) state.range (1);
    Oversampler oversampler (numChannels, stages, lanes);
    oversampler.initProcessing (blockSize);
    state.counters["lanes"] = oversampler.getNumLanes();
    run (state, oversampler, blockSize);
}

void BM_Ours4 (benchmark::State& state) { runOurs (state, Oversampler::Lanes::four); }
void BM_Ours (benchmark::State& state) { runOurs (state, Oversampler::Lanes::widest); }

void arguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "stages", "block" });

    for (int stages = 1; stages <= 3; ++stages)
        for (int block : { 64, 512, 2048 })
            b->Args ({ stages, block });
}

BENCHMARK (BM_Framework)->Apply (arguments);
BENCHMARK (BM_Ours4)->Apply (arguments);
BENCHMARK (BM_Ours)->Apply (arguments);

/** Ours (four lanes, and the widest there are) against the framework's, per stereo frame. */
void printRatios (const RatioReporter& figures)
{
    std::printf ("\n%-7s %6s %16s %14s %11s %14s %11s\n", "factor", "block", "framework ns/fr", "4 lanes ns/fr",
                 "4 lanes/fw", "widest ns/fr", "widest/fw");

    for (int stages = 1; stages <= 3; ++stages)
        for (int block : { 64, 512, 2048 })
        {
            const auto key = "stages:" + std::to_string (stages) + "/block:" + std::to_string (block);
            const double framework = figures.nsPerFrame ("BM_Framework", key, block);
            const double four = figures.nsPerFrame ("BM_Ours4", key, block);
            const double widest = figures.nsPerFrame ("BM_Ours", key, block);

            if (framework > 0.0 && four > 0.0 && widest > 0.0)
                std::printf ("%-7s %6d %16.1f %14.1f %11.3f %14.1f %11.3f\n",
                             (std::to_string (1 << stages) + "x").c_str(), block, framework, four, four / framework,
                             widest, widest / framework);
        }
}
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    RatioReporter reporter (printRatios);
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
