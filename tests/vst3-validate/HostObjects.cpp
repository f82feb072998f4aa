/*
 * Implements the host-side objects a plug-in under test talks to. These are the host application,
 * a component handler that logs misuse rather than failing, and parameter change queues and an
 * event list for process calls. A run loop and a plug frame serve editors, and a UTF-16 to UTF-8
 * converter is included. The queues and event list reserve their storage up front and refuse
 * additions past their capacity rather than grow. ComponentHandler guards its parameter set and
 * problem list with one mutex and keeps restart flags in an atomic, so it can be called from
 * several threads while the validator collects problems through takeProblems. RunLoop::serveOnce
 * does one round of waiting and dispatching, pumpUntil repeats it in slices of at most 5 ms, and
 * PlugFrame hands its run loop to views off Windows.
 */
#include "HostObjects.h"

#include <pluginterfaces/vst/ivstpluginterfacesupport.h>

#include <algorithm>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <poll.h>
#endif

using namespace Steinberg;

// The SDK sources compiled into this tool define the IIDs of the core and Vst interfaces; these
// are the view interfaces' IIDs, which no shipped source defines.
DEF_CLASS_IID (IPlugView)
DEF_CLASS_IID (IPlugFrame)

#if ! defined(_WIN32)
namespace Steinberg::Linux
{
// Off Windows the run-loop interfaces are used, so their IIDs are defined here too.
DEF_CLASS_IID (IEventHandler)
DEF_CLASS_IID (ITimerHandler)
DEF_CLASS_IID (IRunLoop)
} // namespace Steinberg::Linux
#endif

namespace
{
/** Answers queryInterface for FUnknown and one interface. */
template <typename Interface>
tresult answerFor (Interface* self, const TUID requested, void** obj)
{
    // Any other IID clears the out pointer and returns kNoInterface.
    if (FUnknownPrivate::iidEqual (requested, FUnknown::iid) || FUnknownPrivate::iidEqual (requested, Interface::iid))
    {
        *obj = self;
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}
} // namespace

std::string toUtf8 (const Vst::TChar* text)
{
    std::string result;

    // A null pointer gives an empty string.
    for (; text != nullptr && *text != 0; ++text)
    {
        // Going through uint16 keeps the code unit in 0..0xFFFF whatever the signedness of TChar.
        auto c = (uint32) (uint16) *text;

        // Surrogate pairs are combined into one code point.
        if (c >= 0xD800 && c < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000)
        {
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which becomes
            // four bytes below.
            c = 0x10000 + ((c - 0xD800) << 10) + ((uint32) (uint16) text[1] - 0xDC00);
            ++text;
        }

        if (c < 0x80)
            result += (char) c;
        else if (c < 0x800)
        {
            // Example: U+00E9 gives 0xC3 0xA9.
            result += (char) (0xC0 | (c >> 6));
            result += (char) (0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            result += (char) (0xE0 | (c >> 12));
            result += (char) (0x80 | ((c >> 6) & 0x3F));
            result += (char) (0x80 | (c & 0x3F));
        }
        else
        {
            result += (char) (0xF0 | (c >> 18));
            result += (char) (0x80 | ((c >> 12) & 0x3F));
            result += (char) (0x80 | ((c >> 6) & 0x3F));
            result += (char) (0x80 | (c & 0x3F));
        }
    }

    return result;
}

//==============================================================================
tresult PLUGIN_API ValidatorHost::getName (Vst::String128 name)
{
    const char* text = "vst3-validate";
    int i = 0;

    // Each ASCII character is widened into one UTF-16 unit; the 13 characters plus the terminator
    // fit in String128.
    for (; text[i] != 0; ++i)
        name[i] = (Vst::TChar) text[i];

    name[i] = 0;
    return kResultOk;
}

tresult PLUGIN_API ValidatorHost::queryInterface (const TUID requested, void** obj)
{
    if (FUnknownPrivate::iidEqual (requested, FUnknown::iid)
        || FUnknownPrivate::iidEqual (requested, Vst::IHostApplication::iid))
    {
        *obj = static_cast<Vst::IHostApplication*> (this);
        return kResultOk;
    }

    // IPlugInterfaceSupport is answered only when a support object is set, and then by that
    // object's own queryInterface.
    if (mPlugInterfaceSupport != nullptr && FUnknownPrivate::iidEqual (requested, Vst::IPlugInterfaceSupport::iid))
        return mPlugInterfaceSupport->queryInterface (requested, obj);

    *obj = nullptr;
    return kNoInterface;
}

//==============================================================================
void ComponentHandler::setKnownParameters (const std::vector<Vst::ParamID>& ids)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Replaces any earlier set.
    knownParameters = { ids.begin(), ids.end() };
}

tresult PLUGIN_API ComponentHandler::beginEdit (Vst::ParamID id)
{
    const std::lock_guard<std::mutex> guard (lock);

    // Edits for unknown IDs are recorded, yet every call returns kResultOk, so the plug-in carries
    // on and the problems surface together later.
    if (knownParameters.count (id) == 0)
        problems.push_back ("beginEdit for unknown parameter ID " + std::to_string (id));

    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit (Vst::ParamID id, Vst::ParamValue value)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (knownParameters.count (id) == 0)
        problems.push_back ("performEdit for unknown parameter ID " + std::to_string (id));

    // Written as a negated range test so that NaN also counts as outside.
    if (! (value >= 0.0 && value <= 1.0))
        problems.push_back ("performEdit of parameter " + std::to_string (id)
                            + " with a value outside 0..1: " + std::to_string (value));

    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit (Vst::ParamID id)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (knownParameters.count (id) == 0)
        problems.push_back ("endEdit for unknown parameter ID " + std::to_string (id));

    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent (int32 flags)
{
    // fetch_or accumulates flags atomically without the mutex, so flags from several calls are all
    // kept.
    restartFlags.fetch_or (flags);
    return kResultOk;
}

std::vector<std::string> ComponentHandler::takeProblems()
{
    const std::lock_guard<std::mutex> guard (lock);
    std::vector<std::string> result;
    // Swapping hands over every problem and leaves the list empty, so each problem is returned
    // once.
    result.swap (problems);
    return result;
}

tresult PLUGIN_API ComponentHandler::queryInterface (const TUID requested, void** obj)
{
    if (FUnknownPrivate::iidEqual (requested, FUnknown::iid)
        || FUnknownPrivate::iidEqual (requested, Vst::IComponentHandler::iid))
    {
        *obj = static_cast<Vst::IComponentHandler*> (this);
        return kResultOk;
    }

    if (FUnknownPrivate::iidEqual (requested, Vst::IComponentHandler2::iid))
    {
        *obj = static_cast<Vst::IComponentHandler2*> (this);
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

//==============================================================================
ParamValueQueue::ParamValueQueue() { points.reserve (maxPoints); }

// Reusing a queue for a new ID drops its points but keeps the storage reserved for maxPoints.
void ParamValueQueue::reset (Vst::ParamID id)
{
    parameterId = id;
    points.clear();
}

tresult PLUGIN_API ParamValueQueue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    // An out-of-range index returns kResultFalse and leaves the outputs untouched.
    if (index < 0 || index >= (int32) points.size())
        return kResultFalse;

    sampleOffset = points[(size_t) index].offset;
    value = points[(size_t) index].value;
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index)
{
    // Points stay ordered by offset; a point at an existing offset replaces its value.
    auto it = std::lower_bound (points.begin(), points.end(), sampleOffset,
                                [] (const Point& p, int32 offset) { return p.offset < offset; });

    // Example: with points at 0 and 100, adding 50 inserts at index 1; adding 100 again then
    // replaces its value and returns index 2.
    if (it != points.end() && it->offset == sampleOffset)
    {
        it->value = value;
        index = (int32) (it - points.begin());
        return kResultOk;
    }

    // The cap applies only to new offsets; replacing a value never fails.
    if (points.size() >= maxPoints)
        return kResultFalse;

    it = points.insert (it, { sampleOffset, value });
    index = (int32) (it - points.begin());
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface (const TUID requested, void** obj)
{
    return answerFor<Vst::IParamValueQueue> (this, requested, obj);
}

//==============================================================================
ParameterChanges::ParameterChanges (std::size_t capacity) : queues (std::max<std::size_t> (capacity, 1)) {}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
    // Only queues handed out so far are visible.
    return index >= 0 && index < (int32) used ? &queues[(size_t) index] : nullptr;
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const Vst::ParamID& id, int32& index)
{
    // Asking again for an ID already present returns its queue and index, so each ID has at most
    // one queue.
    for (std::size_t i = 0; i < used; ++i)
    {
        if (queues[i].getParameterId() == id)
        {
            index = (int32) i;
            return &queues[i];
        }
    }

    // Once every queue is in use, a new ID gets nullptr.
    if (used >= queues.size())
        return nullptr;

    // The queue is reset to the new ID, which drops points left from earlier use.
    queues[used].reset (id);
    index = (int32) used;
    return &queues[used++];
}

tresult PLUGIN_API ParameterChanges::queryInterface (const TUID requested, void** obj)
{
    return answerFor<Vst::IParameterChanges> (this, requested, obj);
}

//==============================================================================
EventList::EventList() { events.reserve (256); }

tresult PLUGIN_API EventList::getEvent (int32 index, Vst::Event& e)
{
    if (index < 0 || index >= (int32) events.size())
        return kResultFalse;

    e = events[(size_t) index];
    return kResultOk;
}

tresult PLUGIN_API EventList::addEvent (Vst::Event& e)
{
    // The list never grows past its reserved capacity of at least 256; further events are refused
    // with kResultFalse.
    if (events.size() >= events.capacity())
        return kResultFalse;

    events.push_back (e);
    return kResultOk;
}

tresult PLUGIN_API EventList::queryInterface (const TUID requested, void** obj)
{
    return answerFor<Vst::IEventList> (this, requested, obj);
}

//==============================================================================
#if defined(_WIN32)
void RunLoop::serveOnce (int maxWaitMs)
{
    // Blocks until input arrives or maxWaitMs pass, then dispatches every queued message.
    MsgWaitForMultipleObjects (0, nullptr, FALSE, (DWORD) maxWaitMs, QS_ALLINPUT);
    MSG message;

    while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE) != 0)
    {
        TranslateMessage (&message);
        DispatchMessageW (&message);
    }
}

#else
tresult PLUGIN_API RunLoop::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    // Null handlers and negative descriptors are rejected; the same handler may be registered for
    // several descriptors.
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;

    eventHandlers.push_back ({ handler, fd });
    return kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterEventHandler (Linux::IEventHandler* handler)
{
    const auto before = eventHandlers.size();
    // Removes every entry for the handler; an unknown handler gives kInvalidArgument.
    eventHandlers.erase (std::remove_if (eventHandlers.begin(), eventHandlers.end(),
                                         [handler] (const EventHandlerEntry& e) { return e.handler == handler; }),
                         eventHandlers.end());
    return eventHandlers.size() != before ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API RunLoop::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    // A zero interval is refused, and the first tick is due one interval from now.
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;

    const std::chrono::milliseconds interval ((long long) milliseconds);
    timers.push_back ({ handler, interval, std::chrono::steady_clock::now() + interval });
    return kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterTimer (Linux::ITimerHandler* handler)
{
    const auto before = timers.size();
    timers.erase (
        std::remove_if (timers.begin(), timers.end(), [handler] (const TimerEntry& t) { return t.handler == handler; }),
        timers.end());
    return timers.size() != before ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API RunLoop::queryInterface (const TUID requested, void** obj)
{
    return answerFor<Linux::IRunLoop> (this, requested, obj);
}

void RunLoop::serveOnce (int maxWaitMs)
{
    using clock = std::chrono::steady_clock;
    const auto now = clock::now();

    for (const auto& t : timers)
    {
        const auto untilDue = std::chrono::duration_cast<std::chrono::milliseconds> (t.due - now).count();
        // The wait shrinks to the nearest timer and never goes below 0: maxWaitMs 5 with a timer
        // due in 3 ms waits 3 ms, and an overdue timer makes it 0.
        maxWaitMs = (int) std::max<long long> (0, std::min<long long> (maxWaitMs, untilDue));
    }

    // Handlers may register or unregister others from inside a callback, so this works on
    // copies and checks that an entry is still registered before calling it.
    const auto handlers = eventHandlers;
    std::vector<pollfd> fds;

    for (const auto& e : handlers)
        fds.push_back ({ e.fd, POLLIN, 0 });

    // With no descriptors the loop just sleeps for the wait.
    if (fds.empty())
        std::this_thread::sleep_for (std::chrono::milliseconds (maxWaitMs));
    else if (poll (fds.data(), (nfds_t) fds.size(), maxWaitMs) > 0)
    {
        for (std::size_t i = 0; i < fds.size(); ++i)
        {
            // Hang-up and error also count as ready, so a handler hears about a closed descriptor.
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;

            const auto stillRegistered =
                std::any_of (eventHandlers.begin(), eventHandlers.end(),
                             [&] (const EventHandlerEntry& e)
                             { return e.handler == handlers[i].handler && e.fd == handlers[i].fd; });

            if (stillRegistered)
                handlers[i].handler->onFDIsSet (handlers[i].fd);
        }
    }

    // Timers are checked against the time after the wait. Each due timer fires at most once per
    // call and is rescheduled one interval after that time, so missed ticks are not made up.
    const auto afterPoll = clock::now();
    const auto dueTimers = timers;

    for (const auto& t : dueTimers)
    {
        if (t.due > afterPoll)
            continue;

        auto entry =
            std::find_if (timers.begin(), timers.end(), [&] (const TimerEntry& e) { return e.handler == t.handler; });

        // A timer unregistered by an earlier callback in this pass is skipped.
        if (entry == timers.end())
            continue;

        // The new due time is set before onTimer runs.
        entry->due = afterPoll + entry->interval;
        t.handler->onTimer();
    }
}
#endif

void RunLoop::pump (std::chrono::milliseconds duration)
{
    // The condition is never true, so this serves events for the whole duration.
    pumpUntil ([] { return false; }, duration);
}

bool RunLoop::pumpUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;

    while (! condition())
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds> (end - std::chrono::steady_clock::now());

        // At the deadline the condition is checked once more and its value returned.
        if (left.count() <= 0)
            return condition();

        // Slices of at most 5 ms keep the condition checked often; e.g. 12 ms left are served as
        // 5, 5, then 2.
        serveOnce ((int) std::min<long long> (left.count(), 5));
    }

    // A condition already true on entry returns at once without serving any events.
    return true;
}

//==============================================================================
tresult PLUGIN_API PlugFrame::resizeView (IPlugView* view, ViewRect* newSize)
{
    // Every request is counted, and bad ones are counted again separately.
    ++numResizeRequests;

    // A bad request is refused with kInvalidArgument, and onResize is not called.
    if (view == nullptr || newSize == nullptr || newSize->getWidth() <= 0 || newSize->getHeight() <= 0)
    {
        ++numBadResizeRequests;
        return kInvalidArgument;
    }

    if (onResize)
        onResize (newSize->getWidth(), newSize->getHeight());

    // The host tells the view the size it now has.
    return view->onSize (newSize);
}

tresult PLUGIN_API PlugFrame::queryInterface (const TUID requested, void** obj)
{
#if ! defined(_WIN32)
    // Off Windows the frame answers IRunLoop with its own run loop object.
    if (FUnknownPrivate::iidEqual (requested, Linux::IRunLoop::iid))
    {
        *obj = static_cast<Linux::IRunLoop*> (&runLoop);
        return kResultOk;
    }
#endif

    return answerFor<IPlugFrame> (this, requested, obj);
}
