/*
 * Tests the editor's menu bar: the preset button's caption, how its buttons and popup fonts scale
 * with the bar size, the preset menu and the settings menu. entriesOf flattens a menu into
 * comparable MenuEntry records, which are checked against expected lists built by factoryEntries
 * and settingsEntries. Most tests use MenuBarFixture, which supplies a processor and a bar that
 * follows it. They feed result ids straight into the handlers instead of clicking items. Bars
 * built bare check that nothing reaches for a processor, and tests that open real menus call the
 * buttons' onClick and then pump messages.
 */
#include "DialogTestHelpers.h"

#include <vector>

using namespace ostrel_test;

namespace
{
// Suffix every preset caption ends with; each expected caption below is its caption text plus
// this.
const juce::String arrow { juce::CharPointer_UTF8 ("  \xe2\x96\xbe") };

// One row of the caption table: the name and modified flag handed to the processor, and the text
// the button should show before the suffix.
struct CaptionCase
{
    const char* name;
    bool modified;
    const char* caption; // without the arrow
};

// The table expects names trimmed of surrounding spaces, a blank name to show the default
// "Presets", and " *" added while modified; the "Preset" row shows "Presets" when unmodified but
// "Preset *" when modified.
const CaptionCase captionCases[] = {
    { "Punchy Drums", false, "Punchy Drums" },
    { "Punchy Drums", true, "Punchy Drums *" },
    { "", false, "Presets" },
    { "", true, "Presets *" },
    { "Preset", false, "Presets" },
    { "Preset", true, "Preset *" },
    { "   ", false, "Presets" },
    { "  Live Set  ", false, "Live Set" },
};
} // namespace

using MenuBarCaption = MenuBarFixture;

TEST_F (MenuBarCaption, FollowsTheRecordAndReadsNothingWithoutAProcessor)
{
    // A bar built with no processor must not read the fixture's processor, so it keeps the default
    // caption even after that processor's record changes.
    MenuBar unset;
    processor.setCurrentPresetInfo ("Punchy Drums", false, true);
    unset.refreshPresetButtonText();
    EXPECT_EQ (unset.presetButton.getText(), "Presets" + arrow);

    for (const auto& c : captionCases)
    {
        processor.setCurrentPresetInfo (c.name, false, c.modified);
        bar->refreshPresetButtonText();
        EXPECT_EQ (bar->presetButton.getText(), c.caption + arrow) << "name '" << c.name << "'";
    }
}

TEST_F (MenuBarCaption, GainsTheModifiedMarkFromItsTimerAfterAParameterChange)
{
    processor.applyFactoryPreset ("Clipper Glue");
    bar->refreshPresetButtonText();
    ASSERT_EQ (bar->presetButton.getText(), "Clipper Glue" + arrow);
    // The caption follows the processor through a 125 ms timer, so a parameter change shows only
    // after messages are pumped.
    EXPECT_EQ (bar->getTimerInterval(), 125);

    processor.setParamValue ("shape", 10.0f);
    // pumpUntil runs the message loop until the timer has noticed the change and added the
    // modified mark.
    EXPECT_TRUE (pumpUntil ([&] { return bar->presetButton.getText() == "Clipper Glue *" + arrow; }));
}

TEST (MenuBarLayout, PlacesTheButtonsAndSizesThePopupsByTheBarSize)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> preset, save;
        float itemFont, headerFont;
        int itemHeight;
    };

    // In every row the font heights are 0.28 and 0.32 of the bar height, e.g. 71 × 0.28 = 19.88
    // and 71 × 0.32 = 22.72, and the preset button is about 0.24 of the bar width (285 of 1187,
    // 173 of 720).
    const Case cases[] = {
        { 1187, 71, { 366, 9, 285, 47 }, { 662, 9, 128, 47 }, 19.88f, 22.72f, 23 },
        { 720, 43, { 222, 6, 173, 27 }, { 402, 6, 77, 27 }, 12.04f, 13.76f, 14 },
        { 1600, 96, { 493, 12, 384, 63 }, { 893, 12, 173, 63 }, 26.88f, 30.72f, 32 },
        // The margin stays 6 up to a height of 50, the button height 18 up to 33.
        { 800, 50, { 246, 6, 192, 33 }, { 446, 6, 90, 33 }, 14.0f, 16.0f, 17 },
        { 600, 30, { 185, 6, 144, 18 }, { 335, 6, 54, 18 }, 8.4f, 9.6f, 10 },
    };

    // One bar is resized through every row, so each row also checks that the layout does not
    // depend on the size before it.
    MenuBar bar;

    for (const auto& c : cases)
    {
        bar.setSize (c.w, c.h);
        EXPECT_EQ (bar.presetButton.getBounds(), c.preset) << c.w << " x " << c.h;
        EXPECT_EQ (bar.saveButton.getBounds(), c.save) << c.w << " x " << c.h;
        // The popup fonts belong to the bar's look-and-feel, so resizing the bar must also resize
        // the menus it opens.
        EXPECT_FLOAT_EQ (bar.menuLookAndFeel.itemFontHeight, c.itemFont);
        EXPECT_FLOAT_EQ (bar.menuLookAndFeel.headerFontHeight, c.headerFont);
        EXPECT_EQ (bar.menuLookAndFeel.itemHeight, c.itemHeight);
    }
}

TEST (MenuBarLayout, ShowsTheSettingsButtonWithTheGear)
{
    MenuBar bar;
    bar.setSize (1187, 71);

    // At 1187 × 71 the gear is a 56-pixel square starting 7 pixels down, leaving 8 below it.
    EXPECT_EQ (bar.settingsButton.getBounds(), juce::Rectangle<int> (1068, 7, 56, 56));
    EXPECT_EQ (bar.settingsButton.getParentComponent(), &bar);
    EXPECT_TRUE (bar.settingsButton.isVisible());
    ASSERT_NE (bar.settingsButton.getIcon(), nullptr);
    EXPECT_FLOAT_EQ (bar.settingsButton.getIconBounds().getWidth(), 28.4f); // half the side of 56.8

    EXPECT_EQ (bar.presetButton.getParentComponent(), &bar);
    EXPECT_EQ (bar.saveButton.getParentComponent(), &bar);
}

//==============================================================================
namespace
{
// Flattened, comparable copy of one popup menu item; a submenu is kept only as the ids of its
// items.
struct MenuEntry
{
    juce::String text;
    int id = 0;
    bool ticked = false, header = false, separator = false;
    std::vector<int> subMenuIds;

    // Every field counts, so a wrong tick, header flag or submenu id fails the comparison.
    bool operator== (const MenuEntry& o) const
    {
        return text == o.text && id == o.id && ticked == o.ticked && header == o.header && separator == o.separator
               && subMenuIds == o.subMenuIds;
    }
};

// Lets gtest print entries when a comparison of entry lists fails.
std::ostream& operator<< (std::ostream& s, const MenuEntry& e)
{
    s << (e.header ? "header " : "") << (e.separator ? "separator " : "") << e.text << " #" << e.id
      << (e.ticked ? " ticked" : "");
    for (int id : e.subMenuIds)
        s << " " << id;
    return s;
}

// Walks the top level of the menu in order and reads submenus one level deep; every submenu item
// must be unticked.
std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Fields are given in MenuEntry's declaration order; subMenuIds starts empty and is filled
        // below.
        MenuEntry e { item.text, item.itemID, item.isTicked, item.isSectionHeader, item.isSeparator, {} };

        if (item.subMenu != nullptr)
            for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next();)
            {
                EXPECT_FALSE (sub.getItem().isTicked);
                e.subMenuIds.push_back (sub.getItem().itemID);
            }

        entries.push_back (e);
    }

    return entries;
}

// Expected start of the preset menu: a header, then one item per factory preset with id 1000 plus
// its index, ticked only when its name equals ticked.
std::vector<MenuEntry> factoryEntries (const juce::String& ticked)
{
    std::vector<MenuEntry> entries { { "Factory Presets", 0, false, true, false, {} } };

    for (int i = 0; i < OstrelAudioProcessor::factoryPresetNames.size(); ++i)
    {
        const auto& name = OstrelAudioProcessor::factoryPresetNames[i];
        entries.push_back ({ name, 1000 + i, name == ticked, false, false, {} });
    }

    return entries;
}
} // namespace

using PresetMenu = MenuBarFixture;

TEST_F (PresetMenu, ListsTheFactoryPresetsAndTicksTheCurrentOne)
{
    // Ten factory presets means valid factory results run from 1000 to 1009; the range test below
    // depends on this count.
    ASSERT_EQ (OstrelAudioProcessor::factoryPresetNames.size(), 10);
    EXPECT_EQ (entriesOf (bar->presetBrowser.createPresetMenu()), factoryEntries ({}));

    processor.applyFactoryPreset ("Clipper Glue");
    EXPECT_EQ (entriesOf (bar->presetBrowser.createPresetMenu()), factoryEntries ("Clipper Glue"));

    // A user preset of a factory preset's name is still a user preset: nothing is ticked.
    makePreset ("Clipper Glue", 2.0f);
    auto entries = entriesOf (bar->presetBrowser.createPresetMenu());
    // Keeps the header and the ten factory items, dropping the user section the new preset added.
    entries.resize (11);
    EXPECT_EQ (entries, factoryEntries ({}));
}

TEST_F (PresetMenu, AddsOneSubMenuPerUserPresetInCaseInsensitiveOrder)
{
    for (auto* name : { "beta", "Alpha", "gamma" })
        makePreset (name, 1.0f);

    // The record now names the user preset "gamma": no factory item is ticked.
    auto expected = factoryEntries ({});
    // A separator and then a header divide the factory items from the user presets.
    expected.push_back ({ {}, 0, false, false, true, {} });
    expected.push_back ({ "User Presets", 0, false, true, false, {} });

    // Sorted ignoring case, so "Alpha" comes before "beta" even though they were made in the order
    // beta, Alpha, gamma.
    const char* order[] = { "Alpha", "beta", "gamma" };
    // Each user preset is an item with id 0 whose submenu holds 2000, 5000 and 8000 plus its
    // position; "beta" at index 1 gets 2001, 5001 and 8001.
    for (int i = 0; i < 3; ++i)
        expected.push_back ({ order[i], 0, false, false, false, { 2000 + i, 5000 + i, 8000 + i } });

    EXPECT_EQ (entriesOf (bar->presetBrowser.createPresetMenu()), expected);
}

TEST_F (PresetMenu, OpensAsynchronouslyAndADismissedMenuChangesNothing)
{
    processor.applyFactoryPreset ("808 Grip");
    // The click handler is called directly: a posted click would let the X events of the new
    // window run before the menu could be looked at (see openMenuOf).
    bar->presetButton.onClick();
    // The handler has already returned while the menu is still open, so the menu was shown without
    // blocking.
    ASSERT_NE (openMenuOf (*bar), nullptr);

    // Without an active window the framework may already have dismissed the menu on its own, so
    // the result of this call is not what is tested: whichever way it closed, nothing changes.
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (100);
    EXPECT_EQ (openMenuOf (*bar), nullptr);
    // The unchanged preset and the absence of an alert show that the dismissal sent no result that
    // loads, renames or deletes.
    EXPECT_EQ (processor.getCurrentPresetName(), "808 Grip");
    EXPECT_EQ (currentAlert(), nullptr);
}

TEST_F (PresetMenu, ResultsAreDecodedByRangeAgainstTheListReadWhenTheyArrive)
{
    for (auto* name : { "a", "b", "d" })
        makePreset (name, 1.0f);

    // Results that refer to nothing do nothing.
    for (int result : { 0, 999, 1010, 2003, 4999, 5003, 8003, 910000, 910001 })
    {
        // With ten factory presets and three user presets, each value is a dismissal (0), lies
        // just outside a range (999, 1010, 2003, 4999, 5003, 8003) or is a settings-menu id
        // (910000, 910001), so the handler must ignore it.
        bar->presetBrowser.handlePresetMenuResult (result);
        EXPECT_TRUE (noAlertAfterSettling()) << result;
        // The last preset made, "d", stays current through every ignored result.
        EXPECT_EQ (processor.getCurrentPresetName(), "d") << result;
    }

    bar->presetBrowser.handlePresetMenuResult (1003);
    EXPECT_EQ (processor.getCurrentPresetName(), "Clipper Glue");
    EXPECT_FALSE (processor.isCurrentPresetUser());
    EXPECT_EQ (bar->presetButton.getText(), "Clipper Glue" + arrow);

    // Load results start at 2000; 2001 takes index 1 of the sorted list a, b, d.
    bar->presetBrowser.handlePresetMenuResult (2001);
    EXPECT_EQ (processor.getCurrentPresetName(), "b");
    EXPECT_TRUE (processor.isCurrentPresetUser());
    EXPECT_EQ (bar->presetButton.getText(), "b" + arrow);

    // A fourth preset appears after the menu was built: 8003 now means "d", 5002 means "c".
    makePreset ("c", 1.0f);

    // Delete results start at 8000, and the index is taken from the list as it is when the result
    // arrives.
    bar->presetBrowser.handlePresetMenuResult (8003);
    auto* confirm = waitForAlert ("Delete Preset?");
    ASSERT_NE (confirm, nullptr);
    EXPECT_EQ (alertMessage (*confirm), "Are you sure you want to delete \"d\"?");
    press (*confirm, "Cancel");

    // Rename results start at 5000; the dialog opens filled with the old name.
    bar->presetBrowser.handlePresetMenuResult (5002);
    auto* rename = waitForAlert ("Rename Preset");
    ASSERT_NE (rename, nullptr);
    EXPECT_EQ (rename->getTextEditorContents ("presetName"), "c");
    press (*rename, "Cancel");

    // Both dialogs were cancelled, so all four presets remain.
    EXPECT_EQ (presetNames(), juce::StringArray ({ "a", "b", "c", "d" }));
}

//==============================================================================
namespace
{
// Expected settings menu without resolution items: three sections with headers, where Classic is
// ticked unless clean and Sample peak unless truePeak, so the first two sections each always have
// exactly one tick.
std::vector<MenuEntry> settingsEntries (bool truePeak, bool meter = false, bool delta = false, bool match = false,
                                        bool clean = false)
{
    return { { "Clipping", 0, false, true, false, {} },
             { "Classic", 915001, ! clean, false, false, {} },
             { "Clean (anti-aliased)", 915002, clean, false, false, {} },
             { "Ceiling", 0, false, true, false, {} },
             { "Sample peak", 920001, ! truePeak, false, false, {} },
             { "True peak", 920002, truePeak, false, false, {} },
             { "Monitor", 0, false, true, false, {} },
             { "Loudness meter", 930001, meter, false, false, {} },
             { "Delta (hear what is taken off)", 930002, delta, false, false, {} },
             { "Match loudness", 930003, match, false, false, {} } };
}

/** The accessible titles of an open menu window's visible items, top to bottom. */
juce::StringArray itemTitles (juce::Component& menuWindow)
{
    juce::StringArray titles;

    // Children that are hidden or have no accessibility handler are skipped.
    for (auto* item : menuWindow.getChildren())
        if (auto* handler = item->getAccessibilityHandler(); handler != nullptr && item->isVisible())
            titles.add (handler->getTitle());

    return titles;
}
} // namespace

using SettingsMenu = MenuBarFixture;

TEST_F (SettingsMenu, OffersTheCeilingKindAndSetsTheChoice)
{
    // A fresh processor starts with a sample-peak ceiling and classic clipping.
    EXPECT_EQ (entriesOf (bar->createSettingsMenu()), settingsEntries (false));

    bar->handleSettingsMenuResult (920002);
    EXPECT_TRUE (processor.isTruePeakCeiling());
    EXPECT_EQ (entriesOf (bar->createSettingsMenu()), settingsEntries (true));

    // Dismissing the menu or a resolution choice leaves the ceiling alone.
    for (int result : { 0, 910003 })
    {
        bar->handleSettingsMenuResult (result);
        EXPECT_TRUE (processor.isTruePeakCeiling()) << result;
    }

    bar->handleSettingsMenuResult (920001);
    EXPECT_FALSE (processor.isTruePeakCeiling());
    EXPECT_EQ (entriesOf (bar->createSettingsMenu()), settingsEntries (false));
}

TEST_F (SettingsMenu, OffersTheWayOfClippingBeforeTheCeilingAndSetsTheChoice)
{
    bar->handleSettingsMenuResult (915002);
    EXPECT_TRUE (processor.isCleanClipping());
    EXPECT_EQ (entriesOf (bar->createSettingsMenu()), settingsEntries (false, false, false, false, true));

    // Choosing the chosen way again, dismissing the menu or choosing another section's item leaves
    // it alone.
    for (int result : { 915002, 0, 910003, 920002, 930001 })
    {
        bar->handleSettingsMenuResult (result);
        EXPECT_TRUE (processor.isCleanClipping()) << result;
    }

    bar->handleSettingsMenuResult (915001);
    EXPECT_FALSE (processor.isCleanClipping());
    // True peak and the meter are on because the loop above chose 920002 and 930001; those items
    // set their own options while leaving clipping alone.
    EXPECT_TRUE (processor.isTruePeakCeiling());
    EXPECT_EQ (entriesOf (bar->createSettingsMenu()), settingsEntries (true, true));

    // Set elsewhere (a restored session), it shows in the ticks.
    processor.setCleanClipping (true);
    EXPECT_EQ (entriesOf (bar->createSettingsMenu()), settingsEntries (true, true, false, false, true));
}

TEST_F (SettingsMenu, MonitorItemsSwitchTheirOptionsAndTickWhileOn)
{
    // Each item switches its own option and nothing else; the display follows at once.
    bar->handleSettingsMenuResult (930001);
    EXPECT_TRUE (processor.isLoudnessMeter());
    EXPECT_FALSE (processor.isDeltaListening());
    EXPECT_TRUE (bar->monitorDisplay.readout.isVisible());
    EXPECT_EQ (entriesOf (bar->createSettingsMenu()), settingsEntries (false, true, false));

    bar->handleSettingsMenuResult (930002);
    EXPECT_TRUE (processor.isDeltaListening());
    EXPECT_TRUE (bar->monitorDisplay.markers.isVisible());
    EXPECT_EQ (entriesOf (bar->createSettingsMenu()), settingsEntries (false, true, true));

    bar->handleSettingsMenuResult (930003);
    EXPECT_TRUE (processor.isMatchLoudness());
    EXPECT_EQ (entriesOf (bar->createSettingsMenu()), settingsEntries (false, true, true, true));

    // Choosing the same item again switches its option off and hides the readout.
    bar->handleSettingsMenuResult (930001);
    EXPECT_FALSE (processor.isLoudnessMeter());
    EXPECT_FALSE (bar->monitorDisplay.readout.isVisible());
    EXPECT_EQ (entriesOf (bar->createSettingsMenu()), settingsEntries (false, false, true, true));

    bar->handleSettingsMenuResult (930003);
    EXPECT_FALSE (processor.isMatchLoudness());
    EXPECT_TRUE (processor.isDeltaListening());
    EXPECT_EQ (entriesOf (bar->createSettingsMenu()), settingsEntries (false, false, true, false));

    // Options switched elsewhere (a restored session) show in the ticks and, by the bar's poll,
    // in the display.
    processor.setDeltaListening (false);
    processor.setTruePeakCeiling (true);
    EXPECT_EQ (entriesOf (bar->createSettingsMenu()), settingsEntries (true, false, false, false));
    EXPECT_TRUE (pumpUntil ([&] { return ! bar->monitorDisplay.markers.isVisible(); }));
}

TEST_F (SettingsMenu, GearOpensTheClippingCeilingAndMonitorSectionsWithoutTheResolutionItems)
{
    // The click handler is called directly, as for the preset menu (see openMenuOf).
    bar->settingsButton.onClick();
    // The gear opens the menu without the resolution section, unlike createSettingsMenu (true)
    // below.
    auto* menu = openMenuOf (*bar);
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (itemTitles (*menu), juce::StringArray ({ "Clipping", "Classic", "Clean (anti-aliased)", "Ceiling",
                                                        "Sample peak", "True peak", "Monitor", "Loudness meter",
                                                        "Delta (hear what is taken off)", "Match loudness" }));

    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (100);
    // Dismissing sent no result, so both options keep their defaults.
    EXPECT_FALSE (processor.isTruePeakCeiling());
    EXPECT_FALSE (processor.isCleanClipping());
}

TEST (MenuBarSettings, WithoutAProcessorTheMenuIsEmptyAndChoosesNothing)
{
    MenuBar bar;
    EXPECT_TRUE (entriesOf (bar.createSettingsMenu()).empty());
    // Neither must reach for the missing processor.
    bar.handleSettingsMenuResult (915002);
    bar.handleSettingsMenuResult (920002);
    // With nothing to list, showing the menu must open nothing.
    bar.showSettingsMenu();
    EXPECT_EQ (openMenuOf (bar), nullptr);
}

TEST (MenuBarPresets, WithoutAProcessorNoMenuOrDialogOpens)
{
    MenuBar bar;
    bar.setSize (1187, 71);
    auto& browser = bar.presetBrowser;

    EXPECT_TRUE (entriesOf (browser.createPresetMenu()).empty());
    browser.showPresetMenu();
    EXPECT_EQ (openMenuOf (bar), nullptr);

    // Each entry point that would prompt for or change a preset must return quietly without a
    // processor.
    browser.showSavePresetDialog();
    browser.saveUserPresetWithOverwritePrompt ("A");
    browser.showRenamePresetDialog ("A");
    browser.renamePresetWithOverwritePrompt ("A", "B");
    browser.confirmDeletePreset ("A");

    for (int result : { 1000, 2000, 5000, 8000 })
        browser.handlePresetMenuResult (result);

    // Alerts may appear only after messages run, so their absence is checked after letting
    // messages settle.
    EXPECT_TRUE (noAlertAfterSettling());
    EXPECT_EQ (bar.presetButton.getText(), "Presets" + arrow);
}

TEST (MenuBarSettings, ResolutionItemsTickTheModeAndReportAChoice)
{
    MenuBar bar;
    // The mode is a plain field here: the menu reads it for the tick and the handler writes it.
    bar.currentResolutionMode = MenuBar::Low;

    EXPECT_EQ (entriesOf (bar.createSettingsMenu (true)),
               (std::vector<MenuEntry> { { "Display Resolution", 0, false, true, false, {} },
                                         { "Auto", 910001, false, false, false, {} },
                                         { "Low", 910002, true, false, false, {} },
                                         { "Medium", 910003, false, false, false, {} },
                                         { "High", 910004, false, false, false, {} } }));

    std::vector<MenuBar::ResolutionMode> reported;
    bar.onResolutionChanged = [&] (MenuBar::ResolutionMode mode) { reported.push_back (mode); };

    for (int result : { 0, 910000, 910005, 920001, 910004 })
        bar.handleSettingsMenuResult (result);

    // Only 910004 lies in the resolution range 910001 to 910004; 0 is a dismissal, 910000 and
    // 910005 lie just outside, and 920001 is a ceiling id, so exactly one mode, High, is reported.
    EXPECT_EQ (reported, std::vector<MenuBar::ResolutionMode> { MenuBar::High });
    EXPECT_EQ (bar.currentResolutionMode, MenuBar::High);
}
