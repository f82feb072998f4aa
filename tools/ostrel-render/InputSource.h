#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** Where the samples come from: a sound file read through JUCE's formats, or the built-in demo.

    A WAV or AIFF file whose header gives its length as unknown or as more than its data holds (as
    a writer into a pipe leaves it, or a cut-off file) is read to the end of its data. A FLAC or
    Ogg Vorbis file that claims more audio than decoding it gives is damaged and refused when it
    is opened, so a render never produces more samples than the input really has.
*/
class InputSource
{
public:
    /** Opens a file. Throws RenderFailure (ExitCode::input) naming the problem by name (the
        file's path when empty).
    */
    explicit InputSource (const juce::File& file, const juce::String& name = {});

    /** The built-in demo loop. */
    InputSource();

    ~InputSource();

    int getNumChannels() const noexcept { return numChannels; }
    double getSampleRate() const noexcept { return sampleRate; }
    juce::int64 getLength() const noexcept { return length; }
    const juce::String& getDescription() const noexcept { return description; }

    /** Decodes the whole file into memory once, for sources that are read many times over.
        Throws RenderFailure (ExitCode::input) when it does not fit in one buffer.
    */
    void holdInMemory();

    /** Reads numSamples samples from position start into the first numSamples of each channel of
        dest; samples beyond the end read as zeros.
    */
    void read (juce::AudioBuffer<float>& dest, juce::int64 start, int numSamples);

    /** The length a WAV or AIFF file's header gave when it was wrong (unknown, or more than the
        data holds), or -1 when the header was right.
    */
    juce::int64 getWrongHeaderLength() const noexcept { return wrongHeaderLength; }

private:
    juce::AudioFormatManager formats;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioBuffer<float> held; // the demo, or a file read by holdInMemory
    int numChannels = 0;
    double sampleRate = 0.0;
    juce::int64 length = 0;
    juce::int64 wrongHeaderLength = -1;
    juce::String description;
};
