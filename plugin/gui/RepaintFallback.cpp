#include "RepaintFallback.h"

#if JUCE_WINDOWS
struct RepaintFallback::Watcher : private juce::Timer
{
    explicit Watcher (juce::Component& watched) :
        vBlank (&watched, [this] { lastVBlankMs = juce::Time::getMillisecondCounter(); })
    {
        startTimer (watchIntervalMs);
    }

    ~Watcher() override { stopTimer(); }

    void timerCallback() override
    {
        const bool stale = juce::Time::getMillisecondCounter() - lastVBlankMs >= (juce::uint32) staleAfterMs;

        if (stale)
            deliverPendingRepaints();

        const int interval = stale ? deliveryIntervalMs : watchIntervalMs;

        if (getTimerInterval() != interval)
            startTimer (interval);
    }

    // The plug-in's other windows (menus, dialogs) get no vertical blanks either when its main
    // window gets none. Painting may dispatch messages that close windows, so each peer is
    // checked before its turn.
    static void deliverPendingRepaints()
    {
        juce::Array<juce::ComponentPeer*> peers;

        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
            peers.add (juce::ComponentPeer::getPeer (i));

        for (auto* peer : peers)
            if (juce::ComponentPeer::isValidPeer (peer))
                peer->performAnyPendingRepaintsNow();
    }

    juce::uint32 lastVBlankMs = juce::Time::getMillisecondCounter();
    juce::VBlankAttachment vBlank;
};

RepaintFallback::RepaintFallback (juce::Component& watched) : watcher (std::make_unique<Watcher> (watched)) {}
#else
struct RepaintFallback::Watcher
{
};

RepaintFallback::RepaintFallback (juce::Component&) {}
#endif

RepaintFallback::~RepaintFallback() = default;
