#include "HostWindows.h"
#include "Report.h"

#include <pluginterfaces/gui/iplugview.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <X11/Xlib.h>

namespace
{
Display* hostDisplay = nullptr;
std::atomic<int> pluginXErrors { 0 };

int handleXError (Display* display, XErrorEvent* event)
{
    if (display != hostDisplay)
    {
        ++pluginXErrors;
        report::info ("X error " + std::to_string (event->error_code) + " (request "
                      + std::to_string (event->request_code) + ") on the plug-in's connection");
        return 0;
    }

    char text[128] = {};
    XGetErrorText (display, event->error_code, text, (int) sizeof (text));
    report::fail (std::string ("X error on the host's connection: ") + text + " (request "
                  + std::to_string (event->request_code) + ")");
    return 0;
}

Window toWindow (HostWindows::Handle handle) { return (Window) reinterpret_cast<std::uintptr_t> (handle); }
} // namespace

bool HostWindows::open (const Options& options)
{
    // Xlib's default error handler ends the process. A host replaces it: plug-ins talk to the
    // server on connections of their own and may see harmless errors there (a plug-in toolkit
    // leaves error handling to its host).
    XInitThreads();
    XSetErrorHandler (handleXError);
    const char* displayName = std::getenv ("DISPLAY");
    hostDisplay = displayName != nullptr && *displayName != 0 ? XOpenDisplay (nullptr) : nullptr;

    // Without a display a view cannot be shown, and a GUI toolkit may not even start.
    if (hostDisplay == nullptr)
    {
        report::setStep ("open the X display");
        report::expect (! options.requireEditor, "the editor must be checked but there is no X display (use xvfb-run)");
        std::printf ("  note: no X display; the editor was not checked\n");
        return false;
    }

    return true;
}

void HostWindows::close()
{
    if (pluginXErrors.load() > 0)
        std::printf ("  note: the plug-in's own X connection saw %d X errors (ignored, as hosts do)\n",
                     pluginXErrors.load());

    XCloseDisplay (hostDisplay);
    hostDisplay = nullptr;
}

const char* HostWindows::platformType() { return Steinberg::kPlatformTypeX11EmbedWindowID; }

HostWindows::Handle HostWindows::create (int width, int height)
{
    const auto window = XCreateSimpleWindow (hostDisplay, DefaultRootWindow (hostDisplay), 0, 0, (unsigned) width,
                                             (unsigned) height, 0, 0, 0);

    // The plug-in uses the window on a connection of its own, so the server must know the window
    // before its ID is handed over: a flush only sends the request, a sync waits for it.
    XSync (hostDisplay, False);
    return reinterpret_cast<Handle> (window);
}

void HostWindows::show (Handle window)
{
    XMapWindow (hostDisplay, toWindow (window));
    XFlush (hostDisplay);
}

void HostWindows::resize (Handle window, int width, int height)
{
    XResizeWindow (hostDisplay, toWindow (window), (unsigned) width, (unsigned) height);
    XSync (hostDisplay, False);
}

int HostWindows::numChildWindows (Handle window)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (hostDisplay, toWindow (window), &root, &parent, &children, &count) == 0)
        return 0;

    if (children != nullptr)
        XFree (children);

    return (int) count;
}

void HostWindows::destroy (Handle window)
{
    XDestroyWindow (hostDisplay, toWindow (window));
    XFlush (hostDisplay);
}
