#include "TruePeakCeiling.h"

#include <algorithm>
#include <cmath>

namespace
{
// The split's readings of a batch must be noted before they take effect.
constexpr int batch = TruePeakDetector::batch, chunk = TopBandSplit::chunk;
static_assert (batch <= TopBandSplit::readingDelay && chunk % batch == 0 && chunk <= PeakGainRamp::maxCount);
} // namespace

void TruePeakCeiling::prepare (double sampleRate)
{
    const int detectorLatency = TruePeakDetector::latency + PeakGainRamp::lengthFor (sampleRate) - 1;
    latency = TopBandSplit::half + detectorLatency;

    // The dry input is read from the split's ring, the signal the gain applies to from the
    // detector's.
    split.prepare (sampleRate, latency);
    detector.prepare (sampleRate, detectorLatency);
    ramp.prepare (sampleRate);
    reset();
}

void TruePeakCeiling::reset() noexcept
{
    split.reset();
    detector.reset();
    ramp.reset();
    wholeCutBits = 0;
}

float TruePeakCeiling::process (float* const* channels, int numChannels, int numSamples, const float* thresholds,
                                float* const* delayedInput) noexcept
{
    if (numSamples <= 0)
        return 0.0f;

    return numChannels >= 2 ? processChannels<2> (channels, numSamples, thresholds, delayedInput)
                            : processChannels<1> (channels, numSamples, thresholds, delayedInput);
}

template <int channelCount>
float TruePeakCeiling::processChannels (float* const* channels, int numSamples, const float* thresholds,
                                        float* const* delayedInput) noexcept
{
    // No point the detector reads matters while it stays under the block's lowest threshold times
    // the trigger ratio.
    float lowestThreshold = thresholds[0];
    for (int i = 1; i < numSamples; ++i)
        lowestThreshold = std::min (lowestThreshold, thresholds[i]);

    detector.setFloor (lowestThreshold * triggerRatio);

    const int delay = ramp.getLength() - 1 + TruePeakDetector::latency;
    float taken = 0.0f;

    for (int chunkStart = 0; chunkStart < numSamples; chunkStart += chunk)
    {
        const int count = std::min (chunk, numSamples - chunkStart);
        split.write<channelCount> (channels, chunkStart, count);

        // The split and the detector go four samples at a time (the split acts on the detector's
        // readings); the gains follow for the whole chunk.
        float needs[chunk], delayed[2][chunk];

        for (int offset = 0; offset < count; offset += batch)
            detectBatch<channelCount> (std::min (batch, count - offset), thresholds + chunkStart + offset,
                                       needs + offset, delayed[0] + offset, delayed[1] + offset, delay);

        float gains[chunk];
        ramp.process (needs, count, gains);

        for (int i = 0; i < count; ++i)
            for (int c = 0; c < channelCount; ++c)
            {
                const float y = delayed[c][i] * gains[i];
                channels[c][chunkStart + i] = y;
                taken += std::abs (split.input (c, i, latency) - y);
            }

        if (delayedInput != nullptr)
            for (int c = 0; c < channelCount; ++c)
                for (int i = 0; i < count; ++i)
                    delayedInput[c][chunkStart + i] = split.input (c, i, latency);
    }

    return taken;
}

template <int channelCount>
void TruePeakCeiling::detectBatch (int count, const float* thresholds, float* needs, float* leftDelayed,
                                   float* rightDelayed, int delay) noexcept
{
    float splitSamples[2][batch], cuts[batch];
    float* const splitOut[2] = { splitSamples[0], splitSamples[1] };
    split.process<channelCount> (count, thresholds, splitOut, cuts);

    float peaks[batch];
    detector.process<channelCount> (splitOut, count, peaks);

    // Each sample's need: where the peak exceeds the bound, the threshold less a margin (more where
    // the top band of the sample read was not wholly cut), the gain bound / peak.
    bool near[batch];

    for (int j = 0; j < count; ++j)
    {
        wholeCutBits = (wholeCutBits << 1) | (cuts[j] == 1.0f ? 1u : 0u);
        near[j] = peaks[j] > thresholds[j] * triggerRatio;

        const bool uncut = near[j] && ((wholeCutBits >> TruePeakDetector::latency) & 1u) == 0;
        const float bound = thresholds[j] * margin * (uncut ? uncutMargin : 1.0f);
        needs[j] = peaks[j] > bound ? bound / peaks[j] : 1.0f;

        // The signal the sample's gain will apply to.
        leftDelayed[j] = detector.sample (0, j, delay);
        if constexpr (channelCount == 2)
            rightDelayed[j] = detector.sample (1, j, delay);
    }

    split.noteReadings (near, count);
}
