#include "OutputFile.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();

    if (extension == ".wav")
        return std::make_unique<juce::WavAudioFormat>();
    if (extension == ".aif" || extension == ".aiff")
        return std::make_unique<juce::AiffAudioFormat>();
    if (extension == ".flac")
        return std::make_unique<juce::FlacAudioFormat>();

    fail (ExitCode::usage, "unknown output format \"" + extension + "\" for " + file.getFullPathName()
                               + " (write .wav, .aif, .aiff or .flac)");
}

void checkOutputTarget (const Options& options, const RenderJob& job)
{
    const auto& target = job.target;
    const auto path = target.getFullPathName();
    const auto folder = target.getParentDirectory();

    if (target.isDirectory())
        fail (ExitCode::output, "the output is a folder: " + path);

    if (folder.existsAsFile())
        fail (ExitCode::output, "the output folder is a file: " + folder.getFullPathName());

    if (! folder.isDirectory())
        fail (ExitCode::output, "the output folder does not exist: " + folder.getFullPathName());

    if (! folder.hasWriteAccess())
        fail (ExitCode::output, "the output folder is not writable: " + folder.getFullPathName());

    if (options.overwrite)
        return;

    if (target == job.input)
        fail (ExitCode::output, "the output would overwrite the input: " + path + " (give -y to replace it)");

    if (target.exists())
        fail (ExitCode::output, "the output exists: " + path + " (give -y to replace it)");
}

namespace
{
/** What marks a hidden temporary of this program, between the target's name and the process id. */
constexpr const char* temporaryMark = ".ostrel-render-";

juce::uint32 currentProcessId()
{
#if JUCE_WINDOWS
    return (juce::uint32) GetCurrentProcessId();
#else
    return (juce::uint32) getpid();
#endif
}

/** False only when the system says that no process has this id; a process of another user, or
    one the check cannot see, counts as running.
*/
bool processIsRunning (juce::uint32 processId)
{
#if JUCE_WINDOWS
    if (auto* process = OpenProcess (PROCESS_QUERY_LIMITED_INFORMATION, FALSE, (DWORD) processId))
    {
        DWORD exitCode = 0;
        const bool running = ! GetExitCodeProcess (process, &exitCode) || exitCode == STILL_ACTIVE;
        CloseHandle (process);
        return running;
    }

    return GetLastError() != ERROR_INVALID_PARAMETER;
#else
    return ! (kill ((pid_t) processId, 0) != 0 && errno == ESRCH);
#endif
}

/** The process id in the name of a hidden temporary of this program ("." NAME ".ostrel-render-"
    PID "-" HEX EXTENSION), or 0 when the name is not one.
*/
juce::uint32 temporaryOwner (const juce::File& file)
{
    const auto name = file.getFileNameWithoutExtension();
    const auto mark = name.lastIndexOf (temporaryMark);

    if (! name.startsWith (".") || mark < 1)
        return 0;

    const auto rest = name.substring (mark + (int) std::strlen (temporaryMark));
    const auto id = rest.upToFirstOccurrenceOf ("-", false, false);
    const auto hex = rest.fromFirstOccurrenceOf ("-", false, false);

    if (id.isEmpty() || ! id.containsOnly ("0123456789") || id.length() > 10 || hex.isEmpty()
        || ! hex.containsOnly ("0123456789abcdef"))
        return 0;

    return (juce::uint32) id.getLargeIntValue();
}
} // namespace

std::unique_ptr<juce::TemporaryFile> createHiddenTemporary (const juce::File& target)
{
    const auto folder = target.getParentDirectory();

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto owner = temporaryOwner (entry.getFile());

        if (owner != 0 && owner != currentProcessId() && ! processIsRunning (owner))
            entry.getFile().deleteFile();
    }

    const auto name = "." + target.getFileNameWithoutExtension() + temporaryMark + juce::String (currentProcessId())
                      + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
    return std::make_unique<juce::TemporaryFile> (
        target, folder.getNonexistentChildFile (name, target.getFileExtension(), false));
}

namespace
{
/** A sample within full scale as a left-justified 32-bit integer, of which a 24-bit writer keeps
    the top 24 bits. The steps of 2^-31 are the exact inverse of the readers' scale, so every value
    a 24-bit file holds comes back as itself; between those values, rounding halves toward zero
    keeps the framework's conversion, whose scale of 2^31 - 1 rounds them so.
*/
int leftJustified24 (float sample)
{
    if (std::isnan (sample))
        return 0; // as the framework converts it
    if (sample >= 1.0f)
        return std::numeric_limits<int>::max();
    if (sample <= -1.0f)
        return std::numeric_limits<int>::min();

    const double scaled = (double) sample * 2147483648.0; // exact: a float has 24 significant bits
    return (int) (scaled >= 0.0 ? std::ceil (scaled - 0.5) : std::floor (scaled + 0.5));
}
} // namespace

bool SampleConverter::write (const float* const* channels, int count)
{
    if (bits == 32)
        return writer.writeFromFloatArrays (channels, numChannels, count);

    if (bits == 24)
    {
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < count; ++i)
            {
                const float sample = channels[c][i];
                clipped += (sample >= 1.0f || sample < -1.0f) ? 1 : 0;
                integers.getWritePointer (c)[i] = leftJustified24 (sample);
            }
    }
    else
    {
        // Frame by frame, so that the dither sequence does not depend on the block size.
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < numChannels; ++c)
            {
                const double noise = dither ? (double) random.nextFloat() - (double) random.nextFloat() : 0.0;
                const double step = std::floor ((double) channels[c][i] * 32768.0 + noise + 0.5);
                const double limited = juce::jlimit (-32768.0, 32767.0, step);
                clipped += limited != step ? 1 : 0;
                integers.getWritePointer (c)[i] = (int) limited * 65536; // the writer takes left-justified samples
            }
    }

    const int* pointers[2] = { integers.getReadPointer (0), numChannels > 1 ? integers.getReadPointer (1) : nullptr };
    return writer.write (pointers, count);
}
