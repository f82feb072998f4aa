// ostrel-snapshot: renders Ostrel's control panel into a PNG file.
//
//   ostrel-snapshot [options] output.png
//     --size WxH              panel size in pixels (default 1187x712, the panel of the default editor)
//     --bypassed              render with power off
//     --true-peak             with the true-peak ceiling on (the ceiling reads in dBTP)
//     --preset NAME           apply a factory preset (it switches power on); repeatable
//     --set ID=VALUE          set a parameter in its own units (dB, percent, choice index); repeatable
//     --meters IL,IR,OL,OR,C  fixed meter levels 0 … 1: input left/right, output left/right, clip amount
//
//   Parameter options apply in the order given, so --set after --preset changes the preset's value.
//
//   ostrel-snapshot --editor [--open menu|settings|save|rename|overwrite|delete|success]
//                   [--preset NAME] [--meter] [--delta] [--match] [--menu-bar] output.png
//     the whole editor at the size the display gives it, optionally with the preset menu or a
//     dialog open (needs a display; see EditorSnapshot.h); with a factory preset applied, with the
//     loudness meter on and the demo loop played through once, with delta listening or Match
//     loudness on (its gain at 0 dB), or the menu bar alone
//   ostrel-snapshot --editor --layout
//     where the editor's controls and the preset menu's items are, as "X Y W H NAME" lines
//
//   ostrel-snapshot --curves output.png         the three clipper curves at a few shape values
//   ostrel-snapshot --signal-flow output.png    the processing chain
//   ostrel-snapshot --clean-spectrum output.png a test tone through Classic and Clean clipping
//     the manual's pictures (see ManualPictures.h)

#include "EditorSnapshot.h"
#include "ManualPictures.h"
#include "gui/ControlPanel.h"
#include "gui/EmbeddedFont.h"
#include "state/ParameterTable.h"

#include <iostream>
#include <optional>

namespace
{
int usage (const juce::String& problem)
{
    std::cerr << problem << "\n"
              << "usage: ostrel-snapshot [--size WxH] [--bypassed] [--true-peak] [--preset NAME]... "
                 "[--set ID=VALUE]... [--meters IL,IR,OL,OR,C] output.png\n"
                 "       ostrel-snapshot --editor [--open WHAT] [--preset NAME] [--meter] [--delta] [--match] "
                 "[--menu-bar] "
                 "output.png\n"
                 "       ostrel-snapshot --curves|--signal-flow|--clean-spectrum output.png\n";
    return 2;
}

std::optional<juce::Point<int>> parseSize (const juce::String& text)
{
    const auto w = text.upToFirstOccurrenceOf ("x", false, true);
    const auto h = text.fromFirstOccurrenceOf ("x", false, true);

    if (! w.containsOnly ("0123456789") || ! h.containsOnly ("0123456789") || w.isEmpty() || h.isEmpty())
        return std::nullopt;

    const juce::Point<int> size (w.getIntValue(), h.getIntValue());

    if (size.x < 1 || size.y < 1 || size.x > 8192 || size.y > 8192)
        return std::nullopt;

    return size;
}

int writePng (const juce::Image& image, const juce::String& path)
{
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return 1;
    }

    std::cout << "wrote " << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // Every picture, the manual's too, draws its text with the plug-in's embedded font.
    const juce::SharedResourcePointer<EmbeddedFontDefault> embeddedFont;

    if (argc > 1 && juce::String (argv[1]) == "--editor")
        return renderEditorSnapshot (argc, argv);

    if (argc > 1
        && (juce::String (argv[1]) == "--curves" || juce::String (argv[1]) == "--signal-flow"
            || juce::String (argv[1]) == "--clean-spectrum"))
    {
        if (argc != 3)
            return usage (juce::String (argv[1]) + " takes one output file");

        const juce::String picture (argv[1]);
        return writePng (picture == "--curves"        ? ManualPictures::clipperCurves()
                         : picture == "--signal-flow" ? ManualPictures::signalFlow()
                                                      : ManualPictures::cleanClippingSpectrum(),
                         argv[2]);
    }

    OstrelAudioProcessor processor;
    juce::Point<int> size (1187, 712);
    std::array<float, 5> meters {};
    juce::String outputPath;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const auto hasValue = i + 1 < argc;

        if (arg == "--size" && hasValue)
        {
            const auto parsed = parseSize (argv[++i]);

            if (! parsed)
                return usage ("bad size: " + juce::String (argv[i]));

            size = *parsed;
        }
        else if (arg == "--bypassed")
        {
            processor.setParamValue ("power", 0.0f);
        }
        else if (arg == "--true-peak")
        {
            processor.setTruePeakCeiling (true);
        }
        else if (arg == "--preset" && hasValue)
        {
            const juce::String name (argv[++i]);

            if (! OstrelAudioProcessor::factoryPresetNames.contains (name))
                return usage ("unknown factory preset: " + name
                              + " (one of: " + OstrelAudioProcessor::factoryPresetNames.joinIntoString (", ") + ")");

            processor.applyFactoryPreset (name);
        }
        else if (arg == "--set" && hasValue)
        {
            const juce::String assignment (argv[++i]);
            const auto id = assignment.upToFirstOccurrenceOf ("=", false, false);
            const auto value = assignment.fromFirstOccurrenceOf ("=", false, false);

            const auto row = Parameters::indexOf (id.toRawUTF8());

            if (row == Parameters::count || value.isEmpty())
                return usage ("bad parameter assignment: " + assignment);

            const auto& parameter = Parameters::table[row];

            if (! Parameters::isInRange (parameter, value.getFloatValue()))
                return usage ("the value " + value + " of " + id + " is out of range ("
                              + juce::String (parameter.minimum) + " to " + juce::String (parameter.maximum) + ")");

            processor.setParamValue (id, value.getFloatValue());
        }
        else if (arg == "--meters" && hasValue)
        {
            const auto values = juce::StringArray::fromTokens (argv[++i], ",", "");

            if (values.size() != (int) meters.size())
                return usage ("--meters takes five comma-separated levels");

            for (size_t m = 0; m < meters.size(); ++m)
            {
                const auto level = values[(int) m].trim();
                meters[m] = level.getFloatValue();

                if (! level.containsAnyOf ("0123456789") || ! level.containsOnly ("0123456789.")
                    || level.indexOf (".") != level.lastIndexOf (".") || meters[m] > 1.0f)
                    return usage ("--meters takes levels from 0 to 1, got " + values[(int) m]);
            }
        }
        else if (! arg.startsWith ("--") && outputPath.isEmpty())
        {
            outputPath = arg;
        }
        else
        {
            return usage ("unknown or incomplete option: " + arg);
        }
    }

    if (outputPath.isEmpty())
        return usage ("no output file given");

    processor.inputLevel[0] = meters[0];
    processor.inputLevel[1] = meters[1];
    processor.outputLevel[0] = meters[2];
    processor.outputLevel[1] = meters[3];
    processor.clipAmount = meters[4];

    OstrelGUI panel (processor);
    panel.setSize (size.x, size.y);
    panel.timerCallback(); // one poll, so the selectors show the parameters

    // The panel is opaque, so its snapshot comes without an alpha channel; the file keeps one.
    return writePng (
        panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB),
        outputPath);
}
