/*
 * Builds the strip with the preset, Save and gear buttons and the monitor display, laying them out
 * as fractions of the bar's size. A 125 ms timer polls the processor through link to refresh the
 * preset caption and the display. The settings menu is built from link's options and shown
 * asynchronously. Its result is either written back through link or kept as a resolution mode and
 * passed to onResolutionChanged. Popup sizes follow the bar's height on every resize and before
 * each menu. The destructor hides and detaches any desktop window still drawing with the bar's
 * look-and-feels.
 */
#include "MenuBar.h"

#include "MenuItemIds.h"
#include "Palette.h"
#include "Rounding.h"

#include <BinaryData.h>

using Rounding::nearest;

namespace
{
// Appended to every preset caption; refreshPresetButtonText compares the full text, arrow
// included.
const juce::String menuArrow { juce::CharPointer_UTF8 ("  \xe2\x96\xbe") }; // two spaces and U+25BE
const juce::String noPresetCaption { "Presets" };

/** The settings menu's "Monitor" section: each item switches its option. */
struct MonitorItem
{
    int id;
    const char* text;
    ProcessorLink::Option option;
};

// The table's order is the order of the Monitor section. handleSettingsMenuResult matches results
// against the same table, so an item added here is both shown and handled.
const MonitorItem monitorItems[] {
    { MenuItemIds::loudnessMeter, "Loudness meter", ProcessorLink::Option::loudnessMeter },
    { MenuItemIds::deltaListening, "Delta (hear what is taken off)", ProcessorLink::Option::deltaListening },
    { MenuItemIds::matchLoudness, "Match loudness", ProcessorLink::Option::matchLoudness },
};
} // namespace

MenuBar::MenuBar()
{
    dialogLookAndFeel.setColour (juce::AlertWindow::backgroundColourId, Palette::dialogBackgroundColour);
    dialogLookAndFeel.setColour (juce::AlertWindow::textColourId, Palette::dialogTextColour);
    dialogLookAndFeel.setColour (juce::TextEditor::backgroundColourId, Palette::fieldColour);
    dialogLookAndFeel.setColour (juce::TextEditor::textColourId, Palette::fieldTextColour);
    dialogLookAndFeel.setColour (juce::TextEditor::highlightedTextColourId, Palette::fieldHighlightedTextColour);
    dialogLookAndFeel.setColour (juce::TextEditor::outlineColourId, Palette::controlOutlineColour);
    dialogLookAndFeel.setColour (juce::TextEditor::focusedOutlineColourId, Palette::fieldFocusedOutlineColour);
    // The button background colours are not used by DialogLookAndFeel::drawButtonBackground; the
    // text colours still apply.
    dialogLookAndFeel.setColour (juce::TextButton::buttonColourId, Palette::dialogButtonColour);
    dialogLookAndFeel.setColour (juce::TextButton::buttonOnColourId, Palette::dialogButtonOnColour);
    dialogLookAndFeel.setColour (juce::TextButton::textColourOffId, Palette::dialogButtonTextColour);
    dialogLookAndFeel.setColour (juce::TextButton::textColourOnId, Palette::dialogButtonTextColour);

    presetButton.setText (noPresetCaption + menuArrow);
    saveButton.setText ("Save");
    settingsButton.setText ({});
    settingsButton.setIcon (juce::Drawable::createFromImageData (BinaryData::gear_svg, BinaryData::gear_svgSize));

    addAndMakeVisible (presetButton);
    addAndMakeVisible (saveButton);
    addAndMakeVisible (settingsButton);
    addChildComponent (monitorDisplay.readout);
    addChildComponent (monitorDisplay.markers);

    presetButton.onClick = [this] { presetBrowser.showPresetMenu(); };
    saveButton.onClick = [this] { presetBrowser.showSavePresetDialog(); };
    settingsButton.onClick = [this] { showSettingsMenu(); };

    // The bar fills every pixel of its bounds, so nothing behind it needs painting.
    setOpaque (true);
    // 125 ms gives eight polls a second.
    startTimer (125);
}

MenuBar::~MenuBar()
{
    // Menus and dialogs must not outlive the editor they belong to, nor keep drawing with this
    // bar's look-and-feels; they are the desktop windows that use them. Their completion handlers
    // still run, find the bar gone and do nothing.
    auto& desktop = juce::Desktop::getInstance();

    // Counting down means a window that leaves the desktop's list while being closed does not
    // shift the windows still to be visited.
    for (int i = desktop.getNumComponents(); --i >= 0;)
    {
        if (auto* window = desktop.getComponent (i))
        {
            const auto* windowLookAndFeel = &window->getLookAndFeel();

            if (windowLookAndFeel == &menuLookAndFeel || windowLookAndFeel == &dialogLookAndFeel)
            {
                window->setVisible (false);
                // Detaching before the bar's look-and-feel members are destroyed leaves the window
                // no reference to them.
                window->setLookAndFeel (nullptr);
                window->exitModalState (0);
            }
        }
    }
}

void MenuBar::paint (juce::Graphics& g)
{
    g.setColour (backgroundColour);
    g.fillRect (0, 0, getWidth(), getHeight());
}

void MenuBar::resized()
{
    updatePopupMetrics();

    const float w = (float) getWidth(), h = (float) getHeight();

    // The margin is 12% of the height but at least 6 px. For h = 50: margin 6, y 6 and button
    // height max(18, 45 - 12) = 33.
    const float margin = juce::jmax (0.12f * h, 6.0f);
    const int y = nearest (margin);
    const int buttonHeight = nearest (juce::jmax (18.0f, 0.9f * h - 2.0f * margin));

    // The preset button spans from 0.8 of its width left of the centre line to 0.2 right of it.
    const int presetWidth = nearest (0.24f * w);
    // For w = 800: the button is 192 wide and starts at 400 - 153.6 = 246.4, so 153.6 px lie left
    // of the centre and 38.4 right.
    const float presetX = 0.5f * w - 0.8f * (float) presetWidth;
    presetButton.setBounds (nearest (presetX), y, presetWidth, buttonHeight);

    // The Save button starts 1% of the width past the preset button and is 1.8 times the bar's
    // height wide: 90 px for h = 50.
    saveButton.setBounds (nearest (presetX + (float) presetWidth + 0.01f * w), y, nearest (1.8f * h), buttonHeight);

    const auto side = (float) (0.8 * (double) getHeight());
    // The gear is a square 80% of the height, centred vertically by truncation, with its left edge
    // at 90% of the width. For h = 50 and w = 800: side 40 at (720, 5).
    settingsButton.setBounds (nearest (0.9f * w), (int) ((h - side) * 0.5f), (int) side, (int) side);
    settingsButton.setIconSize (0.5f * side, 0.5f * side);

    // The monitor display takes the free space: left of the preset button, and between the Save
    // button and the gear, a margin away from each.
    const int gap = y;
    const int readoutRight = presetButton.getX() - gap;
    // The width is clamped at 0 so a narrow bar gives an empty readout rather than negative
    // bounds.
    monitorDisplay.readout.setBounds (gap, 0, juce::jmax (readoutRight - gap, 0), getHeight());

    const int markersLeft = saveButton.getRight() + gap;
    monitorDisplay.markers.setBounds (markersLeft, 0, juce::jmax (settingsButton.getX() - gap - markersLeft, 0),
                                      getHeight());
}

void MenuBar::timerCallback()
{
    refreshPresetButtonText();
    monitorDisplay.followOptions();
}

void MenuBar::refreshPresetButtonText()
{
    // Without a processor the link gives the record of no preset, whose caption is "Presets".
    const auto record = link.getCurrentPreset();
    auto name = record.name;

    if (name.isEmpty())
        name = noPresetCaption;

    // The marker is added before trimming. A name of spaces that is modified ends up as "*";
    // unmodified, it trims to empty and falls back to "Presets".
    if (record.modified)
        name << " *";

    name = name.trim();

    // "Preset" alone is the file-name stand-in for a blank name, never a caption.
    const auto caption = (name.isEmpty() || name == "Preset") ? noPresetCaption : name;

    // The poll runs 8 times a second; the button is repainted only when its caption changes.
    if (caption + menuArrow != presetButton.getText())
        presetButton.setText (caption + menuArrow);
}

void MenuBar::updatePopupMetrics()
{
    const float h = (float) getHeight();
    // For h = 40: item font 11.2, header font 12.8, item height 13.
    menuLookAndFeel.itemFontHeight = 0.28f * h;
    menuLookAndFeel.headerFontHeight = 0.32f * h;
    menuLookAndFeel.itemHeight = nearest (0.33f * h);
}

//==============================================================================
void MenuBar::showPopupMenu (juce::PopupMenu menu, juce::Component& target, float minimumWidth,
                             std::function<void (MenuBar&, int)> onResult)
{
    // Returning here never calls onResult.
    if (menu.getNumItems() == 0)
        return;

    updatePopupMetrics();

    // withDeletionCheck dismisses the menu if the bar is deleted; the SafePointer also keeps a
    // late result from reaching a deleted bar.
    juce::Component::SafePointer<MenuBar> safeThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (&target)
                            .withMinimumWidth (nearest (minimumWidth))
                            .withStandardItemHeight (menuLookAndFeel.itemHeight)
                            .withDeletionCheck (*this),
                        [safeThis, onResult = std::move (onResult)] (int result)
                        {
                            if (safeThis != nullptr)
                                onResult (*safeThis, result);
                        });
}

juce::PopupMenu MenuBar::createSettingsMenu (bool withDisplayResolution)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLookAndFeel);

    // The instance's options exist only with an instance.
    if (link.isSet())
    {
        // The two clipping items show one state: exactly one of them is ticked.
        const auto clean = link.isOn (ProcessorLink::Option::cleanClipping);
        menu.addSectionHeader ("Clipping");
        menu.addItem (MenuItemIds::classicClipping, "Classic", true, ! clean);
        menu.addItem (MenuItemIds::cleanClipping, "Clean (anti-aliased)", true, clean);

        const auto truePeak = link.isOn (ProcessorLink::Option::truePeakCeiling);
        menu.addSectionHeader ("Ceiling");
        menu.addItem (MenuItemIds::samplePeakCeiling, "Sample peak", true, ! truePeak);
        menu.addItem (MenuItemIds::truePeakCeiling, "True peak", true, truePeak);

        menu.addSectionHeader ("Monitor");

        for (const auto& item : monitorItems)
            menu.addItem (item.id, item.text, true, link.isOn (item.option));
    }

    if (withDisplayResolution)
    {
        menu.addSectionHeader ("Display Resolution");

        const char* labels[] = { "Auto", "Low", "Medium", "High" };

        // The item id is firstResolution plus the mode and the label is indexed by the mode, so
        // the enum's values 0 to 3 must match the labels' order.
        for (int mode = Auto; mode <= High; ++mode)
            menu.addItem (MenuItemIds::firstResolution + mode, labels[mode], true, mode == currentResolutionMode);
    }

    return menu;
}

void MenuBar::showSettingsMenu()
{
    // The minimum width is 2.8 times the height but at least 130: for h = 40 it is 130.
    showPopupMenu (createSettingsMenu(), settingsButton, juce::jmax (2.8f * (float) getHeight(), 130.0f),
                   [] (MenuBar& bar, int result) { bar.handleSettingsMenuResult (result); });
}

void MenuBar::handleSettingsMenuResult (int result)
{
    if (result == MenuItemIds::classicClipping || result == MenuItemIds::cleanClipping)
    {
        link.set (ProcessorLink::Option::cleanClipping, result == MenuItemIds::cleanClipping);
        return;
    }

    if (result == MenuItemIds::samplePeakCeiling || result == MenuItemIds::truePeakCeiling)
    {
        link.set (ProcessorLink::Option::truePeakCeiling, result == MenuItemIds::truePeakCeiling);
        return;
    }

    for (const auto& item : monitorItems)
    {
        if (result == item.id)
        {
            // The option is toggled from its current state, and the display is updated at once
            // rather than at the next poll.
            link.set (item.option, ! link.isOn (item.option));
            monitorDisplay.followOptions();
            return;
        }
    }

    // Any result outside the four resolution ids gives a mode outside Auto to High and is dropped
    // below.
    const int mode = result - MenuItemIds::firstResolution;

    if (mode < Auto || mode > High)
        return;

    // The mode is stored before the callback runs, so the handler and later menus see the same
    // value.
    currentResolutionMode = static_cast<ResolutionMode> (mode);

    if (onResolutionChanged)
        onResolutionChanged (currentResolutionMode);
}
