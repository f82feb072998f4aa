// The menu bar's preset menu and the dialogs behind it and behind its Save button.

#include "MenuBar.h"

#include "Rounding.h"

using Rounding::nearest;

namespace
{
// Puts the name between double quotes for the dialog messages; an empty name gives just the two
// quotes.
juce::String quoted (const juce::String& name) { return "\"" + name + "\""; }

// Preset menu ids: 1000 + i factory preset, 2000 + i load, 5000 + i rename, 8000 + i delete.
constexpr int factoryItemBase = 1000, loadItemBase = 2000, renameItemBase = 5000, deleteItemBase = 8000;
// The highest id handlePresetMenuResult still accepts; every id from deleteItemBase up to it
// counts as a delete, so 8003 deletes the fourth user preset.
constexpr int lastDeleteItemId = 910000;

// How long showSuccessMessage's dialog stays open before successMessageCloser dismisses it: three
// seconds.
constexpr int successMessageMilliseconds = 3000;
} // namespace

juce::PopupMenu MenuBar::createPresetMenu()
{
    juce::PopupMenu menu;

    // Without a processor an empty menu comes back, with no look and feel set on it.
    if (processor == nullptr)
        return menu;

    menu.setLookAndFeel (&menuLookAndFeel);

    // Read once, so every factory item below is compared with the same record.
    const auto current = processor->presetStore.getRecord();

    menu.addSectionHeader ("Factory Presets");

    const auto& factoryNames = OstrelAudioProcessor::factoryPresetNames;

    // Ids are 1000 plus the index, so the third factory name gets 1002. An item is ticked only
    // when the current preset is a factory one of exactly that name, so a user preset that shares
    // a factory name ticks nothing.
    for (int i = 0; i < factoryNames.size(); ++i)
        menu.addItem (factoryItemBase + i, factoryNames[i], true, ! current.isUser && current.name == factoryNames[i]);

    const auto userNames = processor->getUserPresetNames();

    if (! userNames.isEmpty())
    {
        menu.addSeparator();
        menu.addSectionHeader ("User Presets");

        // Each user preset gets a submenu whose three items share its index i; the second name
        // gives 2001, 5001 and 8001. handlePresetMenuResult maps them back by index into a freshly
        // read list.
        for (int i = 0; i < userNames.size(); ++i)
        {
            juce::PopupMenu presetMenu;
            // Set on each submenu too, so its items are drawn in the same style as the main menu.
            presetMenu.setLookAndFeel (&menuLookAndFeel);
            presetMenu.addItem (loadItemBase + i, "Load");
            presetMenu.addItem (renameItemBase + i, "Rename");
            presetMenu.addItem (deleteItemBase + i, "Delete");
            menu.addSubMenu (userNames[i], presetMenu, true);
        }
    }

    return menu;
}

void MenuBar::showPresetMenu()
{
    if (processor == nullptr)
        return;

    updatePopupMetrics();

    juce::Component::SafePointer<MenuBar> safeThis (this);
    // The minimum width is four bar heights, never under 180 pixels, then rounded: a 30-pixel bar
    // gives 180 and a 60-pixel bar 240. withDeletionCheck dismisses the menu if the bar is deleted
    // while it is open.
    createPresetMenu().showMenuAsync (juce::PopupMenu::Options()
                                          .withTargetComponent (&presetButton)
                                          .withMinimumWidth (nearest (juce::jmax (4.0f * (float) getHeight(), 180.0f)))
                                          .withStandardItemHeight (menuLookAndFeel.itemHeight)
                                          .withDeletionCheck (*this),
                                      [safeThis] (int result)
                                      {
                                          // The result arrives after showPresetMenu has returned,
                                          // so the bar is reached through the safe pointer. A
                                          // dismissed menu gives 0, which handlePresetMenuResult
                                          // ignores.
                                          if (safeThis != nullptr)
                                              safeThis->handlePresetMenuResult (result);
                                      });
}

void MenuBar::handlePresetMenuResult (int result)
{
    // 0 (dismissed) and any id under 1000 are ignored, and so is every result once the processor
    // is gone.
    if (result < factoryItemBase || processor == nullptr)
        return;

    if (result < loadItemBase)
    {
        // Factory ids map straight onto the static list: 1002 applies the third factory preset,
        // and an index past its end does nothing.
        const int index = result - factoryItemBase;

        if (index < OstrelAudioProcessor::factoryPresetNames.size())
        {
            processor->applyFactoryPreset (OstrelAudioProcessor::factoryPresetNames[index]);
            refreshPresetButtonText();
        }

        return;
    }

    if (result > lastDeleteItemId)
        return;

    // The list is read again now: files may have come or gone while the menu was open.
    const auto userNames = processor->getUserPresetNames();
    // The id ranges pick the action: 2000–4999 load, 5000–7999 rename, and 8000 up to
    // lastDeleteItemId delete. For example, 5002 renames the third user preset.
    const int base =
        result < renameItemBase ? loadItemBase : (result < deleteItemBase ? renameItemBase : deleteItemBase);
    const int index = result - base;

    // Covers a list that shrank while the menu was open; otherwise the name at that index of the
    // new list is used.
    if (index >= userNames.size())
        return;

    const auto& name = userNames[index];

    if (base == loadItemBase)
    {
        // The button text changes only when the load reports success.
        if (processor->loadUserPreset (name))
            refreshPresetButtonText();
    }
    else if (base == renameItemBase)
    {
        showRenamePresetDialog (name);
    }
    else
    {
        confirmDeletePreset (name);
    }
}

//==============================================================================
juce::AlertWindow* MenuBar::createDialog (const juce::String& title, const juce::String& message,
                                          juce::MessageBoxIconType icon, const juce::String& nameFieldText,
                                          const juce::String& confirmButton, bool withCancel)
{
    // Created with new; each caller hands it to enterModalState with deletion on dismissal, which
    // then owns it.
    auto* dialog = new juce::AlertWindow (title, message, icon);
    dialog->setLookAndFeel (&dialogLookAndFeel);

    if (nameFieldText.isNotEmpty())
        dialog->addTextEditor ("presetName", nameFieldText, "Preset Name:");

    // Return triggers the confirming button with result 1 and Escape triggers Cancel with result
    // 0; every callback acts only on 1.
    dialog->addButton (confirmButton, 1, juce::KeyPress (juce::KeyPress::returnKey));

    if (withCancel)
        dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    centerDialogInWindow (*dialog);
    return dialog;
}

void MenuBar::centerDialogInWindow (juce::AlertWindow& dialog)
{
    // Centres over the plugin editor when the bar sits inside one, otherwise over the bar's
    // top-level component.
    juce::Component* reference = findParentComponentOfClass<juce::AudioProcessorEditor>();

    if (reference == nullptr)
        reference = getTopLevelComponent();

    const auto area = reference->getScreenBounds();
    const int width = juce::jmin (dialog.getWidth(), area.getWidth());
    // The height is at least 175, and neither size exceeds the reference: a 400×120 dialog over a
    // 300×500 editor becomes 300×175.
    const int height = juce::jmin (juce::jmax (dialog.getHeight(), 175), area.getHeight());

    dialog.setSize (width, height);
    dialog.centreAroundComponent (reference, width, height);
}

void MenuBar::showSavePresetDialog()
{
    if (processor == nullptr)
        return;

    // The window deletes itself once dismissed, after the handler has read its text field.
    auto* dialog = createDialog ("Save Preset", "Enter a name:", juce::MessageBoxIconType::NoIcon,
                                 processor->presetStore.getDefaultNewPresetName(), "Save", true);

    juce::Component::SafePointer<MenuBar> safeThis (this);
    juce::Component::SafePointer<juce::AlertWindow> safeDialog (dialog);

    // The callback runs after this method returns, so the bar and the dialog are both reached
    // through safe pointers. The last true deletes the dialog once it is dismissed, after the
    // callback has read the field.
    dialog->enterModalState (
        true,
        juce::ModalCallbackFunction::create (
            [safeThis, safeDialog] (int result)
            {
                if (result != 1 || safeThis == nullptr || safeThis->processor == nullptr || safeDialog == nullptr)
                    return;

                // Trimmed here and again in saveUserPresetWithOverwritePrompt, which can also be
                // called with an untrimmed name.
                safeThis->saveUserPresetWithOverwritePrompt (safeDialog->getTextEditorContents ("presetName").trim());
            }),
        true);
}

void MenuBar::saveUserPresetWithOverwritePrompt (const juce::String& name)
{
    // An all-whitespace name trims to empty, so nothing is saved and no dialog opens.
    const auto trimmed = name.trim();

    if (trimmed.isEmpty() || processor == nullptr)
        return;

    if (processor->presetStore.userPresetExists (trimmed))
    {
        // The lambda keeps its own copy of the trimmed name, because it runs after this call has
        // returned.
        showConfirmation ("Overwrite Preset?",
                          "A preset named " + quoted (trimmed) + " already exists.\nDo you want to overwrite it?",
                          "Overwrite", [trimmed] (MenuBar& bar) { bar.saveAndAnnounce (trimmed); });
        return;
    }

    saveAndAnnounce (trimmed);
}

void MenuBar::saveAndAnnounce (const juce::String& name)
{
    // Has no processor check of its own: each caller has checked just before, including the
    // confirmation callback.
    if (processor->saveUserPreset (name))
    {
        refreshPresetButtonText();
        showSuccessMessage ("Success", "Preset " + quoted (name) + " has been saved.");
    }
}

void MenuBar::showRenamePresetDialog (const juce::String& oldName)
{
    if (processor == nullptr)
        return;

    auto* dialog =
        createDialog ("Rename Preset", "Enter a new name:", juce::MessageBoxIconType::NoIcon, oldName, "Rename", true);

    juce::Component::SafePointer<MenuBar> safeThis (this);
    juce::Component::SafePointer<juce::AlertWindow> safeDialog (dialog);

    dialog->enterModalState (
        true,
        juce::ModalCallbackFunction::create (
            [safeThis, safeDialog, oldName] (int result)
            {
                if (result != 1 || safeThis == nullptr || safeThis->processor == nullptr || safeDialog == nullptr)
                    return;

                // The old name comes from the lambda's copy, not from the field, so editing the
                // field never changes which preset is renamed.
                safeThis->renamePresetWithOverwritePrompt (oldName,
                                                           safeDialog->getTextEditorContents ("presetName").trim());
            }),
        true);
}

void MenuBar::renamePresetWithOverwritePrompt (const juce::String& oldName, const juce::String& newName)
{
    if (processor == nullptr)
        return;

    const auto from = oldName.trim(), to = newName.trim();

    // Names that differ only in case count as the same, so renaming "Drums" to "drums" does
    // nothing and shows nothing.
    if (from.isEmpty() || to.isEmpty() || from.equalsIgnoreCase (to))
        return;

    // A new name that keeps the preset's own file ("A" to "A!") is no rename either.
    if (processor->presetStore.isSameUserPreset (from, to))
        return;

    // On this path the preset is renamed with renameReplacingUserPreset, after confirmation,
    // instead of the plain rename below.
    if (processor->presetStore.userPresetExists (to))
    {
        showConfirmation ("Overwrite Preset?",
                          "A preset named " + quoted (to) + " already exists.\nDo you want to overwrite it?",
                          "Overwrite", [from, to] (MenuBar& bar) { bar.replaceByRename (from, to); });
        return;
    }

    renameAndAnnounce (from, to);
}

void MenuBar::renameAndAnnounce (const juce::String& oldName, const juce::String& newName)
{
    if (processor->renameUserPreset (oldName, newName))
    {
        refreshPresetButtonText();
        showSuccessMessage ("Success", "Preset " + quoted (oldName) + " was renamed to " + quoted (newName) + ".");
    }
}

void MenuBar::replaceByRename (const juce::String& oldName, const juce::String& newName)
{
    // Announced like an ordinary rename; when it fails, no message shows.
    if (processor->presetStore.renameReplacingUserPreset (oldName, newName))
    {
        refreshPresetButtonText();
        showSuccessMessage ("Success", "Preset " + quoted (oldName) + " was renamed to " + quoted (newName) + ".");
    }
}

void MenuBar::confirmDeletePreset (const juce::String& name)
{
    if (processor == nullptr)
        return;

    // The name is copied into the lambda. The deletion happens only after the user confirms, and
    // only if the bar and its processor still exist at that point.
    showConfirmation ("Delete Preset?", "Are you sure you want to delete " + quoted (name) + "?", "Delete",
                      [name] (MenuBar& bar)
                      {
                          if (bar.processor->deleteUserPreset (name))
                          {
                              bar.refreshPresetButtonText();
                              bar.showSuccessMessage ("Success", "Preset " + quoted (name) + " has been deleted.");
                          }
                      });
}

void MenuBar::showConfirmation (const juce::String& title, const juce::String& message,
                                const juce::String& confirmButton, std::function<void (MenuBar&)> onConfirm)
{
    // Uses the warning icon and no name field.
    auto* dialog = createDialog (title, message, juce::MessageBoxIconType::WarningIcon, {}, confirmButton, true);

    juce::Component::SafePointer<MenuBar> safeThis (this);

    dialog->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [safeThis, onConfirm = std::move (onConfirm)] (int result)
                                 {
                                     // onConfirm receives the live bar, so the captured action
                                     // runs on it and not on a copy.
                                     if (result == 1 && safeThis != nullptr && safeThis->processor != nullptr)
                                         onConfirm (*safeThis);
                                 }),
                             true);
}

void MenuBar::showSuccessMessage (const juce::String& title, const juce::String& message)
{
    auto* dialog = createDialog (title, message, juce::MessageBoxIconType::NoIcon, {}, "OK", false);
    // There is no callback and no Cancel button: the dialog closes through OK, Return or the
    // closer's timer, and deletes itself in each case.
    dialog->enterModalState (true, nullptr, true);

    successMessageCloser.dialog = dialog;
    // startTimer restarts a running timer, so a second message gets its full three seconds. The
    // closer then tracks only the newest dialog, and an earlier one stays open until the user
    // closes it.
    successMessageCloser.startTimer (successMessageMilliseconds);
}
