#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Gets a window's repaints onto the screen where the system announces no vertical blanks.

    The framework's Windows windows collect repaints and hand them to the system only when DXGI
    reports a vertical blank of the window's monitor. Where DXGI reports none (Wine, some remote
    desktop sessions and virtual machines, a monitor that no DXGI output matches), nothing would
    be painted after a window's first paint. This watches the vertical blanks of the component's
    window: once none has come for staleAfterMs, it has every window of the plug-in paint what is
    pending, at most 60 times a second, until vertical blanks arrive again. While they arrive it
    only checks a time stamp every watchIntervalMs.

    Other platforms paint from a timer of their own: there it does nothing and starts no timer.
*/
class RepaintFallback
{
public:
    explicit RepaintFallback (juce::Component& watched);
    ~RepaintFallback();

    static constexpr int staleAfterMs = 50;
    static constexpr int watchIntervalMs = 50;
    static constexpr int deliveryIntervalMs = 17; // at most 60 deliveries a second

private:
    struct Watcher;
    std::unique_ptr<Watcher> watcher;

    JUCE_DECLARE_NON_COPYABLE (RepaintFallback)
};
