// vst3-validate: loads a VST3 bundle the way a host does and checks that it behaves.
//
// Every check group runs in a child process (forked on Linux; on Windows this program started
// again for the one group), so a crash or hang is reported as a failure of the step it happened
// in instead of ending the validation. The exit status is 0 when every check passed, 1 when one
// failed and 2 on a usage error.

#include "Checks.h"
#include "Report.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace
{
constexpr std::size_t stepBufferSize = 512;

void printUsage()
{
    std::printf ("usage: vst3-validate [options] <bundle.vst3>\n"
                 "  --strictness N          1 (quick) ... 10 (everything, many iterations); default 5\n"
                 "  --seed N                seed of the random signals and automation; default 1\n"
                 "  --vendor TEXT           expected vendor of the factory and the audio class\n"
                 "  --url TEXT              expected vendor URL\n"
                 "  --name TEXT             expected name of the audio class\n"
                 "  --version TEXT          expected version of the audio class\n"
                 "  --subcategories TEXT    expected sub-categories of the audio class (e.g. Fx|Dynamics)\n"
                 "  --latency-parameter T   title of a parameter whose values must change the latency\n"
                 "  --require-editor        fail when the controller offers no editor view\n"
                 "  --output-bound X        largest accepted |output sample|; default 32\n"
                 "  --state FILE            component state every instance starts from, as when a host\n"
                 "                          opens a session (given to the component and the controller)\n"
                 "  --group NAME            run one check group only: module, instance, processing, state,\n"
                 "                          latency or editor\n"
                 "  --verbose               print every step\n");
}

/** On Windows, what a child process was started for: its group and the inherited file mapping
    that holds the step it is in.
*/
struct ChildRequest
{
    std::string group;
    std::uintptr_t stepMapping = 0;
};

bool parseArguments (int argc, char** argv, Options& options, [[maybe_unused]] ChildRequest& child)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const auto value = [&]() -> const char*
        {
            if (i + 1 >= argc)
                return nullptr;

            return argv[++i];
        };

        const auto takeText = [&] (std::string& target)
        {
            const auto* v = value();

            if (v != nullptr)
                target = v;

            return v != nullptr;
        };

        if (arg == "--strictness")
        {
            const auto* v = value();

            if (v == nullptr)
                return false;

            options.strictness = std::atoi (v);

            if (options.strictness < 1 || options.strictness > 10)
                return false;
        }
        else if (arg == "--seed")
        {
            const auto* v = value();

            if (v == nullptr)
                return false;

            options.seed = (std::uint32_t) std::strtoul (v, nullptr, 10);
        }
        else if (arg == "--output-bound")
        {
            const auto* v = value();

            if (v == nullptr || std::atof (v) <= 0.0)
                return false;

            options.outputBound = std::atof (v);
        }
        else if (arg == "--vendor")
        {
            if (! takeText (options.vendor))
                return false;
        }
        else if (arg == "--url")
        {
            if (! takeText (options.url))
                return false;
        }
        else if (arg == "--name")
        {
            if (! takeText (options.name))
                return false;
        }
        else if (arg == "--version")
        {
            if (! takeText (options.version))
                return false;
        }
        else if (arg == "--subcategories")
        {
            if (! takeText (options.subCategories))
                return false;
        }
        else if (arg == "--latency-parameter")
        {
            if (! takeText (options.latencyParameter))
                return false;
        }
        else if (arg == "--group")
        {
            if (! takeText (options.group))
                return false;
        }
        else if (arg == "--state")
        {
            if (! takeText (options.statePath))
                return false;
        }
#if defined(_WIN32)
        else if (arg == "--child" && i + 2 < argc)
        {
            child.group = argv[++i];
            child.stepMapping = (std::uintptr_t) std::strtoull (argv[++i], nullptr, 10);
        }
#endif
        else if (arg == "--require-editor")
            options.requireEditor = true;
        else if (arg == "--verbose")
            options.verbose = true;
        else if (! arg.empty() && arg[0] == '-')
            return false;
        else if (options.bundlePath.empty())
            options.bundlePath = arg;
        else
            return false;
    }

    return ! options.bundlePath.empty();
}

/** Reads the --state file into the options; prints why and returns false when it cannot. */
bool readStartState (Options& options)
{
    std::ifstream file (options.statePath, std::ios::binary);

    // (A folder opens, and its reading throws.)
    try
    {
        if (file)
            options.startState.assign (std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>());
    }
    catch (const std::exception&)
    {
        options.startState.clear();
    }

    if (! options.startState.empty())
        return true;

    std::printf ("vst3-validate: cannot use the state file \"%s\": %s\n", options.statePath.c_str(),
                 ! file.is_open() ? "it cannot be opened" : "it is empty or cannot be read");
    return false;
}

struct Group
{
    const char* id;
    const char* name;
    void (*run) (const Options&);
    int timeoutSeconds;
};

/** Runs a group in this process, keeping its current step in the given buffer; returns the exit
    status of the child process.
*/
int runGroupHere (const Group& group, const Options& options, char* step)
{
    report::useSharedStepBuffer (step, stepBufferSize);
    report::setVerbose (options.verbose);
    group.run (options);
    std::fflush (stdout);
    return report::failureCount() == 0 ? 0 : 1;
}

/** How a child process that ran a group ended. */
struct ChildOutcome
{
    bool started = false; // when not, the reason was printed
    bool timedOut = false;
    std::string crash; // how it crashed, empty when it did not
    bool succeeded = false;
    std::string lastStep;
};

#if defined(_WIN32)
/** Starts this program again with the same arguments and "--child GROUP MAPPING", where MAPPING
    is an inheritable file mapping the child keeps its current step in.
*/
ChildOutcome runInChildProcess (const Group& group, const Options&)
{
    ChildOutcome outcome;
    SECURITY_ATTRIBUTES inheritable { sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
    auto* mapping =
        CreateFileMappingW (INVALID_HANDLE_VALUE, &inheritable, PAGE_READWRITE, 0, (DWORD) stepBufferSize, nullptr);
    auto* step = mapping != nullptr ? static_cast<char*> (MapViewOfFile (mapping, FILE_MAP_WRITE, 0, 0, stepBufferSize))
                                    : nullptr;

    if (step == nullptr)
    {
        std::printf ("  FAIL cannot map shared memory\n");

        if (mapping != nullptr)
            CloseHandle (mapping);

        return outcome;
    }

    step[0] = '\0';
    std::wstring commandLine = GetCommandLineW();
    commandLine += L" --child " + std::wstring (group.id, group.id + std::strlen (group.id)) + L" "
                   + std::to_wstring (reinterpret_cast<std::uintptr_t> (mapping));

    STARTUPINFOW startup {};
    startup.cb = sizeof (startup);
    PROCESS_INFORMATION process {};

    if (CreateProcessW (nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)
        == 0)
    {
        std::printf ("  FAIL CreateProcessW failed: error %lu\n", GetLastError());
    }
    else
    {
        outcome.started = true;
        CloseHandle (process.hThread);

        if (WaitForSingleObject (process.hProcess, (DWORD) group.timeoutSeconds * 1000) == WAIT_TIMEOUT)
        {
            TerminateProcess (process.hProcess, 1);
            WaitForSingleObject (process.hProcess, INFINITE);
            outcome.timedOut = true;
        }

        DWORD status = 1;
        GetExitCodeProcess (process.hProcess, &status);
        CloseHandle (process.hProcess);

        // An unhandled exception ends a process with the exception's code, which has the top bit.
        if (! outcome.timedOut && status >= 0x80000000u)
        {
            char text[32];
            std::snprintf (text, sizeof (text), "exception 0x%08lX", status);
            outcome.crash = text;
        }

        outcome.succeeded = status == 0;
    }

    outcome.lastStep = step;
    UnmapViewOfFile (step);
    CloseHandle (mapping);
    return outcome;
}

/** The child's side: runs the group, ending on an unhandled exception with its code (instead of
    a debugger or a dialog) so that the parent reports it.
*/
int runRequestedGroup (const Group& group, const Options& options, const ChildRequest& child)
{
    SetErrorMode (SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter ([] (EXCEPTION_POINTERS*) -> LONG { return EXCEPTION_EXECUTE_HANDLER; });
    auto* mapping = reinterpret_cast<HANDLE> (child.stepMapping);
    auto* step = static_cast<char*> (MapViewOfFile (mapping, FILE_MAP_WRITE, 0, 0, stepBufferSize));

    if (step == nullptr)
    {
        std::printf ("  FAIL cannot map the parent's shared memory\n");
        return 1;
    }

    return runGroupHere (group, options, step);
}
#else
ChildOutcome runInChildProcess (const Group& group, const Options& options)
{
    ChildOutcome outcome;
    auto* step =
        static_cast<char*> (mmap (nullptr, stepBufferSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));

    if (step == MAP_FAILED)
    {
        std::printf ("  FAIL cannot map shared memory\n");
        return outcome;
    }

    step[0] = '\0';
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();

    if (child == 0)
        _exit (runGroupHere (group, options, step));

    if (child < 0)
    {
        std::printf ("  FAIL fork failed\n");
        munmap (step, stepBufferSize);
        return outcome;
    }

    outcome.started = true;
    int status = 0;

    while (waitpid (child, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds (group.timeoutSeconds))
        {
            kill (child, SIGKILL);
            waitpid (child, &status, 0);
            outcome.timedOut = true;
            break;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    outcome.lastStep = step;
    munmap (step, stepBufferSize);

    if (! outcome.timedOut && WIFSIGNALED (status))
        outcome.crash = "signal " + std::to_string (WTERMSIG (status)) + ", " + strsignal (WTERMSIG (status));

    outcome.succeeded = WIFEXITED (status) && WEXITSTATUS (status) == 0;
    return outcome;
}
#endif

/** Runs one group in a child process; returns whether it passed. */
bool runGroup (const Group& group, const Options& options)
{
    std::printf ("%s\n", group.name);
    std::fflush (stdout);

    const auto start = std::chrono::steady_clock::now();
    const auto outcome = runInChildProcess (group, options);
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    if (! outcome.started)
        return false;

    bool passed = false;

    if (outcome.timedOut)
        std::printf ("  FAIL hung (no end after %d s) during: %s\n", group.timeoutSeconds, outcome.lastStep.c_str());
    else if (! outcome.crash.empty())
        std::printf ("  FAIL crashed (%s) during: %s\n", outcome.crash.c_str(), outcome.lastStep.c_str());
    else
        passed = outcome.succeeded;

    std::printf ("  %s (%.2f s)\n", passed ? "passed" : "FAILED", seconds);
    std::fflush (stdout);
    return passed;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    ChildRequest child;

    if (! parseArguments (argc, argv, options, child))
    {
        printUsage();
        return 2;
    }

    // A child process started for one group (Windows) has the same arguments and reads the file too.
    if (! options.statePath.empty() && ! readStartState (options))
        return 2;

    // Generous limits (a full run at strictness 10 takes seconds per group): they only end a group
    // that no longer makes progress, and together stay below the CTest time-out.
    const Group groups[] = {
        { "module", "module: loading, factory and classes", checkModule, 60 },
        { "instance", "instance: set-up, parameters, programs and buses", checkInstance, 60 },
        { "processing", "processing: sample rates, block sizes, signals and automation", checkProcessing, 240 },
        { "state", "state: save, restore and rejected garbage", checkState, 60 },
        { "latency", "latency: changes reported through the component handler", checkLatency, 60 },
        { "editor", "editor: view creation, attaching and removing", checkEditor, 60 },
    };

#if defined(_WIN32)
    if (! child.group.empty())
    {
        for (const auto& group : groups)
            if (child.group == group.id)
                return runRequestedGroup (group, options, child);

        return 2;
    }
#endif

    std::printf ("vst3-validate: %s, strictness %d, seed %u\n", options.bundlePath.c_str(), options.strictness,
                 options.seed);

    if (! options.startState.empty())
        std::printf ("instances start from the state in %s (%lu bytes)\n", options.statePath.c_str(),
                     (unsigned long) options.startState.size());

    int failedGroups = 0, ranGroups = 0;

    for (const auto& group : groups)
    {
        if (! options.group.empty() && options.group != group.id)
            continue;

        ++ranGroups;

        if (! runGroup (group, options))
            ++failedGroups;
    }

    if (ranGroups == 0)
    {
        printUsage();
        return 2;
    }

    if (failedGroups == 0)
        std::printf ("All checks passed.\n");
    else
        std::printf ("%d of %d check groups failed.\n", failedGroups, ranGroups);

    return failedGroups == 0 ? 0 : 1;
}
