#include "InputSource.h"

#include "DemoLoop.h"
#include "Options.h"

#include <FLAC/stream_decoder.h>
#include <vorbis/vorbisfile.h>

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

/** WAV and AIFF keep their samples uncompressed in one data chunk: the frames that lie inside the
    file are what mapping the claimed data section into memory gives, since the mapping is cut to
    the file's size.
*/
juce::int64 framesInPcmFile (const juce::File& file, juce::AudioFormat& format, const juce::AudioFormatReader& reader)
{
    if (std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped { format.createMemoryMappedReader (file) })
        return mapped->mapEntireFile() ? mapped->getMappedSection().getEnd() : 0;

    // Not mappable: whatever the header says, the file cannot hold more frames than its bytes.
    const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) ((reader.bitsPerSample + 7) / 8);
    return bytesPerFrame > 0 ? juce::jmin (reader.lengthInSamples, file.getSize() / bytesPerFrame) : 0;
}

/** Whether an AIFF file has a sound data chunk. JUCE's reader accepts a file without one and
    then reads from an undefined position.
*/
bool aiffHasSoundData (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (in.failedToOpen() || in.readIntBigEndian() != (int) juce::ByteOrder::bigEndianInt ("FORM"))
        return false;

    in.setPosition (12);

    while (in.getPosition() + 8 <= in.getTotalLength())
    {
        const auto id = in.readIntBigEndian();
        const auto size = (juce::int64) (juce::uint32) in.readIntBigEndian();

        if (id == (int) juce::ByteOrder::bigEndianInt ("SSND"))
            return true;

        in.setPosition (in.getPosition() + size + (size & 1));
    }

    return false;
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
} // namespace

juce::int64 InputSource::framesHeldByFile (const juce::File& file, juce::AudioFormatReader& fileReader)
{
    const auto claimed = fileReader.lengthInSamples;
    const auto formatName = fileReader.getFormatName();

    if (formatName == juce::FlacAudioFormat().getFormatName())
        return framesInFlacFile (file, claimed);

    if (formatName == juce::OggVorbisAudioFormat().getFormatName())
        return framesInOggVorbisFile (file, claimed);

    if (formatName == juce::WavAudioFormat().getFormatName())
    {
        juce::WavAudioFormat wav;
        return framesInPcmFile (file, wav, fileReader);
    }

    if (formatName == juce::AiffAudioFormat().getFormatName())
    {
        juce::AiffAudioFormat aiff;
        return aiffHasSoundData (file) ? framesInPcmFile (file, aiff, fileReader) : 0;
    }

    return -1;
}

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
    reader.reset (formats.createReaderFor (file));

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

    const auto framesHeld = framesHeldByFile (file, *reader);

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
