#pragma once

#include "Jobs.h"
#include "Options.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** Writing an output file: its format by extension, the checks on its target before any work,
    the conversion to its sample format (--bits, dither) with the count of clipped samples, and a
    stream that notes every failed write.
*/

/** The writable formats, chosen by the output's extension. */
std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& file);

/** Checks the output before any work is done, so a bad target fails at once. */
void checkOutputTarget (const Options& options, const RenderJob& job);

/** A hidden temporary file in the target's folder, to be renamed over the target when it is
    finished. Its name carries the process id, so that a later render can tell the temporaries
    that a killed run left (SIGKILL cannot be caught) from those being written: before making one,
    this deletes the temporaries in the folder whose process is no longer running.
*/
std::unique_ptr<juce::TemporaryFile> createHiddenTemporary (const juce::File& target);

/** The output file's stream, handed to the format writer, which deletes it when it finishes the
    file. Only JUCE's WAV writer can be flushed on request, and no writer reports a failure of its
    last writes, so this stream notes every failure, the final flush included, in a flag that the
    caller keeps.
*/
class CheckedFileStream : public juce::OutputStream
{
public:
    CheckedFileStream (std::unique_ptr<juce::FileOutputStream> file, bool& failedFlag) :
        inner (std::move (file)), failed (failedFlag)
    {
    }

    ~CheckedFileStream() override { CheckedFileStream::flush(); }

    void flush() override
    {
        inner->flush();
        note (true);
    }

    bool setPosition (juce::int64 position) override { return note (inner->setPosition (position)); }
    juce::int64 getPosition() override { return inner->getPosition(); }
    bool write (const void* data, size_t numBytes) override { return note (inner->write (data, numBytes)); }

private:
    bool note (bool ok)
    {
        if (! ok || inner->getStatus().failed())
            failed = true;

        return ! failed;
    }

    std::unique_ptr<juce::FileOutputStream> inner;
    bool& failed;
};

/** Converts the rendered float samples to the output's sample format and hands them to the
    writer. At 16 bits it rounds to the nearest step itself, with TPDF dither of ±1 step (seeded,
    so that a render repeats byte for byte). At 24 bits it converts as JUCE's writers do, but with
    the readers' scale: they read a 24-bit sample k as exactly k / 2^23 and the writers multiply by
    2^31 - 1, not 2^31, which turns every k above half of full scale into k - 1. It counts the
    samples beyond full scale that integer conversion clips.
*/
class SampleConverter
{
public:
    SampleConverter (juce::AudioFormatWriter& w, int channels, int bitsPerSample, bool withDither, int blockSize) :
        writer (w), numChannels (channels), bits (bitsPerSample), dither (withDither),
        integers (bits == 32 ? 0 : channels, bits == 32 ? 0 : blockSize)
    {
    }

    bool write (const float* const* channels, int count);

    juce::int64 clippedSamples() const noexcept { return clipped; }

private:
    juce::AudioFormatWriter& writer;
    int numChannels, bits;
    bool dither;
    juce::AudioBuffer<int> integers;
    juce::Random random { 0x4f7374 };
    juce::int64 clipped = 0;
};
