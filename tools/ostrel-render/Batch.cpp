#include "Batch.h"

#include "FileRender.h"
#include "Jobs.h"
#include "ProgressBar.h"
#include "Report.h"
#include "Usage.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
/** What became of one file. */
struct JobResult
{
    int exitCode = ExitCode::ok;
    juce::String error;
    RenderReport report;
    juce::StringArray warnings;
    bool rendered = false;
};

/** The table after several files: one row each, failures named. */
juce::String summaryTable (const std::vector<RenderJob>& jobs, const std::vector<JobResult>& results)
{
    const auto cell = [] (double value, bool withSign = false)
    {
        if (! std::isfinite (value))
            return juce::String ("-inf");

        const auto text = juce::String (value, 2);
        return withSign && value >= 0.0 ? "+" + text : text;
    };

    juce::String text = "\nSummary\n";
    text << "  " << juce::String ("LUFS in").paddedLeft (' ', 9) << juce::String ("LUFS out").paddedLeft (' ', 10)
         << juce::String ("dBTP out").paddedLeft (' ', 10) << juce::String ("gain LU").paddedLeft (' ', 9)
         << "  file\n";

    for (size_t i = 0; i < jobs.size(); ++i)
    {
        const auto& r = results[i];
        const auto name = jobs[i].isDemo() ? juce::String ("built-in demo loop") : jobs[i].inputArg;

        if (r.rendered)
            text << "  " << cell (r.report.in.integratedLufs).paddedLeft (' ', 9)
                 << cell (r.report.out.integratedLufs).paddedLeft (' ', 10)
                 << cell (r.report.out.truePeakDb).paddedLeft (' ', 10)
                 << cell (r.report.loudnessGainLu(), true).paddedLeft (' ', 9) << "  " << name << "\n";
        else
            text << "  " << juce::String ("failed (status " + juce::String (r.exitCode) + ")").paddedRight (' ', 38)
                 << "  " << name << ": " << r.error << "\n";
    }

    return text;
}

/** Renders one file; a failure becomes its result. */
JobResult renderFile (const Options& options, const RenderJob& job, int slot, ProgressBar& bar, size_t index)
{
    JobResult result;

    try
    {
        FileRender render (options, job, slot, [&bar, index] (double fraction) { bar.show (index, fraction); });
        result.report = render.run();
        result.rendered = true;
        result.warnings = warningsFor (result.report);
    }
    catch (const RenderFailure& failure)
    {
        result.exitCode = failure.exitCode;
        result.error = failure.message;
    }
    catch (const std::exception& e)
    {
        result.exitCode = ExitCode::processing;
        result.error = juce::String ("the render failed: ") + e.what();
    }

    return result;
}

/** One file's report (unless the reports are JSON), warnings and error, as it finishes. */
void printFinished (const Options& options, const RenderJob& job, const JobResult& result, bool several,
                    std::ostream& reportStream)
{
    if (result.rendered && ! options.json)
        reportStream << formatText (result.report) << std::flush;

    const auto prefix = several ? job.inputArg + ": " : juce::String();

    for (const auto& warning : result.warnings)
        std::cerr << "ostrel-render: warning: " << prefix << warning << "\n";

    if (! result.rendered)
        std::cerr << errorLine (prefix + result.error) << "\n";

    std::cerr << std::flush;
}

/** Calls render (index, slot) for every file index below count: in turn on this thread, or on
    the given number of worker threads, each with its own slot.
*/
void forEachFile (size_t count, int threads, const std::function<void (size_t, int)>& render)
{
    if (threads <= 1)
    {
        for (size_t i = 0; i < count; ++i)
            render (i, 0);

        return;
    }

    std::atomic<size_t> next { 0 };
    std::vector<std::thread> workers;

    for (int slot = 0; slot < threads; ++slot)
        workers.emplace_back (
            [&, slot]
            {
                for (size_t i; (i = next++) < count;)
                    render (i, slot);
            });

    for (auto& worker : workers)
        worker.join();
}

/** What follows the files' own reports: the JSON (an array for several files), or the summary
    table for several files.
*/
void printClosing (const Options& options, const std::vector<RenderJob>& jobs, const std::vector<JobResult>& results,
                   std::ostream& reportStream)
{
    if (options.json)
    {
        if (jobs.size() > 1)
        {
            juce::String array = "[";

            for (size_t i = 0; i < jobs.size(); ++i)
                array << (i > 0 ? ",\n " : "")
                      << (results[i].rendered
                              ? formatJson (results[i].report).trimEnd()
                              : formatJsonFailure (jobs[i].inputArg, results[i].exitCode, results[i].error).trimEnd());

            reportStream << array << "]\n";
        }
        else if (results[0].rendered)
        {
            reportStream << formatJson (results[0].report);
        }
    }
    else if (jobs.size() > 1)
    {
        reportStream << summaryTable (jobs, results);
    }
}
} // namespace

int renderBatch (const Options& options)
{
    const auto jobs = planJobs (options);
    const bool several = jobs.size() > 1;
    // With the audio on standard output, everything else goes to standard error.
    auto& reportStream = options.toStandardOutput() ? std::cerr : std::cout;

    ProgressBar bar (isatty (STDERR_FILENO) != 0, jobs);
    std::vector<JobResult> results (jobs.size());
    std::mutex printing;

    // A hosted bundle lives on the message thread, as it would in a host, so its files are
    // rendered one after another there; the built-in processor renders each file on a thread.
    const int threads = options.hasPlugin() ? 1 : juce::jmin (options.jobs, (int) jobs.size());

    forEachFile (jobs.size(), threads,
                 [&] (size_t index, int slot)
                 {
                     results[index] = renderFile (options, jobs[index], slot, bar, index);

                     bar.printAbove (
                         [&]
                         {
                             const std::lock_guard<std::mutex> lock (printing);
                             printFinished (options, jobs[index], results[index], several, reportStream);
                         });
                 });

    printClosing (options, jobs, results, reportStream);
    reportStream << std::flush;

    int worst = ExitCode::ok;

    for (const auto& result : results)
        worst = juce::jmax (worst, result.exitCode);

    return worst;
}
