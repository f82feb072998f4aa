#pragma once

#include "lv2/Lv2Instance.h"

#include <lv2/ui/ui.h>

/** The plug-in's editor as an LV2 UI, in the instance it edits (instance-access).

    Moving a control in the editor writes the new value to the host's port, in the parameter's own
    units, and switching the true-peak ceiling or the clipping in its menu writes the option's
    port; a port value the host sends (its controls, its presets, automation) sets the parameter,
    so the editor follows even in hosts that run another instance for the sound. Changes that
    reached the plug-in through its ports are not written back.

    The editor lives in a window of its own, a child of the host's window: an X11 UI is given the
    parent window and runs the editor's events on the host's idle calls; a GTK 3 UI hands the host
    a widget of the host's own GTK 3, puts the editor into it once it has a window, and runs the
    editor's events from the host's main loop.
*/
class Lv2Ui : private juce::Component,
              private juce::ComponentListener,
              private juce::AudioProcessorParameter::Listener,
              private juce::AudioProcessorListener,
              private juce::AsyncUpdater
{
public:
    Lv2Ui (Lv2Instance& instance, LV2UI_Write_Function write, LV2UI_Controller controller,
           const LV2UI_Resize* hostResize);
    ~Lv2Ui() override;

    /** Shows the editor in an X11 window of the host; returns its window. */
    LV2UI_Widget showInWindow (void* parentWindow);

    /** The GTK 3 widget that shows the editor, or nullptr when the host has no GTK 3. */
    LV2UI_Widget createGtk3Widget();

    void portEvent (std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer);
    int resizeFromHost (int width, int height);
    void idle();

private:
    struct Gtk3Widget;

    void parameterValueChanged (int index, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    /** An option switched in the editor's menu goes to the host's port for it. */
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    /** Writes an option port's value unless the host has it already. */
    void writeOptionPort (size_t option, bool on);

    /** After the port values the host sent together (a host that applies its presets to the UI's
        ports only): the record follows them as it follows the instance's ports.
    */
    void handleAsyncUpdate() override;
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override;
    void resized() override;
    void askHostForEditorSize();

    Lv2Instance& instance;
    OstrelAudioProcessor& processor;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Resize* hostResize;

    Lv2HostDrivenLoop eventLoop;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<Gtk3Widget> gtk3;

    std::array<float, Parameters::count> hostPortValues; // as the host last sent or was sent them
    std::array<float, 2> hostOptionValues;               // likewise for the true-peak and clipping ports
    bool applyingHostValue = false, resizingForHost = false;
    int parametersSetByHost = 0; // since the last handleAsyncUpdate

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lv2Ui)
};
