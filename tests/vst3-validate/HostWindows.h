#pragma once

#include "Checks.h"

/** The platform's window system as the editor check uses it: plain top-level host windows that
    a plug-in view is attached to (X11 windows on Linux, Win32 windows on Windows).
*/
class HostWindows
{
public:
    using Handle = void*;

    /** Connects to the window system. When there is none, reports that (a failure when the editor
        is required) and returns false.
    */
    bool open (const Options& options);

    /** Prints what the plug-in's own use of the window system showed and disconnects. */
    void close();

    /** The platform type handed to IPlugView::attached. */
    static const char* platformType();

    /** A new host window with the given inner size, known to the window system on return. */
    Handle create (int width, int height);

    /** Shows a window once the view is in it, as many hosts do. */
    void show (Handle window);

    void resize (Handle window, int width, int height);
    int numChildWindows (Handle window);
    void destroy (Handle window);

#if defined(_WIN32)
    /** The visible top-level windows of this thread: the plug-in's, once the host's are gone. */
    static int numVisibleThreadWindows();

    /** From now on counts the paint messages (WM_PAINT) that windows inside the given one take
        from this thread's queue, whoever takes them (the run loop, or the plug-in itself).
    */
    static void countPaints (Handle window);

    /** The paint messages counted since countPaints. */
    static int numPaints();

    static void stopCountingPaints();
#endif
};
