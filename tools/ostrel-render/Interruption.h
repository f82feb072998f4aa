#pragma once

#include "Options.h"

#include <juce_core/juce_core.h>

/** Stopping on SIGINT, SIGTERM or SIGHUP. The first signal asks the render to stop, and it unwinds
    normally; a second ends the program at once, after removing the temporary files registered here.
*/

/** Installs the handlers (Windows has no SIGHUP), and ignores SIGPIPE so that writing to a closed
    pipe is a failed write. */
void installStopHandlers();

/** Throws when a signal asked the render to stop; the exit status is the shell's 128 + signal. */
void stopIfAsked();

struct TemporarySlot;

/** The slot for a copy of standard input; slots below it are one per file rendered at once. */
inline constexpr int standardInputSlot = maxJobs;

/** Registers a temporary file in a slot for as long as it lives. */
class RegisteredTemporary
{
public:
    RegisteredTemporary (int slotIndex, const juce::File& file);
    ~RegisteredTemporary();

    RegisteredTemporary (const RegisteredTemporary&) = delete;
    RegisteredTemporary& operator= (const RegisteredTemporary&) = delete;

private:
    TemporarySlot& slot;
};
