#include "EditorSnapshot.h"

#include "DemoLoop.h"
#include "gui/PluginEditor.h"
#include "state/ParameterTable.h"

#if JUCE_LINUX
#include <X11/Xlib.h>
#endif

#include <cstdlib>
#include <iostream>
#include <string>

namespace juce
{
// Defined in juce_events on Linux and Windows; modal loops are off, so the tool runs the queue
// itself.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
#if JUCE_LINUX
// A bare X server (Xvfb) lacks WM_PROTOCOLS and similar atoms, and JUCE then names atom 0 in
// window properties. JUCE applications ignore such errors; this tool is not one, so it installs
// the same kind of handler before any window opens.
int ignoreXError (Display*, XErrorEvent*) { return 0; }
#endif

/** Points the per-user data folder, where the presets and preferences live, at the given folder:
    below HOME on Linux, %APPDATA% on Windows (see AppDataFolder.h).
*/
void useAsHome (const juce::File& folder)
{
#if JUCE_WINDOWS
    // The C runtime copies the assignment into the process's environment.
    const std::string assignment = "APPDATA=" + folder.getFullPathName().toStdString();
    _putenv (assignment.c_str());
#else
    setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
#endif
}

void pumpFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

int usage (const juce::String& problem)
{
    std::cerr << problem << "\n"
              << "usage: ostrel-snapshot --editor [--open menu|settings|save|rename|overwrite|delete|success] "
                 "[--preset NAME] [--meter] [--delta] [--match] [--menu-bar] output.png\n"
                 "       ostrel-snapshot --editor --layout\n";
    return 2;
}

/** The desktop windows the editor opened (menus, dialogs), front-most last. */
juce::Array<juce::Component*> openedWindows (const juce::Component& editor)
{
    juce::Array<juce::Component*> windows;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != &editor && c->isVisible())
            windows.add (c);

    return windows;
}

void printBox (juce::Rectangle<int> box, const juce::String& name)
{
    std::cout << box.getX() << " " << box.getY() << " " << box.getWidth() << " " << box.getHeight() << " " << name
              << "\n";
}

/** Prints where the controls are, relative to the editor's top-left corner, one "X Y W H NAME" line
    each: the panel, its knobs, readouts, selector segments and power button, the menu bar's
    buttons and the places of its monitor display, and the items of the preset menu ("menu.") and
    of the settings menu ("settings."), each opened for this, by their accessible titles. Tests
    that drive the editor in a real window with real input take their positions from here.
*/
void printLayout (OstrelAudioProcessorEditor& editor)
{
    auto& panel = editor.getControlPanel();
    const auto origin = panel.getBoundsInParent().getPosition();
    const auto layout = PanelGeometry::childLayout ((float) panel.getWidth(), (float) panel.getHeight());

    printBox (panel.getBoundsInParent(), "panel");

    // Knobs by their names in lower camel case ("lowProtect").
    for (size_t i = 0; i < PanelGeometry::numKnobs; ++i)
    {
        const auto name = juce::String (Parameters::table[Parameters::knobRows[i]].knob).removeCharacters (" ");
        const auto key = name.substring (0, 1).toLowerCase() + name.substring (1);
        printBox (layout.knobs[i] + origin, "knob." + key);
        printBox (layout.valueLabels[i] + origin, "readout." + key);
    }

    // The selectors' segments by their captions.
    const auto printSegments = [&] (const char* id, const auto& boxes)
    {
        const auto& row = Parameters::table[Parameters::indexOf (id)];

        for (size_t i = 0; i < boxes.size(); ++i)
            printBox (boxes[i] + origin, id + juce::String (".") + juce::String (row.choices[i]).toUpperCase());
    };

    printSegments (ParamIDs::mode, layout.modeButtons);
    printSegments (ParamIDs::oversampling, layout.oversamplingButtons);

    printBox (layout.powerButton + origin, "power");

    auto& bar = editor.getMenuBar();
    const auto barOrigin = bar.getBoundsInParent().getPosition();
    printBox (bar.presetButton.getBoundsInParent() + barOrigin, "presetButton");
    printBox (bar.saveButton.getBoundsInParent() + barOrigin, "saveButton");
    printBox (bar.settingsButton.getBoundsInParent() + barOrigin, "settingsButton");
    printBox (bar.monitorDisplay.readout.getBoundsInParent() + barOrigin, "monitor.readout");
    printBox (bar.monitorDisplay.markers.getBoundsInParent() + barOrigin, "monitor.markers");

    const auto editorOnScreen = editor.getScreenPosition();
    const auto printItems = [&] (const juce::String& prefix)
    {
        for (auto* window : openedWindows (editor))
            for (auto* item : window->getChildren())
                if (auto* handler = item->getAccessibilityHandler(); handler != nullptr && item->isVisible())
                    printBox (item->getScreenBounds() - editorOnScreen, prefix + handler->getTitle());
    };

    bar.presetBrowser.showPresetMenu();
    printItems ("menu.");
    juce::PopupMenu::dismissAllActiveMenus();
    pumpFor (50);

    bar.showSettingsMenu();
    printItems ("settings.");
}

/** Runs the demo loop once through the processor at 48 kHz, so that its meters have readings. */
void playDemoLoop (OstrelAudioProcessor& processor)
{
    constexpr int blockSize = 512;
    auto loop = DemoLoop::render();
    processor.setPlayConfigDetails (2, 2, DemoLoop::sampleRate, blockSize);
    processor.prepareToPlay (DemoLoop::sampleRate, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < loop.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (loop.getArrayOfWritePointers(), 2, start,
                                        juce::jmin (blockSize, loop.getNumSamples() - start));
        processor.processBlock (block, midi);
    }
}
} // namespace

int renderEditorSnapshot (int argc, char** argv)
{
#if JUCE_LINUX
    XSetErrorHandler (ignoreXError);
#endif

    juce::String open, preset, outputPath;
    bool layout = false, meter = false, delta = false, match = false, menuBarOnly = false;

    for (int i = 2; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--layout")
            layout = true;
        else if (arg == "--open" && i + 1 < argc)
            open = argv[++i];
        else if (arg == "--preset" && i + 1 < argc)
            preset = argv[++i];
        else if (arg == "--meter")
            meter = true;
        else if (arg == "--delta")
            delta = true;
        else if (arg == "--match")
            match = true;
        else if (arg == "--menu-bar")
            menuBarOnly = true;
        else if (! arg.startsWith ("--") && outputPath.isEmpty())
            outputPath = arg;
        else
            return usage ("unknown or incomplete option: " + arg);
    }

    const juce::StringArray openings { "", "menu", "settings", "save", "rename", "overwrite", "delete", "success" };

    if (! openings.contains (open))
        return usage ("cannot open " + open);

    if (layout != outputPath.isEmpty()
        || (layout && (open.isNotEmpty() || preset.isNotEmpty() || meter || delta || match || menuBarOnly)))
        return usage (layout ? "--layout takes no output file and no other option" : "no output file given");

    if (menuBarOnly && open.isNotEmpty())
        return usage ("--menu-bar shows the bar alone, without --open");

    if (preset.isNotEmpty() && ! OstrelAudioProcessor::factoryPresetNames.contains (preset))
        return usage ("unknown factory preset: " + preset);

#if JUCE_LINUX
    // Without a display JUCE opens no windows, and the editor would be captured as one pixel.
    if (auto* display = XOpenDisplay (nullptr))
    {
        XCloseDisplay (display);
    }
    else
    {
        std::cerr << "ostrel-snapshot --editor needs an X display (set DISPLAY, or run it under xvfb-run)\n";
        return 1;
    }
#endif

    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (outputPath);
    const auto home = juce::File::createTempFile ("ostrel-snapshot-home");
    home.createDirectory();
    useAsHome (home);

    int result = 0;
    {
        OstrelAudioProcessor processor;

        for (auto* name : { "Bass Weight", "Drums A", "Vocal Lead" })
            processor.saveUserPreset (name);

        if (preset.isNotEmpty())
            processor.applyFactoryPreset (preset);
        else
            processor.setParamValue ("shape", 64.0f); // the current preset shows as modified

        if (meter)
        {
            processor.setLoudnessMeter (true);
            playDemoLoop (processor);
        }

        std::unique_ptr<OstrelAudioProcessorEditor> editor (
            dynamic_cast<OstrelAudioProcessorEditor*> (processor.createEditor()));
        editor->setTopLeftPosition (40, 40);
        editor->getControlPanel().timerCallback(); // one poll, so the selectors show the parameters

        auto& bar = editor->getMenuBar();

        // Opening the editor switched delta listening and Match loudness off.
        if (delta || match)
        {
            processor.setDeltaListening (delta);
            processor.setMatchLoudness (match);
            bar.monitorDisplay.followOptions();
        }

        if (layout)
        {
            printLayout (*editor);
            editor.reset();
            pumpFor (100);
            home.deleteRecursively();
            return 0;
        }

        if (open == "menu")
            bar.presetBrowser.showPresetMenu();
        else if (open == "settings")
            bar.showSettingsMenu();
        else if (open == "save")
            bar.presetBrowser.showSavePresetDialog();
        else if (open == "rename")
            bar.presetBrowser.showRenamePresetDialog ("Drums A");
        else if (open == "overwrite")
            bar.presetBrowser.saveUserPresetWithOverwritePrompt ("Drums A");
        else if (open == "delete")
            bar.presetBrowser.confirmDeletePreset ("Drums A");
        else if (open == "success")
            bar.presetBrowser.showSuccessMessage ("Success", "Preset \"Drums A\" has been saved.");

        // The editor and everything it opened, each at its place on screen. Menus and dialogs open
        // synchronously and are captured at once: on a bare X server the process is never the
        // active one, and an open menu then closes within milliseconds.
        const auto origin = editor->getScreenPosition();
        auto area = menuBarOnly ? bar.getBoundsInParent() : editor->getLocalBounds();
        const auto windows = openedWindows (*editor);

        for (auto* w : windows)
            area = area.getUnion (w->getScreenBounds() - origin);

        juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        {
            juce::Graphics g (image);
            g.drawImageAt (editor->createComponentSnapshot (editor->getLocalBounds()), -area.getX(), -area.getY());

            for (auto* w : windows)
            {
                const auto at = w->getScreenPosition() - origin - area.getPosition();
                g.drawImageAt (w->createComponentSnapshot (w->getLocalBounds()), at.x, at.y);
            }
        }

        output.deleteFile();
        juce::FileOutputStream stream (output);
        juce::PNGImageFormat png;

        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        {
            std::cerr << "cannot write " << output.getFullPathName() << "\n";
            result = 1;
        }
        else
        {
            std::cout << "wrote " << output.getFullPathName() << " (" << area.getWidth() << " x " << area.getHeight()
                      << ", editor " << editor->getWidth() << " x " << editor->getHeight() << ")\n";
        }

        // Closing the editor closes what it opened; let that finish before the processor goes.
        editor.reset();
        pumpFor (100);
    }

    home.deleteRecursively();
    return result;
}
