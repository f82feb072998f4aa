/*
 * Tests the processor's presets in two groups. Factory presets are built in and applied by name.
 * User presets are XML files in a folder under the app data folder, and they are saved, listed,
 * loaded, renamed and deleted through the processor. Both groups check the parameter values
 * afterwards and the current-preset record of name, user flag and modified flag. The user-preset
 * fixture deletes the plug-in's folders and then builds a fresh processor, whose construction
 * creates them, so each test starts with an empty presets folder. Failure cases check that a false
 * return leaves files, values and record as they were.
 */
#include "ParameterTestSupport.h"
#include "PluginProcessor.h"
#include "PresetTestSupport.h"
#include "state/ParameterTable.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace
{
using Values = ParameterValues;

// Checks all three parts of the current-preset record at once, so a test states name, origin and
// modified state in one call.
void expectRecord (OstrelAudioProcessor& p, const juce::String& name, bool isUser, bool modified)
{
    EXPECT_EQ (p.getCurrentPresetName(), name);
    EXPECT_EQ (p.isCurrentPresetUser(), isUser);
    EXPECT_EQ (p.isCurrentPresetModified(), modified);
}

// Expected factory values in parameter units. Power and master have no column because applying a
// preset switches power on and leaves master as it was.
struct FactoryRow
{
    const char* name;
    float mode, input, shape, ceiling, output, mix, edge, lowProtect, oversampling;
};

// The factory presets as published, in menu order.
const FactoryRow factoryRows[] = {
    { "Punchy Drums", 2, 6, 56, -1, 2, 100, 18, 52, 2 },
    { "Loud Mix Bus", 0, 3, 34, -1, 1, 80, 8, 68, 2 },
    { "Snare Forward", 2, 8, 62, -1.8f, 0.5f, 88, 36, 34, 1 },
    { "Clipper Glue", 1, 4, 46, -0.8f, 1.5f, 72, 4, 72, 2 },
    { "Warm Masters", 0, 2, 24, -1.2f, 0, 64, -10, 84, 3 },
    { "Parallel Smash", 2, 10, 72, -2.2f, 0, 42, 20, 40, 2 },
    { "Vocal Peak Tame", 0, 3, 28, -1.4f, -0.5f, 68, 6, 78, 1 },
    { "808 Grip", 1, 5, 52, -1.5f, 1, 100, -8, 92, 2 },
    { "Aggro Guitars", 2, 7, 58, -1.2f, 1.2f, 90, 28, 38, 1 },
    { "Clean Loudness", 0, 1.5f, 18, -0.8f, 0.5f, 100, 0, 88, 3 },
};

// Parameters snap to steps of 0.01, so a value read back may differ from the literal by rounding.
constexpr float tolerance = 1.0e-4f;
} // namespace

//==============================================================================
TEST (FactoryPresets, NamesAreTheTenPresetsInMenuOrder)
{
    juce::StringArray expected;

    for (const auto& row : factoryRows)
        expected.add (row.name);

    // The expected list is built from the rows, so the names' spelling and menu order must match
    // the table exactly.
    EXPECT_EQ (OstrelAudioProcessor::factoryPresetNames, expected);
}

TEST (FactoryPresets, EachPresetSetsItsValuesSwitchesOnAndKeepsMaster)
{
    for (const auto& row : factoryRows)
    {
        SCOPED_TRACE (row.name);
        OstrelAudioProcessor p;
        // Power off and an unusual master value make the preset's effect visible: power must come
        // back to 1 and master must stay at -7.25.
        p.setParamValue (ParamIDs::power, 0.0f);
        p.setParamValue (ParamIDs::master, -7.25f);
        // The record is already modified here, so a clean record afterwards can only come from
        // applying the preset.
        ASSERT_TRUE (p.isCurrentPresetModified());

        p.applyFactoryPreset (row.name);

        EXPECT_EQ (valueOf (p, ParamIDs::power), 1.0f);
        EXPECT_NEAR (valueOf (p, ParamIDs::mode), row.mode, tolerance);
        EXPECT_NEAR (valueOf (p, ParamIDs::input), row.input, tolerance);
        EXPECT_NEAR (valueOf (p, ParamIDs::shape), row.shape, tolerance);
        EXPECT_NEAR (valueOf (p, ParamIDs::ceiling), row.ceiling, tolerance);
        EXPECT_NEAR (valueOf (p, ParamIDs::output), row.output, tolerance);
        EXPECT_NEAR (valueOf (p, ParamIDs::mix), row.mix, tolerance);
        EXPECT_NEAR (valueOf (p, ParamIDs::edge), row.edge, tolerance);
        EXPECT_NEAR (valueOf (p, ParamIDs::lowProtect), row.lowProtect, tolerance);
        EXPECT_NEAR (valueOf (p, ParamIDs::oversampling), row.oversampling, tolerance);
        EXPECT_NEAR (valueOf (p, ParamIDs::master), -7.25f, tolerance);
        expectRecord (p, row.name, false, false);
    }
}

TEST (FactoryPresets, ApplyingTwiceChangesNothingMoreAndTheNextChangeMarksModified)
{
    OstrelAudioProcessor p;
    p.applyFactoryPreset ("808 Grip");
    const auto once = parameterValues (p);

    // A second apply must give identical values and keep the record clean.
    p.applyFactoryPreset ("808 Grip");
    EXPECT_EQ (parameterValues (p), once);
    expectRecord (p, "808 Grip", false, false);

    // Master, which presets never set, still counts as a change that marks the preset modified.
    p.setParamValue (ParamIDs::master, 2.0f);
    expectRecord (p, "808 Grip", false, true);
}

TEST (FactoryPresets, UnknownNameChangesNothing)
{
    OstrelAudioProcessor p;
    p.setParamValue (ParamIDs::shape, 12.0f);
    p.setCurrentPresetInfo ("Live", true, true);
    const auto before = parameterValues (p);

    // Names must match exactly. Different case, a trailing space or an empty name match no preset,
    // and then neither the values nor the record change.
    for (const auto* name : { "punchy drums", "Punchy Drums ", "" })
    {
        p.applyFactoryPreset (name);
        EXPECT_EQ (parameterValues (p), before) << name;
        expectRecord (p, "Live", true, true);
    }
}

//==============================================================================
/** Every user-preset test starts without any of the plug-in's folders, then constructs the
    processor, which creates them.
*/
class UserPresets : public ::testing::Test
{
protected:
    // gtest skips the test body after a fatal failure in SetUp. The processor is therefore built
    // only when the folders really were removed, and its construction then recreates them.
    void SetUp() override
    {
        removeAppDataFolders();

        if (! HasFatalFailure())
            processor = std::make_unique<OstrelAudioProcessor>();
    }

    void TearDown() override { processor.reset(); }

    juce::File presetsFolder() const { return appDataFolder().getChildFile ("Presets"); }

    // Writes straight into the presets folder, bypassing the preset manager, to set up cases for
    // listing, loading and renaming. A failed write is recorded, but the file is still returned.
    juce::File writePresetFile (const juce::String& fileName, const juce::String& text) const
    {
        const auto file = presetsFolder().getChildFile (fileName);
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    /** A folder, not empty, where a preset file would be. */
    juce::File makeFolderAt (const juce::String& fileName) const
    {
        const auto folder = presetsFolder().getChildFile (fileName);
        // The child file keeps the folder non-empty, so nothing can remove it as it would an empty
        // folder.
        EXPECT_TRUE (folder.getChildFile ("keep").create());
        return folder;
    }

    std::unique_ptr<OstrelAudioProcessor> processor;
};

TEST_F (UserPresets, ConstructionCreatesThePresetsFolderInTheAppDataFolder)
{
#if JUCE_MAC
    const auto root = juce::File ("~/Library/Application Support");
#elif JUCE_WINDOWS
    const juce::File root (juce::SystemStats::getEnvironmentVariable ("APPDATA", {}));
#else
    const auto root = juce::File ("~/.config");
#endif
    // The expected path is spelled out for each platform, with the version folder carrying a
    // version_ prefix, so it does not rely on the support helper.
    const auto expected = root.getChildFile ("LarkfenAudio/Ostrel/version_1.0.0");

    EXPECT_EQ (processor->presetManager.getBaseDirectory(), expected);
    EXPECT_EQ (processor->presetManager.getPresetsDirectory(), expected.getChildFile ("Presets"));
    EXPECT_TRUE (expected.getChildFile ("Presets").isDirectory());
    // The folder must lie under the home folder that the test main redirects.
    EXPECT_TRUE (expected.isAChildOf (juce::File::getSpecialLocation (juce::File::userHomeDirectory)));
}

TEST_F (UserPresets, PresetFileNameIsTheTrimmedNameReducedToAllowedCharacters)
{
    // Names are trimmed and then reduced to the characters these cases keep: ASCII letters,
    // digits, space, underscore and hyphen. An empty result becomes Preset. Slashes are dropped
    // after trimming, so "/ x /" keeps its inner spaces. Dots are dropped, so ../up becomes up,
    // and accented letters are dropped too.
    const std::pair<const char*, const char*> cases[] = {
        { "", "Preset.xml" },
        { "   ", "Preset.xml" },
        { "///", "Preset.xml" },
        { "  Bass/Lead  ", "BassLead.xml" },
        { "A", "A.xml" },
        { "A!", "A.xml" },
        { "My Preset_2-b", "My Preset_2-b.xml" },
        { "/ x /", " x .xml" },
        { "../up", "up.xml" },
        { "Caf\xc3\xa9 Cr\xc3\xa8me", "Caf Crme.xml" },
    };

    for (const auto& [name, fileName] : cases)
    {
        const auto file = processor->presetManager.getPresetFile (juce::String::fromUTF8 (name));
        EXPECT_EQ (file.getFileName(), fileName) << name;
        EXPECT_EQ (file.getParentDirectory(), presetsFolder()) << name;
        // getPresetFile only works out a path and must not create anything.
        EXPECT_FALSE (file.exists()) << name;
    }
}

TEST_F (UserPresets, ListingGivesXmlFilesOnlySortedIgnoringCase)
{
    // notes.txt and the folder named old.xml must both stay out of the listing. Names come back
    // without the extension and sorted ignoring case.
    for (const auto* name : { "gamma.xml", "Beta.xml", "alpha.xml", "notes.txt" })
        writePresetFile (name, "<PARAMETERS/>");

    makeFolderAt ("old.xml");
    writePresetFile ("old.xml/inner.xml", "<PARAMETERS/>");

    EXPECT_EQ (processor->getUserPresetNames(), juce::StringArray ({ "alpha", "Beta", "gamma" }));
}

TEST_F (UserPresets, WithoutPresetsFolderListingIsEmptyAndSavingCreatesIt)
{
    // Only the presets folder is removed and its parent stays, so the save must recreate the
    // missing level.
    ASSERT_TRUE (presetsFolder().deleteRecursively());

    EXPECT_TRUE (processor->getUserPresetNames().isEmpty());
    EXPECT_TRUE (processor->saveUserPreset ("First"));
    EXPECT_TRUE (presetsFolder().getChildFile ("First.xml").existsAsFile());
}

TEST_F (UserPresets, SavingWritesTheParameterTreeAndMakesTheNameCurrent)
{
    processor->setParamValue (ParamIDs::shape, 66.0f);
    ASSERT_TRUE (processor->saveUserPreset ("Bass/Lead"));

    const auto file = presetsFolder().getChildFile ("BassLead.xml");
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    // No current-preset name is stored in the file, and the Sparse load below shows that such an
    // attribute in a file is ignored anyway.
    EXPECT_FALSE (xml->hasAttribute ("uiCurrentPresetName"));
    // One child element per entry in the ID list.
    EXPECT_EQ (xml->getNumChildElements(), (int) ParamIDs::all.size());
    ASSERT_NE (xml->getChildByAttribute ("id", ParamIDs::shape), nullptr);
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", ParamIDs::shape)->getDoubleAttribute ("value"), 66.0);
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    // The record keeps the name as typed, slash included, while the file name and the listing use
    // the reduced BassLead.
    expectRecord (*processor, "Bass/Lead", true, false);
    EXPECT_EQ (processor->getUserPresetNames(), juce::StringArray ({ "BassLead" }));

    // Saving again under the same name replaces the file.
    processor->setParamValue (ParamIDs::shape, 11.0f);
    ASSERT_TRUE (processor->saveUserPreset ("Bass/Lead"));
    EXPECT_DOUBLE_EQ (juce::parseXML (file)->getChildByAttribute ("id", ParamIDs::shape)->getDoubleAttribute ("value"),
                      11.0);
    expectRecord (*processor, "Bass/Lead", true, false);
}

TEST_F (UserPresets, FailedSaveReturnsFalseAndLeavesTheRecord)
{
    // A non-empty folder at Blocked.xml makes the write fail, and that folder and its content must
    // survive.
    makeFolderAt ("Blocked.xml");
    processor->setCurrentPresetInfo ("Live", true, true);

    EXPECT_FALSE (processor->saveUserPreset ("Blocked"));
    EXPECT_TRUE (presetsFolder().getChildFile ("Blocked.xml/keep").existsAsFile());
    expectRecord (*processor, "Live", true, true);
}

TEST_F (UserPresets, LoadingAppliesThePresetKeepsMasterAndSuspendsProcessingMeanwhile)
{
    {
        // A separate processor saves Smash from Parallel Smash with master 9 and power off, and it
        // is destroyed before the test's processor loads the file.
        OstrelAudioProcessor author;
        author.applyFactoryPreset ("Parallel Smash");
        author.setParamValue (ParamIDs::master, 9.0f);
        author.setParamValue (ParamIDs::power, 0.0f);
        ASSERT_TRUE (author.saveUserPreset ("Smash"));
    }

    // Gives the test processor values that the load must change, except master, which must stay at
    // -4.
    processor->setParamValue (ParamIDs::master, -4.0f);
    processor->applyFactoryPreset ("Warm Masters");

    // Records whether processing was suspended whenever the load changed a parameter.
    struct SuspendProbe : juce::AudioProcessorValueTreeState::Listener
    {
        explicit SuspendProbe (juce::AudioProcessor& p) : processor (p) {}
        void parameterChanged (const juce::String&, float) override
        {
            ++changes;
            // Samples the suspended state on every change, so a single change made while
            // processing runs turns the flag false.
            allSuspended = allSuspended && processor.isSuspended();
        }
        juce::AudioProcessor& processor;
        int changes = 0;
        bool allSuspended = true;
    } probe (*processor);

    // Listening on every ID catches whichever parameters the load touches.
    for (auto* id : ParamIDs::all)
        processor->apvts.addParameterListener (id, &probe);

    // The trailing slash is dropped when the file name is formed, so this reads Smash.xml, while
    // the record keeps Smash/ as given.
    const bool loaded = processor->loadUserPreset ("Smash/");

    for (auto* id : ParamIDs::all)
        processor->apvts.removeParameterListener (id, &probe);

    ASSERT_TRUE (loaded);
    EXPECT_GT (probe.changes, 0);
    EXPECT_TRUE (probe.allSuspended);
    // Processing must be running again once the load returns.
    EXPECT_FALSE (processor->isSuspended());

    // Power off comes from the file, unlike a factory preset, which switches power on. Master
    // keeps -4 despite the 9 in the file.
    EXPECT_EQ (valueOf (*processor, ParamIDs::power), 0.0f);
    EXPECT_NEAR (valueOf (*processor, ParamIDs::input), 10.0f, 1.0e-4f);
    EXPECT_NEAR (valueOf (*processor, ParamIDs::mix), 42.0f, 1.0e-4f);
    EXPECT_NEAR (valueOf (*processor, ParamIDs::master), -4.0f, 1.0e-4f);
    expectRecord (*processor, "Smash/", true, false);

    processor->setParamValue (ParamIDs::edge, 1.0f);
    EXPECT_TRUE (processor->isCurrentPresetModified());
}

TEST_F (UserPresets, LoadingAFileThatLacksOrSpoilsValuesKeepsThoseParameters)
{
    // Any root name is accepted; unknown IDs and other children have no effect.
    writePresetFile ("Sparse.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<Whatever uiCurrentPresetName="Ignored">
  <PARAM id="shape" value="77"/>
  <PARAM id="input" value="nan"/>
  <PARAM id="output" value="-inf"/>
  <PARAM id="ceiling" value="-40"/>
  <PARAM id="noSuchParameter" value="3"/>
  <NOTE text="hello"/>
</Whatever>)");

    // Input and output must keep these values because the file's values are not finite, and mix
    // must keep its value because the file has none.
    processor->setParamValue (ParamIDs::input, 5.0f);
    processor->setParamValue (ParamIDs::output, -6.0f);
    processor->setParamValue (ParamIDs::mix, 33.0f);

    ASSERT_TRUE (processor->loadUserPreset ("Sparse"));

    EXPECT_NEAR (valueOf (*processor, ParamIDs::shape), 77.0f, tolerance);
    // An out-of-range value is clamped, so -40 gives the ceiling's minimum of -12.
    EXPECT_NEAR (valueOf (*processor, ParamIDs::ceiling), -12.0f, tolerance);
    EXPECT_NEAR (valueOf (*processor, ParamIDs::input), 5.0f, tolerance);
    EXPECT_NEAR (valueOf (*processor, ParamIDs::output), -6.0f, tolerance);
    EXPECT_NEAR (valueOf (*processor, ParamIDs::mix), 33.0f, tolerance);
    expectRecord (*processor, "Sparse", true, false);
}

TEST_F (UserPresets, FailedLoadReturnsFalseAndChangesNothing)
{
    // Garbage text, an empty file, a missing file and a folder in place of the file must each fail
    // before any parameter changes.
    writePresetFile ("Garbage.xml", "this is not XML");
    writePresetFile ("Empty.xml", "");
    makeFolderAt ("Folder.xml");

    processor->setParamValue (ParamIDs::shape, 12.0f);
    processor->setCurrentPresetInfo ("Live", true, true);
    const auto before = parameterValues (*processor);

    for (const auto* name : { "Missing", "Garbage", "Empty", "Folder" })
    {
        EXPECT_FALSE (processor->loadUserPreset (name)) << name;
        EXPECT_EQ (parameterValues (*processor), before) << name;
        expectRecord (*processor, "Live", true, true);
        // A failed load must not leave processing suspended.
        EXPECT_FALSE (processor->isSuspended());
    }
}

TEST_F (UserPresets, RenamingTheCurrentPresetMovesItsFileAndTheRecordFollows)
{
    ASSERT_TRUE (processor->saveUserPreset ("Live"));
    processor->setParamValue (ParamIDs::mix, 50.0f);
    // A record in different case with modified on shows that the record is matched ignoring case
    // and then follows the rename, clean.
    processor->setCurrentPresetInfo ("LIVE", true, true);

    ASSERT_TRUE (processor->renameUserPreset ("Live", "Live 2"));

    EXPECT_FALSE (presetsFolder().getChildFile ("Live.xml").exists());
    EXPECT_TRUE (presetsFolder().getChildFile ("Live 2.xml").existsAsFile());
    expectRecord (*processor, "Live 2", true, false);
}

TEST_F (UserPresets, RenamingAnotherPresetLeavesTheRecord)
{
    writePresetFile ("Punchy Drums.xml", "<PARAMETERS/>");
    writePresetFile ("Other.xml", "<PARAMETERS/>");

    struct Case
    {
        const char* currentName;
        bool currentIsUser;
        const char* oldName;
    };

    // A factory preset of the same name, and a different user preset.
    for (const auto& c : { Case { "Punchy Drums", false, "Punchy Drums" }, Case { "Mine", true, "Other" } })
    {
        // A factory record that shares the renamed file's name, and a user record that names
        // another preset, must both keep their name, origin and modified flag.
        processor->setCurrentPresetInfo (c.currentName, c.currentIsUser, true);
        ASSERT_TRUE (processor->renameUserPreset (c.oldName, juce::String (c.oldName) + " B"));
        expectRecord (*processor, c.currentName, c.currentIsUser, true);
    }
}

TEST_F (UserPresets, FailedRenameReturnsFalseAndLeavesFilesAndRecord)
{
    writePresetFile ("A.xml", "a");
    writePresetFile ("B.xml", "b");
    makeFolderAt ("Folder.xml");
    makeFolderAt ("Full.xml");

    // Each case fails in its own way: the target exists, reduces to the same file, or is blank
    // after trimming; the source is missing or is a folder; or the target is a non-empty folder.
    const std::pair<const char*, const char*> cases[] = {
        { "A", "B" },       // existing target
        { "A", "A!" },      // the same file
        { "A", "  " },      // blank new name
        { "A", "" },        // empty new name
        { "Missing", "C" }, // no such file
        { "Folder", "C" },  // a folder, not a file
        { "A", "Full" },    // a folder that cannot be removed in place of the target
    };

    processor->setCurrentPresetInfo ("A", true, true);

    for (const auto& [oldName, newName] : cases)
    {
        EXPECT_FALSE (processor->renameUserPreset (oldName, newName)) << oldName << " -> " << newName;
        EXPECT_EQ (presetsFolder().getChildFile ("A.xml").loadFileAsString(), "a");
        EXPECT_EQ (presetsFolder().getChildFile ("B.xml").loadFileAsString(), "b");
        // C.xml must never appear, so a failing case creates nothing.
        EXPECT_FALSE (presetsFolder().getChildFile ("C.xml").exists());
        expectRecord (*processor, "A", true, true);
    }
}

TEST_F (UserPresets, DeletingTheCurrentUserPresetResetsTheRecord)
{
    ASSERT_TRUE (processor->saveUserPreset ("Live"));
    processor->setCurrentPresetInfo ("LIVE", true, true); // the record is matched ignoring case

    ASSERT_TRUE (processor->deleteUserPreset ("Live"));

    EXPECT_FALSE (presetsFolder().getChildFile ("Live.xml").exists());
    EXPECT_TRUE (processor->getUserPresetNames().isEmpty());
    // Deleting the current user preset resets the record to the name Presets, not a user preset
    // and not modified.
    expectRecord (*processor, "Presets", false, false);
}

TEST_F (UserPresets, DeletingAUserPresetNamedLikeTheCurrentFactoryPresetLeavesTheRecord)
{
    // A user file shares its name with the current factory preset. Deleting that file must leave
    // the factory record and its modified flag alone.
    ASSERT_TRUE (processor->saveUserPreset ("Punchy Drums"));
    processor->applyFactoryPreset ("Punchy Drums");
    processor->setParamValue (ParamIDs::mix, 50.0f);

    ASSERT_TRUE (processor->deleteUserPreset ("Punchy Drums"));

    EXPECT_FALSE (presetsFolder().getChildFile ("Punchy Drums.xml").exists());
    expectRecord (*processor, "Punchy Drums", false, true);
}

TEST_F (UserPresets, FailedDeleteReturnsFalseAndLeavesTheRecord)
{
    makeFolderAt ("Folder.xml");
    processor->setCurrentPresetInfo ("Folder", true, true);

    for (const auto* name : { "Missing", "Folder" })
    {
        EXPECT_FALSE (processor->deleteUserPreset (name)) << name;
        expectRecord (*processor, "Folder", true, true);
    }

    // A folder where a preset file would be is never deleted.
    EXPECT_TRUE (presetsFolder().getChildFile ("Folder.xml").isDirectory());
}

TEST_F (UserPresets, ReplacingRenameThatFailsPutsTheReplacedPresetBack)
{
    writePresetFile ("B.xml", "<PARAMETERS/>");
    processor->setCurrentPresetInfo ("B", true, true);

    // "A" has no file, so the rename after the move aside fails.
    EXPECT_FALSE (processor->renameReplacingUserPreset ("A", "B"));

    // The moved-aside B must be back with its content. The record still names B but now reports
    // unmodified.
    EXPECT_EQ (processor->getUserPresetNames(), juce::StringArray ("B"));
    EXPECT_EQ (presetsFolder().getChildFile ("B.xml").loadFileAsString(), "<PARAMETERS/>");
    expectRecord (*processor, "B", true, false);
}

TEST_F (UserPresets, APresetExistsWhenItsFileIsListedWhateverCharactersTheNameAdds)
{
    writePresetFile ("A.xml", "<PARAMETERS/>");
    makeFolderAt ("C.xml");

    // Existence is checked through the reduced file name, so " A! " finds A.xml, while a folder
    // named C.xml does not count.
    EXPECT_TRUE (processor->userPresetExists ("A"));
    EXPECT_TRUE (processor->userPresetExists (" A! "));
    EXPECT_FALSE (processor->userPresetExists ("B"));
    EXPECT_FALSE (processor->userPresetExists ("C"));
    // Names are compared by their reduced file names, so A and A? refer to the same preset.
    EXPECT_TRUE (processor->isSameUserPreset ("A", "A?"));
    EXPECT_FALSE (processor->isSameUserPreset ("A", "B"));
}
