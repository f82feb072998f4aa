#include "TruePeakCeiling.h"

#include <algorithm>
#include <cmath>

namespace
{
// The split's readings of a batch must be noted before they take effect.
constexpr int batch = TruePeakDetector::batch;
static_assert (batch <= TopBandSplit::readingDelay && TopBandSplit::chunk % batch == 0);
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

float TruePeakCeiling::process (float* const* channels, int numChannels, int numSamples,
                                const float* thresholds) noexcept
{
    if (numSamples <= 0)
        return 0.0f;

    return numChannels >= 2 ? processChannels<2> (channels, numSamples, thresholds)
                            : processChannels<1> (channels, numSamples, thresholds);
}

template <int channelCount>
float TruePeakCeiling::processChannels (float* const* channels, int numSamples, const float* thresholds) noexcept
{
    // No point the detector reads matters while it stays under the block's lowest threshold times
    // the trigger ratio.
    float lowestThreshold = thresholds[0];
    for (int i = 1; i < numSamples; ++i)
        lowestThreshold = std::min (lowestThreshold, thresholds[i]);

    detector.setFloor (lowestThreshold * triggerRatio);

    float taken = 0.0f;

    for (int chunkStart = 0; chunkStart < numSamples; chunkStart += TopBandSplit::chunk)
    {
        const int chunkEnd = std::min (chunkStart + TopBandSplit::chunk, numSamples);
        split.write<channelCount> (channels, chunkStart, chunkEnd - chunkStart);

        for (int start = chunkStart; start < chunkEnd; start += batch)
            processBatch<channelCount> (channels, start, std::min (batch, chunkEnd - start), thresholds, taken);
    }

    return taken;
}

template <int channelCount>
void TruePeakCeiling::processBatch (float* const* channels, int start, int count, const float* thresholds,
                                    float& taken) noexcept
{
    float splitSamples[2][batch], cuts[batch];
    float* const splitOut[2] = { splitSamples[0], splitSamples[1] };
    split.process<channelCount> (count, thresholds + start, splitOut, cuts);

    float peaks[batch];
    detector.process (splitOut, channelCount, count, peaks);

    // Each sample's need: where the peak exceeds the bound, the threshold less a margin (more where
    // the top band of the sample read was not wholly cut), the gain bound / peak.
    bool near[batch];
    float needs[batch];

    for (int j = 0; j < count; ++j)
    {
        const float threshold = thresholds[start + j];
        wholeCutBits = (wholeCutBits << 1) | (cuts[j] == 1.0f ? 1u : 0u);
        near[j] = peaks[j] > threshold * triggerRatio;

        const bool uncut = near[j] && ((wholeCutBits >> TruePeakDetector::latency) & 1u) == 0;
        const float bound = threshold * margin * (uncut ? uncutMargin : 1.0f);
        needs[j] = peaks[j] > bound ? bound / peaks[j] : 1.0f;
    }

    split.noteReadings (near, count);

    float gains[batch];
    ramp.process (needs, count, gains);

    const int delay = ramp.getLength() - 1 + TruePeakDetector::latency;

    for (int j = 0; j < count; ++j)
        for (int c = 0; c < channelCount; ++c)
        {
            const float y = detector.sample (c, j, delay) * gains[j];
            channels[c][start + j] = y;
            taken += std::abs (split.input (c, j, latency) - y);
        }
}
