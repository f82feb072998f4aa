#pragma once

#include "PluginProcessor.h"

#include <algorithm>

/** Runs the buffer's samples from start up to end (−1: its end) through the processor in place, as
    consecutive host blocks of at most blockSize, all of its channels.
*/
inline void processInBlocks (OstrelAudioProcessor& processor, juce::AudioBuffer<float>& buffer, int blockSize,
                             int start = 0, int end = -1)
{
    juce::MidiBuffer midi;
    end = end < 0 ? buffer.getNumSamples() : end;

    for (; start < end; start += blockSize)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                        std::min (blockSize, end - start));
        processor.processBlock (block, midi);
    }
}
