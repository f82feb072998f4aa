/*
 * Runs a prepared processor over an input block by block, as a host would. The input is metered
 * before non-audio samples are silenced, and the output after the latency is dropped. The aligned
 * output goes to the caller's write callback. The loop ends only when as many samples are written
 * as the input holds, so after the input runs out it keeps feeding silent blocks while latency is
 * still being dropped.
 */
#include "Renderer.h"

#include "RenderFailure.h"
#include "dsp/ClipperChain.h"

RenderResult renderThrough (juce::AudioProcessor& processor, InputSource& source, int blockSize, float ceilingGain,
                            const std::function<void()>& afterFirstBlock,
                            const std::function<bool (const float* const*, int)>& write,
                            const std::function<void (double)>& progress)
{
    const int numChannels = source.getNumChannels();
    const auto length = source.getLength();

    // processBlock reads and writes the same buffer, so it gets the most channels that the source
    // or the processor needs.
    juce::AudioBuffer<float> buffer (
        juce::jmax (numChannels, processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()),
        blockSize);
    juce::MidiBuffer midi;

    FileLoudness inputMeter (numChannels, source.getSampleRate(), ceilingGain);
    FileLoudness outputMeter (numChannels, source.getSampleRate(), ceilingGain);

    RenderResult result;
    juce::int64 consumed = 0; // input samples handed to the processor (padding included)
    juce::int64 written = 0;  // output samples passed on
    juce::int64 toDrop = -1;  // leading output samples still to drop; known after the first block
    const float* outputChannels[2] = {};
    double ticks = 0.0;

    while (written < length)
    {
        // Clearing first leaves silence wherever the source fills nothing, which pads the last
        // input block and every flush block.
        buffer.clear();
        source.read (buffer, consumed, blockSize);

        if (consumed < length)
        {
            // With length 1000 and blocks of 512, the second block has 488 real samples; padding
            // and flush blocks are not metered.
            const auto valid = (int) juce::jmin ((juce::int64) blockSize, length - consumed);
            inputMeter.add (buffer.getArrayOfReadPointers(), valid);

            // The processor hears what the meter measured: samples that are not audio as silence.
            for (int c = 0; c < numChannels; ++c)
                ClipperChain::sanitiseInPlace (buffer.getWritePointer (c), valid);
        }

        const auto start = juce::Time::getHighResolutionTicks();
        processor.processBlock (buffer, midi);
        ticks += (double) (juce::Time::getHighResolutionTicks() - start);
        midi.clear();
        consumed += blockSize;

        // The built-in processor reports its latency from its first block.
        if (toDrop < 0)
        {
            if (afterFirstBlock)
                afterFirstBlock();

            // Read only once, so toDrop starts at the latency and is never reset.
            toDrop = result.latencySamples = processor.getLatencySamples();
        }

        // With latency 700 and blocks of 512, the first block skips 512 and writes none, and the
        // second skips 188 and writes 324.
        const int skip = (int) juce::jmin ((juce::int64) blockSize, toDrop);
        toDrop -= skip;
        // Limiting to length - written stops the output at exactly the input's length, even though
        // flush blocks carry more.
        const int count = (int) juce::jmin ((juce::int64) (blockSize - skip), length - written);

        if (count > 0)
        {
            for (int c = 0; c < numChannels; ++c)
                outputChannels[c] = buffer.getReadPointer (c, skip);

            outputMeter.add (outputChannels, count);

            if (! write (outputChannels, count))
                throw RenderFailure { ExitCode::output, "writing the output failed (is the disk full?)" };

            written += count;
        }

        // consumed passes length during the flush blocks, so it is clamped and progress stays at
        // 1.0 there.
        if (progress)
            progress ((double) juce::jmin (consumed, length) / (double) length);
    }

    result.processingSeconds = juce::Time::highResolutionTicksToSeconds ((juce::int64) ticks);
    result.input = inputMeter.figures();
    result.output = outputMeter.figures();
    return result;
}
