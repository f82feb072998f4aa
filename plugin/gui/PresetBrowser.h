#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MenuBar;
class ProcessorLink;

/** The preset menu that the menu bar's preset button opens, and the dialogs behind it and behind
    the bar's Save button: save, overwrite, rename, delete confirmation and the short success
    message. The bar owns it; it reaches the processor only through the bar's ProcessorLink, and
    shows everything in the bar's looks, asynchronously. Without a processor no menu or dialog
    opens.

    Every completion of a menu or dialog holds the bar through a safe pointer and does nothing once
    the bar is gone (the editor closed).
*/
class PresetBrowser
{
public:
    explicit PresetBrowser (MenuBar& owner);

    /** The preset menu, dropped from the bar's preset button. */
    void showPresetMenu();

    /** The preset menu as showPresetMenu shows it; empty without a processor. */
    juce::PopupMenu createPresetMenu();

    /** Acts on a preset menu result (see MenuItemIds), reading the user preset list anew. */
    void handlePresetMenuResult (int result);

    void showSavePresetDialog();
    void saveUserPresetWithOverwritePrompt (const juce::String& name);
    void showRenamePresetDialog (const juce::String& oldName);
    void renamePresetWithOverwritePrompt (const juce::String& oldName, const juce::String& newName);
    void confirmDeletePreset (const juce::String& name);

    /** A dialog with an OK button that closes by itself after three seconds. */
    void showSuccessMessage (const juce::String& title, const juce::String& message);

    /** Keeps a dialog within the editor's size and centres it over the editor. */
    void centerDialogInWindow (juce::AlertWindow&);

private:
    /** What runs when a dialog is dismissed, while the bar still exists: the result (1 for the
        confirming button, 0 otherwise) and the dialog, which is deleted afterwards.
    */
    using DialogResult = std::function<void (PresetBrowser&, int result, juce::AlertWindow&)>;

    /** Opens a dialog in the bar's style, centred over the editor, modal and asynchronous, with its
        buttons and, when nameFieldText is not empty, the name field. Nothing opens while the bar
        has no processor: every dialog is about its presets.
    */
    juce::AlertWindow* openDialog (const juce::String& title, const juce::String& message,
                                   juce::MessageBoxIconType icon, const juce::String& nameFieldText,
                                   const juce::String& confirmButton, bool withCancel, DialogResult onResult);

    /** A dialog that asks for a preset name; onName gets the typed name, trimmed, after "confirmButton". */
    void askForName (const juce::String& title, const juce::String& message, const juce::String& initialName,
                     const juce::String& confirmButton, std::function<void (PresetBrowser&, juce::String)> onName);

    /** A warning that runs onConfirm after "confirmButton". */
    void askToConfirm (const juce::String& title, const juce::String& message, const juce::String& confirmButton,
                       std::function<void (PresetBrowser&)> onConfirm);

    void askToOverwrite (const juce::String& name, std::function<void (PresetBrowser&)> onConfirm);

    void saveAndAnnounce (const juce::String& name);
    void renameAndAnnounce (const juce::String& oldName, const juce::String& newName);
    void replaceByRename (const juce::String& oldName, const juce::String& newName);
    void announceRename (const juce::String& oldName, const juce::String& newName);

    /** Closes the success message after its time unless the user has closed it first. The
        browser owns it, so it stops with the bar instead of outliving a closed editor.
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

    MenuBar& bar;
    ProcessorLink& link;
    SuccessMessageCloser successMessageCloser;

    JUCE_DECLARE_NON_COPYABLE (PresetBrowser)
};
