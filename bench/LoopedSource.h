#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A test signal of 2^15 samples per channel, handed out in successive blocks that start again at
    the beginning when the rest is too short, so that filters see a continuing signal.
*/
class LoopedSource
{
public:
    /** Fills the channels one after the other with sampleAt (index), called once per sample. */
    template <typename SampleFunction>
    LoopedSource (int numChannels, SampleFunction&& sampleAt) : audio (numChannels, length)
    {
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < length; ++i)
                audio.setSample (c, i, sampleAt (i));
    }

    /** Copies the next block.getNumSamples() samples of every channel into block. */
    void next (juce::AudioBuffer<float>& block)
    {
        const int n = block.getNumSamples();

        if (position + n > length)
            position = 0;

        for (int c = 0; c < audio.getNumChannels(); ++c)
            block.copyFrom (c, 0, audio, c, position, n);

        position += n;
    }

private:
    static constexpr int length = 1 << 15;

    juce::AudioBuffer<float> audio;
    int position = 0;
};
