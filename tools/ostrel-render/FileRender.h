#pragma once

#include "Interruption.h"
#include "Jobs.h"
#include "LoudnessTarget.h"
#include "Options.h"
#include "OutputFile.h"
#include "Renderer.h"
#include "Report.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>
#include <optional>

/** One file's render: read the input (standard input through a copy), render it (searching for the
    input gain when there is a loudness target), and write the output to a hidden file beside its
    target that replaces the target only when everything worked (standard output gets it from
    memory). Every step throws RenderFailure; a render that fails leaves no file behind.
*/
class FileRender
{
public:
    /** slot is the caller's slot for the temporary file; progress receives the share done. */
    FileRender (const Options& options, const RenderJob& job, int slot, std::function<void (double)> progress);
    ~FileRender();

    /** Renders the job on the calling thread, with its own processor, and reports it. */
    RenderReport run();

private:
    /** What one pass over the input gave, and what rendered it. */
    struct Pass
    {
        RenderResult render;
        juce::String processorName;
        double ceilingDb = 0.0;
        bool truePeak = false;
        bool clean = false;
        std::optional<MeterReadings> meter;
    };

    using SampleWriter = std::function<bool (const float* const*, int)>;

    void read();
    void checkOutput();
    void meetLoudnessTarget();
    double renderAtInputGain (double gainDb, int pass, int maxPasses);
    void openOutput();
    void render();
    void writeChosenPass();
    void finishOutput();
    RenderReport report() const;

    /** One pass over the input with a fresh processor, set up as passOptions say. */
    Pass renderPass (const Options& passOptions, const SampleWriter& write,
                     const std::function<void (double)>& passProgress);

    const Options& options;
    const RenderJob& job;
    const int slot;
    const std::function<void (double)> progress;

    std::unique_ptr<juce::TemporaryFile> standardInput;
    std::unique_ptr<RegisteredTemporary> standardInputRegistration;
    std::unique_ptr<InputSource> source;
    double rate = 0.0;
    int numChannels = 0;

    std::unique_ptr<juce::AudioFormat> format;
    juce::String outputName;

    // With a loudness target, the passes of the search render into memory, and the output is the
    // pass that reached the target.
    juce::AudioBuffer<float> searched;
    LoudnessTarget::Result search;
    std::optional<Pass> chosen;

    // A file is written beside its target and renamed over it only when everything worked;
    // standard output gets the finished file from memory, since a WAV header is written last.
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<RegisteredTemporary> registration;
    juce::MemoryBlock memory;
    bool writeFailed = false;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::unique_ptr<SampleConverter> converter;
};

/** The warnings a finished render calls for: input samples that are not audio, output samples
    clipped by the integer conversion.
*/
juce::StringArray warningsFor (const RenderReport& report);
