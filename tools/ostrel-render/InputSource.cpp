#include "InputSource.h"

#include "DemoLoop.h"
#include "Options.h"

#include <FLAC/stream_decoder.h>
#include <vorbis/vorbisfile.h>

#include <cstring>
#include <limits>

namespace
{
[[noreturn]] void fail (const juce::String& message) { throw RenderFailure { ExitCode::input, message }; }

juce::String describeLength (juce::int64 frames, double sampleRate)
{
    const auto seconds = sampleRate > 0.0 ? (double) frames / sampleRate : 0.0;
    const auto time = seconds >= 3600.0 ? juce::String (seconds / 3600.0, 1) + " h"
                      : seconds >= 60.0 ? juce::String (seconds / 60.0, 1) + " min"
                                        : juce::String (seconds, 2) + " s";
    return juce::String (frames) + " frames (" + time + ")";
}

/** What an uncompressed file's header says of its samples: where they start, how many frames it
    gives, and where the sizes are written. Read here rather than by JUCE's readers, which need
    sizes that a writer into a pipe cannot go back to fill in.
*/
struct PcmHeader
{
    bool found = false; // a WAV or AIFF file with a data chunk
    bool bigEndian = false;
    juce::int64 fileSize = 0, containerSize = 0;
    juce::int64 dataSizeAt = 0, dataSize = 0; // the data (WAV) or SSND (AIFF) chunk's size field
    juce::int64 framesAt = -1, frames = 0;    // AIFF's frame count, in its COMM chunk
    juce::int64 dataStart = 0;                // the first byte of the first sample
    int bytesPerFrame = 0;

    /** The frames the header gives, as JUCE's readers take them. */
    juce::int64 claimedFrames() const
    {
        if (bytesPerFrame <= 0)
            return 0;

        const auto inData = dataSize / bytesPerFrame;
        return framesAt >= 0 ? juce::jmin (frames, inData) : inData;
    }

    juce::int64 framesInFile() const
    {
        return bytesPerFrame > 0 ? juce::jmax ((juce::int64) 0, fileSize - dataStart) / bytesPerFrame : 0;
    }

    /** Sizes that are unknown (written as 0 or as the largest value) or larger than the data
        that follows: the file is then read to the end of its data.
    */
    bool lengthIsWrong() const
    {
        const auto claimed = claimedFrames(), held = framesInFile();
        return held > 0 && (claimed > held || claimed == 0);
    }

    /** A container size that ends before the data, or that JUCE's AIFF reader, which takes it as
        signed, reads as negative: the reader would not find the samples.
    */
    bool containerIsWrong() const { return containerSize + 8 < dataStart || (bigEndian && containerSize > 0x7fffffff); }
};

PcmHeader readPcmHeader (const juce::File& file)
{
    PcmHeader header;
    juce::FileInputStream in (file);

    if (in.failedToOpen())
        return header;

    header.fileSize = in.getTotalLength();
    const auto container = in.readInt();
    header.bigEndian = container == (int) juce::ByteOrder::littleEndianInt ("FORM");
    header.containerSize = (juce::uint32) (header.bigEndian ? in.readIntBigEndian() : in.readInt());
    const auto type = in.readInt();

    if (header.bigEndian ? type != (int) juce::ByteOrder::littleEndianInt ("AIFF")
                               && type != (int) juce::ByteOrder::littleEndianInt ("AIFC")
                         : container != (int) juce::ByteOrder::littleEndianInt ("RIFF")
                               || type != (int) juce::ByteOrder::littleEndianInt ("WAVE"))
        return header;

    const auto chunk = [&header] (const char* name) { return (int) juce::ByteOrder::littleEndianInt (name); };
    int channels = 0, bits = 0;

    for (juce::int64 at = 12; at + 8 <= header.fileSize; in.setPosition (at))
    {
        const auto id = in.readInt();
        const auto size = (juce::int64) (juce::uint32) (header.bigEndian ? in.readIntBigEndian() : in.readInt());

        if (id == chunk ("fmt ") && ! header.bigEndian)
        {
            in.skipNextBytes (2);
            channels = (juce::uint16) in.readShort();
            in.skipNextBytes (10);
            bits = (juce::uint16) in.readShort();
        }
        else if (id == chunk ("COMM") && header.bigEndian)
        {
            channels = (juce::uint16) in.readShortBigEndian();
            header.framesAt = at + 10;
            header.frames = (juce::uint32) in.readIntBigEndian();
            bits = (juce::uint16) in.readShortBigEndian();
        }
        else if (id == chunk (header.bigEndian ? "SSND" : "data"))
        {
            header.dataSizeAt = at + 4;
            header.dataSize = size;
            header.dataStart = at + 8 + (header.bigEndian ? 8 + (juce::int64) (juce::uint32) in.readIntBigEndian() : 0);
            header.bytesPerFrame = channels * bits / 8; // as JUCE's readers count them
            header.found = true;
            return header;
        }

        at += 8 + size + (size & 1);
    }

    return header;
}

/** A file read with its first bytes, the header, replaced. */
class PatchedHeaderStream : public juce::InputStream
{
public:
    PatchedHeaderStream (const juce::File& file, juce::MemoryBlock newHeader) :
        in (file), header (std::move (newHeader))
    {
    }

    juce::int64 getTotalLength() override { return in.getTotalLength(); }
    bool isExhausted() override { return in.isExhausted(); }
    juce::int64 getPosition() override { return in.getPosition(); }
    bool setPosition (juce::int64 position) override { return in.setPosition (position); }

    int read (void* dest, int numBytes) override
    {
        const auto at = in.getPosition();
        const int got = in.read (dest, numBytes);
        const auto inHeader = juce::jmin ((juce::int64) got, (juce::int64) header.getSize() - at);

        if (inHeader > 0)
            std::memcpy (dest, header.begin() + at, (size_t) inHeader);

        return got;
    }

private:
    juce::FileInputStream in;
    juce::MemoryBlock header;
};

/** A reader for a WAV or AIFF file whose header gives wrong sizes, that sees the sizes of the
    data the file really holds.
*/
juce::AudioFormatReader* createRepairedReader (const juce::File& file, const PcmHeader& h)
{
    juce::MemoryBlock bytes;
    {
        juce::FileInputStream in (file);
        in.readIntoMemoryBlock (bytes, (juce::int64) h.dataStart);
    }

    if ((juce::int64) bytes.getSize() != h.dataStart)
        return nullptr;

    const auto put = [&] (juce::int64 at, juce::int64 value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[(size_t) (at + (h.bigEndian ? 3 - i : i))] = (char) (juce::uint8) (value >> (8 * i));
    };

    if (h.containerIsWrong())
        put (4, h.fileSize - 8);

    if (h.lengthIsWrong())
    {
        const auto frames = h.framesInFile();
        put (h.dataSizeAt, frames * h.bytesPerFrame + (h.dataStart - h.dataSizeAt - 4));

        if (h.framesAt >= 0)
            put (h.framesAt, frames);
    }

    auto stream = std::make_unique<PatchedHeaderStream> (file, std::move (bytes));

    if (h.bigEndian)
        return juce::AiffAudioFormat().createReaderFor (stream.release(), true);

    return juce::WavAudioFormat().createReaderFor (stream.release(), true);
}

/** Decodes a FLAC file to its end (or to the claimed length) and counts the frames it gives. */
juce::int64 framesInFlacFile (const juce::File& file, juce::int64 claimed)
{
    struct Count
    {
        juce::int64 frames = 0, limit = 0;
    } count { 0, claimed };

    const auto onFrame = [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const*,
                             void* data) -> FLAC__StreamDecoderWriteStatus
    {
        auto& c = *static_cast<Count*> (data);
        c.frames += frame->header.blocksize;
        return c.frames < c.limit ? FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE
                                  : FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    };
    // A damaged frame is skipped, as the reader skips it.
    const auto onError = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};

    std::unique_ptr<FLAC__StreamDecoder, void (*) (FLAC__StreamDecoder*)> decoder (FLAC__stream_decoder_new(),
                                                                                   FLAC__stream_decoder_delete);

    if (decoder == nullptr
        || FLAC__stream_decoder_init_file (decoder.get(), file.getFullPathName().toRawUTF8(), onFrame, nullptr, onError,
                                           &count)
               != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return 0;

    FLAC__stream_decoder_process_until_end_of_stream (decoder.get());
    FLAC__stream_decoder_finish (decoder.get());
    return count.frames;
}

/** Decodes an Ogg Vorbis file to its end (or to the claimed length) and counts its frames. */
juce::int64 framesInOggVorbisFile (const juce::File& file, juce::int64 claimed)
{
    OggVorbis_File vorbis;

    if (ov_fopen (file.getFullPathName().toRawUTF8(), &vorbis) != 0)
        return 0;

    juce::int64 frames = 0;

    while (frames < claimed)
    {
        float** pcm = nullptr;
        int section = 0;
        const auto got = ov_read_float (&vorbis, &pcm, 4096, &section);

        if (got > 0)
            frames += got;
        else if (got != OV_HOLE) // a gap in the data is skipped; the end or a broken stream stops
            break;
    }

    ov_clear (&vorbis);
    return frames;
}

/** How many sample frames a file's audio data really holds, found without trusting the length its
    header gives: at most the header's length (JUCE's readers stop there), less when the data ends
    sooner. -1 when the format is not one of the four read here.
*/
juce::int64 framesHeldByFile (const juce::File& file, juce::AudioFormatReader& fileReader, const PcmHeader& header)
{
    const auto claimed = fileReader.lengthInSamples;
    const auto formatName = fileReader.getFormatName();

    if (formatName == juce::FlacAudioFormat().getFormatName())
        return framesInFlacFile (file, claimed);

    if (formatName == juce::OggVorbisAudioFormat().getFormatName())
        return framesInOggVorbisFile (file, claimed);

    if (formatName == juce::WavAudioFormat().getFormatName() || formatName == juce::AiffAudioFormat().getFormatName())
        return header.found ? juce::jmin (claimed, header.framesInFile()) : 0;

    return -1;
}
} // namespace

InputSource::InputSource (const juce::File& file, const juce::String& name) :
    description (name.isNotEmpty() ? name : file.getFullPathName())
{
    const auto& path = description;

    if (file.isDirectory())
        fail ("the input is a folder, not a sound file: " + path);

    if (! file.existsAsFile())
        fail ("input file not found: " + path);

    {
        juce::FileInputStream probe (file);

        if (probe.failedToOpen())
            fail ("cannot read the input file " + path + ": " + probe.getStatus().getErrorMessage());
    }

    formats.registerBasicFormats();

    const auto header = readPcmHeader (file);

    if (header.found && (header.lengthIsWrong() || header.containerIsWrong()))
    {
        reader.reset (createRepairedReader (file, header));
        wrongHeaderLength = header.lengthIsWrong() ? header.claimedFrames() : -1;
    }
    else
    {
        reader.reset (formats.createReaderFor (file));
    }

    if (reader == nullptr)
        fail ("unknown or unsupported audio format: " + path + " (WAV, AIFF, FLAC and Ogg Vorbis are read)");

    numChannels = (int) reader->numChannels;
    sampleRate = reader->sampleRate;
    length = reader->lengthInSamples;

    if (length <= 0)
        fail ("the input holds no audio: " + path);

    if (numChannels < 1 || numChannels > 2)
        fail ("the input has " + juce::String (numChannels) + " channels; mono and stereo files are rendered: " + path);

    // JUCE's WAV and AIFF readers convert 8, 16, 24 and 32-bit samples only; a frame wider than
    // their read buffer (a damaged sample size) would make them loop for ever.
    const auto bits = (int) reader->bitsPerSample;
    const bool uncompressed = reader->getFormatName() == juce::WavAudioFormat().getFormatName()
                              || reader->getFormatName() == juce::AiffAudioFormat().getFormatName();

    if (uncompressed ? (bits != 8 && bits != 16 && bits != 24 && bits != 32) : (bits < 1 || bits > 32))
        fail ("the input's samples of " + juce::String (bits) + " bits cannot be read: " + path);

    if (! (sampleRate >= 1000.0 && sampleRate <= 768000.0))
        fail ("the input's sample rate of " + juce::String (sampleRate) + " Hz is not one that audio uses: " + path);

    const auto framesHeld = framesHeldByFile (file, *reader, header);

    if (framesHeld >= 0 && framesHeld < length)
        fail ("the input is damaged: its header claims " + describeLength (length, sampleRate)
              + " of audio, but its data holds only " + describeLength (framesHeld, sampleRate) + ": " + path);
}

InputSource::InputSource() :
    held (DemoLoop::render()), numChannels (held.getNumChannels()), sampleRate (DemoLoop::sampleRate),
    length (held.getNumSamples()), description ("built-in demo loop")
{
}

InputSource::~InputSource() = default;

void InputSource::holdInMemory()
{
    if (reader == nullptr)
        return;

    if (length > std::numeric_limits<int>::max())
        fail ("the input is too long to be held in memory: " + description);

    held.setSize (numChannels, (int) length);
    reader->read (held.getArrayOfWritePointers(), numChannels, 0, (int) length);
    reader.reset();
}

void InputSource::read (juce::AudioBuffer<float>& dest, juce::int64 start, int numSamples)
{
    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::clear (dest.getWritePointer (c), numSamples);

    const auto available = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, length - start);

    if (available <= 0)
        return;

    if (reader != nullptr)
        reader->read (dest.getArrayOfWritePointers(), numChannels, start, available);
    else
        for (int c = 0; c < numChannels; ++c)
            dest.copyFrom (c, 0, held, c, (int) start, available);
}
