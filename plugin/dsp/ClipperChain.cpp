#include "ClipperChain.h"

#include "BiquadDesign.h"
#include "ClipperCurves.h"
#include "lanes/Float4.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace
{
/** Calls span (ringPosition, offset, count) for the one or two contiguous pieces that n ring
    positions from position on take up, offset counting from the first of them.
*/
template <typename Span>
void forEachRingSpan (int ringSize, int position, int n, Span&& span) noexcept
{
    const int first = juce::jmin (n, ringSize - position);
    span (position, 0, first);
    span (0, first, n - first);
}

/** Copies n samples into a delay ring at the write position, then reads the n samples that lie
    latency samples behind them back into the same array. The ring is longer than n + latency, so
    every sample read is either from an earlier block or one just written.
*/
void delayThroughRing (float* ring, int ringSize, int writePosition, int latency, float* data, int n) noexcept
{
    forEachRingSpan (ringSize, writePosition, n,
                     [&] (int position, int offset, int count)
                     { std::copy (data + offset, data + offset + count, ring + position); });

    int readPosition = writePosition - latency;
    while (readPosition < 0)
        readPosition += ringSize;

    forEachRingSpan (ringSize, readPosition, n,
                     [&] (int position, int offset, int count)
                     { std::copy (ring + position, ring + position + count, data + offset); });
}

/** The chain's values while no smoother moves: the same for every sample. */
struct SteadyLanes
{
    Float4 values[ClipperChain::numValues];
    float scalars[ClipperChain::numValues];
    float shape = 1.0f;

    Float4 get (ClipperChain::Value index, int, int) const noexcept { return values[index]; }
    const float* shapes() const noexcept { return &shape; }
    bool shapeIsSteady (int) const noexcept { return true; }

    /** The value as an array: its one value, for the whole block. */
    const float* array (ClipperChain::Value index, int) const noexcept { return scalars + index; }
    bool isSteady() const noexcept { return true; }
};

/** The chain's values while any of them moves: one per sample. */
struct RampingLanes
{
    const float* values[ClipperChain::numValues];

    Float4 get (ClipperChain::Value index, int i, int count) const noexcept
    {
        return Float4::loadPartial (values[index] + i, count);
    }
    const float* shapes() const noexcept { return values[ClipperChain::shape]; }
    bool shapeIsSteady (int numSamples) const noexcept
    {
        const float* s = values[ClipperChain::shape];
        return std::all_of (s + 1, s + numSamples, [s0 = s[0]] (float v) { return v == s0; });
    }

    const float* array (ClipperChain::Value index, int) const noexcept { return values[index]; }
    bool isSteady() const noexcept { return false; }
};

float largestLane (Float4 lanes) noexcept
{
    float values[4];
    lanes.store (values);
    return juce::jmax (values[0], values[1], values[2], values[3]);
}

/** The front end of up to four consecutive frames of both channels: sanitised input (kept as the
    dry signal), input gain, DC blocker, band split, edge and low protect. Writes the signal to be
    clipped and the low band that bypasses the clipper; the input meter's peaks are updated.

    The gain and the band arithmetic run in single precision with the frames in lanes; the filters
    run frame by frame in double precision with the channels in lanes, and their outputs are
    rounded to single precision.
*/
template <typename Values>
inline void frontEndFrames (const float* inL, const float* inR, float* const* pre, float* const* low, float* const* dry,
                            int i, int count, const Values& values, BiquadLanes& dc, BiquadLanes& lowPass,
                            BiquadLanes& highPass, Float4& peakL, Float4& peakR) noexcept
{
    const Float4 xL = Float4::keepWithin (Float4::loadPartial (inL + i, count), ClipperChain::largestInputMagnitude);
    const Float4 xR = Float4::keepWithin (Float4::loadPartial (inR + i, count), ClipperChain::largestInputMagnitude);
    xL.storePartial (dry[0] + i, count);
    xR.storePartial (dry[1] + i, count);

    const Float4 gain = values.get (ClipperChain::inputGain, i, count);
    const Float4 gainedL = xL * gain, gainedR = xR * gain;
    peakL = Float4::max (Float4::abs (gainedL), peakL);
    peakR = Float4::max (Float4::abs (gainedR), peakR);

    // Frame f as { L, R }.
    const Float4 first = Float4::interleaveLow (gainedL, gainedR), second = Float4::interleaveHigh (gainedL, gainedR);
    const Double2 frames[4] = { Double2::fromLowFloats (first), Double2::fromHighFloats (first),
                                Double2::fromLowFloats (second), Double2::fromHighFloats (second) };

    Double2 y[4] = { Double2::zero(), Double2::zero(), Double2::zero(), Double2::zero() };
    Double2 lows[4] = { Double2::zero(), Double2::zero(), Double2::zero(), Double2::zero() };
    Double2 highs[4] = { Double2::zero(), Double2::zero(), Double2::zero(), Double2::zero() };

    for (int f = 0; f < count; ++f)
    {
        y[f] = dc.step (frames[f]);
        lows[f] = lowPass.step (y[f]);
        highs[f] = highPass.step (y[f]);
    }

    // Back to single precision, { L0, R0, L1, R1 } and { L2, R2, L3, R3 }, then one register per
    // channel and signal with the frames in lanes.
    const Float4 y01 = Double2::toFloats (y[0], y[1]), y23 = Double2::toFloats (y[2], y[3]);
    const Float4 low01 = Double2::toFloats (lows[0], lows[1]), low23 = Double2::toFloats (lows[2], lows[3]);
    const Float4 high01 = Double2::toFloats (highs[0], highs[1]), high23 = Double2::toFloats (highs[2], highs[3]);

    const Float4 edge = Float4::broadcast (1.5f) * values.get (ClipperChain::edge, i, count);
    const Float4 protect = values.get (ClipperChain::lowProtect, i, count);

    const auto split = [&] (Float4 y0, Float4 lowBand, Float4 highBand, float* preOut, float* lowOut)
    {
        const Float4 lowPart = lowBand * protect;
        ((y0 + edge * highBand) - Float4::broadcast (0.28f) * lowPart).storePartial (preOut + i, count);
        (Float4::broadcast (0.2f) * lowPart).storePartial (lowOut + i, count);
    };

    split (Float4::evenLanes (y01, y23), Float4::evenLanes (low01, low23), Float4::evenLanes (high01, high23), pre[0],
           low[0]);
    split (Float4::oddLanes (y01, y23), Float4::oddLanes (low01, low23), Float4::oddLanes (high01, high23), pre[1],
           low[1]);
}

/** Output gain, the ceiling, the dry/wet mix, the master gain and the power crossfade for up to
    four consecutive frames of one channel. Returns |wet − limited| per frame for the clip meter.

    With the delta, takeOff holds what the curve took off (at the base rate) and receives in its
    place what the identity's output would have more than this one: the take-off through the output
    gain plus what the ceiling clipped, through the mix, the master gain and the power fade.

    The two crossfades are weighted sums rather than dry + (x - dry) * w: that form rounds twice
    through a value as large as the dry sample, so a hot input (beyond about 2.5) could push a
    fully wet output a few ulps past the ceiling. As weighted sums, w = 1 gives the limited
    sample and w = 0 the dry sample exactly; the same holds for the power fade.
*/
template <bool withDelta, typename Values>
inline Float4 outputFrames (const float* clipped, const float* lowBack, const float* dry, float* out, float* takeOff,
                            int i, int count, const Values& values, Float4& peak) noexcept
{
    const Float4 one = Float4::broadcast (1.0f);
    const Float4 ceiling = values.get (ClipperChain::ceiling, i, count);
    const Float4 mix = values.get (ClipperChain::mix, i, count);
    const Float4 power = values.get (ClipperChain::power, i, count);
    const Float4 drySample = Float4::loadPartial (dry + i, count);

    const Float4 outputGain = values.get (ClipperChain::outputGain, i, count);
    const Float4 master = values.get (ClipperChain::masterGain, i, count);

    const Float4 wet =
        (Float4::loadPartial (clipped + i, count) + Float4::loadPartial (lowBack + i, count)) * outputGain;
    const Float4 limited = Float4::max (Float4::negate (ceiling), Float4::min (ceiling, wet));
    const Float4 mixed = limited * mix + drySample * (one - mix);
    const Float4 result = (mixed * master) * power + drySample * (one - power);

    if constexpr (withDelta)
    {
        const Float4 taken = Float4::loadPartial (takeOff + i, count) * outputGain + (wet - limited);
        (((taken * mix) * master) * power).storePartial (takeOff + i, count);
    }
    else
    {
        juce::ignoreUnused (takeOff);
    }

    peak = Float4::max (Float4::abs (result), peak);
    result.storePartial (out + i, count);
    return Float4::abs (wet - limited);
}

/** The mix, the master gain and the power crossfade of Clean's wet and dry signals for up to four
    consecutive frames of one channel, as outputFrames does for Classic's; with the delta, takeOff
    receives what the linear wet has more than the wet, through the mix, the master gain and the
    power fade.
*/
template <bool withDelta, typename Values>
inline void cleanOutputFrames (const float* wet, const float* dry, const float* linear, float* out, float* takeOff,
                               int i, int count, const Values& values) noexcept
{
    const Float4 one = Float4::broadcast (1.0f);
    const Float4 mix = values.get (ClipperChain::mix, i, count);
    const Float4 power = values.get (ClipperChain::power, i, count);
    const Float4 master = values.get (ClipperChain::masterGain, i, count);
    const Float4 drySample = Float4::loadPartial (dry + i, count);
    const Float4 wetSample = Float4::loadPartial (wet + i, count);

    const Float4 mixed = wetSample * mix + drySample * (one - mix);
    ((mixed * master) * power + drySample * (one - power)).storePartial (out + i, count);

    if constexpr (withDelta)
    {
        const Float4 taken = Float4::loadPartial (linear + i, count) - wetSample;
        (((taken * mix) * master) * power).storePartial (takeOff + i, count);
    }
    else
    {
        juce::ignoreUnused (linear, takeOff);
    }
}
} // namespace

// The chain's loops call small helpers (the lanes' arithmetic, the per-frame kernels) that the
// compiler would otherwise leave as calls; inlining them changes no arithmetic, only the cost.
#if defined(__GNUC__)
#define CHAIN_FLATTEN __attribute__ ((flatten))
#else
#define CHAIN_FLATTEN
#endif

namespace
{
/** The curve's terms for a group of four oversampled samples while the shape moves: lane l of the
    group from sample j takes those of base-rate sample (j + l) >> factorShift (lanes past the
    group's count repeat its last sample), each curve made once per change of the shape.
*/
template <int clipMode>
struct LaneCurveTerms
{
    explicit LaneCurveTerms (float firstShape) noexcept :
        curveShape (firstShape), curve (ClipCurve::make (clipMode, firstShape))
    {
        std::fill (k, k + 4, curve.k);
        std::fill (norm, norm + 4, curve.norm);
        std::fill (sineAmount, sineAmount + 4, curve.sineAmount);
    }

    void gather (const float* shapes, int j, int count, int factorShift) noexcept
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            const float s = shapes[(j + juce::jmin (lane, count - 1)) >> factorShift];

            if (s != curveShape)
            {
                curveShape = s;
                curve = ClipCurve::make (clipMode, curveShape);
            }

            k[lane] = curve.k;
            norm[lane] = curve.norm;
            sineAmount[lane] = curve.sineAmount;
        }
    }

    float curveShape;
    ClipCurve curve;
    float k[4], norm[4], sineAmount[4];
};

/** Applies the curve to n samples while the shape moves: sample j uses the curve of base-rate
    sample j >> factorShift, whose terms are computed once per base-rate sample.
*/
template <int clipMode>
void shapeSamplesRampAs (float* data, int n, int factorShift, const float* shapes) noexcept
{
    LaneCurveTerms<clipMode> terms (shapes[0]);

    for (int j = 0; j < n; j += 4)
    {
        const int count = juce::jmin (4, n - j);
        terms.gather (shapes, j, count, factorShift);

        ClipCurve::shape<clipMode> (Float4::loadPartial (data + j, count), Float4::load (terms.k),
                                    Float4::load (terms.norm), Float4::load (terms.sineAmount))
            .storePartial (data + j, count);
    }
}

/** Replaces each sample v of takeOff, whose shaped sample is shaped, with what the curve took off
    it: line (v) − shaped (ClipCurve::line), with the curve terms of base-rate sample j >> factorShift,
    or the one curve while the shape holds still.
*/
template <int clipMode>
void takeOffSamples (float* takeOff, const float* shaped, int n, int factorShift, const float* shapes,
                     bool steadyShape) noexcept
{
    LaneCurveTerms<clipMode> terms (shapes[0]);

    for (int j = 0; j < n; j += 4)
    {
        const int count = juce::jmin (4, n - j);

        if (! steadyShape)
            terms.gather (shapes, j, count, factorShift);

        const Float4 line = ClipCurve::line<clipMode> (Float4::loadPartial (takeOff + j, count), Float4::load (terms.k),
                                                       Float4::load (terms.norm), Float4::load (terms.sineAmount));
        (line - Float4::loadPartial (shaped + j, count)).storePartial (takeOff + j, count);
    }
}

/** Calls the instance of the function template for the clip mode (0 … 2). */
template <typename Function>
void withClipMode (int clipMode, Function&& function) noexcept
{
    switch (clipMode)
    {
        case ClipCurve::soft:
            function (std::integral_constant<int, ClipCurve::soft>());
            break;
        case ClipCurve::hard:
            function (std::integral_constant<int, ClipCurve::hard>());
            break;
        default:
            function (std::integral_constant<int, ClipCurve::punch>());
            break;
    }
}
} // namespace

void ClipperChain::shapeClipBuffer (int numChannels, int numSamples, int clipMode, int osIndex, const float* shapes,
                                    bool steadyShape, bool takeOff) noexcept
{
    auto* oversampler = osIndex >= 1 ? oversamplers[(size_t) osIndex].get() : nullptr;
    auto block = juce::dsp::AudioBlock<float> (clipBuffer)
                     .getSubsetChannelBlock (0, (size_t) numProcessChannels)
                     .getSubBlock (0, (size_t) numSamples);
    auto shaped = oversampler != nullptr ? oversampler->processSamplesUp (block) : block;
    const int factorShift = oversampler != nullptr ? osIndex : 0;
    const int n = numSamples << factorShift;

    // For the delta, the samples before the curve are kept where its take-off goes: the take-off
    // path's own down path while oversampling, else the delta buffer itself.
    auto* takeOffDown = takeOff && oversampler != nullptr ? takeOffDownsamplers[(size_t) osIndex].get() : nullptr;
    auto deltaBlock = juce::dsp::AudioBlock<float> (deltaBuffer)
                          .getSubsetChannelBlock (0, (size_t) numChannels)
                          .getSubBlock (0, (size_t) numSamples);
    auto takeOffBlock =
        takeOffDown != nullptr ? takeOffDown->getOversampledBlock (numChannels, numSamples) : deltaBlock;

    if (takeOff)
        takeOffBlock.copyFrom (shaped.getSubsetChannelBlock (0, (size_t) numChannels));

    withClipMode (clipMode,
                  [&] (auto modeConstant)
                  {
                      constexpr int mode = decltype (modeConstant)::value;

                      // While the shape holds still over the block, which is most of the time, one
                      // curve serves every sample.
                      const auto curve = ClipCurve::make (mode, shapes[0]);

                      for (int c = 0; c < numChannels; ++c)
                      {
                          auto* data = shaped.getChannelPointer ((size_t) c);

                          if (steadyShape)
                              curve.applyInPlace<mode> (data, n);
                          else
                              shapeSamplesRampAs<mode> (data, n, factorShift, shapes);

                          if (takeOff)
                              takeOffSamples<mode> (takeOffBlock.getChannelPointer ((size_t) c), data, n, factorShift,
                                                    shapes, steadyShape);
                      }
                  });

    if (oversampler != nullptr)
        oversampler->processSamplesDown (block);

    if (takeOffDown != nullptr)
        takeOffDown->processSamplesDown (deltaBlock);
}

template <typename Values>
CHAIN_FLATTEN ClipperChain::Measures ClipperChain::processChain (float* const* channels, int numChannels,
                                                                 int numSamples, int clipMode, int osIndex,
                                                                 const Values& values) noexcept
{
    Measures acc;

    // A host may hand over a buffer without channels; the smoothers have moved on regardless.
    if (numChannels < 1)
        return acc;

    float* const pre[2] = { clipBuffer.getWritePointer (0), clipBuffer.getWritePointer (1) };
    float* const low[2] = { lowBandBuffer.getWritePointer (0), lowBandBuffer.getWritePointer (1) };
    float* const dry[2] = { dryBuffer.getWritePointer (0), dryBuffer.getWritePointer (1) };
    const bool stereo = numChannels > 1;

    {
        // Mono runs its channel on both sides; the right side's results go unused.
        const float* inL = channels[0];
        const float* inR = stereo ? channels[1] : channels[0];
        auto dc = dcFilter, lowPass = lowBandFilter, highPass = highBandFilter;
        Float4 peakL = Float4::zero(), peakR = Float4::zero();

        int i = 0;
        for (; i + 4 <= numSamples; i += 4)
            frontEndFrames (inL, inR, pre, low, dry, i, 4, values, dc, lowPass, highPass, peakL, peakR);

        if (i < numSamples)
            frontEndFrames (inL, inR, pre, low, dry, i, numSamples - i, values, dc, lowPass, highPass, peakL, peakR);

        dcFilter = dc;
        lowBandFilter = lowPass;
        highBandFilter = highPass;
        acc.inputPeak[0] = juce::jmax (acc.inputPeak[0], largestLane (peakL));

        if (stereo)
            acc.inputPeak[1] = juce::jmax (acc.inputPeak[1], largestLane (peakR));
    }

    bool classicRuns = true, cleanRuns = false;
    advanceCleanFade (numSamples, osIndex, classicRuns, cleanRuns);

    // The delta path starts from silence; from rest there is no output to fade from, so the
    // switch holds from the first sample. The path runs while the delta is on or its fade has
    // not yet ended.
    if (deltaOn && deltaFade == 0)
        resetDeltaPath();

    if (deltaFromRest)
    {
        deltaFade = deltaOn ? deltaFadeLength : 0;
        deltaFromRest = false;
    }

    const bool deltaActive = deltaOn || deltaFade > 0;

    // Clean reads the front end's outputs before the Classic path delays and clips them in place;
    // alone it writes the output, beside Classic into a buffer of its own for the crossfade.
    float* const cleanOut[2] = { cleanOutput.getWritePointer (0), cleanOutput.getWritePointer (1) };
    float* const cleanTaken[2] = { cleanTakeOff.getWritePointer (0), cleanTakeOff.getWritePointer (1) };
    float* const delta[2] = { deltaBuffer.getWritePointer (0), deltaBuffer.getWritePointer (1) };
    float cleanClipSum = 0.0f;

    if (cleanRuns)
        cleanClipSum =
            runCleanPath (classicRuns ? cleanOut : channels, deltaActive ? (classicRuns ? cleanTaken : delta) : nullptr,
                          numChannels, numSamples, clipMode, osIndex, values);

    if (! classicRuns)
    {
        acc.clipSum = cleanClipSum;
        finishBlock (channels, numChannels, numSamples, values, deltaActive, acc, true);
        return acc;
    }

    // The rings follow the Classic path's latency, which a switch from Clean may not have applied.
    if (osIndex >= 1 && classicLatencyFor (osIndex) != latency)
    {
        latency = classicLatencyFor (osIndex);
        dryDelayRing.clear();
        lowBandDelayRing.clear();
        delayWritePosition = 0;
    }

    // The dry signal and the low band wait for the oversampler's latency.
    if (osIndex >= 1)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            delayThroughRing (dryDelayRing.getWritePointer (c), delayRingSize, delayWritePosition, latency, dry[c],
                              numSamples);
            delayThroughRing (lowBandDelayRing.getWritePointer (c), delayRingSize, delayWritePosition, latency, low[c],
                              numSamples);
        }

        delayWritePosition = (delayWritePosition + numSamples) % delayRingSize;
    }

    shapeClipBuffer (numChannels, numSamples, clipMode, osIndex, values.shapes(), values.shapeIsSteady (numSamples),
                     deltaActive);

    Float4 peakL = Float4::zero(), peakR = Float4::zero();
    float clipSum = acc.clipSum;

    // The clip meter sums frame by frame, left before right, as the samples come.

    const auto outputStage = [&] (auto withDelta, int i, int count)
    {
        constexpr bool takeOff = decltype (withDelta)::value;
        const Float4 left =
            outputFrames<takeOff> (pre[0], low[0], dry[0], channels[0], delta[0], i, count, values, peakL);
        const Float4 right =
            stereo ? outputFrames<takeOff> (pre[1], low[1], dry[1], channels[1], delta[1], i, count, values, peakR)
                   : Float4::zero();

        if (! (left.anyNonZero() || right.anyNonZero()))
            return;

        float l[4], r[4];
        left.store (l);
        right.store (r);

        for (int f = 0; f < count; ++f)
        {
            clipSum += l[f];

            if (stereo)
                clipSum += r[f];
        }
    };

    const auto runOutputStage = [&] (auto withDelta)
    {
        int i = 0;
        for (; i + 4 <= numSamples; i += 4)
            outputStage (withDelta, i, 4);

        if (i < numSamples)
            outputStage (withDelta, i, numSamples - i);
    };

    if (deltaActive)
        runOutputStage (std::true_type());
    else
        runOutputStage (std::false_type());

    acc.clipSum = clipSum;
    acc.outputPeak[0] = juce::jmax (acc.outputPeak[0], largestLane (peakL));

    if (stereo)
        acc.outputPeak[1] = juce::jmax (acc.outputPeak[1], largestLane (peakR));

    if (cleanRuns)
    {
        // Both paths ran: each sample takes Clean's share of the crossfade.
        const float* weights = cleanWeights.data();

        for (int c = 0; c < numChannels; ++c)
        {
            float* out = channels[c];
            const float* other = cleanOut[c];

            for (int i = 0; i < numSamples; ++i)
                out[i] = out[i] * (1.0f - weights[i]) + other[i] * weights[i];

            if (deltaActive)
            {
                float* taken = delta[c];
                const float* otherTaken = cleanTaken[c];

                for (int i = 0; i < numSamples; ++i)
                    taken[i] = taken[i] * (1.0f - weights[i]) + otherTaken[i] * weights[i];
            }
        }

        acc.clipSum = acc.clipSum * (1.0f - weights[numSamples - 1]) + cleanClipSum * weights[numSamples - 1];
    }

    finishBlock (channels, numChannels, numSamples, values, deltaActive, acc, cleanRuns);
    return acc;
}

template <typename Values>
void ClipperChain::finishBlock (float* const* channels, int numChannels, int numSamples, const Values& values,
                                bool deltaActive, Measures& acc, bool peaksFromOutput) noexcept
{
    if (truePeakOn)
    {
        float* const bounds = truePeakThresholds.data();

        for (int j = 0; j < numSamples; j += 4)
        {
            const int count = juce::jmin (4, numSamples - j);
            float bound[4], fade[4];
            (values.get (ceiling, j, count) * values.get (masterGain, j, count)).store (bound);
            values.get (ClipperChain::power, j, count).store (fade);

            for (int f = 0; f < count; ++f)
                bounds[j + f] = fade[f] > 0.0f ? bound[f] / fade[f] : std::numeric_limits<float>::max();
        }

        float* const stageInput[2] = { truePeakInput.getWritePointer (0), truePeakInput.getWritePointer (1) };
        acc.clipSum += truePeak.process (channels, numChannels, numSamples, bounds, deltaActive ? stageInput : nullptr);
    }

    deltaInLastBlock = deltaActive;

    if (deltaActive)
    {
        // Kept for whoever measures what will be bounced (the loudness meter): the delta is only heard.
        for (int c = 0; c < numChannels; ++c)
            bouncedBuffer.copyFrom (c, 0, channels[c], numSamples);

        mixInDelta (channels, numChannels, numSamples);
    }

    if (truePeakOn || deltaActive || peaksFromOutput)
    {
        for (int c = 0; c < juce::jmin (2, numChannels); ++c)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (channels[c], numSamples);
            acc.outputPeak[c] = juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));
        }
    }
}

void ClipperChain::mixInDelta (float* const* channels, int numChannels, int numSamples) noexcept
{
    const int stageLatency = truePeak.getLatency();

    for (int c = 0; c < numChannels; ++c)
    {
        float* delta = deltaBuffer.getWritePointer (c);

        // The chain's take-off waits for the stage, which takes off its delayed input less its output.
        if (truePeakOn)
        {
            delayThroughRing (deltaRing.getWritePointer (c), deltaRingSize, deltaWritePosition, stageLatency, delta,
                              numSamples);

            const float* stageInput = truePeakInput.getReadPointer (c);

            for (int i = 0; i < numSamples; ++i)
                delta[i] += stageInput[i] - channels[c][i];
        }
    }

    if (truePeakOn)
        deltaWritePosition = (deltaWritePosition + numSamples) % deltaRingSize;

    // Weighted sums, so the ends of the fade give the normal output and the delta exactly.
    const int target = deltaOn ? deltaFadeLength : 0;
    int fade = deltaFade;

    for (int c = 0; c < numChannels; ++c)
    {
        const float* delta = deltaBuffer.getReadPointer (c);
        float* out = channels[c];
        fade = deltaFade;

        for (int i = 0; i < numSamples; ++i)
        {
            fade += fade < target ? 1 : (fade > target ? -1 : 0);
            const float weight = (float) fade / (float) deltaFadeLength;
            out[i] = out[i] * (1.0f - weight) + delta[i] * weight;
        }
    }

    deltaFade = fade;
}

template <typename Values>
float ClipperChain::runCleanPath (float* const* out, float* const* takeOff, int numChannels, int numSamples,
                                  int clipMode, int osIndex, const Values& values) noexcept
{
    const float* const pre[2] = { clipBuffer.getReadPointer (0), clipBuffer.getReadPointer (1) };
    const float* const low[2] = { lowBandBuffer.getReadPointer (0), lowBandBuffer.getReadPointer (1) };
    const float* const dry[2] = { dryBuffer.getReadPointer (0), dryBuffer.getReadPointer (1) };
    float* const wet[2] = { cleanWet.getWritePointer (0), cleanWet.getWritePointer (1) };
    float* const delayedDry[2] = { cleanDry.getWritePointer (0), cleanDry.getWritePointer (1) };
    float* const linear[2] = { cleanLinear.getWritePointer (0), cleanLinear.getWritePointer (1) };

    const float* gains = values.array (outputGain, numSamples);
    const CleanClipper::Values cleanValues { gains, values.array (ceiling, numSamples),
                                             values.array (shape, numSamples), values.isSteady() };
    const float taken = clean.process (pre, low, dry, numChannels, numSamples, clipMode, osIndex, cleanValues, wet,
                                       delayedDry, takeOff != nullptr ? linear : nullptr);

    for (int c = 0; c < numChannels; ++c)
    {
        int i = 0;
        const auto frames = [&] (int count)
        {
            if (takeOff != nullptr)
                cleanOutputFrames<true> (wet[c], delayedDry[c], linear[c], out[c], takeOff[c], i, count, values);
            else
                cleanOutputFrames<false> (wet[c], delayedDry[c], nullptr, out[c], nullptr, i, count, values);
        };

        for (; i + 4 <= numSamples; i += 4)
            frames (4);

        if (i < numSamples)
            frames (numSamples - i);
    }

    return taken;
}

void ClipperChain::advanceCleanFade (int numSamples, int osIndex, bool& classicRuns, bool& cleanRuns) noexcept
{
    const int target = cleanOn ? cleanFadeLength : 0;

    // From rest there is nothing to fade from: the choice holds from the first sample.
    if (cleanFromRest)
    {
        cleanFade = target;
        cleanWarmup = 0;
        cleanFromRest = false;
    }

    const bool settled = cleanFade == target && cleanWarmup == 0;

    if (settled)
    {
        classicRuns = ! cleanOn;
        cleanRuns = cleanOn;
        return;
    }

    // A switch away from a settled path: the path switched to starts from rest and first fills
    // its filters and delays while the other is still heard. Its filters are linear phase, so
    // they reach twice its latency back.
    if (cleanFade == cleanFadeLength - target)
    {
        if (cleanOn)
        {
            clean.reset();
            cleanWarmup = 2 * clean.latencyFor (osIndex);
        }
        else
        {
            restartClassicPath (osIndex);
            cleanWarmup = 2 * classicLatencyFor (osIndex);
        }
    }

    float* weights = cleanWeights.data();
    int fade = cleanFade, warmup = cleanWarmup;

    for (int i = 0; i < numSamples; ++i)
    {
        if (warmup > 0)
            --warmup;
        else
            fade += fade < target ? 1 : (fade > target ? -1 : 0);

        weights[i] = (float) fade / (float) cleanFadeLength;
    }

    cleanFade = fade;
    cleanWarmup = warmup;
    classicRuns = cleanRuns = true;
}

//==============================================================================
void ClipperChain::prepare (double sampleRate, int maxBlockSize, int numChannels)
{
    numProcessChannels = juce::jlimit (1, 2, numChannels);
    const int blockLength = juce::jmax (1, maxBlockSize);

    oversamplers[0].reset();
    for (size_t k = 1; k < oversamplers.size(); ++k)
    {
        oversamplers[k] = std::make_unique<Oversampler> (numProcessChannels, (int) k);
        oversamplers[k]->initProcessing (blockLength);
    }

    clipBuffer.setSize (2, blockLength);
    dryBuffer.setSize (2, blockLength);
    lowBandBuffer.setSize (2, blockLength);

    int maxLatency = 0;
    for (size_t k = 1; k < oversamplers.size(); ++k)
        maxLatency = juce::jmax (maxLatency, (int) std::ceil (oversamplers[k]->getLatencyInSamples()));

    truePeak.prepare (sampleRate);
    truePeakThresholds.assign ((size_t) blockLength, std::numeric_limits<float>::max());

    takeOffDownsamplers[0].reset();
    for (size_t k = 1; k < takeOffDownsamplers.size(); ++k)
    {
        takeOffDownsamplers[k] = std::make_unique<Oversampler> (numProcessChannels, (int) k);
        takeOffDownsamplers[k]->initProcessing (blockLength);
    }

    deltaBuffer.setSize (2, blockLength);
    bouncedBuffer.setSize (2, blockLength);
    deltaInLastBlock = false;
    truePeakInput.setSize (2, blockLength);
    deltaRingSize = blockLength + truePeak.getLatency() + 8;
    deltaRing.setSize (numProcessChannels, deltaRingSize);
    deltaFadeLength = juce::jmax (1, (int) std::floor (sampleRate * 0.02));
    deltaFade = 0;
    deltaFromRest = true;

    clean.prepare (sampleRate, blockLength, numProcessChannels);

    for (auto* buffer : { &cleanWet, &cleanDry, &cleanLinear, &cleanOutput, &cleanTakeOff })
        buffer->setSize (2, blockLength);

    cleanWeights.assign ((size_t) blockLength, 0.0f);
    cleanFadeLength = deltaFadeLength;
    cleanFade = cleanWarmup = 0;
    cleanFromRest = true;
    cleanAtLatency = cleanOn;

    delayRingSize = juce::jmax (blockLength + maxLatency, 504) + 8;
    dryDelayRing.setSize (numProcessChannels, delayRingSize);
    lowBandDelayRing.setSize (numProcessChannels, delayRingSize);
    restartRings (0);

    // The framework's designs with the same bits on every platform, run in double precision (see
    // BiquadDesign and BiquadLanes).
    const auto dc = BiquadDesign::highPass (sampleRate, 18.0);
    const auto lowPass = BiquadDesign::lowPass (sampleRate, 150.0);
    const auto highPass = BiquadDesign::highPass (sampleRate, 2200.0);

    dcFilter.setCoefficients (dc.data(), dc.data());
    lowBandFilter.setCoefficients (lowPass.data(), lowPass.data());
    highBandFilter.setCoefficients (highPass.data(), highPass.data());
}

int ClipperChain::classicLatencyFor (int osIndex) const noexcept
{
    const auto* oversampler = osIndex >= 1 && osIndex <= 3 ? oversamplers[(size_t) osIndex].get() : nullptr;
    return oversampler != nullptr ? (int) std::lround (oversampler->getLatencyInSamples()) : 0;
}

int ClipperChain::latencyFor (int osIndex) const noexcept
{
    return (cleanOn ? clean.latencyFor (osIndex) : classicLatencyFor (osIndex))
           + (truePeakOn ? truePeak.getLatency() : 0);
}

void ClipperChain::applyLatency (int osIndex) noexcept
{
    latencyOsIndex = osIndex;

    // A switch of the way of clipping alone crossfades (advanceCleanFade): each path keeps its
    // latency and its state.
    if (cleanOn != cleanAtLatency)
    {
        cleanAtLatency = cleanOn;
        return;
    }

    restartRings (osIndex);
}

void ClipperChain::restartRings (int osIndex) noexcept
{
    latency = classicLatencyFor (osIndex);
    dryDelayRing.clear();
    lowBandDelayRing.clear();
    delayWritePosition = 0;
    truePeak.reset();
    resetDeltaPath();
}

void ClipperChain::restartClassicPath (int osIndex) noexcept
{
    if (auto* oversampler = oversamplers[(size_t) juce::jlimit (0, 3, osIndex)].get())
        oversampler->reset();

    for (auto& downsampler : takeOffDownsamplers)
        if (downsampler != nullptr)
            downsampler->reset();

    latency = classicLatencyFor (osIndex);
    dryDelayRing.clear();
    lowBandDelayRing.clear();
    delayWritePosition = 0;
}

void ClipperChain::resetDeltaPath() noexcept
{
    for (auto& downsampler : takeOffDownsamplers)
        if (downsampler != nullptr)
            downsampler->reset();

    deltaRing.clear();
    deltaWritePosition = 0;
}

void ClipperChain::reset() noexcept
{
    dcFilter.reset();
    lowBandFilter.reset();
    highBandFilter.reset();

    for (auto& oversampler : oversamplers)
        if (oversampler != nullptr)
            oversampler->reset();

    restartRings (latencyOsIndex);
    clean.reset();
    deltaFromRest = true;
    cleanFromRest = true;
}

void ClipperChain::sanitiseInPlace (float* data, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        data[i] = isAudio (data[i]) ? data[i] : 0.0f;
}

ClipperChain::Measures ClipperChain::process (float* const* channels, int numChannels, int numSamples, int clipMode,
                                              int osIndex, const SteadyValues& values) noexcept
{
    SteadyLanes lanes;

    for (size_t k = 0; k < numValues; ++k)
    {
        lanes.values[k] = Float4::broadcast (values[k]);
        lanes.scalars[k] = values[k];
    }

    lanes.shape = values[shape];
    return processChain (channels, numChannels, numSamples, clipMode, osIndex, lanes);
}

ClipperChain::Measures ClipperChain::process (float* const* channels, int numChannels, int numSamples, int clipMode,
                                              int osIndex, const RampingValues& values) noexcept
{
    RampingLanes lanes;
    std::copy (values.begin(), values.end(), lanes.values);
    return processChain (channels, numChannels, numSamples, clipMode, osIndex, lanes);
}

void ClipperChain::processBypassed (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (cleanOn)
    {
        for (int c = 0; c < numChannels; ++c)
            sanitiseInPlace (channels[c], numSamples);

        clean.processBypassed (channels, numChannels, numSamples, latencyOsIndex);
    }

    for (int c = 0; ! cleanOn && c < numChannels; ++c)
    {
        sanitiseInPlace (channels[c], numSamples);
        delayThroughRing (dryDelayRing.getWritePointer (c), delayRingSize, delayWritePosition, latency, channels[c],
                          numSamples);

        auto* lowRing = lowBandDelayRing.getWritePointer (c);
        forEachRingSpan (delayRingSize, delayWritePosition, numSamples,
                         [lowRing] (int position, int, int count)
                         { std::fill (lowRing + position, lowRing + position + count, 0.0f); });
    }

    if (! cleanOn)
        delayWritePosition = (delayWritePosition + numSamples) % delayRingSize;

    // Unbounded, the stage is a plain delay: the bypassed signal keeps the whole latency.
    if (truePeakOn)
    {
        std::fill (truePeakThresholds.begin(), truePeakThresholds.begin() + numSamples,
                   std::numeric_limits<float>::max());
        truePeak.process (channels, numChannels, numSamples, truePeakThresholds.data());
    }
}
