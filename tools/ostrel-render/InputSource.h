#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** Where the samples come from: a sound file read through JUCE's formats, or the built-in demo.

    A file's header may claim more audio than the file holds (a damaged or cut-off file). Such a
    file is refused when it is opened, so a render never produces more samples than the input
    really has: for WAV and AIFF the claimed length is checked against the file's size, for FLAC
    and Ogg Vorbis against the samples that decoding the whole file gives.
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

    /** How many sample frames a file's audio data really holds, found without trusting the
        length its header gives: at most the header's length (JUCE's readers stop there), less
        when the data ends sooner. -1 when the format is not one of the four read here.
    */
    static juce::int64 framesHeldByFile (const juce::File& file, juce::AudioFormatReader& reader);

private:
    juce::AudioFormatManager formats;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioBuffer<float> held; // the demo, or a file read by holdInMemory
    int numChannels = 0;
    double sampleRate = 0.0;
    juce::int64 length = 0;
    juce::String description;
};
