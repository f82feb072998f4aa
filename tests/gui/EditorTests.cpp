/*
 * Checks the editor's window in two ways. First, the pure sizing rule that turns a display's
 * usable area into an opening size, size limits and a menu-bar height. Then, real editors made by
 * the processor, checked for layout, for the graphics mode read from and written to the
 * preferences file, and for the states they show on opening. The fixture deletes that file before
 * each test, and opening an editor writes the mode back to it, which storedMode then reads.
 */
#include "DialogTestHelpers.h"
#include "gui/PluginEditor.h"

using namespace ostrel_test;

TEST (EditorSizing, OpeningSizeLimitsAndMenuBarFollowTheUsableArea)
{
    // One row per usable area. The rows fit a height of three quarters of the area and a width 1.5
    // times that: 1080 gives 810 and 1215. The menu bar is about 9% of the height, rounded: 810 ×
    // 0.09 = 72.9 → 73.
    struct Case
    {
        int areaW, areaH;
        int w, h, minW, minH, maxW, maxH, menuBar;
    };

    // In the capped row, 2135 gives a height of 1601, so the width is held at 1600 and the height
    // follows as 1067. In the 1024 × 600 row the result, 675 × 450, is below 720 × 480, so the
    // minimum is taken.
    const Case cases[] = {
        { 1920, 1055, 1187, 791, 720, 480, 1600, 1067, 71 },
        { 1920, 1080, 1215, 810, 720, 480, 1600, 1067, 73 },
        { 1440, 875, 984, 656, 720, 480, 1440, 960, 59 },
        { 3840, 2135, 1600, 1067, 720, 480, 1600, 1067, 96 }, // width capped
        { 1024, 600, 720, 480, 720, 480, 1024, 683, 43 },     // minimum width wins
        { 700, 400, 600, 400, 700, 467, 700, 467, 36 },       // height fallback, below the limits
    };

    for (const auto& c : cases)
    {
        const auto s = OstrelAudioProcessorEditor::computeWindowSizing ({ 0, 0, c.areaW, c.areaH });
        const std::vector<int> got { s.width,
                                     s.height,
                                     s.minWidth,
                                     s.minHeight,
                                     s.maxWidth,
                                     s.maxHeight,
                                     OstrelAudioProcessorEditor::menuBarHeightFor (s.height) };
        EXPECT_EQ (got, (std::vector<int> { c.w, c.h, c.minW, c.minH, c.maxW, c.maxH, c.menuBar }))
            << c.areaW << " x " << c.areaH;
        EXPECT_DOUBLE_EQ (s.aspectRatio, 1.5);
    }

    // Without any display every size is still at least 1.
    const auto none = OstrelAudioProcessorEditor::computeWindowSizing ({});
    EXPECT_EQ (std::vector<int> ({ none.width, none.height, none.minWidth, none.minHeight }),
               std::vector<int> ({ 1, 1, 1, 1 }));
}

namespace
{
class EditorFixture : public ::testing::Test
{
protected:
    // Every test therefore opens its editor with no stored preferences, so the graphics mode
    // starts at Auto.
    void SetUp() override { preferencesFile().deleteFile(); }

    static juce::File preferencesFile() { return UserPreferences().getPreferencesFile(); }

    static juce::String storedMode()
    {
        const auto xml = juce::parseXML (preferencesFile());
        return xml != nullptr && xml->hasTagName ("Preferences") ? xml->getStringAttribute ("graphicsMode", "<none>")
                                                                 : "<unreadable>";
    }

    std::unique_ptr<OstrelAudioProcessorEditor> openEditor()
    {
        // The cast turns an editor of another type into null, which each test asserts against; the
        // unique_ptr deletes the editor at the end of the test.
        std::unique_ptr<OstrelAudioProcessorEditor> editor (
            dynamic_cast<OstrelAudioProcessorEditor*> (processor.createEditor()));
        return editor;
    }

    OstrelAudioProcessor processor;
};
} // namespace

using EditorWindow = EditorFixture;

TEST_F (EditorWindow, OpensOnScreenAtTheDisplaysSizeWithTheMenuBarOverThePanel)
{
    processor.applyFactoryPreset ("Loud Mix Bus");
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);

    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    // The expected sizes come from the same rule applied to the primary display's usable area, so
    // the test holds whatever screen it runs on.
    const auto expected = OstrelAudioProcessorEditor::computeWindowSizing (display->userArea);

    // Opening a real window needs a running X server. pumpUntil runs the message loop until the
    // window reports it is showing.
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return editor->isShowing(); }));

    EXPECT_EQ (editor->getWidth(), expected.width);
    EXPECT_EQ (editor->getHeight(), expected.height);
    EXPECT_TRUE (editor->isResizable());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), expected.minWidth);
    EXPECT_EQ (constrainer->getMaximumHeight(), expected.maxHeight);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1.5);

    const int bar = OstrelAudioProcessorEditor::menuBarHeightFor (expected.height);
    EXPECT_EQ (editor->getMenuBar().getBounds(), juce::Rectangle<int> (0, 0, expected.width, bar));
    EXPECT_EQ (editor->getControlPanel().getBounds(),
               juce::Rectangle<int> (0, bar, expected.width, expected.height - bar));
    EXPECT_TRUE (editor->getMenuBar().settingsButton.isShowing());
    EXPECT_TRUE (editor->getMenuBar().presetButton.isShowing());
    EXPECT_TRUE (editor->getMenuBar().presetButton.getText().startsWith ("Loud Mix Bus  "));

    // A host resize lays the children out again.
    editor->setSize (720, 480);
    // 720 × 480 is the minimum size, and its 43-pixel bar matches menuBarHeightFor (480) from the
    // sizing table, so a resize runs the same layout as opening.
    EXPECT_EQ (editor->getMenuBar().getBounds(), juce::Rectangle<int> (0, 0, 720, 43));
    EXPECT_EQ (editor->getControlPanel().getBounds(), juce::Rectangle<int> (0, 43, 720, 437));
    EXPECT_EQ (editor->getMenuBar().presetButton.getBounds(), juce::Rectangle<int> (222, 6, 173, 27));

    pumpMessages (50);
}

TEST_F (EditorWindow, ReadsTheGraphicsModeAndWritesItBackNormalised)
{
    // Mode values are matched after trimming and ignoring case (" HIGH " → High), and the root
    // tag's case is ignored as well. An unknown value, another root tag or text that is not XML
    // all give Auto, and the file is rewritten holding the lowercase name.
    struct Case
    {
        const char* fileText; // null: no file
        MenuBar::ResolutionMode mode;
        const char* written;
    };

    const Case cases[] = {
        { nullptr, MenuBar::Auto, "auto" },
        { "<Preferences graphicsMode=\" HIGH \"/>", MenuBar::High, "high" },
        { "<preferences graphicsMode=\"medium\"/>", MenuBar::Medium, "medium" },
        { "<Preferences graphicsMode=\"low\"/>", MenuBar::Low, "low" },
        { "<Preferences graphicsMode=\"ultra\"/>", MenuBar::Auto, "auto" },
        { "<Settings graphicsMode=\"low\"/>", MenuBar::Auto, "auto" },
        { "not xml at all", MenuBar::Auto, "auto" },
    };

    for (const auto& c : cases)
    {
        // The previous row's editor wrote the file back, so it is removed again here.
        preferencesFile().deleteFile();

        if (c.fileText != nullptr)
        {
            ASSERT_TRUE (preferencesFile().replaceWithText (c.fileText));
        }

        auto editor = openEditor();
        ASSERT_NE (editor, nullptr);
        const auto label = juce::String (c.fileText != nullptr ? c.fileText : "no file");

        EXPECT_EQ (editor->getMenuBar().currentResolutionMode, c.mode) << label;
        EXPECT_EQ (editor->getControlPanel().resolutionMode, (int) c.mode) << label;
        EXPECT_EQ (storedMode(), c.written) << label;
    }
}

TEST_F (EditorWindow, ResolutionChangesReachThePanelButNotTheFile)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    auto& bar = editor->getMenuBar();
    ASSERT_TRUE (bar.onResolutionChanged != nullptr);

    bar.onResolutionChanged (MenuBar::Medium);
    EXPECT_EQ (editor->getControlPanel().resolutionMode, MenuBar::Medium);

    // 7 is outside the ResolutionMode values, and the panel keeps Medium.
    bar.onResolutionChanged (static_cast<MenuBar::ResolutionMode> (7));
    EXPECT_EQ (editor->getControlPanel().resolutionMode, MenuBar::Medium);

    // The settings menu's choice reaches the panel the same way.
    bar.handleSettingsMenuResult (910002);
    EXPECT_EQ (editor->getControlPanel().resolutionMode, MenuBar::Low);
    // The file still holds the "auto" written when the editor opened: changing the resolution in a
    // session does not store it.
    EXPECT_EQ (storedMode(), "auto");
}

TEST_F (EditorWindow, OpensWithTheReadoutOfAMeterLeftOnAndNoListeningMarker)
{
    // A session restored with the meter on; delta listening and Match loudness left on before.
    processor.setLoudnessMeter (true);
    // Nothing changes these states after the editor opens, so it must read them from the processor
    // on construction.
    processor.setDeltaListening (true);
    processor.setMatchLoudness (true);

    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    auto& display = editor->getMenuBar().monitorDisplay;
    EXPECT_TRUE (display.readout.isVisible());
    EXPECT_FALSE (display.markers.isVisible());
}
