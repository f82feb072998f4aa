#pragma once

#include "DialogLookAndFeel.h"
#include "EmbeddedFont.h"
#include "MenuBarLookAndFeel.h"
#include "MonitorDisplay.h"
#include "Palette.h"
#include "PresetBrowser.h"
#include "ProcessorLink.h"
#include "state/UserPreferences.h"
#include "widgets/IconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The strip above the control panel: the preset button (current preset, opens the preset menu),
    the Save button and the settings button (the settings menu), and in the space left free the
    monitor display while a monitoring option is on. It polls the processor's current-preset
    record and the monitoring options every 125 ms, owns the look-and-feels of everything it
    opens, and runs its menus and dialogs asynchronously. The preset menu and its dialogs are its
    presetBrowser's.

    The bar and its browser reach the processor only through link, which answers for a bar whose
    processor the editor has not set yet.
*/
class MenuBar : private UsesEmbeddedFont, public juce::Component, public juce::Timer
{
public:
    enum ResolutionMode : int
    {
        Auto = 0,
        Low = 1,
        Medium = 2,
        High = 3
    };

    MenuBar();
    ~MenuBar() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    /** Rebuilds the preset button's caption from the processor's current-preset record; the button
        is repainted only when the caption changes.
    */
    void refreshPresetButtonText();

    /** Sizes the popup menus' fonts and items from the bar's height. */
    void updatePopupMetrics();

    void showSettingsMenu();

    /** The settings menu: the "Clipping" section (classic or clean, the processor's choice
        ticked), the "Ceiling" section (sample peak or true peak, likewise) and the "Monitor"
        section (the monitoring options, each ticked while on) while the processor is set.
        showSettingsMenu shows it without the display-resolution items, which change no drawing
        yet; withDisplayResolution adds them, the current mode ticked.
    */
    juce::PopupMenu createSettingsMenu (bool withDisplayResolution = false);

    /** Acts on a settings menu result (see MenuItemIds): the way of clipping and the ceiling's kind
        are set and a monitoring option switched through the link; a resolution mode is kept and
        passed to onResolutionChanged; anything else is ignored.
    */
    void handleSettingsMenuResult (int result);

    /** Shows one of the bar's popup menus below target, sized from the bar's height, and hands the
        result to onResult while the bar still exists. An empty menu (the bar has no processor yet)
        opens nothing.
    */
    void showPopupMenu (juce::PopupMenu menu, juce::Component& target, float minimumWidth,
                        std::function<void (MenuBar&, int)> onResult);

    //==============================================================================
    /** Set by the editor right after it constructs the bar; read only through link. */
    OstrelAudioProcessor* processor = nullptr;
    UserPreferences userPreferences;

    IconButton presetButton { "Preset" };
    IconButton saveButton { "Save" };
    IconButton settingsButton { "Settings" };

    ResolutionMode currentResolutionMode = Auto;
    std::function<void (ResolutionMode)> onResolutionChanged;

    MenuBarLookAndFeel menuLookAndFeel;
    DialogLookAndFeel dialogLookAndFeel;

    const juce::Colour backgroundColour { Palette::menuBarColour };

    /** Everything the bar and its browser ask of or do to the processor. */
    ProcessorLink link { processor };

    PresetBrowser presetBrowser { *this };

    /** The loudness readout and the listening markers, placed in the bar's free space. */
    MonitorDisplay monitorDisplay { link };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuBar)
};
