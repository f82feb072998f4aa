/*
 * Shows the processor's editor to an LV2 host, either inside the X11 parent window the host gives
 * or inside a GTK 3 drawing area built from functions found in the host process. Values pass both
 * ways between the host's ports and the processor's parameters. A port event sets its parameter,
 * and an editor change is written back to its port. Values already known from either side are
 * skipped, so neither side echoes the other. Parameters set by the host are counted and handed in
 * one call to the instance's current-preset record. Size changes of the editor go to the host's
 * resize feature and to the GTK size request.
 */
#include "lv2/Lv2Ui.h"

#include <dlfcn.h>

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

namespace
{
/** A parameter's value in its own units as the parameter would hold it. */
float asHeld (const juce::RangedAudioParameter& parameter, float value)
{
    // Going through the 0-to-1 range gives the value clamped and snapped as the parameter stores
    // it. A port value above the maximum comes back as the maximum, so comparisons match what the
    // parameter holds.
    return parameter.convertFrom0to1 (parameter.convertTo0to1 (value));
}

juce::RangedAudioParameter& parameterOfRow (OstrelAudioProcessor& processor, size_t row)
{
    return *processor.apvts.getParameter (Parameters::table[row].id);
}
} // namespace

//==============================================================================
/** The host's GTK 3, found in the host process rather than linked, so that the plug-in loads in
    hosts without it: a drawing area whose native window becomes the editor's parent once GTK
    realizes it. The editor leaves that window before GTK takes it down.
*/
struct Lv2Ui::Gtk3Widget
{
    using Widget = void;
    using Callback = void (*) (Widget*, void*);

    // All null until findGtk looks each one up by name.
    Widget* (*drawingAreaNew)() = nullptr;
    void (*setSizeRequest) (Widget*, int, int) = nullptr;
    unsigned long (*connect) (void*, const char*, Callback, void*, void*, int) = nullptr;
    unsigned int (*disconnectByData) (void*, int, unsigned int, unsigned int, void*, void*, void*) = nullptr;
    void* (*getWindow) (Widget*) = nullptr;
    int (*ensureNative) (void*) = nullptr;
    unsigned long (*getXid) (void*) = nullptr;
    void* (*getDisplay) (void*) = nullptr;
    void (*syncDisplay) (void*) = nullptr;
    unsigned int (*addTimeout) (unsigned int, int (*) (void*), void*) = nullptr;
    int (*removeSource) (unsigned int) = nullptr;

    Widget* widget = nullptr;
    // The source ID from g_timeout_add, 0 until the timeout is added.
    unsigned int timer = 0;

    bool findGtk()
    {
        const auto find = [] (auto& function, const char* name)
        {
            // RTLD_DEFAULT searches only what the process has already loaded, so GTK is found only
            // in a host that uses it.
            function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (::dlsym (RTLD_DEFAULT, name));
            return function != nullptr;
        };

        // A GTK 2 host has all of the functions below but this one.
        void* (*gtk3Only)() = nullptr;
        // The chain stops at the first missing function and findGtk returns false. gtk3Only is
        // looked up only to tell GTK 3 from GTK 2.
        return find (gtk3Only, "gtk_widget_get_preferred_size") && find (drawingAreaNew, "gtk_drawing_area_new")
               && find (setSizeRequest, "gtk_widget_set_size_request") && find (connect, "g_signal_connect_data")
               && find (disconnectByData, "g_signal_handlers_disconnect_matched")
               && find (getWindow, "gtk_widget_get_window") && find (ensureNative, "gdk_window_ensure_native")
               && find (getXid, "gdk_x11_window_get_xid") && find (getDisplay, "gdk_window_get_display")
               && find (syncDisplay, "gdk_display_sync") && find (addTimeout, "g_timeout_add")
               && find (removeSource, "g_source_remove");
    }

    static constexpr int matchData = 1 << 4; // G_SIGNAL_MATCH_DATA
};

//==============================================================================
Lv2Ui::Lv2Ui (Lv2Instance& instanceToEdit, LV2UI_Write_Function writeFunction, LV2UI_Controller hostController,
              const LV2UI_Resize* resize) :
    instance (instanceToEdit),
    processor (instanceToEdit.getProcessor()), write (writeFunction), controller (hostController), hostResize (resize),
    editor (processor.createEditorIfNeeded())
{
    for (size_t row = 0; row < Parameters::count; ++row)
    {
        // NaN means no value has come from the host yet. Every comparison with it fails and
        // isfinite filters it out.
        hostPortValues[row] = std::numeric_limits<float>::quiet_NaN();
        parameterOfRow (processor, row).addListener (this);
    }

    hostOptionValues.fill (std::numeric_limits<float>::quiet_NaN());
    // Option changes reach audioProcessorChanged through this listener.
    processor.addListener (this);

    setOpaque (true);
    addAndMakeVisible (*editor);
    setSize (editor->getWidth(), editor->getHeight());
    // The editor's own size changes are followed through componentMovedOrResized.
    editor->addComponentListener (this);
}

Lv2Ui::~Lv2Ui()
{
    // Stops a pending handleAsyncUpdate from running after this object is gone.
    cancelPendingUpdate();
    processor.removeListener (this);

    for (size_t row = 0; row < Parameters::count; ++row)
        parameterOfRow (processor, row).removeListener (this);

    editor->removeComponentListener (this);
    editor.reset();

    if (gtk3 != nullptr)
    {
        // Stops the idle timeout, then drops every signal handler registered with this object as
        // its data, so GTK never calls back into freed memory. After "destroy", widget is null and
        // there is nothing left to disconnect.
        gtk3->removeSource (gtk3->timer);

        if (gtk3->widget != nullptr)
            gtk3->disconnectByData (gtk3->widget, Gtk3Widget::matchData, 0, 0, nullptr, nullptr, this);
    }
}

LV2UI_Widget Lv2Ui::showInWindow (void* parentWindow)
{
    // The X11 path: the host's window, or the GTK widget's window, becomes the native parent.
    addToDesktop (0, parentWindow);
    setVisible (true);
    askHostForEditorSize();
    return getWindowHandle();
}

LV2UI_Widget Lv2Ui::createGtk3Widget()
{
    auto gtk = std::make_unique<Gtk3Widget>();

    // Returns null, leaving gtk3 empty, when GTK 3 is not in the process or no widget can be made.
    if (! gtk->findGtk() || (gtk->widget = gtk->drawingAreaNew()) == nullptr)
        return nullptr;

    gtk3 = std::move (gtk);
    gtk3->setSizeRequest (gtk3->widget, getWidth(), getHeight());

    // GTK hosts need not call the idle interface: the host's main loop runs the editor's events.
    gtk3->timer = gtk3->addTimeout (
        10,
        [] (void* self)
        {
            static_cast<Lv2Ui*> (self)->idle();
            // Returning nonzero keeps the timeout, so idle runs every 10 ms until the source is
            // removed.
            return 1;
        },
        this);

    gtk3->connect (
        gtk3->widget, "realize",
        [] (void* widget, void* self)
        {
            // On "realize": once GTK gives the widget a native X window, the editor is shown
            // inside it by its XID.
            auto& ui = *static_cast<Lv2Ui*> (self);
            auto* window = ui.gtk3->getWindow (widget);
            ui.gtk3->ensureNative (window);

            // The window must exist on the X server before the editor's own connection uses it.
            ui.gtk3->syncDisplay (ui.gtk3->getDisplay (window));
            ui.showInWindow ((void*) (std::uintptr_t) ui.gtk3->getXid (window));
        },
        this, nullptr, 0);

    gtk3->connect (
        gtk3->widget, "unrealize", [] (void*, void* self) { static_cast<Lv2Ui*> (self)->removeFromDesktop(); }, this,
        nullptr, 0);

    gtk3->connect (
        gtk3->widget, "destroy", [] (void*, void* self) { static_cast<Lv2Ui*> (self)->gtk3->widget = nullptr; }, this,
        nullptr, 0);

    return gtk3->widget;
}

void Lv2Ui::portEvent (std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
{
    // Only float values are taken: format 0 with exactly the size of a float.
    if (format != 0 || size != sizeof (float) || buffer == nullptr)
        return;

    const auto value = *static_cast<const float*> (buffer);

    if (! std::isfinite (value))
        return;

    // The instance switches the option itself; the editor reads it from there.
    if (port == Lv2Ports::truePeak || port == Lv2Ports::clipping)
    {
        // Index 0 is the true-peak port and index 1 the clipping port, since clipping is truePeak
        // + 1.
        hostOptionValues[port - Lv2Ports::truePeak] = value;
        return;
    }

    const auto row = Lv2Ports::rowOfPort (port);

    // Audio ports and the latency port map to Parameters::count and are ignored.
    if (row == Parameters::count)
        return;

    hostPortValues[row] = value;
    auto& parameter = parameterOfRow (processor, row);

    // A value the parameter already holds is not set again, so a host echoing its own value counts
    // as no change. applyingHostValue makes parameterValueChanged skip the write back to the host.
    if (asHeld (parameter, value) != parameter.convertFrom0to1 (parameter.getValue()))
    {
        const juce::ScopedValueSetter<bool> fromHost (applyingHostValue, true);
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
        // Changes are counted until the async update runs, so a host preset that sets ten ports
        // arrives as one call with 10.
        ++parametersSetByHost;
        triggerAsyncUpdate();
    }
}

// exchange resets the count to 0, so the next batch starts fresh.
void Lv2Ui::handleAsyncUpdate() { instance.keepRecordAfterPortChanges (std::exchange (parametersSetByHost, 0)); }

void Lv2Ui::parameterValueChanged (int index, float newValue)
{
    // Only the editor's own changes go to the host; they are made on the message thread.
    if (applyingHostValue || ! juce::MessageManager::getInstance()->isThisTheMessageThread())
        return;

    // Maps the processor's parameter index to a table row by ID; parameters outside the table are
    // ignored.
    const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]);
    const auto row = withId != nullptr ? Parameters::indexOf (withId->paramID.toStdString()) : Parameters::count;

    if (row == Parameters::count)
        return;

    auto& parameter = parameterOfRow (processor, row);
    const auto value = parameter.convertFrom0to1 (newValue);

    // A value that came in through a port is the host's already.
    for (const auto known : { hostPortValues[row], instance.getLastPortValue (row) })
        if (std::isfinite (known) && asHeld (parameter, known) == value)
            return;

    // Remembering the value keeps the host's echo in portEvent from counting as a change.
    hostPortValues[row] = value;
    write (controller, Lv2Ports::portOfRow (row), sizeof (float), 0, &value);
}

void Lv2Ui::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (details.nonParameterStateChanged && juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        // Both options are written whenever non-parameter state changes; writeOptionPort skips any
        // that did not change.
        writeOptionPort (0, processor.isTruePeakCeiling());
        writeOptionPort (1, processor.isCleanClipping());
    }
}

void Lv2Ui::writeOptionPort (size_t option, bool on)
{
    const float value = on ? 1.0f : 0.0f;

    // NaN never equals the value, so the first call for each option always writes.
    if (hostOptionValues[option] != value)
    {
        hostOptionValues[option] = value;
        write (controller, Lv2Ports::truePeak + (std::uint32_t) option, sizeof (float), 0, &value);
    }
}

int Lv2Ui::resizeFromHost (int width, int height)
{
    // With the flag set, the resulting editor resize does not go back to the host, which would
    // resize again in a loop.
    const juce::ScopedValueSetter<bool> scope (resizingForHost, true);
    setSize (width, height);
    return 0;
}

void Lv2Ui::idle() { eventLoop.processPendingEvents(); }

void Lv2Ui::resized()
{
    const juce::ScopedValueSetter<bool> scope (resizingForHost, true);
    // The editor may clamp these bounds to its own limits; the flag stops that clamped size from
    // being sent back to the host.
    editor->setBoundsConstrained (getLocalBounds());
}

void Lv2Ui::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // Only resizes started by the editor itself, such as a drag, are passed on to the host.
    if (wasResized && ! resizingForHost)
        askHostForEditorSize();
}

void Lv2Ui::askHostForEditorSize()
{
    const auto width = editor->getWidth(), height = editor->getHeight();

    if (hostResize != nullptr && hostResize->ui_resize != nullptr)
        hostResize->ui_resize (hostResize->handle, width, height);

    if (gtk3 != nullptr && gtk3->widget != nullptr)
        gtk3->setSizeRequest (gtk3->widget, width, height);

    // The UI follows the editor's size after the host and the GTK widget have been told.
    setSize (width, height);
}
