/*
 * Exercises a plug-in's editor view the way a host drives it. checkEditor opens host windows,
 * loads the module and creates an instance, then checks that an unknown view name yields no view.
 * It then creates editor views one after another. For each view it checks platform support and
 * size, sets the frame, and runs several attach cycles: put the view into a fresh host window,
 * automate parameters, resize if allowed, and remove it. At strictness 5 or more, an audio thread
 * processes noise the whole time. After everything is released, it checks the plug-in left no
 * visible windows (Windows) or no run-loop handlers and timers (elsewhere).
 */
#include "Checks.h"
#include "HostWindows.h"
#include "Instance.h"
#include "ProcessRig.h"
#include "Report.h"

#include <algorithm>
#include <atomic>
#include <thread>

using namespace Steinberg;

namespace
{
// The largest width or height, in pixels, taken as plausible.
constexpr int maxEditorSize = 16384;

// Both sides must be at least 1 and at most maxEditorSize.
bool plausibleSize (const ViewRect& r)
{
    return r.getWidth() > 0 && r.getHeight() > 0 && r.getWidth() <= maxEditorSize && r.getHeight() <= maxEditorSize;
}

/** What a host checks before it opens a view: platform support and size. */
bool checkViewBasics (IPlugView& view, ViewRect& size)
{
    // The host's platform type must be supported, and a made-up one must not.
    report::expect (view.isPlatformTypeSupported (HostWindows::platformType()) == kResultTrue,
                    std::string ("the view does not support ") + HostWindows::platformType());
    report::expect (view.isPlatformTypeSupported ("NoSuchPlatformType") != kResultTrue,
                    "the view claims to support an unknown platform type");

    // Only the size check decides the result. The caller skips setFrame and attaching when it is
    // false, while a platform failure is reported but lets the view be used.
    return report::expect (view.getSize (&size) == kResultOk && plausibleSize (size),
                           "getSize gives no plausible size (" + std::to_string (size.getWidth()) + " × "
                               + std::to_string (size.getHeight()) + ")");
}

#if defined(_WIN32)
/** A parameter change from the host must reach the screen: the view's window takes a paint message
    within paintDeadline. (Windows collects a window's invalid areas until it takes one; a plug-in
    that invalidates only on the display's vertical blank, where the system reports none, never
    paints again after its first paint.)
*/
void checkPaintAfterHostChange (HostWindows::Handle window, RunLoop& loop, PluginInstance& instance,
                                const std::string& where)
{
    // The time allowed after the change for a paint message to arrive.
    constexpr auto paintDeadline = std::chrono::milliseconds (200);
    // Uses the first parameter a host may change and an editor would show: not read-only, not a
    // program change, not hidden. Without one, the check is skipped.
    const auto changeable =
        std::find_if (instance.parameters.begin(), instance.parameters.end(),
                      [] (const Vst::ParameterInfo& p)
                      {
                          return (p.flags
                                  & (Vst::ParameterInfo::kIsReadOnly | Vst::ParameterInfo::kIsProgramChange
                                     | Vst::ParameterInfo::kIsHidden))
                                 == 0;
                      });

    if (changeable == instance.parameters.end())
        return;

    report::setStep ("paint after a host-side parameter change " + where);
    // The first paints of the new view go first.
    loop.pump (std::chrono::milliseconds (200));

    const auto id = changeable->id;
    const auto before = instance.controller->getParamNormalized (id);
    HostWindows::countPaints (window);
    // Moves the parameter to the far end from where it is, snapped to its steps. For example, 0.3
    // goes to 1.0 and 0.7 goes to 0.0.
    instance.controller->setParamNormalized (id, snapToStep (before < 0.5 ? 1.0 : 0.0, changeable->stepCount));
    const auto painted = loop.pumpUntil ([] { return HostWindows::numPaints() > 0; }, paintDeadline);
    HostWindows::stopCountingPaints();
    // Restored so later cycles start from the same value.
    instance.controller->setParamNormalized (id, before);

    report::expect (painted, "the view's window took no paint message within " + std::to_string (paintDeadline.count())
                                 + " ms of a change of parameter " + std::to_string (id) + " from the host");
}
#endif

/** Attaches the view to a new host window, uses it and removes it again. */
void runAttachCycle (HostWindows& windows, IPlugView& view, PlugFrame& frame, RunLoop& loop, PluginInstance& instance,
                     std::mt19937& rng, const std::string& where)
{
    ViewRect size {};
    view.getSize (&size);
    // At least 1 × 1, so a failed getSize that leaves the rect zero still yields a window.
    const auto window = windows.create (std::max (size.getWidth(), 1), std::max (size.getHeight(), 1));

    if (! report::expect (window != nullptr, "the window system made no host window " + where))
        return;

    // The frame forwards the view's resize requests to this window. It is cleared before the
    // window is destroyed.
    frame.onResize = [&windows, window] (int w, int h) { windows.resize (window, w, h); };

    report::setStep ("attached " + where);

    if (report::expect (view.attached (window, HostWindows::platformType()) == kResultOk, "attached failed"))
    {
        // Like many hosts, the window is shown once the view is in it.
        windows.show (window);

        // The view has up to 3 seconds to put its own child window in.
        report::expect (loop.pumpUntil ([&] { return windows.numChildWindows (window) > 0; }, std::chrono::seconds (3)),
                        "the view put no window into the host's window");
#if defined(_WIN32)
        checkPaintAfterHostChange (window, loop, instance, where);
#endif
        // The host automates parameters while the editor shows them.
        report::setStep ("editor open " + where);
        std::uniform_real_distribution<double> unit (0.0, 1.0);

        // Ten random automation moves, each followed by 10 ms of pumping so the editor can react.
        // Read-only parameters are drawn but left alone.
        for (int i = 0; i < 10; ++i)
        {
            const auto& p = instance.parameters[rng() % instance.parameters.size()];

            if ((p.flags & Vst::ParameterInfo::kIsReadOnly) == 0)
                instance.controller->setParamNormalized (p.id, snapToStep (unit (rng), p.stepCount));

            loop.pump (std::chrono::milliseconds (10));
        }

        ViewRect now {};
        report::expect (view.getSize (&now) == kResultOk && plausibleSize (now), "getSize fails while attached");

        if (view.canResize() == kResultTrue)
        {
            report::setStep ("resize " + where);
            // Asks for 40 pixels wider and 30 taller. checkSizeConstraint may change the rect, and
            // the host window and onSize then use what it returned.
            ViewRect bigger { 0, 0, now.getWidth() + 40, now.getHeight() + 30 };
            report::expect (view.checkSizeConstraint (&bigger) == kResultOk && plausibleSize (bigger),
                            "checkSizeConstraint fails for a resizable view");
            windows.resize (window, bigger.getWidth(), bigger.getHeight());
            report::expect (view.onSize (&bigger) == kResultOk, "onSize fails for a resizable view");
            loop.pump (std::chrono::milliseconds (50));
        }

        report::setStep ("removed " + where);
        report::expect (view.removed() == kResultOk, "removed failed");
        // After removed, the view's child window must leave the host window within 3 seconds.
        report::expect (
            loop.pumpUntil ([&] { return windows.numChildWindows (window) == 0; }, std::chrono::seconds (3)),
            "the view left its window in the host's window after removed");
    }

    frame.onResize = nullptr;
    windows.destroy (window);
    // Lets messages from the destroyed window drain before the next cycle.
    loop.pump (std::chrono::milliseconds (20));
}
} // namespace

void checkEditor (const Options& options)
{
    HostWindows windows;

    // Without host windows, nothing is checked.
    if (! windows.open (options))
        return;

    auto module = loadModuleForCheck (options);

    if (module != nullptr)
    {
        ValidatorHost host;
        std::mt19937 rng (options.seed);
        RunLoop loop;
        PlugFrame frame (loop);

        {
            report::setStep ("create instance");
            // The instance lives in this inner scope so it is gone before the leftover windows and
            // timers are counted.
            PluginInstance instance (*module->getFactory(), &host, options.startState);

            if (! instance.isValid())
                return;

            report::setStep ("createView with an unknown name");

            // A view returned for the bad name is released so it does not outlive the instance.
            if (auto* unknown = instance.controller->createView ("no-such-view"))
            {
                report::fail ("createView returns a view for an unknown view name");
                unknown->release();
            }

            // Audio keeps running while the editor opens and closes, as in a host.
            std::atomic<bool> running { true };
            std::thread audio;
            std::mt19937 audioRng (options.seed + 1);
            // Its own generator, seeded one higher, so audio's random draws do not shift the
            // automation sequence.
            ProcessRig audioRig (instance, audioRng, options.outputBound);

            // Starts only at strictness 5 or more and when the rig starts; otherwise audio stays
            // unjoinable and the join below is skipped.
            if (options.strictness >= 5 && audioRig.start (48000.0, 256))
                audio = std::thread (
                    [&]
                    {
                        while (running.load())
                            audioRig.process (256, ProcessRig::Signal::noise, true);
                    });

            // Strictness 0 gives 1 view with 2 cycles; strictness 8 gives 3 views with 4 cycles
            // each.
            const auto views = 1 + options.strictness / 4;
            const auto attachCycles = 2 + options.strictness / 4;

            for (int v = 0; v < views; ++v)
            {
                report::setStep ("createView (view " + std::to_string (v + 1) + ")");
                auto* view = instance.controller->createView (Vst::ViewType::kEditor);

                if (view == nullptr)
                {
                    // A missing editor ends the loop, and it fails only when options require an
                    // editor.
                    report::expect (! options.requireEditor, "the controller offers no editor view");
                    break;
                }

                ViewRect size {};

                // setFrame and the attach cycles run only when the size is plausible; the view is
                // released either way.
                if (checkViewBasics (*view, size))
                {
                    report::expect (view->setFrame (&frame) == kResultOk, "setFrame failed");

                    for (int c = 0; c < attachCycles; ++c)
                        runAttachCycle (windows, *view, frame, loop, instance, rng,
                                        "(view " + std::to_string (v + 1) + ", cycle " + std::to_string (c + 1) + ")");

                    // Frame is detached before release. Its bad-request count is shared by all
                    // views, so the check covers every view so far.
                    view->setFrame (nullptr);
                    report::expect (frame.numBadResizeRequests == 0, "the view asked the frame for "
                                                                         + std::to_string (frame.numBadResizeRequests)
                                                                         + " resizes to an empty size");
                }

                report::setStep ("release view " + std::to_string (v + 1));
                view->release();
                loop.pump (std::chrono::milliseconds (20));
            }

            // The audio thread is stopped and joined before the rig stops and the instance is
            // destroyed, since the thread uses both.
            running = false;

            if (audio.joinable())
                audio.join();

            audioRig.stop();
            report::setStep ("terminate with the run loop");
        }

        // Gives deferred cleanup from the destroyed instance a chance to run before leftovers are
        // counted.
        loop.pump (std::chrono::milliseconds (50));
#if defined(_WIN32)
        // Windows plug-ins register nothing with the host's loop: their windows and timers belong
        // to the thread. None of their windows may stay on screen.
        const auto leftWindows = HostWindows::numVisibleThreadWindows();
        report::expect (leftWindows == 0, "after its views and the instance were released, the plug-in left "
                                              + std::to_string (leftWindows) + " windows on screen");
#else
        report::expect (loop.numEventHandlers() == 0 && loop.numTimers() == 0,
                        "after its views and the instance were released, the plug-in left "
                            + std::to_string (loop.numEventHandlers()) + " event handlers and "
                            + std::to_string (loop.numTimers()) + " timers registered with the host's run loop");
#endif
    }

    // Runs even when the module fails to load, closing what open set up.
    windows.close();
}
