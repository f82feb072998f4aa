/*
 * Builds the two texts ostrel-render prints for people: the full help for --help and the one-line
 * form of an error. The help is assembled on each call, and its --set entry lists the parameter
 * IDs read from Parameters::table, so that list follows the table rather than being written out by
 * hand. errorLine wraps any message in the same prefix and ends it with the pointer to the help.
 */
#include "Usage.h"

#include "state/ParameterTable.h"

namespace
{
// Appended to every error line so that each failure names the way to the help text.
const juce::String helpHint = "try 'ostrel-render --help'";
} // namespace

juce::String usageText()
{
    // Filled in table order, so --help shows the IDs in the order the table defines them.
    juce::StringArray ids;

    for (const auto& row : Parameters::table)
        ids.add (row.id);

    // The adjacent literals join at compile time into two blocks. The run-time `+` with the joined
    // IDs turns the whole expression into a juce::String, which is what lets the second block of
    // literals be appended. The IDs sit after an indent of the width of the option column and
    // before the newline that ends that entry.
    return "Usage: ostrel-render [options] [FILE...]\n"
           "\n"
           "Runs each FILE (WAV, AIFF, FLAC or Ogg Vorbis; - reads any of them from standard input) through\n"
           "Ostrel as a host would and reports the loudness of the input beside the output. Without FILE it\n"
           "renders a built-in drum-and-bass demo loop. An option's value may also follow it after = (--jobs=2,\n"
           "--set=mode=hard) or, for -o and -j, directly (-j2, -oout.wav).\n"
           "\n"
           "  -o, --output FILE    where to write (.wav, .aif/.aiff or .flac); - writes WAV to standard output\n"
           "                       and the report to standard error\n"
           "  -o, --output DIR/    write NAME-ostrel.EXT for each input into an existing folder\n"
           "                       (default: NAME-ostrel.EXT beside each input, one or several, in the input's\n"
           "                       format; WAV for Ogg Vorbis; ostrel-demo.wav for the demo)\n"
           "  -y, --overwrite      replace existing outputs (refused without it)\n"
           "  --preset NAME        apply a factory preset\n"
           "  --user-preset NAME   load one of your saved presets\n"
           "  --set ID=VALUE       set a parameter in its own units (dB, percent) or a choice by name or whole\n"
           "                       index (mode=punch, oversampling=8x, power=off); a value outside the range\n"
           "                       is refused, with --plugin too, where the bundle's parameter names also\n"
           "                       work. IDs (see --list-parameters):\n"
           "                       "
           + ids.joinIntoString (", ")
           + "\n"
             "  --bits 16|24|32      sample format of the output: 16 or 24-bit integer (default 24), 32 is\n"
             "                       float (WAV only; FLAC takes 16 or 24)\n"
             "  --float              the same as --bits 32\n"
             "  --no-dither          no TPDF dither at 16 bits (on by default, seeded: renders repeat exactly)\n"
             "  --true-peak          hold the ceiling in true peak (between the samples), not only the samples\n"
             "  --clean              clip the clean (anti-aliased) way, not the classic one; built-in only\n"
             "  --delta              write only what the clipping takes off (the curve, the ceiling and, with\n"
             "                       --true-peak, its stage), with the same latency; built-in processor only\n"
             "  --match-loudness     turn the output down by the loudness the processing adds, as the editor's\n"
             "                       Match loudness does (a listening aid, not a master); built-in only\n"
             "  --target-lufs L      choose the input gain (INPUT) that brings the output within 0.1 LU of L\n"
             "                       LUFS, in at most 12 passes; nothing is written when no gain reaches it\n"
             "  -j, --jobs N         render N files at once (default: one per core)\n"
             "  --block N            process in blocks of N samples (default 512)\n"
             "  --plugin BUNDLE      render through a VST3 bundle instead of the built-in processor\n"
             "  --json               print the report as one JSON object (an array for several files)\n"
             "  --list-parameters    list every parameter: ID, name, range, default and unit\n"
             "  --list-presets       list the factory presets and your own\n"
             "  --version            print the version\n"
             "  -h, --help           show this text\n"
             "\n"
             "Exit status: 0 written, 1 the render failed unexpectedly, 2 a bad option, preset, parameter or\n"
             "value, 3 a missing, unreadable, unsupported or damaged input, 4 an output that cannot be written\n"
             "(standard output closed early included) or already exists, 5 a plug-in bundle that cannot be\n"
             "loaded or run, 128 + signal when interrupted (130 for Ctrl-C), 6 a loudness target that no input\n"
             "gain reaches. With several files, the highest of their statuses.\n";
}

// For example, errorLine ("no input") gives "ostrel-render: error: no input; try 'ostrel-render
// --help'". Every message gets the same prefix and hint, so callers pass only the bare message.
juce::String errorLine (const juce::String& message) { return "ostrel-render: error: " + message + "; " + helpHint; }
