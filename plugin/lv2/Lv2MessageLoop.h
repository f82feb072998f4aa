#pragma once

#include <memory>

/** The framework's message loop inside an LV2 host, which has none to offer on Linux: while any
    Lv2MessageThread lives, a thread of the library's own runs the message loop; while any
    Lv2HostDrivenLoop lives (an open UI), that thread rests and the host's idle calls run the loop
    on the host's UI thread instead.

    Kept apart from the processor's headers: the framework's loop needs its X11 declarations, whose
    macros clash with the DSP module's names.
*/
class Lv2MessageThread
{
public:
    Lv2MessageThread();
    ~Lv2MessageThread();

private:
    struct Shared;
    std::unique_ptr<Shared> shared;
};

class Lv2HostDrivenLoop
{
public:
    Lv2HostDrivenLoop();
    ~Lv2HostDrivenLoop();

    /** Runs every message that is waiting, on the calling thread. */
    void processPendingEvents();

private:
    struct Shared;
    std::unique_ptr<Shared> shared;
};
