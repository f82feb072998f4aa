// The renderer's input files (tools/ostrel-render/InputSource): intact files of the four formats
// open with their real length; damaged ones are refused or give no more samples than they hold.
#include "InputSource.h"
#include "RenderFailure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr double rate = 44100.0;
constexpr int framesWritten = 66150; // 1.5 s: several Ogg pages

using Bytes = std::vector<std::uint8_t>;

struct Sample
{
    const char* name;
    Bytes bytes;
    bool compressed;
};

/** A stereo chord in one of the four formats, made with JUCE's writers. */
Bytes makeFile (juce::AudioFormat& format, int bits, int quality)
{
    juce::AudioBuffer<float> audio (2, framesWritten);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < framesWritten; ++i)
            audio.setSample (
                c, i,
                0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * c) * i / rate)
                    + 0.2f * (float) std::sin (0.37 * i));

    juce::MemoryBlock block;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (block, false), rate, 2, bits, {}, quality));

        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, framesWritten))
            return {};
    }

    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

std::vector<Sample> makeSamples()
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    return { { "wav", makeFile (wav, 16, 0), false },
             { "aiff", makeFile (aiff, 24, 0), false },
             { "flac", makeFile (flac, 16, 0), true },
             { "ogg", makeFile (ogg, 16, 4), true } };
}

/** Where a four-byte chunk ID first appears, or -1. */
long find (const Bytes& bytes, const char* id, size_t from = 0)
{
    for (size_t i = from; i + 4 <= bytes.size(); ++i)
        if (std::memcmp (bytes.data() + i, id, 4) == 0)
            return (long) i;

    return -1;
}

void putBigEndian (Bytes& bytes, size_t at, std::uint64_t value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
        bytes[at + (size_t) i] = (std::uint8_t) (value >> (8 * (numBytes - 1 - i)));
}

void putLittleEndian (Bytes& bytes, size_t at, std::uint64_t value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
        bytes[at + (size_t) i] = (std::uint8_t) (value >> (8 * i));
}

/** The page checksum of Ogg: CRC-32 with the polynomial 0x04c11db7, unreflected, starting at 0. */
std::uint32_t oggChecksum (const std::uint8_t* data, size_t size)
{
    std::uint32_t crc = 0;

    for (size_t i = 0; i < size; ++i)
    {
        crc ^= (std::uint32_t) data[i] << 24;

        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }

    return crc;
}

/** Header lies: each sets the length field of one format far beyond the data that follows. */
Bytes claimingMore (const Sample& sample)
{
    auto bytes = sample.bytes;
    const std::string name = sample.name;

    if (name == "wav")
    {
        putLittleEndian (bytes, (size_t) find (bytes, "data") + 4, 0x7fff0000, 4);
    }
    else if (name == "aiff")
    {
        putBigEndian (bytes, (size_t) find (bytes, "COMM") + 10, 0x7fff0000, 4); // numSampleFrames
        putBigEndian (bytes, (size_t) find (bytes, "SSND") + 4, 0x7fff0000, 4);
    }
    else if (name == "flac")
    {
        // STREAMINFO's 36-bit total sample count: 335,544,320 frames, 2.1 hours at 44.1 kHz.
        const size_t at = 4 + 4 + 10 + 3;
        const std::uint64_t total = 335544320;
        bytes[at] = (std::uint8_t) ((bytes[at] & 0xf0) | (total >> 32));
        putBigEndian (bytes, at + 1, total & 0xffffffffu, 4);
    }
    else
    {
        // The last page's granule position (its end in samples), with the checksum made to fit.
        long last = -1;
        for (long at = find (bytes, "OggS"); at >= 0; at = find (bytes, "OggS", (size_t) at + 1))
            last = at;

        putLittleEndian (bytes, (size_t) last + 6, 335544320, 8);
        putLittleEndian (bytes, (size_t) last + 22, 0, 4);
        putLittleEndian (bytes, (size_t) last + 22, oggChecksum (bytes.data() + last, bytes.size() - (size_t) last), 4);
    }

    return bytes;
}

class RenderInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("ostrel-render-input", "");
        ASSERT_TRUE (folder.createDirectory());
        samples = makeSamples();

        for (const auto& s : samples)
            ASSERT_GT (s.bytes.size(), (size_t) 1000) << s.name;
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File write (const Sample& sample, const Bytes& bytes)
    {
        const auto file = folder.getChildFile (juce::String ("input.") + sample.name);
        file.deleteFile();
        juce::FileOutputStream (file).write (bytes.data(), bytes.size());
        return file;
    }

    /** Opens a file as the renderer does and reads it to the end. Returns the length it gave, or
        -1 when it was refused (then with the input's exit code and a message).
    */
    juce::int64 openAndRead (const juce::File& file, juce::String& message)
    {
        try
        {
            InputSource source (file);
            juce::AudioBuffer<float> buffer (source.getNumChannels(), 4096);

            for (juce::int64 at = 0; at < source.getLength(); at += buffer.getNumSamples())
                source.read (buffer, at, buffer.getNumSamples());

            return source.getLength();
        }
        catch (const RenderFailure& failure)
        {
            EXPECT_EQ (failure.exitCode, ExitCode::input);
            message = failure.message;
            return -1;
        }
    }

    /** Every sample of a file as the renderer reads it. */
    static juce::MemoryBlock readAll (const juce::File& file)
    {
        InputSource source (file);
        juce::AudioBuffer<float> buffer (source.getNumChannels(), (int) source.getLength());
        source.read (buffer, 0, buffer.getNumSamples());
        juce::MemoryBlock block;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            block.append (buffer.getReadPointer (c), (size_t) buffer.getNumSamples() * sizeof (float));

        return block;
    }

    juce::File folder;
    std::vector<Sample> samples;
};
} // namespace

TEST_F (RenderInput, IntactFilesOpenWithTheLengthTheyHold)
{
    for (const auto& sample : samples)
    {
        SCOPED_TRACE (sample.name);
        juce::String message;
        EXPECT_EQ (openAndRead (write (sample, sample.bytes), message), framesWritten) << message;
    }
}

// A WAV or AIFF header that claims more than the data (a writer into a pipe cannot go back to
// fill in the sizes) is read to the end of the data, and the source keeps the wrong length for the
// report. FLAC and Ogg Vorbis only claim more when they are damaged, and are refused.
TEST_F (RenderInput, AHeaderClaimingMoreThanTheDataIsReadToTheEndOfTheDataOrRefusedWhenCompressed)
{
    for (const auto& sample : samples)
    {
        SCOPED_TRACE (sample.name);
        juce::String message;

        if (sample.compressed)
        {
            EXPECT_EQ (openAndRead (write (sample, claimingMore (sample)), message), -1);
            EXPECT_TRUE (message.contains ("the input is damaged: its header claims")) << message;
            EXPECT_TRUE (message.contains ("but its data holds only")) << message;
            continue;
        }

        const auto intact = readAll (write (sample, sample.bytes));
        const auto damaged = write (sample, claimingMore (sample));
        EXPECT_EQ (openAndRead (damaged, message), framesWritten) << message;
        EXPECT_EQ (InputSource (damaged).getWrongHeaderLength(),
                   0x7fff0000 / (std::string (sample.name) == "wav" ? 4 : 6));
        EXPECT_TRUE (readAll (damaged) == intact) << "the samples differ from the intact file's";
    }
}

TEST_F (RenderInput, ACutOffFileGivesNoMoreThanItHolds)
{
    for (const auto& sample : samples)
    {
        SCOPED_TRACE (sample.name);
        const auto cutAt = sample.bytes.size() * 6 / 10;
        const Bytes cut (sample.bytes.begin(), sample.bytes.begin() + (long) cutAt);
        juce::String message;
        const auto file = write (sample, cut);
        const auto length = openAndRead (file, message);
        const std::string name = sample.name;

        // WAV and AIFF are read to the end of their data; the FLAC header still claims the whole
        // length, so it is refused. Ogg has no length field: the reader finds none in a cut-off
        // file, or takes it from the last complete page.
        if (name == "ogg")
        {
            EXPECT_LE (length, framesWritten * 6 / 10) << message;
        }
        else if (name == "flac")
        {
            EXPECT_EQ (length, -1);
            EXPECT_TRUE (message.contains ("damaged")) << message;
        }
        else
        {
            const int bytesPerFrame = name == "wav" ? 4 : 6;
            EXPECT_GT (length, (juce::int64) (cutAt / (size_t) bytesPerFrame) - 32) << message;
            EXPECT_LE (length, (juce::int64) (cutAt / (size_t) bytesPerFrame)) << message;
            EXPECT_EQ (InputSource (file).getWrongHeaderLength(), framesWritten);
        }
    }
}

// Random damage to headers and data: every file is either refused with the input's exit code or
// read to its end, and never gives more frames than its bytes (uncompressed formats, whose frames
// take at least a byte whatever the damaged header says) or the intact file (compressed formats,
// whose frames and pages carry checksums) hold. A crash or a
// hang fails the test run.
TEST_F (RenderInput, RandomDamageNeverGivesMoreThanTheFileHolds)
{
    juce::Random random (20261212);
    constexpr int mutationsPerFormat = 250;

    for (const auto& sample : samples)
    {
        int accepted = 0;

        for (int m = 0; m < mutationsPerFormat; ++m)
        {
            auto bytes = sample.bytes;
            const int kind = random.nextInt (4);

            if (kind == 0)
            {
                bytes.resize ((size_t) random.nextInt ((int) bytes.size()));
            }
            else
            {
                // Headers are where lengths live: half of the changes land in the first 64 bytes.
                const int changes = 1 + random.nextInt (kind == 3 ? 8 : 3);

                for (int c = 0; c < changes; ++c)
                {
                    const int span = random.nextBool() ? 64 : (int) bytes.size();
                    bytes[(size_t) random.nextInt (span)] = (std::uint8_t) (kind == 2 ? 0xff : random.nextInt (256));
                }
            }

            SCOPED_TRACE (juce::String (sample.name) + " mutation " + juce::String (m));
            juce::String message;
            const auto length = openAndRead (write (sample, bytes), message);

            if (length < 0)
                continue;

            ++accepted;

            if (sample.compressed)
                EXPECT_LE (length, framesWritten) << "more frames than the intact file";
            else
                EXPECT_LE (length, (juce::int64) bytes.size()) << "more frames than bytes";
        }

        // The damage must leave some files readable, or the test would not try the readers.
        EXPECT_GT (accepted, 10) << sample.name;
    }
}
