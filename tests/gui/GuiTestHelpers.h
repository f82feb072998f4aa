#pragma once

#include "gui/ControlPanel.h"

#include <juce_events/juce_events.h>

#include <cstring>
#include <functional>
#include <ostream>

// Dispatches one message of the event loop; defined by juce_events on Linux. Tests use it to let
// timers and posted clicks run, because modal loops are not compiled in.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace GuiTest
{
/** Runs the message loop until done() holds or the deadline passes; returns done(). */
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 2000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::dispatchNextMessageOnSystemQueue (true);
        juce::Thread::sleep (1);
    }

    return true;
}

/** Runs the message loop for a while: long enough for several ticks of the panel's poll. */
inline void pumpFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    pumpUntil ([end] { return juce::Time::getMillisecondCounter() > end; }, milliseconds + 1000);
}

/** The panel's child with the given component name, cast to T. */
template <typename T = juce::Component>
T* child (juce::Component& parent, const juce::String& name)
{
    for (auto* c : parent.getChildren())
        if (c->getName() == name)
            return dynamic_cast<T*> (c);

    return nullptr;
}

/** The panel's value readouts, in knob order. */
inline juce::Array<OstrelGUI::EditableValueLabel*> valueLabels (juce::Component& panel)
{
    juce::Array<OstrelGUI::EditableValueLabel*> labels;

    for (auto* c : panel.getChildren())
        if (auto* label = dynamic_cast<OstrelGUI::EditableValueLabel*> (c))
            labels.add (label);

    return labels;
}

inline float rawValue (OstrelAudioProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

/** Stands in for the window around a component: it collects the areas the component and its
    children ask to have repainted, and paints them over the previous frame the way the window
    system's repaint does, at a pixel scale of its own.
*/
class RepaintingWindow : public juce::Component
{
public:
    RepaintingWindow (juce::Component& contentToShow, float pixelScale) : content (contentToShow), scale (pixelScale)
    {
        // Repaint requests end in a parent's cached image; this one only records them.
        setCachedComponentImage (recorder = new Recorder());
        addAndMakeVisible (content);
        setVisible (true);
    }

    ~RepaintingWindow() override { removeChildComponent (&content); }

    void resized() override { content.setBounds (getLocalBounds()); }

    /** The areas asked for since the last paint. */
    const juce::RectangleList<int>& pendingRepaints() const noexcept { return recorder->areas; }

    /** Paints everything, as when the window opens or is resized. */
    void paintAll()
    {
        frame = blankFrame();
        recorder->areas = getLocalBounds();
        paintPending();
    }

    /** Paints the areas asked for over the previous frame, then forgets them. */
    void paintPending()
    {
        if (! recorder->areas.isEmpty())
        {
            juce::Graphics g (frame);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.reduceClipRegion (recorder->areas);
            content.paintEntireComponent (g, false);
        }

        recorder->areas.clear();
    }

    /** The content painted at once into a blank image at the same scale. */
    juce::Image paintedAtOnce() const
    {
        auto image = blankFrame();
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        content.paintEntireComponent (g, false);
        return image;
    }

    juce::Image frame;

private:
    struct Recorder : juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return false; }

        bool invalidate (const juce::Rectangle<int>& area) override
        {
            areas.add (area);
            return false;
        }

        void releaseResources() override {}

        juce::RectangleList<int> areas;
    };

    juce::Image blankFrame() const
    {
        // The format of the window system's images when it shares memory with the X server.
        return juce::Image (juce::Image::ARGB, juce::roundToInt ((float) getWidth() * scale),
                            juce::roundToInt ((float) getHeight() * scale), true, juce::SoftwareImageType());
    }

    juce::Component& content;
    float scale;
    Recorder* recorder = nullptr; // owned by the component
};

/** Where two images of the same size differ: the number of pixels, and the smallest box around them. */
struct PixelDifference
{
    int pixels = 0;
    juce::Rectangle<int> area;

    friend std::ostream& operator<< (std::ostream& out, const PixelDifference& d)
    {
        return out << d.pixels << " pixels within " << d.area.toString();
    }
};

inline PixelDifference differingPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return { a.getWidth() * a.getHeight(), a.getBounds().getUnion (b.getBounds()) };

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    PixelDifference d;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        if (da.pixelFormat == db.pixelFormat
            && std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride))
                   == 0)
            continue;

        for (int x = 0; x < a.getWidth(); ++x)
        {
            if (da.getPixelColour (x, y) != db.getPixelColour (x, y))
            {
                d.area = d.pixels == 0 ? juce::Rectangle<int> (x, y, 1, 1) : d.area.getUnion ({ x, y, 1, 1 });
                ++d.pixels;
            }
        }
    }

    return d;
}
} // namespace GuiTest
