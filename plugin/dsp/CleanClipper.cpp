/*
 * Implements CleanClipper's block processing. prepare builds two oversamplers for each
 * oversampling choice, works out the delays that line up the curve's input, the low band and the
 * dry path, and sizes every buffer for 8× at the largest block. process upsamples the signal and
 * interpolates the low band. For each channel it then runs two passes: curveOutputs filters
 * through the emphasis and evaluates the curve, and segmentMeans writes each segment's mean back
 * into the upsampled block. That block is filtered down and limited against the per-sample
 * ceilings, and the dry input is delayed alike. A change of osIndex clears all state before the
 * block runs.
 */
#include "CleanClipper.h"

#include "CleanCurve.h"
#include "CleanTables.h"
#include "ExactTables.h"
#include "lanes/Float8.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <type_traits>

namespace
{
template <typename Lanes>
inline Lanes loadAt (const float* p) noexcept
{
    // The scalar tail goes through Float1, which is built from one value rather than loaded, so
    // the same templates serve both the lane loops and the leftover samples.
    if constexpr (std::is_same_v<Lanes, Float1>)
        return { *p };
    else
        return Lanes::load (p);
}

template <typename Lanes>
inline void storeAt (Lanes value, float* p) noexcept
{
    if constexpr (std::is_same_v<Lanes, Float1>)
        *p = value.v;
    else
        value.store (p);
}

template <typename Lanes>
constexpr int widthOf() noexcept
{
    // The number of floats in one Lanes value; runPasses needs it to divide 8.
    return (int) (sizeof (Lanes) / sizeof (float));
}

/** The values of the oversampled samples: one each while steady, else one array each. */
struct TopValues
{
    // Each pointer points either at one scalar (steady) or at an array with one entry per
    // oversampled sample; valueAt picks the reading that matches.
    const float *gain, *ceiling, *k, *norm, *sineAmount;
};

template <typename Lanes, bool steady>
inline Lanes valueAt (const float* values, int j) noexcept
{
    // While steady, every oversampled sample uses the same value, so the index j is ignored.
    if constexpr (steady)
        return Lanes::broadcast (*values);
    else
        return loadAt<Lanes> (values + j);
}

/** The buffers of one channel's oversampled passes: curve input, low band and curve output each
    hold the sample before the block at 0, then sample j at j + 1.
*/
struct PassBuffers
{
    const float* upsampled; // the block as upsampled, its emphasis' history before it
    const float* emphasis;  // the emphasis' first half of taps (it is symmetric)
    // emphasisHalf is half the emphasis' tap count (the length is even); padding is the extra
    // delay in oversampled samples, 4 at 8× and 0 otherwise.
    int emphasisHalf, padding;
    float* curveInput;
    const float* lowBand;
    float* curveOutput;
    float* means;  // the mean of each segment, in place of the upsampled signal
    float* linear; // where given: the same for the curve's straight line, without the ceiling
};

/** The curve's input at width samples from j, the upsampled signal through the emphasis (folded:
    its taps are symmetric), and q there: the curve's smooth part after the gain and the low band.
*/
template <typename Lanes, int mode, bool steady>
inline void curveOutputs (const PassBuffers& p, const TopValues& v, int j) noexcept
{
    // x is the newest sample under the filter, shifted back by padding; the oldest tap reads x -
    // last, which at j = 0 reaches emphasisLength - 1 + padding samples before the block, exactly
    // the history that process keeps.
    const float* x = p.upsampled + j - p.padding;
    const int last = 2 * p.emphasisHalf - 1;
    // Symmetric taps are folded: tap k multiplies x[-k] + x[-(last - k)]. For emphasisHalf 3 (six
    // taps, last 5) the pairs are (0,5), (1,4) and (2,3), which halves the multiplies.
    Lanes u = Lanes::broadcast (p.emphasis[0]) * (loadAt<Lanes> (x) + loadAt<Lanes> (x - last));

    for (int k = 1; k < p.emphasisHalf; ++k)
        u = u + Lanes::broadcast (p.emphasis[k]) * (loadAt<Lanes> (x - k) + loadAt<Lanes> (x - last + k));

    // Written at j + 1, because slot 0 holds the previous block's last value and each segment
    // needs both of its ends.
    storeAt (u, p.curveInput + j + 1);

    const Lanes b = loadAt<Lanes> (p.lowBand + j + 1);
    const Lanes o = valueAt<Lanes, steady> (v.gain, j);
    const Lanes smooth =
        CleanCurve::smooth<mode> (u, valueAt<Lanes, steady> (v.k, j), valueAt<Lanes, steady> (v.norm, j),
                                  valueAt<Lanes, steady> (v.sineAmount, j));
    // The stored curve output is the smooth part plus the low band, scaled by the output gain;
    // segmentMeans later compares it with the bounds.
    storeAt (o * (smooth + b), p.curveOutput + j + 1);
}

/** The means of the segments ending at width samples from j; returns what the bounds took off
    each (0 where the segment lies wholly inside them).
*/
template <typename Lanes, int mode, bool steady, bool withLinear>
inline Lanes segmentMeans (const PassBuffers& p, const TopValues& v, int j) noexcept
{
    const Lanes half = Lanes::broadcast (0.5f);
    // Segment j runs from index j (the sample before) to j + 1, so at j = 0 the first segment
    // starts from the value carried over from the last block.
    const Lanes u0 = loadAt<Lanes> (p.curveInput + j), u1 = loadAt<Lanes> (p.curveInput + j + 1);
    const Lanes q0 = loadAt<Lanes> (p.curveOutput + j), q1 = loadAt<Lanes> (p.curveOutput + j + 1);
    // The low band is averaged over the segment's two ends, to match the mean taken over the
    // segment.
    const Lanes b = (loadAt<Lanes> (p.lowBand + j) + loadAt<Lanes> (p.lowBand + j + 1)) * half;
    const Lanes o = valueAt<Lanes, steady> (v.gain, j);
    const Lanes k = valueAt<Lanes, steady> (v.k, j), norm = valueAt<Lanes, steady> (v.norm, j),
                sineAmount = valueAt<Lanes, steady> (v.sineAmount, j);

    Lanes lo, hi;
    CleanCurve::bounds<mode> (o, b, valueAt<Lanes, steady> (v.ceiling, j), lo, hi);
    const Lanes mean = CleanCurve::mean<mode> (u0, u1, q0, q1, o, b, lo, hi, k, norm, sineAmount);
    // The mean goes to means + j, the upsampled block's own channel, so the down filter later
    // reads the means in place of the upsampled signal.
    storeAt (mean, p.means + j);

    if constexpr (withLinear)
    {
        const Lanes line0 = ClipCurve::line<mode> (u0, k, norm, sineAmount);
        const Lanes line1 = ClipCurve::line<mode> (u1, k, norm, sineAmount);
        // The linear output uses the straight line's mean over the segment, that is the average of
        // its two ends, plus the low band, scaled by the gain; no bounds are applied.
        storeAt (o * ((line0 + line1) * half + b), p.linear + j);
    }

    // Inside the bounds all along, nothing was taken off.
    const Lanes unclipped =
        Lanes::bitAnd (Lanes::lessThan (lo, Lanes::min (q0, q1)), Lanes::lessThan (Lanes::max (q0, q1), hi));
    // If both ends lie strictly inside (lo, hi), the result is exactly 0 in that lane; otherwise
    // it is the distance between the ends' average and the bounded mean.
    return Lanes::select (unclipped, Lanes::broadcast (0.0f), Lanes::abs ((q0 + q1) * half - mean));
}

/** Both passes over numTop oversampled samples, eight at a time in lanes of Lanes and the rest one
    by one. What was taken off is summed in eight partial sums by position modulo 8, each in sample
    order, then those in order: the same bits for every lane width.
*/
template <typename Lanes, int mode, bool steady, bool withLinear>
inline float runPasses (const PassBuffers& p, const TopValues& v, int numTop) noexcept
{
    constexpr int width = widthOf<Lanes>();
    // With width dividing 8, each lane of each partial sum always sees the same position modulo 8,
    // whatever the width.
    static_assert (8 % width == 0);

    int j = 0;
    // The first pass must have written curveInput and curveOutput up to j + 1 before segmentMeans
    // reads segment j; running it over the whole block first makes the order hold for every width.
    for (; j + width <= numTop; j += width)
        curveOutputs<Lanes, mode, steady> (p, v, j);

    for (; j < numTop; ++j)
        curveOutputs<Float1, mode, steady> (p, v, j);

    // One Lanes per width-sized group of the eight positions: two for Float4, one for Float8.
    Lanes sums[(size_t) (8 / width)];
    std::fill (std::begin (sums), std::end (sums), Lanes::broadcast (0.0f));

    j = 0;
    for (; j + 8 <= numTop; j += 8)
        for (int part = 0; part < 8 / width; ++part)
            sums[part] = sums[part] + segmentMeans<Lanes, mode, steady, withLinear> (p, v, j + part * width);

    // Lane i of sums[part] holds the sum for position part * width + i, so storing them in turn
    // lays out the eight partial sums in position order.
    float partial[8];
    for (int part = 0; part < 8 / width; ++part)
        storeAt (sums[part], partial + part * width);

    // Leftover samples add into the partial sum of their own position, j & 7, so a tail of 5
    // samples at j = 16…20 lands in partial[0…4], just as eight-wide lanes would have added them.
    for (; j < numTop; ++j)
        partial[j & 7] += segmentMeans<Float1, mode, steady, withLinear> (p, v, j).v;

    // A fixed pairwise tree, so the result depends only on the eight partial sums and not on the
    // lane width.
    return ((partial[0] + partial[1]) + (partial[2] + partial[3]))
           + ((partial[4] + partial[5]) + (partial[6] + partial[7]));
}

template <int mode, bool steady, bool withLinear>
float runPassesFourLanes (const PassBuffers& p, const TopValues& v, int numTop) noexcept
{
    return runPasses<Float4, mode, steady, withLinear> (p, v, numTop);
}

#if OSTREL_FLOAT8_AVX2
// The same compiled for AVX2, eight lanes at a time; each lane gets the operations it gets in four.
template <int mode, bool steady, bool withLinear>
__attribute__ ((target ("avx2"), flatten)) float runPassesEightLanes (const PassBuffers& p, const TopValues& v,
                                                                      int numTop) noexcept
{
    return runPasses<Float8, mode, steady, withLinear> (p, v, numTop);
}
#endif

template <int mode, bool steady, bool withLinear>
float runPassesOnLanes (const PassBuffers& p, const TopValues& v, int numTop) noexcept
{
#if OSTREL_FLOAT8_AVX2
    // The lane width is chosen at run time; both branches give the same bits, as runPasses'
    // summation order ensures.
    if (availableLanes == LaneInstructions::avx2)
        return runPassesEightLanes<mode, steady, withLinear> (p, v, numTop);
#endif

    return runPassesFourLanes<mode, steady, withLinear> (p, v, numTop);
}

// Maps the run-time clip mode, steadiness and linear-output flag onto one of twelve template
// instantiations, so the per-sample loops carry no branches on them.
float runPassesFor (int clipMode, bool steady, bool withLinear, const PassBuffers& p, const TopValues& v,
                    int numTop) noexcept
{
    const auto run = [&] (auto modeConstant, auto steadyConstant, auto linearConstant)
    {
        return runPassesOnLanes<decltype (modeConstant)::value, decltype (steadyConstant)::value,
                                decltype (linearConstant)::value> (p, v, numTop);
    };

    const auto withSteady = [&] (auto modeConstant)
    {
        if (steady)
            return withLinear ? run (modeConstant, std::true_type(), std::true_type())
                              : run (modeConstant, std::true_type(), std::false_type());

        return withLinear ? run (modeConstant, std::false_type(), std::true_type())
                          : run (modeConstant, std::false_type(), std::false_type());
    };

    switch (clipMode)
    {
        case ClipCurve::soft:
            return withSteady (std::integral_constant<int, ClipCurve::soft>());
        case ClipCurve::hard:
            return withSteady (std::integral_constant<int, ClipCurve::hard>());
        default:
            // Any clipMode other than soft or hard runs the punch curve.
            return withSteady (std::integral_constant<int, ClipCurve::punch>());
    }
}

template <size_t size>
constexpr int orderOf (const float (&)[size]) noexcept
{
    return (int) size - 1;
}

// The largest delay of the curve's input behind the signal, in base-rate samples, and the
// emphasis' longest history.
constexpr int lowHistoryMaximum = 42;
constexpr int emphasisHistoryMaximum = 12;
} // namespace

//==============================================================================
void CleanClipper::prepare (double sampleRate, int maxBlockSize, int numChannels)
{
    // channels holds two entries, so the count is clamped to 1 … 2.
    numPreparedChannels = juce::jlimit (1, 2, numChannels);
    maxBlock = juce::jmax (1, maxBlockSize);

    using Design = Oversampler::Design;

    // Up delays at each stage's output rate: half the up filters' orders.
    const int upOrders[] = { orderOf (ExactTables::halfBandUp0), orderOf (ExactTables::halfBandUp1),
                             orderOf (ExactTables::halfBandUp2) };

    for (int osIndex = 0; osIndex < 4; ++osIndex)
    {
        auto& f = factors[(size_t) osIndex];
        // Off uses one stage at 2× (the base-rate half-band design), so shifts are 1, 1, 2 and 3
        // for osIndex 0 … 3.
        const int stages = juce::jmax (1, osIndex);
        const auto design = osIndex == 0 ? Design::cleanBaseRate : Design::clean;

        // The second oversampler's down path filters the linear signal, so that linearWet goes
        // through the same filter as wet.
        f.oversampler = std::make_unique<Oversampler> (numPreparedChannels, stages, Oversampler::Lanes::widest, design);
        f.linearDown = std::make_unique<Oversampler> (numPreparedChannels, stages, Oversampler::Lanes::widest, design);
        f.oversampler->initProcessing (maxBlock);
        f.linearDown->initProcessing (maxBlock);
        f.shift = stages;

        // The emphasis at the oversampled rate; 8x adds four samples, so that the emphasis (n − 1)/2,
        // the mean's half sample and the down filters' delay make whole base-rate samples.
        if (osIndex <= 1)
            f.emphasis = CleanTables::emphasis2x, f.emphasisLength = (int) std::size (CleanTables::emphasis2x);
        else if (osIndex == 2)
            f.emphasis = CleanTables::emphasis4x, f.emphasisLength = (int) std::size (CleanTables::emphasis4x);
        else
            f.emphasis = CleanTables::emphasis8x, f.emphasisLength = (int) std::size (CleanTables::emphasis8x);

        // Only 8× adds four samples of padding to reach a whole number of base-rate samples.
        f.padding = osIndex == 3 ? 4 : 0;

        int upDelayTop = osIndex == 0 ? orderOf (CleanTables::baseRateHalfBand) / 2 : 0;
        for (int n = 0; osIndex > 0 && n < stages; ++n)
            upDelayTop += upOrders[n] / 2 << (stages - 1 - n);

        // Twice the delay, to keep it whole: the emphasis' delay (length − 1)/2 becomes length −
        // 1.
        f.curveDelayTwice = 2 * (upDelayTop + f.padding) + f.emphasisLength - 1;

        // The middle of base-rate sample m's oversampled samples carries the signal of m less
        // (curveDelayTwice − F + 1) / (2F) base-rate samples.
        const int twiceFactor = 2 << f.shift, position = (1 << f.shift) - 1 - f.curveDelayTwice;
        // Integer division rounds toward zero, so negating twice gives floor for negative
        // positions. For example, position −9 with twiceFactor 4 gives −((9 + 3) / 4) = −3, and
        // lowFraction = (−9 + 12) / 4 = 0.75.
        f.lowOffset = -((-position + twiceFactor - 1) / twiceFactor); // position < 0: rounded down
        f.lowFraction = (float) (position - f.lowOffset * twiceFactor) / (float) twiceFactor;

        // The oversampler's latency, plus the emphasis delay, the padding and the mean's half
        // sample converted from oversampled to base-rate samples.
        const double latency = f.oversampler->getLatencyInSamples()
                               + (0.5 * (f.emphasisLength - 1) + f.padding + 0.5) / (double) (1 << f.shift);
        f.latency = (int) std::lround (latency);
        // These checks require a whole-sample latency and a curve delay that keeps lowHistory
        // reads inside its 42-sample history.
        jassert (std::abs (latency - f.latency) < 1.0e-6);
        jassert (f.curveDelayTwice <= 2 * (lowHistoryMaximum - 2) << f.shift);
        // The emphasis' history must fit in the emphasisHistoryMaximum slots reserved before each
        // block in emphasisInput.
        jassert (f.emphasisLength - 1 + f.padding <= emphasisHistoryMaximum);
    }

    limiter.prepare (sampleRate, maxBlock);
    lowHistoryLength = lowHistoryMaximum;

    // Every oversampled buffer is sized for 8×, the largest factor, so switching osIndex never
    // allocates.
    const auto top = (size_t) (maxBlock << 3);
    int longestDelay = 0;
    for (int osIndex = 0; osIndex < 4; ++osIndex)
        longestDelay = juce::jmax (longestDelay, latencyFor (osIndex));

    for (auto& channel : channels)
    {
        channel.emphasisInput.assign (emphasisHistoryMaximum + top, 0.0f);
        // One extra slot at 0 holds the previous block's last sample.
        channel.curveInput.assign (1 + top, 0.0f);
        channel.curveOutput.assign (1 + top, 0.0f);
        channel.lowBand.assign (1 + top, 0.0f);
        channel.lowHistory.assign ((size_t) (lowHistoryLength + maxBlock), 0.0f);
        channel.dryDelay.assign ((size_t) (longestDelay + maxBlock), 0.0f);
    }

    for (auto* values : { &topGain, &topCeiling, &topK, &topNorm, &topSineAmount })
        values->assign (top, 0.0f);

    bounds.assign ((size_t) maxBlock + 4, 1.0f);
    // −1 matches no osIndex, so the first process or processBypassed call restarts from rest.
    activeOsIndex = -1;
    reset();
}

int CleanClipper::latencyFor (int osIndex) const noexcept
{
    return factors[(size_t) juce::jlimit (0, 3, osIndex)].latency + limiter.getLatency();
}

void CleanClipper::reset() noexcept
{
    for (auto& f : factors)
    {
        // Oversamplers exist only after prepare, so reset can run before it without effect on
        // them.
        if (f.oversampler != nullptr)
            f.oversampler->reset();

        if (f.linearDown != nullptr)
            f.linearDown->reset();
    }

    for (auto& channel : channels)
        for (auto* buffer : { &channel.emphasisInput, &channel.curveInput, &channel.curveOutput, &channel.lowBand,
                              &channel.lowHistory, &channel.dryDelay })
            std::fill (buffer->begin(), buffer->end(), 0.0f);

    limiter.reset();
}

void CleanClipper::restart (int osIndex) noexcept
{
    reset();
    activeOsIndex = osIndex;
}

//==============================================================================
void CleanClipper::interpolateLowBand (Channel& channel, const Factor& f, const float* low, int numSamples) noexcept
{
    float* history = channel.lowHistory.data();
    // The new block is appended after lowHistoryLength samples of history, so reads with a
    // negative lowOffset reach into the previous blocks.
    std::copy (low, low + numSamples, history + lowHistoryLength);

    // The low band is a few hundred hertz wide: each base-rate sample's oversampled samples take
    // its value at their middle, interpolated linearly between base-rate samples, in step with the
    // curve's input (lowOffset and lowFraction).
    const int factor = 1 << f.shift;
    // Output begins at index 1; slot 0 keeps the previous block's last value for the first
    // segment.
    float* out = channel.lowBand.data() + 1;
    const float fraction = f.lowFraction;

    const auto hold = [&] (auto factorConstant)
    {
        constexpr int perSample = decltype (factorConstant)::value;

        for (int m = 0; m < numSamples; ++m)
        {
            const float* at = history + lowHistoryLength + m + f.lowOffset;
            // Linear interpolation between base-rate samples m + lowOffset and the one after it,
            // read at[1], at lowFraction of the way.
            const float value = at[0] + fraction * (at[1] - at[0]);

            for (int r = 0; r < perSample; ++r)
                out[m * perSample + r] = value;
        }
    };

    // Factor 2 covers both Off and 2×, since both have shift 1.
    if (factor == 2)
        hold (std::integral_constant<int, 2>());
    else if (factor == 4)
        hold (std::integral_constant<int, 4>());
    else
        hold (std::integral_constant<int, 8>());

    // Keeps the last lowHistoryLength samples as the next block's history.
    std::copy (history + numSamples, history + numSamples + lowHistoryLength, history);
}

void CleanClipper::prepareValues (const Values& values, int clipMode, int numSamples, int shift) noexcept
{
    valuesSteady = values.steady;

    if (valuesSteady)
    {
        // Steady values fill only the limiter's bounds; the top arrays are left as they are,
        // because TopValues then points at these scalars.
        const auto curve = ClipCurve::make (clipMode, values.shape[0]);
        steadyGain = values.outputGain[0];
        steadyCeiling = values.ceiling[0];
        steadyK = curve.k;
        steadyNorm = curve.norm;
        steadySineAmount = curve.sineAmount;
        std::fill (bounds.begin(), bounds.begin() + numSamples, steadyCeiling);
        return;
    }

    auto curve = ClipCurve::make (clipMode, values.shape[0]);
    float curveShape = values.shape[0];
    const int perSample = 1 << shift;

    for (int i = 0; i < numSamples; ++i)
    {
        // The curve is rebuilt only when the shape changes, not once per sample.
        if (values.shape[i] != curveShape)
        {
            curveShape = values.shape[i];
            curve = ClipCurve::make (clipMode, curveShape);
        }

        // Base-rate sample i covers oversampled samples [i << shift, (i + 1) << shift); at 4×
        // (shift 2) sample 3 fills 12 … 15.
        const auto first = (size_t) (i << shift), last = first + (size_t) perSample;
        std::fill (topGain.begin() + (ptrdiff_t) first, topGain.begin() + (ptrdiff_t) last, values.outputGain[i]);
        std::fill (topCeiling.begin() + (ptrdiff_t) first, topCeiling.begin() + (ptrdiff_t) last, values.ceiling[i]);
        std::fill (topK.begin() + (ptrdiff_t) first, topK.begin() + (ptrdiff_t) last, curve.k);
        std::fill (topNorm.begin() + (ptrdiff_t) first, topNorm.begin() + (ptrdiff_t) last, curve.norm);
        std::fill (topSineAmount.begin() + (ptrdiff_t) first, topSineAmount.begin() + (ptrdiff_t) last,
                   curve.sineAmount);
        bounds[(size_t) i] = values.ceiling[i];
    }
}

void CleanClipper::delayDry (Channel& channel, int delay, const float* dry, float* out, int numSamples) noexcept
{
    float* line = channel.dryDelay.data();
    // The new block is written after delay samples of history and the oldest numSamples are read
    // out. With delay 3 and 4 samples, out gets the three held samples and then the block's first.
    // dry is read before out is written, so processBypassed can pass the same buffer for both.
    std::copy (dry, dry + numSamples, line + delay);
    std::copy (line, line + numSamples, out);
    // The last delay samples stay at the front for the next block.
    std::copy (line + numSamples, line + numSamples + delay, line);
}

//==============================================================================
float CleanClipper::process (const float* const* pre, const float* const* low, const float* const* dry, int numChannels,
                             int numSamples, int clipMode, int osIndex, const Values& values, float* const* wet,
                             float* const* delayedDry, float* const* linearWet) noexcept
{
    osIndex = juce::jlimit (0, 3, osIndex);

    if (osIndex != activeOsIndex)
        restart (osIndex);

    auto& f = factors[(size_t) osIndex];
    const int numTop = numSamples << f.shift;
    const auto channelCount = (size_t) numChannels;

    prepareValues (values, clipMode, numSamples, f.shift);

    const TopValues topValues =
        valuesSteady
            ? TopValues { &steadyGain, &steadyCeiling, &steadyK, &steadyNorm, &steadySineAmount }
            : TopValues { topGain.data(), topCeiling.data(), topK.data(), topNorm.data(), topSineAmount.data() };

    auto upsampled =
        f.oversampler->processSamplesUp (juce::dsp::AudioBlock<const float> (pre, channelCount, (size_t) numSamples));
    // When linearWet is absent, linearBlock is never read, since the passes get a null linear
    // pointer.
    auto linearBlock = linearWet != nullptr ? f.linearDown->getOversampledBlock (numChannels, numSamples) : upsampled;

    float takenAtTop = 0.0f;

    for (int c = 0; c < numChannels; ++c)
    {
        auto& channel = channels[(size_t) c];
        float* top = upsampled.getChannelPointer ((size_t) c);

        // The passes read the upsampled block with the emphasis' history before it.
        float* upsampledCopy = channel.emphasisInput.data() + emphasisHistoryMaximum;
        // The passes overwrite top with the means, so they read this copy, which has the emphasis'
        // history in front of it.
        std::copy (top, top + numTop, upsampledCopy);
        interpolateLowBand (channel, f, low[c], numSamples);

        const PassBuffers buffers { upsampledCopy,
                                    f.emphasis,
                                    f.emphasisLength / 2,
                                    f.padding,
                                    channel.curveInput.data(),
                                    channel.lowBand.data(),
                                    channel.curveOutput.data(),
                                    top,
                                    linearWet != nullptr ? linearBlock.getChannelPointer ((size_t) c) : nullptr };
        takenAtTop += runPassesFor (clipMode, valuesSteady, linearWet != nullptr, buffers, topValues, numTop);

        const int history = f.emphasisLength - 1 + f.padding;
        // The block's last history samples become the next block's history, exactly as far back as
        // curveOutputs reads at j = 0.
        std::copy (upsampledCopy + numTop - history, upsampledCopy + numTop, upsampledCopy - history);

        // The last sample of the block starts the next block's first segment.
        for (auto* buffer : { &channel.curveInput, &channel.curveOutput, &channel.lowBand })
            (*buffer)[0] = (*buffer)[(size_t) numTop];
    }

    auto wetBlock = juce::dsp::AudioBlock<float> (wet, channelCount, (size_t) numSamples);
    f.oversampler->processSamplesDown (wetBlock);

    if (linearWet != nullptr)
    {
        auto linearOut = juce::dsp::AudioBlock<float> (linearWet, channelCount, (size_t) numSamples);
        f.linearDown->processSamplesDown (linearOut);
    }

    const float taken =
        takenAtTop / (float) (1 << f.shift) + limiter.process (wet, numChannels, numSamples, bounds.data(), linearWet);

    for (int c = 0; c < numChannels; ++c)
        delayDry (channels[(size_t) c], latencyFor (osIndex), dry[c], delayedDry[c], numSamples);

    return taken;
}

void CleanClipper::processBypassed (float* const* io, int numChannels, int numSamples, int osIndex) noexcept
{
    osIndex = juce::jlimit (0, 3, osIndex);

    if (osIndex != activeOsIndex)
        restart (osIndex);

    for (int c = 0; c < numChannels; ++c)
    {
        auto& channel = channels[(size_t) c];
        delayDry (channel, latencyFor (osIndex), io[c], io[c], numSamples);
        // Only the history part of lowHistory is cleared, since the next process call writes its
        // block after it.
        std::fill (channel.lowHistory.begin(), channel.lowHistory.begin() + lowHistoryLength, 0.0f);
    }
}
