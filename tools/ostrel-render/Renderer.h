#pragma once

#include "InputSource.h"
#include "Loudness.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

struct RenderResult
{
    LoudnessFigures input, output;
    int latencySamples = 0;
    double processingSeconds = 0.0; // time spent inside processBlock
};

/** Runs the whole input through a prepared processor as a host does: blocks of blockSize samples
    (the last input block padded with silence), then silent blocks until the reported latency is
    flushed. Input samples that are not audio (see ClipperChain::isAudio) reach the processor as
    silence, the way the meter measured them. The first latency samples of the output are dropped,
    so the samples handed to write line up with the input one for one and there are exactly as many.

    afterFirstBlock, if set, runs once before the latency is read. write receives the output
    channels and a sample count and returns false when it fails. progress, if set, receives the
    share of the input done after every block; it may throw RenderFailure to stop the render.
*/
RenderResult renderThrough (juce::AudioProcessor& processor, InputSource& source, int blockSize, float ceilingGain,
                            const std::function<void()>& afterFirstBlock,
                            const std::function<bool (const float* const*, int)>& write,
                            const std::function<void (double)>& progress);
