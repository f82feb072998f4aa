#include "FileRender.h"

#include "Hosting.h"
#include "Interruption.h"
#include "LoudnessTarget.h"
#include "OutputFile.h"
#include "Renderer.h"
#include "StandardInput.h"

#include <juce_audio_formats/juce_audio_formats.h>

#if JUCE_WINDOWS
#include <fcntl.h>
#include <io.h>
#endif

#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>

namespace
{
/** What one pass over the input gave, and what rendered it. */
struct PassResult
{
    RenderResult render;
    juce::String processorName;
    double ceilingDb = 0.0;
    bool truePeak = false;
};
} // namespace

RenderReport renderJob (const Options& options, const RenderJob& job, int slot, ProgressBar& bar, size_t jobIndex,
                        juce::StringArray& warnings)
{
    stopIfAsked();

    std::unique_ptr<juce::TemporaryFile> standardInput;
    std::unique_ptr<RegisteredTemporary> standardInputRegistration;
    std::unique_ptr<InputSource> source;

    if (job.fromStandardInput())
    {
        standardInput = copyStandardInput();
        standardInputRegistration = std::make_unique<RegisteredTemporary> (standardInputSlot, standardInput->getFile());
        source = std::make_unique<InputSource> (standardInput->getFile(), "standard input");
    }
    else
    {
        source = job.isDemo() ? std::make_unique<InputSource>() : std::make_unique<InputSource> (job.input);
    }

    const auto rate = source->getSampleRate();
    const int numChannels = source->getNumChannels();

    const auto format = job.toStandardOutput() ? std::make_unique<juce::WavAudioFormat>() : formatFor (job.target);
    const auto outputName = job.toStandardOutput() ? juce::String ("standard output") : job.target.getFullPathName();

    if (options.bits == 32 && dynamic_cast<juce::WavAudioFormat*> (format.get()) == nullptr)
        fail (ExitCode::usage, "32-bit float is written to WAV files only: " + outputName);

    if (! job.toStandardOutput())
        checkOutputTarget (options, job);

    /** One pass over the input with a fresh processor, set up as the options say. */
    const auto renderPass = [&] (const Options& passOptions,
                                 const std::function<bool (const float* const*, int)>& write,
                                 const std::function<void (double)>& progress)
    {
        auto hosted = passOptions.hasPlugin() ? loadBundle (passOptions, numChannels, rate)
                                              : createBuiltInProcessor (passOptions, numChannels);
        prepareForRender (*hosted.processor, rate, passOptions.blockSize);
        const auto result = renderThrough (*hosted.processor, *source, passOptions.blockSize,
                                           (float) juce::Decibels::decibelsToGain (hosted.ceilingDb),
                                           hosted.afterFirstBlock, write, progress);
        hosted.processor->releaseResources();
        return PassResult { result, hosted.name, hosted.ceilingDb, hosted.truePeak };
    };

    // With a loudness target, the passes of the search render into memory, and the output is the
    // pass that reached the target.
    juce::AudioBuffer<float> searched;
    LoudnessTarget::Result search;
    std::optional<PassResult> chosen;

    if (options.hasLoudnessTarget())
    {
        source->holdInMemory();
        searched.setSize (numChannels, (int) source->getLength());

        LoudnessTarget target;
        target.targetLufs = options.targetLufs;

        search = target.find (
            [&] (double gainDb)
            {
                auto passOptions = options;
                passOptions.settings.push_back ({ "input", juce::String (gainDb, 2), gainDb });
                int position = 0;
                const int pass = search.passes;
                chosen = renderPass (
                    passOptions,
                    [&] (const float* const* channels, int count)
                    {
                        for (int c = 0; c < numChannels; ++c)
                            searched.copyFrom (c, position, channels[c], count);

                        position += count;
                        return true;
                    },
                    [&] (double fraction)
                    {
                        bar.show (jobIndex, juce::jmin (1.0, (pass + fraction) / target.maxPasses));
                        stopIfAsked();
                    });
                return chosen->render.output.integratedLufs;
            });

        if (! search.reached)
        {
            const auto level = [] (double lufs) { return std::isfinite (lufs) ? juce::String (lufs, 2) : "-inf"; };
            const auto atLimit = search.closestGainDb >= 24.0 || search.closestGainDb <= -24.0;
            fail (ExitCode::unreachable,
                  "the target of " + juce::String (options.targetLufs, 1) + " LUFS cannot be reached: "
                      + (atLimit
                             ? juce::String (search.closestLufs < options.targetLufs ? "the loudest" : "the quietest")
                                   + " output is "
                             : juce::String ("after ") + juce::String (search.passes) + " passes the closest is ")
                      + level (search.closestLufs) + " LUFS, at INPUT " + juce::String (search.closestGainDb, 2)
                      + " dB; nothing was written");
        }
    }

    // A file is written beside its target and renamed over it only when everything worked;
    // standard output gets the finished file from memory, since a WAV header is written last.
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<RegisteredTemporary> registration;
    juce::MemoryBlock memory;
    bool writeFailed = false;
    std::unique_ptr<juce::OutputStream> stream;

    if (job.toStandardOutput())
    {
        stream = std::make_unique<juce::MemoryOutputStream> (memory, false);
    }
    else
    {
        temporary = createHiddenTemporary (job.target);
        registration = std::make_unique<RegisteredTemporary> (slot, temporary->getFile());
        auto file = temporary->getFile().createOutputStream();

        if (file == nullptr || file->failedToOpen())
            fail (ExitCode::output,
                  "the output folder is not writable: " + job.target.getParentDirectory().getFullPathName());

        stream = std::make_unique<CheckedFileStream> (std::move (file), writeFailed);
    }

    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, (unsigned) numChannels, options.bits, {}, 0));

    if (writer == nullptr)
        fail (ExitCode::output, "cannot write " + juce::String (numChannels) + " channels at " + juce::String (rate)
                                    + " Hz in " + juce::String (options.bits) + " bits as " + format->getFormatName());

    stream.release(); // the writer owns it now

    SampleConverter converter (*writer, numChannels, options.bits, options.dither, options.blockSize);
    const auto write = [&] (const float* const* channels, int count) { return converter.write (channels, count); };

    if (chosen.has_value())
    {
        for (int start = 0; start < searched.getNumSamples(); start += options.blockSize)
        {
            const int count = juce::jmin (options.blockSize, searched.getNumSamples() - start);
            const float* channels[2] = { searched.getReadPointer (0, start),
                                         searched.getReadPointer (numChannels - 1, start) };

            if (! write (channels, count))
                fail (ExitCode::output, "writing the output failed (is the disk full?)");
        }
    }
    else
    {
        chosen = renderPass (options, write,
                             [&] (double fraction)
                             {
                                 bar.show (jobIndex, fraction);
                                 stopIfAsked();
                             });
    }

    const auto& result = chosen->render;

    writer.reset(); // finishes the file and closes it

    if (writeFailed)
        fail (ExitCode::output, "writing the output failed (is the disk full?)");

    stopIfAsked();

    if (job.toStandardOutput())
    {
#if JUCE_WINDOWS
        std::cout.flush();
        _setmode (_fileno (stdout), _O_BINARY); // no line-end translation inside the file
#endif
        std::cout.write (static_cast<const char*> (memory.getData()), (std::streamsize) memory.getSize());
        std::cout.flush();

        if (! std::cout)
            fail (ExitCode::output, "writing to standard output failed");
    }
    else if (! temporary->overwriteTargetFileWithTemporary())
    {
        fail (ExitCode::output, "cannot replace " + outputName);
    }

    RenderReport report;
    report.input = source->getDescription();
    report.output = outputName;
    report.processor = chosen->processorName;
    report.sampleRate = rate;
    report.numChannels = numChannels;
    report.lengthSamples = source->getLength();
    report.wrongHeaderLength = source->getWrongHeaderLength();
    report.blockSize = options.blockSize;
    report.latencySamples = result.latencySamples;
    report.ceilingDb = chosen->ceilingDb;
    report.truePeak = chosen->truePeak;
    report.bits = options.bits;
    report.clippedSamples = converter.clippedSamples();
    report.in = result.input;
    report.out = result.output;
    report.speed = result.processingSeconds > 0.0 ? report.seconds() / result.processingSeconds : 0.0;

    if (search.reached)
    {
        report.targetLufs = options.targetLufs;
        report.targetGainDb = search.gainDb;
        report.targetPasses = search.passes;
    }

    if (const auto damaged = report.in.nonFiniteSamples + report.in.outOfRangeSamples; damaged > 0)
        warnings.add (juce::String (damaged) + " input sample(s) are not audio (NaN, infinite or beyond +120 dBFS); "
                      + "they were rendered and measured as silence");

    if (report.clippedSamples > 0)
        warnings.add (juce::String (report.clippedSamples) + " output sample(s) beyond full scale were clipped in the "
                      + juce::String (options.bits) + "-bit conversion; lower OUTPUT or use --bits 32");

    return report;
}
