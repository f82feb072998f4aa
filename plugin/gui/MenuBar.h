#pragma once

#include "DialogLookAndFeel.h"
#include "EmbeddedFont.h"
#include "MenuBarLookAndFeel.h"
#include "Palette.h"
#include "PluginProcessor.h"
#include "state/UserPreferences.h"
#include "widgets/IconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The strip above the control panel: the preset button (current preset, opens the preset menu),
    the Save button and the settings button (the settings menu). It polls the processor's
    current-preset record every 125 ms, owns the look-and-feels of everything it opens, and runs
    its menus and dialogs asynchronously.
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

    //==============================================================================
    // The preset menu and its dialogs (PresetMenuAndDialogs.cpp). Every entry point does nothing
    // while processor is null.
    void showPresetMenu();
    void showSavePresetDialog();
    void saveUserPresetWithOverwritePrompt (const juce::String& name);
    void showRenamePresetDialog (const juce::String& oldName);
    void renamePresetWithOverwritePrompt (const juce::String& oldName, const juce::String& newName);
    void confirmDeletePreset (const juce::String& name);

    void showSuccessMessage (const juce::String& title, const juce::String& message);

    /** Keeps a dialog within the editor's size and centres it over the editor. */
    void centerDialogInWindow (juce::AlertWindow&);

    /** The preset menu as showPresetMenu shows it. */
    juce::PopupMenu createPresetMenu();

    /** Acts on a preset menu result: 1000+i factory, 2000+i load, 5000+i rename, 8000+i delete. */
    void handlePresetMenuResult (int result);

    /** The settings menu: the "Ceiling" section (sample peak or true peak, the processor's choice
        ticked) while the processor is set. showSettingsMenu shows it without the display-resolution
        items, which change no drawing yet; withDisplayResolution adds them, the current mode ticked.
    */
    juce::PopupMenu createSettingsMenu (bool withDisplayResolution = false);

    /** Acts on a settings menu result: 920001 sample peak, 920002 true peak (set on the processor),
        910001 + a resolution mode (kept and passed to onResolutionChanged); anything else is ignored.
    */
    void handleSettingsMenuResult (int result);

    //==============================================================================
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

private:
    /** Creates a dialog in the bar's style, centred over the editor, with its buttons and, when
        nameFieldText is not empty, the name field. The caller enters its modal state with
        deleteWhenDismissed set, which hands the window over to the modal manager.
    */
    juce::AlertWindow* createDialog (const juce::String& title, const juce::String& message,
                                     juce::MessageBoxIconType icon, const juce::String& nameFieldText,
                                     const juce::String& confirmButton, bool withCancel);

    /** Shows a confirmation that is deleted when dismissed; onConfirm runs on result 1 only while
        the bar and its processor are still there.
    */
    void showConfirmation (const juce::String& title, const juce::String& message, const juce::String& confirmButton,
                           std::function<void (MenuBar&)> onConfirm);

    void saveAndAnnounce (const juce::String& name);
    void renameAndAnnounce (const juce::String& oldName, const juce::String& newName);
    void replaceByRename (const juce::String& oldName, const juce::String& newName);

    /** Closes the success message after its time unless the user has closed it first. The bar
        owns it, so it stops with the bar instead of outliving a closed editor.
    */
    struct SuccessMessageCloser : juce::Timer
    {
        void timerCallback() override
        {
            stopTimer();

            if (dialog != nullptr)
                dialog->exitModalState (0);
        }

        juce::Component::SafePointer<juce::AlertWindow> dialog;
    };

    SuccessMessageCloser successMessageCloser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuBar)
};
