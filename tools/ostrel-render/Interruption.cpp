#include "Interruption.h"

#include <atomic>
#include <csignal>
#include <cstdio>

/** The temporary files being written, one slot per file rendered at once and one for a copy of
    standard input, so that a second signal, which ends the program at once, removes them first.
*/
struct TemporarySlot
{
    std::atomic<bool> inUse { false };
    char path[4096] = {};
};

namespace
{
/** The signal that asked the render to stop (SIGINT, SIGTERM or SIGHUP), 0 while none has. The
    render loops look at it after every block, so the run unwinds normally: the writers close and
    the hidden temporary outputs are deleted before the program exits. An atomic, because the
    handler may run on any of the program's threads, two of them at once for two signals.
*/
std::atomic<int> stopSignal { 0 };
static_assert (std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

TemporarySlot temporarySlots[maxJobs + 1];

// The handler signal() takes; its declaration gives the C function the prototype compilers ask for.
extern "C" void requestStop (int signalNumber);

extern "C" void requestStop (int signalNumber)
{
    // A second signal while the first is being handled (a hosted bundle stuck in a block, say)
    // ends the program at once, as it would have without this handler, after removing the
    // temporary files (remove only unlinks a name, which is safe here).
    if (stopSignal.exchange (signalNumber) != 0)
    {
        for (auto& slot : temporarySlots)
            if (slot.inUse)
                std::remove (slot.path);

        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
        return;
    }

#if JUCE_WINDOWS
    // Its C library resets a handler to the default when it runs.
    std::signal (signalNumber, requestStop);
#endif
}
} // namespace

RegisteredTemporary::RegisteredTemporary (int slotIndex, const juce::File& file) : slot (temporarySlots[slotIndex])
{
    file.getFullPathName().copyToUTF8 (slot.path, sizeof (slot.path));
    slot.inUse = true;
}

RegisteredTemporary::~RegisteredTemporary() { slot.inUse = false; }

void installStopHandlers()
{
#if JUCE_WINDOWS
    // Windows has neither sigaction nor SIGHUP; its C library resets a handler to the default when
    // it runs, so the handler is installed again to see the second signal.
    for (int signalNumber : { SIGINT, SIGTERM })
        std::signal (signalNumber, requestStop);
#else
    struct sigaction action = {};
    action.sa_handler = requestStop;
    sigemptyset (&action.sa_mask);

    for (int signalNumber : { SIGINT, SIGTERM, SIGHUP })
        sigaction (signalNumber, &action, nullptr);

    // A reader that leaves early (ostrel-render -o - | head) makes a write fail with EPIPE instead
    // of ending the program, which then removes its temporaries and reports an output failure.
    std::signal (SIGPIPE, SIG_IGN);
#endif
}

void stopIfAsked()
{
    if (const int signalNumber = stopSignal; signalNumber != 0)
    {
        const auto name = signalNumber == SIGINT ? "SIGINT" : signalNumber == SIGTERM ? "SIGTERM" : "SIGHUP";
        throw RenderFailure { 128 + signalNumber, juce::String ("interrupted by ") + name + "; no output was written" };
    }
}
