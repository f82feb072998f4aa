/*
 * Renders one job: reads the input (a file, the built-in demo, or standard input copied to a
 * registered temporary file), chooses the output format, then either renders once straight into
 * the writer or, with a loudness target, searches input gains by rendering whole passes into
 * memory and writes the last one. run fixes the order: the input and format are settled before any
 * render, openOutput comes before either write path, and finishOutput comes before report. A file
 * is written to a hidden temporary that replaces the target at the end; standard output is
 * collected in memory and copied out at the end. Failures go through fail with an exit code.
 */
#include "FileRender.h"

#include "Hosting.h"
#include "PluginProcessor.h"
#include "StandardInput.h"

#if JUCE_WINDOWS
#include <fcntl.h>
#include <io.h>
#endif

#include <cerrno>
#include <cmath>
#include <iostream>

FileRender::FileRender (const Options& renderOptions, const RenderJob& renderJob, int temporarySlot,
                        std::function<void (double)> showProgress) :
    options (renderOptions),
    job (renderJob), slot (temporarySlot), progress (std::move (showProgress))
{
}

FileRender::~FileRender() = default;

RenderReport FileRender::run()
{
    stopIfAsked();
    read();
    checkOutput();

    // The search runs before any output is opened, so an unreachable target fails with nothing
    // written.
    if (options.hasLoudnessTarget())
        meetLoudnessTarget();

    openOutput();

    // Before this point only the search sets chosen, and its last pass is the one held in
    // searched.
    if (chosen.has_value())
        writeChosenPass();
    else
        render();

    finishOutput();
    return report();
}

void FileRender::read()
{
    if (job.fromStandardInput())
    {
        // Standard input is copied to a file first because the source reads from a file; it is
        // registered under standardInputSlot, apart from the job's slot used for the output
        // temporary.
        standardInput = copyStandardInput();
        standardInputRegistration = std::make_unique<RegisteredTemporary> (standardInputSlot, standardInput->getFile());
        source = std::make_unique<InputSource> (standardInput->getFile(), "standard input");
    }
    else
    {
        source = job.isDemo() ? std::make_unique<InputSource>() : std::make_unique<InputSource> (job.input);
    }

    // The rate and channel count from the source drive every pass and the writer.
    rate = source->getSampleRate();
    numChannels = source->getNumChannels();
}

void FileRender::checkOutput()
{
    // Standard output always gets WAV; a file gets the format that formatFor chooses for its
    // target.
    format = job.toStandardOutput() ? std::make_unique<juce::WavAudioFormat>() : formatFor (job.target);
    outputName = job.toStandardOutput() ? juce::String ("standard output") : job.target.getFullPathName();

    // Asking for 32 bits with a non-WAV format is a usage error, found before any rendering.
    if (options.bits == 32 && dynamic_cast<juce::WavAudioFormat*> (format.get()) == nullptr)
        fail (ExitCode::usage, "32-bit float is written to WAV files only: " + outputName);

    if (! job.toStandardOutput())
        checkOutputTarget (options, job);
}

FileRender::Pass FileRender::renderPass (const Options& passOptions, const SampleWriter& write,
                                         const std::function<void (double)>& passProgress)
{
    // Each pass builds a fresh processor, so no state carries over from one search gain to the
    // next.
    auto hosted = passOptions.hasPlugin() ? loadBundle (passOptions, numChannels, rate)
                                          : createBuiltInProcessor (passOptions, numChannels);

    // The built-in processor's meter runs whatever the options say: it only measures, and the
    // report gives what the editor would show.
    auto* const ostrel = dynamic_cast<OstrelAudioProcessor*> (hosted.processor.get());

    if (ostrel != nullptr)
        ostrel->setLoudnessMeter (true);

    // Prepare, render, release in that order; the ceiling in dB is converted to a linear gain for
    // renderThrough.
    prepareForRender (*hosted.processor, rate, passOptions.blockSize);
    const auto result = renderThrough (*hosted.processor, *source, passOptions.blockSize,
                                       (float) juce::Decibels::decibelsToGain (hosted.ceilingDb),
                                       hosted.afterFirstBlock, write, passProgress);
    hosted.processor->releaseResources();

    std::optional<MeterReadings> meter;

    // Only the built-in processor gives meter readings; for a hosted bundle meter stays empty.
    if (ostrel != nullptr)
    {
        const auto output = ostrel->getOutputLoudness();
        meter = MeterReadings { output.shortTermLufs, output.integratedLufs, output.truePeakDbtp,
                                ostrel->getLoudnessGainLu() };
    }

    return Pass { result, hosted.name, hosted.ceilingDb, hosted.truePeak, hosted.clean, meter };
}

void FileRender::meetLoudnessTarget()
{
    // Every pass reads the whole source again, so it is held in memory; searched is sized to the
    // full length, and each pass overwrites it from sample 0.
    source->holdInMemory();
    searched.setSize (numChannels, (int) source->getLength());

    LoudnessTarget target;
    target.targetLufs = options.targetLufs;

    // The passes are counted here: search holds the result only once the search returns.
    search = target.find ([&, pass = 0] (double gainDb) mutable
                          { return renderAtInputGain (gainDb, pass++, target.maxPasses); });

    // When the target is reached, chosen and searched already hold the pass that reached it.
    if (search.reached)
        return;

    const auto level = [] (double lufs) { return std::isfinite (lufs) ? juce::String (lufs, 2) : "-inf"; };
    // A closest gain at either gain limit means the loudness is out of range; otherwise the passes
    // ran out. With a target of −14 and −18.00 LUFS as the closest result at maxGainDb, the
    // message says "the loudest output is -18.00".
    const auto atLimit = search.closestGainDb >= target.maxGainDb || search.closestGainDb <= target.minGainDb;
    fail (ExitCode::unreachable,
          "the target of " + juce::String (options.targetLufs, 1) + " LUFS cannot be reached: "
              + (atLimit ? juce::String (search.closestLufs < options.targetLufs ? "the loudest" : "the quietest")
                               + " output is "
                         : juce::String ("after ") + juce::String (search.passes) + " passes the closest is ")
              + level (search.closestLufs) + " LUFS, at INPUT " + juce::String (search.closestGainDb, 2)
              + " dB; nothing was written");
}

/** One pass of the search, into memory: the output's integrated loudness at this input gain. */
double FileRender::renderAtInputGain (double gainDb, int pass, int maxPasses)
{
    // A copy of the options with INPUT appended as a setting, so passes differ only in input gain.
    auto passOptions = options;
    passOptions.settings.push_back ({ "input", juce::String (gainDb, 2), gainDb });
    int position = 0;

    chosen = renderPass (
        passOptions,
        [&] (const float* const* channels, int count)
        {
            // Each block is copied into searched at the running position; the sink always returns
            // true because the memory is already allocated.
            for (int c = 0; c < numChannels; ++c)
                searched.copyFrom (c, position, channels[c], count);

            position += count;
            return true;
        },
        [&] (double fraction)
        {
            // Progress spans all passes: pass 2 of 8, half done, shows (2 + 0.5) / 8 = 0.3125,
            // capped at 1.
            progress (juce::jmin (1.0, (pass + fraction) / maxPasses));
            stopIfAsked();
        });

    return chosen->render.output.integratedLufs;
}

void FileRender::openOutput()
{
    std::unique_ptr<juce::OutputStream> stream;

    if (job.toStandardOutput())
    {
        // Standard output is collected in memory so nothing reaches it until the file is finished
        // and no write failure or stop request has turned up.
        stream = std::make_unique<juce::MemoryOutputStream> (memory, false);
    }
    else
    {
        // The temporary replaces the target only in finishOutput, so a run that fails earlier
        // never overwrites the target.
        temporary = createHiddenTemporary (job.target);
        registration = std::make_unique<RegisteredTemporary> (slot, temporary->getFile());
        auto file = temporary->getFile().createOutputStream();

        if (file == nullptr || file->failedToOpen())
            fail (ExitCode::output,
                  "the output folder is not writable: " + job.target.getParentDirectory().getFullPathName());

        // CheckedFileStream records write errors in writeFailed, which finishOutput checks after
        // the writer is closed.
        stream = std::make_unique<CheckedFileStream> (std::move (file), writeFailed);
    }

    writer.reset (format->createWriterFor (stream.get(), rate, (unsigned) numChannels, options.bits, {}, 0));

    if (writer == nullptr)
        fail (ExitCode::output, "cannot write " + juce::String (numChannels) + " channels at " + juce::String (rate)
                                    + " Hz in " + juce::String (options.bits) + " bits as " + format->getFormatName());

    stream.release(); // the writer owns it now

    // SampleConverter does the bit-depth conversion with dither and counts the clipped samples
    // given in the report.
    converter =
        std::make_unique<SampleConverter> (*writer, numChannels, options.bits, options.dither, options.blockSize);
}

/** Renders the input straight into the output. */
void FileRender::render()
{
    chosen = renderPass (
        options, [this] (const float* const* channels, int count) { return converter->write (channels, count); },
        [this] (double fraction)
        {
            progress (fraction);
            stopIfAsked();
        });
}

/** Writes the search's last pass, the one that reached the target, from memory. */
void FileRender::writeChosenPass()
{
    // Writes in blockSize chunks with a shorter last one: 1000 samples at 256 give 256, 256, 256
    // and 232.
    for (int start = 0; start < searched.getNumSamples(); start += options.blockSize)
    {
        const int count = juce::jmin (options.blockSize, searched.getNumSamples() - start);
        // The second pointer is channel numChannels - 1, so for mono both pointers are channel 0
        // and for stereo they are 0 and 1.
        const float* channels[2] = { searched.getReadPointer (0, start),
                                     searched.getReadPointer (numChannels - 1, start) };

        if (! converter->write (channels, count))
            fail (ExitCode::output, "writing the output failed (is the disk full?)");
    }
}

/** Finishes the file and puts it in place: renames it over its target, or copies it to standard
    output.
*/
void FileRender::finishOutput()
{
    writer.reset(); // finishes the file and closes it

    // Checked only after the writer is reset because finishing the file writes to the stream as
    // well.
    if (writeFailed)
        fail (ExitCode::output, "writing the output failed (is the disk full?)");

    // The last stop check before the target is replaced or standard output is written.
    stopIfAsked();

    if (job.toStandardOutput())
    {
#if JUCE_WINDOWS
        std::cout.flush();
        _setmode (_fileno (stdout), _O_BINARY); // no line-end translation inside the file
#endif
        // Cleared so that an EPIPE seen afterwards comes from this write.
        errno = 0;
        std::cout.write (static_cast<const char*> (memory.getData()), (std::streamsize) memory.getSize());
        std::cout.flush();

        if (! std::cout)
            fail (ExitCode::output, errno == EPIPE ? juce::String ("standard output was closed before the whole "
                                                                   "output was written to it")
                                                   : juce::String ("writing to standard output failed"));
    }
    else if (! temporary->overwriteTargetFileWithTemporary())
    {
        fail (ExitCode::output, "cannot replace " + outputName);
    }
}

RenderReport FileRender::report() const
{
    // Either the search or render has set chosen by now.
    const auto& result = chosen->render;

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
    report.clean = chosen->clean;
    report.bits = options.bits;
    report.clippedSamples = converter->clippedSamples();
    report.in = result.input;
    report.out = result.output;
    // Seconds of audio per second of processing: 60 s rendered in 2 s gives 30; a processing time
    // of zero gives 0.
    report.speed = result.processingSeconds > 0.0 ? report.seconds() / result.processingSeconds : 0.0;
    report.meter = chosen->meter;

    // The target fields are filled only when a search reached its target; otherwise they keep
    // RenderReport's defaults.
    if (search.reached)
    {
        report.targetLufs = options.targetLufs;
        report.targetGainDb = search.gainDb;
        report.targetPasses = search.passes;
    }

    return report;
}

juce::StringArray warningsFor (const RenderReport& report)
{
    juce::StringArray warnings;

    // NaN, infinite and out-of-range samples are summed into a single warning.
    if (const auto damaged = report.in.nonFiniteSamples + report.in.outOfRangeSamples; damaged > 0)
        warnings.add (juce::String (damaged) + " input sample(s) are not audio (NaN, infinite or beyond +120 dBFS); "
                      + "they were rendered and measured as silence");

    if (report.clippedSamples > 0)
        warnings.add (juce::String (report.clippedSamples) + " output sample(s) beyond full scale were clipped in the "
                      + juce::String (report.bits) + "-bit conversion; lower OUTPUT or use --bits 32");

    return warnings;
}
