/*
 * Drives the preset browser's modal dialogs through a MenuBar whose processor starts with an empty
 * presets folder: save, overwrite, rename, delete and the timed success message. Each test opens a
 * dialog through the browser or the save button. It then waits for an AlertWindow with a given
 * title, checks the message text and presses a button by caption. Last it checks preset files on
 * disk with presetNames and storedInput. The tests pump the message queue themselves so
 * asynchronous clicks and callbacks run, and the fixture's TearDown closes any leftover alerts and
 * menus.
 */
#include "DialogTestHelpers.h"

using namespace ostrel_test;

using SaveDialog = MenuBarFixture;

TEST_F (SaveDialog, ProposesTheCurrentUserPresetOrTheFirstFreeMyPresetName)
{
    struct Case
    {
        std::vector<const char*> existing;
        const char* current;
        bool currentIsUser;
        const char* proposed;
    };

    // Existing names are matched case-insensitively: "MyPreset" plus "mypreset1" leads to
    // "MyPreset2". A current user preset name is proposed trimmed, and a blank one falls back to
    // the first free MyPreset name.
    const Case cases[] = {
        { {}, "Presets", false, "MyPreset" },
        { { "MyPreset", "mypreset1" }, "Loud Mix Bus", false, "MyPreset2" },
        { { "mypreset" }, "Presets", false, "MyPreset1" },
        { { "Drums A" }, "  Drums A  ", true, "Drums A" },
        { { "MyPreset" }, "   ", true, "MyPreset1" },
    };

    for (const auto& c : cases)
    {
        // Each case starts from an emptied folder, so names made by earlier cases do not count.
        processor.presetManager.getPresetsDirectory().deleteRecursively();

        for (auto* name : c.existing)
            makePreset (name, 0.0f);

        processor.setCurrentPresetInfo (c.current, c.currentIsUser, false);
        bar->saveButton.triggerClick();

        auto* dialog = waitForAlert ("Save Preset");
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (alertMessage (*dialog), "Enter a name:");
        EXPECT_EQ (dialog->getTextEditorContents ("presetName"), c.proposed) << "current '" << c.current << "'";
        EXPECT_EQ (dialog->getNumButtons(), 2);
        // noAlertAfterSettling confirms that Cancel leads to no follow-up alert.
        press (*dialog, "Cancel");
        EXPECT_TRUE (noAlertAfterSettling());
    }
}

TEST_F (SaveDialog, SavesTheTrimmedNameAndAnnouncesIt)
{
    bar->presetBrowser.showSavePresetDialog();
    auto* dialog = waitForAlert ("Save Preset");
    ASSERT_NE (dialog, nullptr);
    typeName (*dialog, "  Bass  ");
    press (*dialog, "Save");

    auto* success = waitForAlert ("Success");
    ASSERT_NE (success, nullptr);
    EXPECT_EQ (alertMessage (*success), "Preset \"Bass\" has been saved.");
    EXPECT_EQ (presetNames(), juce::StringArray ("Bass"));
    EXPECT_EQ (processor.getCurrentPresetName(), "Bass");
    // The caption starts with the trimmed name and two spaces. Checking only the start leaves the
    // trailing mark out of the test.
    EXPECT_TRUE (bar->presetButton.getText().startsWith ("Bass  "));

    press (*success, "OK");
    EXPECT_TRUE (noAlertAfterSettling());
}

TEST_F (SaveDialog, AsksBeforeReplacingAPresetFileAndKeepsItOnCancel)
{
    // "A!" is saved to "A.xml", so it replaces "A" just as "a" or "A" would on this file system.
    makePreset ("A", 3.0f);
    processor.setParamValue ("input", 9.0f);

    // Both spellings must ask, quoting the typed name, and Cancel must leave the stored input at
    // 3.
    for (auto* typed : { "A", "A!" })
    {
        bar->presetBrowser.saveUserPresetWithOverwritePrompt (typed);
        auto* question = waitForAlert ("Overwrite Preset?");
        ASSERT_NE (question, nullptr) << typed;
        EXPECT_EQ (alertMessage (*question),
                   "A preset named \"" + juce::String (typed) + "\" already exists.\nDo you want to overwrite it?");
        press (*question, "Cancel");
        EXPECT_TRUE (noAlertAfterSettling());
        EXPECT_FLOAT_EQ (storedInput ("A"), 3.0f);
    }

    bar->presetBrowser.saveUserPresetWithOverwritePrompt ("A!");
    auto* question = waitForAlert ("Overwrite Preset?");
    ASSERT_NE (question, nullptr);
    // Overwriting through "A!" writes 9 into A's file, and only "A" is listed afterwards. The
    // success text still quotes the typed "A!".
    press (*question, "Overwrite");

    auto* success = waitForAlert ("Success");
    ASSERT_NE (success, nullptr);
    EXPECT_EQ (alertMessage (*success), "Preset \"A!\" has been saved.");
    EXPECT_FLOAT_EQ (storedInput ("A"), 9.0f);
    EXPECT_EQ (presetNames(), juce::StringArray ("A"));
}

TEST_F (SaveDialog, SavingTheCurrentUserPresetAsksToOverwriteIt)
{
    makePreset ("Drums A", 3.0f);
    bar->presetBrowser.showSavePresetDialog();
    auto* dialog = waitForAlert ("Save Preset");
    ASSERT_NE (dialog, nullptr);
    // The proposed name is the current user preset, so Save must go on to the overwrite question.
    ASSERT_EQ (dialog->getTextEditorContents ("presetName"), "Drums A");
    press (*dialog, "Save");

    EXPECT_NE (waitForAlert ("Overwrite Preset?"), nullptr);
}

TEST_F (SaveDialog, ABlankNameOrAFailedSaveShowsNothing)
{
    // A blank name shows no alert at all, not even the name dialog.
    bar->presetBrowser.saveUserPresetWithOverwritePrompt ("   ");
    EXPECT_TRUE (noAlertAfterSettling());

    // A plain file where the presets folder should be makes every write fail.
    auto folder = processor.presetManager.getPresetsDirectory();
    folder.deleteRecursively();
    ASSERT_TRUE (folder.replaceWithText ("not a folder"));

    bar->presetBrowser.saveUserPresetWithOverwritePrompt ("Bass");
    EXPECT_TRUE (noAlertAfterSettling());
    // The failed save leaves no alert and keeps the current preset name at "Presets".
    EXPECT_EQ (processor.getCurrentPresetName(), "Presets");

    // Removes the plain file that stood in for the folder.
    folder.deleteFile();
}

//==============================================================================
using RenameDialog = MenuBarFixture;

TEST_F (RenameDialog, RenamesAndAnnouncesWithTheTrimmedNames)
{
    makePreset ("Live", 1.0f);
    bar->presetBrowser.showRenamePresetDialog ("Live");
    auto* dialog = waitForAlert ("Rename Preset");
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (alertMessage (*dialog), "Enter a new name:");
    EXPECT_EQ (dialog->getTextEditorContents ("presetName"), "Live");
    // Padding on both sides is trimmed before the rename and before the success message.
    typeName (*dialog, " Live 2 ");
    press (*dialog, "Rename");

    auto* success = waitForAlert ("Success");
    ASSERT_NE (success, nullptr);
    EXPECT_EQ (alertMessage (*success), "Preset \"Live\" was renamed to \"Live 2\".");
    EXPECT_EQ (presetNames(), juce::StringArray ("Live 2"));
    EXPECT_TRUE (bar->presetButton.getText().startsWith ("Live 2  "));
}

TEST_F (RenameDialog, ASameNameRenameIsIgnoredSilently)
{
    makePreset ("bass", 1.0f);

    // Case changes, padding, a dropped character and an empty name all count as the same name
    // here. None of them shows an alert, and the list keeps "bass".
    for (auto* typed : { "Bass", "bass", "  BASS ", "bass!", "" })
    {
        bar->presetBrowser.renamePresetWithOverwritePrompt ("bass", typed);
        EXPECT_TRUE (noAlertAfterSettling()) << typed;
    }

    EXPECT_EQ (presetNames(), juce::StringArray ("bass"));
}

TEST_F (RenameDialog, OverwritingRenameGoesThroughAFreeBackupAndLeavesNoneBehind)
{
    for (bool backupTaken : { false, true })
    {
        processor.presetManager.getPresetsDirectory().deleteRecursively();
        makePreset ("A", 3.0f);
        makePreset ("B", 7.0f);

        // When "B__backup" already exists, it must keep its 5 after the rename. The old B is
        // therefore set aside under some other backup name, and no backup is left behind in either
        // case.
        if (backupTaken)
            makePreset ("B__backup", 5.0f);

        bar->presetBrowser.renamePresetWithOverwritePrompt ("A", "B");
        auto* question = waitForAlert ("Overwrite Preset?");
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (alertMessage (*question), "A preset named \"B\" already exists.\nDo you want to overwrite it?");
        press (*question, "Overwrite");

        auto* success = waitForAlert ("Success");
        ASSERT_NE (success, nullptr);
        EXPECT_EQ (alertMessage (*success), "Preset \"A\" was renamed to \"B\".");
        press (*success, "OK");

        // B now holds A's settings, marked by input 3.
        EXPECT_FLOAT_EQ (storedInput ("B"), 3.0f);

        if (backupTaken)
        {
            EXPECT_EQ (presetNames(), juce::StringArray ({ "B", "B__backup" }));
            EXPECT_FLOAT_EQ (storedInput ("B__backup"), 5.0f);
        }
        else
        {
            EXPECT_EQ (presetNames(), juce::StringArray ("B"));
        }
    }
}

TEST_F (RenameDialog, CancelledOverwriteLeavesBothPresets)
{
    makePreset ("A", 3.0f);
    makePreset ("B", 7.0f);

    bar->presetBrowser.renamePresetWithOverwritePrompt ("A", "B");
    auto* question = waitForAlert ("Overwrite Preset?");
    ASSERT_NE (question, nullptr);
    // Cancel leaves both files with their own inputs, 3 and 7.
    press (*question, "Cancel");

    EXPECT_TRUE (noAlertAfterSettling());
    EXPECT_FLOAT_EQ (storedInput ("A"), 3.0f);
    EXPECT_FLOAT_EQ (storedInput ("B"), 7.0f);
}

//==============================================================================
using DeleteDialog = MenuBarFixture;

TEST_F (DeleteDialog, DeletesOnlyAfterConfirmation)
{
    makePreset ("Old", 1.0f);

    bar->presetBrowser.confirmDeletePreset ("Old");
    auto* question = waitForAlert ("Delete Preset?");
    ASSERT_NE (question, nullptr);
    press (*question, "Cancel");
    EXPECT_EQ (presetNames(), juce::StringArray ("Old"));

    bar->presetBrowser.confirmDeletePreset ("Old");
    question = waitForAlert ("Delete Preset?");
    ASSERT_NE (question, nullptr);
    press (*question, "Delete");

    auto* success = waitForAlert ("Success");
    ASSERT_NE (success, nullptr);
    EXPECT_EQ (alertMessage (*success), "Preset \"Old\" has been deleted.");
    EXPECT_TRUE (presetNames().isEmpty());
    // With the current preset deleted, the caption goes back to "Presets" followed by its suffix.
    EXPECT_EQ (bar->presetButton.getText(), "Presets" + juce::String (juce::CharPointer_UTF8 ("  \xe2\x96\xbe")));
}

TEST_F (DeleteDialog, FailedOperationsShowNothing)
{
    // Deleting a preset that is already gone, and loading one that does not parse.
    bar->presetBrowser.confirmDeletePreset ("Missing");
    // A missing preset still gets the confirmation, but confirming shows no success message.
    auto* question = waitForAlert ("Delete Preset?");
    ASSERT_NE (question, nullptr);
    press (*question, "Delete");
    EXPECT_TRUE (noAlertAfterSettling());

    processor.applyFactoryPreset ("Warm Masters");
    bar->refreshPresetButtonText();
    const auto caption = bar->presetButton.getText();
    // Unparseable text is written as the only user preset file, "Broken".
    ASSERT_TRUE (processor.presetManager.getPresetFile ("Broken").replaceWithText ("<<<"));

    // The menu result must fail without an alert and leave the factory preset's name and caption
    // as they were.
    bar->presetBrowser.handlePresetMenuResult (2000);
    EXPECT_TRUE (noAlertAfterSettling());
    EXPECT_EQ (processor.getCurrentPresetName(), "Warm Masters");
    EXPECT_EQ (bar->presetButton.getText(), caption);
}

//==============================================================================
using SuccessMessage = MenuBarFixture;

TEST_F (SuccessMessage, ClosesItselfAfterThreeSeconds)
{
    bar->presetBrowser.showSuccessMessage ("Success", "Preset \"X\" has been saved.");
    juce::Component::SafePointer<juce::AlertWindow> message (waitForAlert ("Success"));
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getNumButtons(), 1);

    // At 2.5 s the message must still be modal. The SafePointer turns null once the window is
    // deleted, which must happen within another 3 s.
    pumpMessages (2500);
    ASSERT_NE (message, nullptr);
    EXPECT_TRUE (message->isCurrentlyModal());

    EXPECT_TRUE (pumpUntil ([&] { return message == nullptr; }, 3000));
}

//==============================================================================
using ClosingTheEditor = MenuBarFixture;

TEST_F (ClosingTheEditor, WithADialogOpenDismissesItAndItsHandlerDoesNothing)
{
    // Step 0 opens the save dialog, step 1 the overwrite question for "Keep" (made after step 0),
    // and step 2 the success message. Destroying the bar must dismiss each one.
    for (int step = 0; step < 3; ++step)
    {
        if (step == 0)
            bar->presetBrowser.showSavePresetDialog();
        else if (step == 1)
            bar->presetBrowser.saveUserPresetWithOverwritePrompt ("Keep");
        else
            bar->presetBrowser.showSuccessMessage ("Success", "Preset \"Keep\" has been saved.");

        juce::Component::SafePointer<juce::AlertWindow> dialog (currentAlert());
        ASSERT_NE (dialog, nullptr) << step;

        bar.reset();
        EXPECT_TRUE (pumpUntil ([&] { return dialog == nullptr; })) << step;
        EXPECT_EQ (currentAlert(), nullptr);

        if (step == 0)
        {
            makePreset ("Keep", 2.0f); // the next step asks to overwrite it
            processor.setParamValue ("input", 8.0f);
        }

        bar = std::make_unique<MenuBar>();
        bar->processor = &processor;
        bar->setSize (1187, 71);
    }

    // Neither dismissed handler saved anything: "Keep" still holds 2, not the 8 set afterwards.
    EXPECT_EQ (presetNames(), juce::StringArray ("Keep"));
    EXPECT_FLOAT_EQ (storedInput ("Keep"), 2.0f);

    // The success message's timer fires after its dialog and bar are gone.
    pumpMessages (3200);
}

TEST_F (ClosingTheEditor, WithThePresetMenuOpenClosesTheMenu)
{
    bar->presetBrowser.showPresetMenu();
    juce::Component::SafePointer<juce::Component> menu (openMenuOf (*bar));
    ASSERT_NE (menu, nullptr);

    bar.reset();
    ASSERT_NE (menu, nullptr);
    // The menu is hidden as soon as the bar goes, and deleted later once messages are pumped.
    EXPECT_FALSE (menu->isVisible());
    EXPECT_TRUE (pumpUntil ([&] { return menu == nullptr; }));
}
