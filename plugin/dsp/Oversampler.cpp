#include "Oversampler.h"

#include "CleanTables.h"
#include "ExactTables.h"
#include "OversamplerAvx.h"
#include "lanes/Float8.h"

#include <cstring>
#include <utility>

namespace
{
// Room after each history and buffer for the lanes of a last, partial group of outputs: those
// lanes read a few samples past the block and their results are never stored.
constexpr int lanePadding = 8;

template <size_t size>
std::pair<const float*, size_t> taps (const float (&coefficients)[size]) noexcept
{
    return { coefficients, size };
}

#if OSTREL_OVERSAMPLER_AVX && ! OSTREL_FLOAT8_AVX2
#error "the oversampler's AVX code needs the processor check beside Float8"
#endif

// The processor's lanes as checked once when the program loads (Float8.h), as for the curves and
// the true-peak stage.
bool processorHasAvx() noexcept
{
#if OSTREL_OVERSAMPLER_AVX
    return availableLanes != LaneInstructions::sse2;
#else
    return false;
#endif
}

/** The framework's half-band convolution for n consecutive outputs, four at a time:

        out[i] = Σ (h[i + j] + h[i + span − j]) · c[2j]   for j = 0 … m,

    summed from +0 in that order, h being the history (span samples before the block, then the
    block), span = 2·m + 1 and taps the outer taps c[2j], each four times over. Calls
    finish (sums, i, count) with outputs i … i + 3, of which the first count are real.

    Four independent groups of outputs run together, so the additions of one group, which must
    stay in order, overlap with those of the others.
*/
template <typename Finish>
inline void convolveHalfBand (const float* h, int span, const float* taps, int numTaps, int n, Finish&& finish) noexcept
{
    int i = 0;

    for (; i + 16 <= n; i += 16)
    {
        Float4 s0 = Float4::zero(), s1 = s0, s2 = s0, s3 = s0;
        const float* early = h + i;
        const float* late = h + i + span;

        for (int j = 0; j < numTaps; ++j)
        {
            const Float4 c = Float4::load (taps + 4 * j);
            s0 = s0 + (Float4::load (early + j) + Float4::load (late - j)) * c;
            s1 = s1 + (Float4::load (early + j + 4) + Float4::load (late - j + 4)) * c;
            s2 = s2 + (Float4::load (early + j + 8) + Float4::load (late - j + 8)) * c;
            s3 = s3 + (Float4::load (early + j + 12) + Float4::load (late - j + 12)) * c;
        }

        finish (s0, i, 4);
        finish (s1, i + 4, 4);
        finish (s2, i + 8, 4);
        finish (s3, i + 12, 4);
    }

    for (; i < n; i += 4)
    {
        Float4 s = Float4::zero();
        const float* early = h + i;
        const float* late = h + i + span;

        for (int j = 0; j < numTaps; ++j)
            s = s + (Float4::load (early + j) + Float4::load (late - j)) * Float4::load (taps + 4 * j);

        finish (s, i, juce::jmin (4, n - i));
    }
}

/** The framework's fractional delay line, y[n] = x[n − 1] + alpha · (x[n] − y[n − 1]), over one
    channel or two side by side (b may be null).
*/
void runAllpass (float* a, float* b, int n, float alpha, float* inputs, float* outputs) noexcept
{
    float inA = inputs[0], outA = outputs[0];

    if (b == nullptr)
    {
        for (int i = 0; i < n; ++i)
        {
            const float x = a[i];
            outA = inA + alpha * (x - outA);
            inA = x;
            a[i] = outA;
        }
    }
    else
    {
        float inB = inputs[1], outB = outputs[1];

        for (int i = 0; i < n; ++i)
        {
            const float x = a[i], y = b[i];
            outA = inA + alpha * (x - outA);
            outB = inB + alpha * (y - outB);
            inA = x;
            inB = y;
            a[i] = outA;
            b[i] = outB;
        }

        inputs[1] = inB;
        outputs[1] = outB;
    }

    inputs[0] = inA;
    outputs[0] = outA;
}
} // namespace

//==============================================================================
Oversampler::Oversampler (int channels, int numStages, Lanes lanes, Design design) :
    eightLanes (lanes == Lanes::widest && processorHasAvx()), numChannels (juce::jmax (1, channels))
{
    jassert (numStages >= 1 && numStages <= (design == Design::cleanBaseRate ? 1 : 3));
    stages.resize ((size_t) juce::jlimit (1, design == Design::cleanBaseRate ? 1 : 3, numStages));

    // The framework's stages at maximum quality, and the whole-number latency that its allpass
    // completes, as the framework designs them (exact copies: see ExactTables).
    std::pair<const float*, size_t> upFilters[] = { taps (ExactTables::halfBandUp0), taps (ExactTables::halfBandUp1),
                                                    taps (ExactTables::halfBandUp2) };
    std::pair<const float*, size_t> downFilters[] = { taps (ExactTables::halfBandDown0),
                                                      taps (ExactTables::halfBandDown1),
                                                      taps (ExactTables::halfBandDown2) };

    if (design == Design::clean)
        downFilters[0] = upFilters[0];

    if (design == Design::cleanBaseRate)
        upFilters[0] = downFilters[0] = taps (CleanTables::baseRateHalfBand);

    float uncompensated = 0.0f;

    for (size_t n = 0; n < stages.size(); ++n)
    {
        auto& stage = stages[n];
        stage.upFilter = halfBand (upFilters[n].first, upFilters[n].second);
        stage.downFilter = halfBand (downFilters[n].first, downFilters[n].second);
        stage.upSpan = 2 * stage.upFilter.numOuterTaps - 1;
        stage.downSpan = 2 * stage.downFilter.numOuterTaps - 1;
        stage.downOddDelay = stage.downFilter.numOuterTaps;

        // Each filter delays by half its order at its stage's oversampled rate.
        uncompensated += (float) (upFilters[n].second + downFilters[n].second - 2) * 0.5f / (float) (2 << n);
    }

    if (design == Design::framework)
    {
        const auto& timing = ExactTables::integerLatencies[stages.size() - 1];
        latencyInSamples = timing.latency;
        allpassAlpha = timing.allpassAlpha;
        useFractionalDelay = timing.usesAllpass;
    }
    else
    {
        latencyInSamples = uncompensated;
    }

    allpassInput.assign ((size_t) numChannels, 0.0f);
    allpassOutput.assign ((size_t) numChannels, 0.0f);
}

Oversampler::HalfBandFilter Oversampler::halfBand (const float* c, size_t size)
{
    // 4·m + 3 taps; the odd ones are zero except the centre one.
    jassert (size % 4 == 3);

    HalfBandFilter filter;
    filter.numOuterTaps = (int) size / 4 + 1;
    filter.centreTap = c[size / 2];

    for (int j = 0; j < filter.numOuterTaps; ++j)
        for (int lane = 0; lane < 4; ++lane)
            filter.outerTaps.push_back (c[2 * j]);

    return filter;
}

void Oversampler::initProcessing (int maximumNumberOfSamplesBeforeOversampling)
{
    maxSamples = juce::jmax (1, maximumNumberOfSamplesBeforeOversampling);

    int stageInput = maxSamples;

    for (auto& stage : stages)
    {
        stage.prepare (numChannels, stageInput);
        stageInput *= 2;
    }

    reset();
}

void Oversampler::reset() noexcept
{
    for (auto& stage : stages)
        stage.clear();

    std::fill (allpassInput.begin(), allpassInput.end(), 0.0f);
    std::fill (allpassOutput.begin(), allpassOutput.end(), 0.0f);
}

void Oversampler::Stage::prepare (int channels, int maxInputSamples)
{
    buffer.setSize (channels, 2 * maxInputSamples + lanePadding);
    upHistory.setSize (channels, upSpan + maxInputSamples + lanePadding);
    downEven.setSize (channels, downSpan + maxInputSamples + lanePadding);
    downOdd.setSize (channels, downOddDelay + maxInputSamples + lanePadding);
}

void Oversampler::Stage::clear() noexcept
{
    buffer.clear();
    upHistory.clear();
    downEven.clear();
    downOdd.clear();
}

//==============================================================================
juce::dsp::AudioBlock<float>
Oversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& inputBlock) noexcept
{
    const int channels = (int) inputBlock.getNumChannels();
    int length = (int) inputBlock.getNumSamples();
    jassert (channels <= numChannels && length <= maxSamples);

    for (int c = 0; c < channels; ++c)
        stages[0].upsample (inputBlock.getChannelPointer ((size_t) c), c, length, eightLanes);

    for (size_t k = 1; k < stages.size(); ++k)
    {
        length *= 2;

        for (int c = 0; c < channels; ++c)
            stages[k].upsample (stages[k - 1].buffer.getReadPointer (c), c, length, eightLanes);
    }

    return juce::dsp::AudioBlock<float> (stages.back().buffer)
        .getSubsetChannelBlock (0, (size_t) channels)
        .getSubBlock (0, (size_t) length * 2);
}

juce::dsp::AudioBlock<float> Oversampler::getOversampledBlock (int channels, int numSamples) noexcept
{
    jassert (channels <= numChannels && numSamples <= maxSamples);
    return juce::dsp::AudioBlock<float> (stages.back().buffer)
        .getSubsetChannelBlock (0, (size_t) channels)
        .getSubBlock (0, (size_t) numSamples << stages.size());
}

void Oversampler::processSamplesDown (juce::dsp::AudioBlock<float>& outputBlock) noexcept
{
    const int channels = (int) outputBlock.getNumChannels();
    const int numSamples = (int) outputBlock.getNumSamples();
    jassert (channels <= numChannels && numSamples <= maxSamples);

    int length = numSamples << (stages.size() - 1);

    for (size_t k = stages.size() - 1; k > 0; --k)
    {
        for (int c = 0; c < channels; ++c)
            stages[k].downsample (stages[k - 1].buffer.getWritePointer (c), c, length, eightLanes);

        length /= 2;
    }

    for (int c = 0; c < channels; ++c)
        stages[0].downsample (outputBlock.getChannelPointer ((size_t) c), c, numSamples, eightLanes);

    if (! useFractionalDelay)
        return;

    for (int c = 0; c < channels; c += 2)
        runAllpass (outputBlock.getChannelPointer ((size_t) c),
                    c + 1 < channels ? outputBlock.getChannelPointer ((size_t) c + 1) : nullptr, numSamples,
                    allpassAlpha, allpassInput.data() + c, allpassOutput.data() + c);
}

//==============================================================================
void Oversampler::Stage::upsample (const float* input, int channel, int numSamples, bool eightLanes) noexcept
{
    float* history = upHistory.getWritePointer (channel);
    float* block = history + upSpan;

    // The framework keeps 2·x, so the odd outputs below are (2·x) · ½, which is not x once 2·x
    // overflows or when denormals are flushed.
    const Float4 two = Float4::broadcast (2.0f);
    int i = 0;

    for (; i + 4 <= numSamples; i += 4)
        (two * Float4::load (input + i)).store (block + i);

    if (i < numSamples)
        (two * Float4::loadPartial (input + i, numSamples - i)).storePartial (block + i, numSamples - i);

    float* out = buffer.getWritePointer (channel);

#if OSTREL_OVERSAMPLER_AVX
    if (eightLanes)
    {
        OversamplerAvx::upsample (history, upSpan, upFilter.outerTaps.data(), upFilter.numOuterTaps, upFilter.centreTap,
                                  out, numSamples);
        std::memmove (history, history + numSamples, sizeof (float) * (size_t) upSpan);
        return;
    }
#else
    juce::ignoreUnused (eightLanes);
#endif

    const float* middle = history + upFilter.numOuterTaps; // the centre tap's sample for output 0
    const Float4 centre = Float4::broadcast (upFilter.centreTap);

    convolveHalfBand (history, upSpan, upFilter.outerTaps.data(), upFilter.numOuterTaps, numSamples,
                      [&] (Float4 even, int first, int count)
                      {
                          const Float4 odd = Float4::load (middle + first) * centre;
                          const Float4 low = Float4::interleaveLow (even, odd);
                          const Float4 high = Float4::interleaveHigh (even, odd);

                          if (count == 4)
                          {
                              low.store (out + 2 * first);
                              high.store (out + 2 * first + 4);
                          }
                          else
                          {
                              low.storePartial (out + 2 * first, 2 * count);
                              high.storePartial (out + 2 * first + 4, 2 * count - 4);
                          }
                      });

    std::memmove (history, history + numSamples, sizeof (float) * (size_t) upSpan);
}

void Oversampler::Stage::downsample (float* output, int channel, int numSamples, bool eightLanes) noexcept
{
    const float* in = buffer.getReadPointer (channel);
    float* evenHistory = downEven.getWritePointer (channel);
    float* oddHistory = downOdd.getWritePointer (channel);
    float* even = evenHistory + downSpan;
    float* odd = oddHistory + downOddDelay;

    int i = 0;

    for (; i + 4 <= numSamples; i += 4)
    {
        const Float4 a = Float4::load (in + 2 * i), b = Float4::load (in + 2 * i + 4);
        Float4::evenLanes (a, b).store (even + i);
        Float4::oddLanes (a, b).store (odd + i);
    }

    for (; i < numSamples; ++i)
    {
        even[i] = in[2 * i];
        odd[i] = in[2 * i + 1];
    }

    // The centre tap is added last, on the odd sample from downOddDelay samples before.
#if OSTREL_OVERSAMPLER_AVX
    if (eightLanes)
    {
        OversamplerAvx::downsample (evenHistory, downSpan, downFilter.outerTaps.data(), downFilter.numOuterTaps,
                                    downFilter.centreTap, oddHistory, output, numSamples);
    }
    else
#else
    juce::ignoreUnused (eightLanes);
#endif
    {
        const Float4 centre = Float4::broadcast (downFilter.centreTap);

        convolveHalfBand (evenHistory, downSpan, downFilter.outerTaps.data(), downFilter.numOuterTaps, numSamples,
                          [&] (Float4 sums, int first, int count) {
                              (sums + Float4::load (oddHistory + first) * centre).storePartial (output + first, count);
                          });
    }

    std::memmove (evenHistory, evenHistory + numSamples, sizeof (float) * (size_t) downSpan);
    std::memmove (oddHistory, oddHistory + numSamples, sizeof (float) * (size_t) downOddDelay);
}
