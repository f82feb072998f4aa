/*
 * Drives the preset button's popup menu and the dialogs for saving, renaming and deleting user
 * presets, working through the menu bar's preset link. A menu pick comes back through
 * handlePresetMenuResult, which either applies or loads a preset directly or opens a dialog. Every
 * dialog goes through openDialog, and its callback reaches this browser again via the bar. A
 * callback runs only while both the bar and the dialog still exist. Each successful change
 * refreshes the preset button's text, and a change made through a dialog also shows a success
 * message that a timer closes.
 */
#include "PresetBrowser.h"

#include "MenuBar.h"
#include "MenuItemIds.h"

namespace
{
juce::String quoted (const juce::String& name) { return "\"" + name + "\""; }

constexpr int successMessageMilliseconds = 3000;
} // namespace

PresetBrowser::PresetBrowser (MenuBar& owner) : bar (owner), link (owner.link) {}

//==============================================================================
juce::PopupMenu PresetBrowser::createPresetMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&bar.menuLookAndFeel);

    const auto current = link.getCurrentPreset();
    const auto factoryNames = link.getFactoryPresetNames();

    if (! factoryNames.isEmpty())
    {
        menu.addSectionHeader ("Factory Presets");

        // Factory item ids are factoryPreset plus the index. An item is ticked only when the
        // current preset is a factory one with that exact name.
        for (int i = 0; i < factoryNames.size(); ++i)
            menu.addItem (MenuItemIds::factoryPreset + i, factoryNames[i], true,
                          ! current.isUser && current.name == factoryNames[i]);
    }

    const auto userNames = link.getUserPresetNames();

    if (! userNames.isEmpty())
    {
        menu.addSeparator();
        menu.addSectionHeader ("User Presets");

        // Each user preset gets a submenu whose three ids carry the same index, offset from three
        // different bases, so the result decodes to an action and a preset.
        for (int i = 0; i < userNames.size(); ++i)
        {
            juce::PopupMenu presetMenu;
            presetMenu.setLookAndFeel (&bar.menuLookAndFeel);
            presetMenu.addItem (MenuItemIds::loadUserPreset + i, "Load");
            presetMenu.addItem (MenuItemIds::renameUserPreset + i, "Rename");
            presetMenu.addItem (MenuItemIds::deleteUserPreset + i, "Delete");
            menu.addSubMenu (userNames[i], presetMenu, true);
        }
    }

    return menu;
}

void PresetBrowser::showPresetMenu()
{
    // The menu is at least 180 px wide, or 4 × the bar height when that is larger: a 54 px bar
    // gives 216 px. The result arrives through the bar, not through a captured browser.
    bar.showPopupMenu (createPresetMenu(), bar.presetButton, juce::jmax (4.0f * (float) bar.getHeight(), 180.0f),
                       [] (MenuBar& b, int result) { b.presetBrowser.handlePresetMenuResult (result); });
}

void PresetBrowser::handlePresetMenuResult (int result)
{
    using MenuItemIds::PresetItem;
    const auto item = MenuItemIds::decodePresetItem (result);

    if (item.action == PresetItem::none)
        return;

    // Read when the result arrives: user presets may have come or gone while the menu was open.
    const auto names =
        item.action == PresetItem::applyFactory ? link.getFactoryPresetNames() : link.getUserPresetNames();

    // An index past the end of the re-read list means that preset has gone, so the pick is
    // dropped.
    if (item.index >= names.size())
        return;

    const auto& name = names[item.index];

    switch (item.action)
    {
        case PresetItem::applyFactory:
            link.applyFactoryPreset (name);
            bar.refreshPresetButtonText();
            break;
        case PresetItem::load:
            // Unlike a factory preset, a user preset can fail to load, and then the button text is
            // left alone.
            if (link.loadUserPreset (name))
                bar.refreshPresetButtonText();
            break;
        case PresetItem::rename:
            showRenamePresetDialog (name);
            break;
        case PresetItem::remove:
            confirmDeletePreset (name);
            break;
        case PresetItem::none:
            break;
    }
}

//==============================================================================
juce::AlertWindow* PresetBrowser::openDialog (const juce::String& title, const juce::String& message,
                                              juce::MessageBoxIconType icon, const juce::String& nameFieldText,
                                              const juce::String& confirmButton, bool withCancel, DialogResult onResult)
{
    // Without a set link no dialog opens. The nullptr return lets showSuccessMessage skip its
    // timer.
    if (! link.isSet())
        return nullptr;

    auto* dialog = new juce::AlertWindow (title, message, icon);
    dialog->setLookAndFeel (&bar.dialogLookAndFeel);

    // Only a non-empty text adds the name field that askForName reads back.
    if (nameFieldText.isNotEmpty())
        dialog->addTextEditor ("presetName", nameFieldText, "Preset Name:");

    // Confirm returns 1 and Cancel returns 0, which is what every result callback tests. Return
    // confirms and Escape cancels.
    dialog->addButton (confirmButton, 1, juce::KeyPress (juce::KeyPress::returnKey));

    if (withCancel)
        dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    centerDialogInWindow (*dialog);

    // The window deletes itself once dismissed, after the callback has run.
    juce::ModalComponentManager::Callback* callback = nullptr;

    if (onResult)
    {
        // SafePointers, so a dismissal that arrives after the bar or the dialog has been deleted
        // does nothing.
        juce::Component::SafePointer<MenuBar> safeBar (&bar);
        juce::Component::SafePointer<juce::AlertWindow> safeDialog (dialog);

        callback = juce::ModalCallbackFunction::create (
            [safeBar, safeDialog, onResult = std::move (onResult)] (int result)
            {
                if (safeBar != nullptr && safeDialog != nullptr)
                    onResult (safeBar->presetBrowser, result, *safeDialog);
            });
    }

    dialog->enterModalState (true, callback, true);
    return dialog;
}

void PresetBrowser::askForName (const juce::String& title, const juce::String& message, const juce::String& initialName,
                                const juce::String& confirmButton,
                                std::function<void (PresetBrowser&, juce::String)> onName)
{
    openDialog (title, message, juce::MessageBoxIconType::NoIcon, initialName, confirmButton, true,
                [onName = std::move (onName)] (PresetBrowser& browser, int result, juce::AlertWindow& dialog)
                {
                    // Only a confirmed dialog passes its name on, trimmed of surrounding
                    // whitespace.
                    if (result == 1)
                        onName (browser, dialog.getTextEditorContents ("presetName").trim());
                });
}

void PresetBrowser::askToConfirm (const juce::String& title, const juce::String& message,
                                  const juce::String& confirmButton, std::function<void (PresetBrowser&)> onConfirm)
{
    openDialog (title, message, juce::MessageBoxIconType::WarningIcon, {}, confirmButton, true,
                [onConfirm = std::move (onConfirm)] (PresetBrowser& browser, int result, juce::AlertWindow&)
                {
                    if (result == 1)
                        onConfirm (browser);
                });
}

void PresetBrowser::askToOverwrite (const juce::String& name, std::function<void (PresetBrowser&)> onConfirm)
{
    askToConfirm ("Overwrite Preset?",
                  "A preset named " + quoted (name) + " already exists.\nDo you want to overwrite it?", "Overwrite",
                  std::move (onConfirm));
}

void PresetBrowser::centerDialogInWindow (juce::AlertWindow& dialog)
{
    // The dialog is centred over the editor window, or over the bar's top-level component when no
    // editor contains it.
    juce::Component* reference = bar.findParentComponentOfClass<juce::AudioProcessorEditor>();

    if (reference == nullptr)
        reference = bar.getTopLevelComponent();

    const auto area = reference->getScreenBounds();
    const int width = juce::jmin (dialog.getWidth(), area.getWidth());
    // The dialog is at least 175 px tall, and neither dimension exceeds the reference component's.
    const int height = juce::jmin (juce::jmax (dialog.getHeight(), 175), area.getHeight());

    dialog.setSize (width, height);
    dialog.centreAroundComponent (reference, width, height);
}

//==============================================================================
void PresetBrowser::showSavePresetDialog()
{
    askForName ("Save Preset", "Enter a name:", link.getDefaultNewPresetName(), "Save",
                [] (PresetBrowser& browser, const juce::String& name)
                { browser.saveUserPresetWithOverwritePrompt (name); });
}

void PresetBrowser::saveUserPresetWithOverwritePrompt (const juce::String& name)
{
    const auto trimmed = name.trim();

    // A name that is empty after trimming saves nothing and shows no message.
    if (trimmed.isEmpty())
        return;

    // For an existing name, saving waits for the overwrite confirmation and the trimmed name is
    // captured for it. A cancel leaves both presets as they were.
    if (link.userPresetExists (trimmed))
        askToOverwrite (trimmed, [trimmed] (PresetBrowser& browser) { browser.saveAndAnnounce (trimmed); });
    else
        saveAndAnnounce (trimmed);
}

void PresetBrowser::saveAndAnnounce (const juce::String& name)
{
    // The button text and the success message follow only a save that succeeded.
    if (link.saveUserPreset (name))
    {
        bar.refreshPresetButtonText();
        showSuccessMessage ("Success", "Preset " + quoted (name) + " has been saved.");
    }
}

void PresetBrowser::showRenamePresetDialog (const juce::String& oldName)
{
    askForName ("Rename Preset", "Enter a new name:", oldName, "Rename",
                [oldName] (PresetBrowser& browser, const juce::String& newName)
                { browser.renamePresetWithOverwritePrompt (oldName, newName); });
}

void PresetBrowser::renamePresetWithOverwritePrompt (const juce::String& oldName, const juce::String& newName)
{
    const auto from = oldName.trim(), to = newName.trim();

    // A change of case alone, such as "a" to "A", is treated as no rename.
    if (from.isEmpty() || to.isEmpty() || from.equalsIgnoreCase (to))
        return;

    // A new name that keeps the preset's own file ("A" to "A!") is no rename either.
    if (link.isSameUserPreset (from, to))
        return;

    // When the target name is taken, the confirmed rename replaces that preset. Otherwise it is a
    // plain rename.
    if (link.userPresetExists (to))
        askToOverwrite (to, [from, to] (PresetBrowser& browser) { browser.replaceByRename (from, to); });
    else
        renameAndAnnounce (from, to);
}

void PresetBrowser::renameAndAnnounce (const juce::String& oldName, const juce::String& newName)
{
    if (link.renameUserPreset (oldName, newName))
        announceRename (oldName, newName);
}

void PresetBrowser::replaceByRename (const juce::String& oldName, const juce::String& newName)
{
    if (link.renameReplacingUserPreset (oldName, newName))
        announceRename (oldName, newName);
}

void PresetBrowser::announceRename (const juce::String& oldName, const juce::String& newName)
{
    bar.refreshPresetButtonText();
    showSuccessMessage ("Success", "Preset " + quoted (oldName) + " was renamed to " + quoted (newName) + ".");
}

void PresetBrowser::confirmDeletePreset (const juce::String& name)
{
    askToConfirm ("Delete Preset?", "Are you sure you want to delete " + quoted (name) + "?", "Delete",
                  [name] (PresetBrowser& browser)
                  {
                      // The name is captured by value, so it still holds when the confirmation
                      // arrives after the menu's list has gone.
                      if (browser.link.deleteUserPreset (name))
                      {
                          browser.bar.refreshPresetButtonText();
                          browser.showSuccessMessage ("Success", "Preset " + quoted (name) + " has been deleted.");
                      }
                  });
}

void PresetBrowser::showSuccessMessage (const juce::String& title, const juce::String& message)
{
    // A success message has only an OK button and no callback. The closer keeps the dialog pointer
    // and a timer of 3000 ms ends it.
    if (auto* dialog = openDialog (title, message, juce::MessageBoxIconType::NoIcon, {}, "OK", false, {}))
    {
        successMessageCloser.dialog = dialog;
        successMessageCloser.startTimer (successMessageMilliseconds);
    }
}
