/*
 * Exercises the user preferences store: where its folder lives, how it normalises a graphics mode
 * name, and how it writes and reads its XML file. The fixture deletes the plug-in's folders before
 * every test, so constructing the preferences object is what creates them. Saving and reading are
 * checked through the file on disk. The cases include unexpected contents, a folder in place of
 * the file, and, on Linux and macOS, a write that the operating system refuses.
 */
#include "PresetTestSupport.h"
#include "state/PresetManager.h"
#include "state/UserPreferences.h"

#include <gtest/gtest.h>

#if JUCE_LINUX || JUCE_MAC
#include <csignal>
#include <sys/resource.h>
#endif

/** Every test starts without any of the plug-in's folders. */
class Preferences : public ::testing::Test
{
protected:
    // removeAppDataFolders asserts that home is a test folder. If that check fails it records a
    // fatal failure, deletes nothing, and gtest skips the test body.
    void SetUp() override { removeAppDataFolders(); }

    // Computed independently of the store, so a store that writes somewhere else shows up as a
    // mismatch.
    juce::File preferencesFile() const { return appDataFolder().getChildFile ("preferences.xml"); }
};

TEST_F (Preferences, ConstructionCreatesTheFolderChainSharedWithThePresets)
{
    // The folder two levels up must be absent at first, which proves the constructor creates the
    // whole chain and not just the last folder.
    ASSERT_FALSE (appDataFolder().getParentDirectory().getParentDirectory().exists());

    const UserPreferences preferences;

    EXPECT_TRUE (appDataFolder().isDirectory());
    EXPECT_EQ (preferences.getBaseDirectory(), appDataFolder());
    // Preferences and presets must resolve to one shared base folder.
    EXPECT_EQ (preferences.getBaseDirectory(), PresetManager().getBaseDirectory());
    EXPECT_EQ (preferences.getPreferencesFile(), preferencesFile());
}

TEST_F (Preferences, SanitizeKeepsTheFourModesAndTurnsAnythingElseIntoAuto)
{
    const UserPreferences preferences;
    // Surrounding whitespace is trimmed and case is ignored. Inner spaces, extra letters, unknown
    // words and the empty name all give auto.
    const std::pair<const char*, const char*> cases[] = {
        { " HIGH ", "high" }, { "Medium", "medium" }, { "low", "low" },    { "\tAuto\n", "auto" },
        { "", "auto" },       { "ultra", "auto" },    { "hi gh", "auto" }, { "lowest", "auto" },
    };

    for (const auto& [name, expected] : cases)
        EXPECT_EQ (preferences.sanitizeGraphicsMode (name), expected) << name;
}

TEST_F (Preferences, SavingWritesTheSanitisedModeAndReadingGivesItBack)
{
    UserPreferences preferences;
    // Saves once first, so every loop pass overwrites an existing file instead of creating a new
    // one.
    preferences.saveGraphicsMode ("high");

    for (const auto& [name, expected] : { std::pair { "LOW", "low" }, { " Medium", "medium" }, { "ultra", "auto" } })
    {
        preferences.saveGraphicsMode (name);

        const auto text = preferencesFile().loadFileAsString();
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;

        const auto xml = juce::parseXML (text);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "Preferences");
        // Exactly one attribute and no children, so the file holds nothing but the mode.
        EXPECT_EQ (xml->getNumAttributes(), 1);
        EXPECT_EQ (xml->getStringAttribute ("graphicsMode"), expected);
        EXPECT_EQ (xml->getNumChildElements(), 0);
        EXPECT_EQ (preferences.readGraphicsMode(), expected);
    }

    // Only the preferences file is left behind, no temporary file.
    EXPECT_EQ (appDataFolder().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (Preferences, ReadingFallsBackToAutoForAnythingButAPreferencesElement)
{
    const UserPreferences preferences;
    // The tag name is matched ignoring case and the value is sanitised, but the attribute name
    // must match case exactly. A wrong tag, a missing attribute, an unknown mode, non-XML text and
    // empty text all read as auto.
    const std::pair<const char*, const char*> cases[] = {
        { R"(<preferences graphicsMode="medium"/>)", "medium" },
        { R"(<PREFERENCES graphicsMode=" HIGH "/>)", "high" },
        { R"(<Preferences GraphicsMode="high"/>)", "auto" },
        { R"(<Preferences/>)", "auto" },
        { R"(<Settings graphicsMode="high"/>)", "auto" },
        { R"(<Preferences graphicsMode="ultra"/>)", "auto" },
        { "not XML at all", "auto" },
        { "", "auto" },
    };

    for (const auto& [text, expected] : cases)
    {
        ASSERT_TRUE (preferencesFile().replaceWithText (text));
        EXPECT_EQ (preferences.readGraphicsMode(), expected) << text;
    }
}

TEST_F (Preferences, MissingFileOrFolderInItsPlaceReadsAuto)
{
    const UserPreferences preferences;
    EXPECT_EQ (preferences.readGraphicsMode(), "auto");

    // A folder, with a child inside, that sits where the file belongs must not be read as a
    // preferences file.
    ASSERT_TRUE (preferencesFile().getChildFile ("graphicsMode").create());
    EXPECT_EQ (preferences.readGraphicsMode(), "auto");
}

#if JUCE_LINUX || JUCE_MAC
TEST_F (Preferences, FailedWriteKeepsThePreviousFile)
{
    UserPreferences preferences;
    preferences.saveGraphicsMode ("high");
    ASSERT_EQ (preferences.readGraphicsMode(), "high");

    // A file size limit of zero makes every write fail, even for root, while deleting still works.
    rlimit previous {};
    // Keeps the current limit so it can be put back right after the save.
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignoring
    // the signal turns the write into a plain error.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit none = previous;
    none.rlim_cur = 0;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &none), 0);

    preferences.saveGraphicsMode ("low");

    // Restores the limit and the handler before the read and before any later test can write.
    setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);

    // The failed save must leave the earlier value readable, so the old file has to survive a
    // write that did not complete.
    EXPECT_EQ (preferences.readGraphicsMode(), "high");
}
#endif
