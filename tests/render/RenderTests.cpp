// Runs the ostrel-render binary as a user would and checks what it writes and reports.
#include "PluginProcessor.h"
#include "state/ParameterTable.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

// POSIX leaves the declaration of environ to the program. Passing it to posix_spawn gives the
// renderer the test's environment unchanged, home folder included, which the user presets saved by
// the tests depend on.
extern char** environ;

namespace
{
// Exit code -1 stands for a renderer that could not be started or did not exit normally. Standard
// output is kept twice, as text for reports and as raw bytes for audio written to "-".
struct RunResult
{
    int exitCode = -1;
    juce::String out, err;
    juce::MemoryBlock outBytes; // stdout as written, for a sound file on it
};

/** Starts ostrel-render with the given arguments, stdout and stderr going to files in folder,
    stdin coming from a file when one is given.
*/
pid_t startRenderer (const juce::File& folder, const juce::StringArray& args, const juce::File& stdinFile = {})
{
    // The capture files have fixed names in the test folder, so only one renderer per folder may
    // run between startRenderer and finishRenderer; a second one would truncate and share the same
    // files.
    const auto outFile = folder.getChildFile ("stdout.txt"), errFile = folder.getChildFile ("stderr.txt");

    // The binary's path is both the file spawned and argv[0].
    std::vector<std::string> argv { OSTREL_RENDER_PATH };
    for (const auto& a : args)
        argv.push_back (a.toStdString());

    // The char pointers point into argv's strings, which stay alive until posix_spawn has copied
    // them. The trailing null ends the list, as exec-style calls require.
    std::vector<char*> pointers;
    for (auto& a : argv)
        pointers.push_back (a.data());
    pointers.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // These actions run in the child before the program starts. Descriptors 1 and 2 open onto the
    // capture files, and O_TRUNC clears any text a previous run left.
    posix_spawn_file_actions_addopen (&actions, 1, outFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC,
                                      0644);
    posix_spawn_file_actions_addopen (&actions, 2, errFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC,
                                      0644);
    // A default-constructed File means no redirection, so the renderer inherits the test's own
    // standard input.
    if (stdinFile != juce::File())
        posix_spawn_file_actions_addopen (&actions, 0, stdinFile.getFullPathName().toRawUTF8(), O_RDONLY, 0);

    pid_t pid = 0;
    // When the spawn fails, pid becomes -1, and finishRenderer then skips waitpid and keeps exit
    // code -1.
    if (posix_spawn (&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ) != 0)
        pid = -1;

    posix_spawn_file_actions_destroy (&actions);
    return pid;
}

/** Waits for a renderer started by startRenderer and collects its exit code and output. */
RunResult finishRenderer (const juce::File& folder, pid_t pid)
{
    RunResult result;

    // The guard matters because waitpid with -1 would wait for any child at all.
    if (pid > 0)
    {
        int status = 0;
        waitpid (pid, &status, 0);
        // A renderer killed by a signal shows as -1 here, not as 128 + signal. An expected 128 +
        // signal status can therefore only come from the renderer exiting with that status itself.
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    const auto outFile = folder.getChildFile ("stdout.txt"), errFile = folder.getChildFile ("stderr.txt");
    // The text form serves reports and messages. outBytes keeps the exact bytes so that audio sent
    // to standard output can be compared byte for byte.
    result.out = outFile.loadFileAsString();
    outFile.loadFileAsData (result.outBytes);
    result.err = errFile.loadFileAsString();
    // Deleting the capture files lets the next run in the folder start fresh, and keeps them out
    // of the before/after listFolder comparisons.
    outFile.deleteFile();
    errFile.deleteFile();
    return result;
}

/** Runs ostrel-render with the given arguments, stdout and stderr captured apart. */
RunResult runRenderer (const juce::File& folder, const juce::StringArray& args, const juce::File& stdinFile = {})
{
    // Blocks until the renderer exits, so callers see its output files complete.
    return finishRenderer (folder, startRenderer (folder, args, stdinFile));
}

// Writes 32-bit float WAV so that test signals reach the renderer without rounding. ASSERT
// failures return early from this void function and leave no file behind to read.
void writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    // Removes any older file first; JUCE's file output stream appends to an existing file rather
    // than replacing it.
    file.deleteFile();
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned) audio.getNumChannels(), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    // A JUCE writer owns its stream only once it has been created, so ownership is handed over
    // after the null check. Until then the unique_ptr still deletes the stream.
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

// Reads a whole file into a float buffer. When no registered format can read it, the result is an
// empty buffer and sampleRate is left as the caller set it.
juce::AudioBuffer<float> readAudio (const juce::File& file, double& sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return {};

    // The int casts assume short test files.
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    sampleRate = reader->sampleRate;
    return audio;
}

/** Noise over a low sine, loud enough for the clipper to work. */
juce::AudioBuffer<float> testSignal (int numChannels, int numSamples, double sampleRate)
{
    juce::AudioBuffer<float> audio (numChannels, numSamples);
    juce::Random random (7);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (c, i,
                             0.7f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 90.0 * i / sampleRate)
                                 + 0.3f * (random.nextFloat() * 2.0f - 1.0f));

    return audio;
}

// Each test gets its own fresh temporary folder, and TearDown deletes it with everything in it.
// Renders, capture files and listings all live in this folder.
class RenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("ostrel-render-test", "");
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    /** Every file and folder below the test folder, hidden ones included, sorted. */
    juce::String listFolder() const
    {
        // The first search skips hidden entries. The second search adds the names that start with
        // a dot, which is how the renderer's temporary outputs are named, so a leftover temporary
        // shows up in the before/after comparisons.
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles,
                                                    true, "*", juce::File::FollowSymlinks::no))
            names.add (f.getRelativePathFrom (folder));
        for (const auto& f :
             folder.findChildFiles (juce::File::findFilesAndDirectories, true, ".*", juce::File::FollowSymlinks::no))
            names.add (f.getRelativePathFrom (folder));
        // Sorting makes the listing independent of the order the file system returns entries in.
        names.sort (false);
        return names.joinIntoString (" | ");
    }

    juce::File folder;
};
} // namespace

// The renderer's output must equal, sample for sample, what processBlock gives for the same
// settings and block size, once the processor's latency is skipped.
TEST_F (RenderTest, OutputEqualsProcessBlockShiftedByTheLatency)
{
    // oversampling and mode are choice indices. They are passed the same way to the renderer's
    // --set and to setParamValue.
    struct Case
    {
        int channels;
        int oversampling;
        int mode;
        int block;
        const char* preset = "";
        const char* userPreset = "";
        bool delta = false;
        bool truePeak = false;
        bool match = false;
        bool clean = false;
    };

    // A user preset in the test's home folder, which the renderer shares.
    {
        // The processor saves its preset and is destroyed before any render runs, so the renderer
        // finds the preset by name among the user's presets.
        OstrelAudioProcessor author;
        author.setParamValue ("mode", 0.0f);
        author.setParamValue ("shape", 75.0f);
        author.setParamValue ("mix", 60.0f);
        ASSERT_TRUE (author.saveUserPreset ("Render Test"));
    }

    // The cases mix mono and stereo, every oversampling index and mode, and block sizes such as
    // 100 and 200 that are not powers of two. Presets and the four switches are combined so that
    // each path is taken at least once.
    const Case cases[] = { { 2, 2, 2, 512 },
                           { 2, 0, 0, 256 },
                           { 1, 3, 1, 100 },
                           { 2, 1, 2, 64 },
                           { 2, 2, 2, 512, "Punchy Drums" },
                           { 1, 1, 0, 128, "", "Render Test" },
                           { 2, 2, 1, 512, "", "", true },
                           { 1, 0, 2, 100, "Punchy Drums", "", true, true },
                           { 2, 2, 2, 256, "Parallel Smash", "", false, false, true },
                           { 2, 3, 0, 200, "", "", false, false, false, true },
                           { 1, 1, 1, 64, "Punchy Drums", "", true, true, false, true } };
    const double rate = 44100.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("channels " + std::to_string (c.channels) + ", oversampling " + std::to_string (c.oversampling)
                      + ", block " + std::to_string (c.block) + ", preset " + c.preset + c.userPreset
                      + (c.delta ? ", delta" : "") + (c.truePeak ? ", true peak" : "") + (c.match ? ", match" : "")
                      + (c.clean ? ", clean" : ""));

        // 9001 samples is not a multiple of any block size used, so the last block is partial.
        // With 512 it is 17 whole blocks plus 297 samples.
        const auto input = testSignal (c.channels, 9001, rate);
        const auto inFile = folder.getChildFile ("in.wav"), outFile = folder.getChildFile ("out.wav");
        writeFloatWav (inFile, input, rate);

        // --float makes the output 32-bit float so the comparison can be exact. --json gives
        // latencySamples, and -y lets each case overwrite the previous case's out.wav.
        juce::StringArray args {
            inFile.getFullPathName(), "-o", outFile.getFullPathName(), "-y", "--float", "--json", "--block",
            juce::String (c.block)
        };

        // In the reference run the processor applies the preset before the --set values. For the
        // outputs to match, the renderer must apply them in the same order.
        if (*c.preset != 0)
            args.addArray ({ "--preset", c.preset });
        else if (*c.userPreset != 0)
            args.addArray ({ "--user-preset", c.userPreset });

        args.addArray ({ "--set", "oversampling=" + juce::String (c.oversampling), "--set",
                         "mode=" + juce::String (c.mode), "--set", "input=6" });

        if (c.delta)
            args.add ("--delta");

        if (c.truePeak)
            args.add ("--true-peak");

        if (c.match)
            args.add ("--match-loudness");

        if (c.clean)
            args.add ("--clean");

        const auto run = runRenderer (folder, args);
        ASSERT_EQ (run.exitCode, 0) << run.err;

        // The same input through processBlock, in the same blocks, followed by silence.
        OstrelAudioProcessor processor;
        // The processor is given the input's own channel count, as the renderer would be.
        const auto set = c.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (processor.setBusesLayout (layout));

        if (*c.preset != 0)
        {
            processor.applyFactoryPreset (c.preset);
        }
        else if (*c.userPreset != 0)
        {
            ASSERT_TRUE (processor.loadUserPreset (c.userPreset));
        }

        processor.setParamValue ("oversampling", (float) c.oversampling);
        processor.setParamValue ("mode", (float) c.mode);
        processor.setParamValue ("input", 6.0f);
        processor.setDeltaListening (c.delta);
        processor.setTruePeakCeiling (c.truePeak);
        processor.setMatchLoudness (c.match);
        processor.setCleanClipping (c.clean);
        // The rate and block size are set before prepareToPlay so that the processor prepares for
        // exactly the block size the renderer was given.
        processor.setRateAndBufferSizeDetails (rate, c.block);
        processor.prepareToPlay (rate, c.block);

        // The input is padded with at least 200 samples of silence and rounded up to whole blocks,
        // so the delayed output can be read up to index 9000 + latency. With block 512: 9201 / 512
        // = 17, plus 1 gives 18 blocks, or 9216 samples.
        const int blocks = (input.getNumSamples() + 200) / c.block + 1;
        juce::AudioBuffer<float> expected (c.channels, blocks * c.block);
        // The padding must be silence, because the renderer's tail after the input is also fed
        // silence.
        expected.clear();
        for (int ch = 0; ch < c.channels; ++ch)
            expected.copyFrom (ch, 0, input, ch, 0, input.getNumSamples());

        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            // Each view points into expected at the block's offset, and processBlock works in
            // place, so expected ends up holding the processed signal block by block.
            juce::AudioBuffer<float> view (expected.getArrayOfWritePointers(), c.channels, b * c.block, c.block);
            processor.processBlock (view, midi);
        }

        const int latency = processor.getLatencySamples();
        // Latency appears exactly when oversampling or the true-peak ceiling is on.
        EXPECT_EQ (latency > 0, c.oversampling > 0 || c.truePeak);
        EXPECT_EQ ((int) juce::JSON::parse (run.out)["latencySamples"], latency);

        double outRate = 0.0;
        const auto output = readAudio (outFile, outRate);
        EXPECT_EQ (outRate, rate);
        ASSERT_EQ (output.getNumChannels(), c.channels);
        // The rendered file has the input's length: the renderer drops the latency at the start
        // and the padding at the end.
        ASSERT_EQ (output.getNumSamples(), input.getNumSamples());

        int mismatches = 0;
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
                mismatches += output.getSample (ch, i) != expected.getSample (ch, i + latency) ? 1 : 0;

        EXPECT_EQ (mismatches, 0);
    }
}

// Loading the built plug-in bundle with --plugin must give the same bytes and the same report as
// the processor compiled into the renderer.
TEST_F (RenderTest, RenderingThroughTheBuiltBundleEqualsTheBuiltInProcessorPresetsAndCeilingIncluded)
{
    const double rate = 48000.0;
    const auto inFile = folder.getChildFile ("in.wav");
    writeFloatWav (inFile, testSignal (2, 20000, rate), rate);

    {
        // The user preset also moves the ceiling, master and lowProtect, so a preset that fails to
        // reach the bundle would change the output.
        OstrelAudioProcessor author;
        author.setParamValue ("ceiling", -3.5f);
        author.setParamValue ("master", -2.0f);
        author.setParamValue ("lowProtect", 90.0f);
        ASSERT_TRUE (author.saveUserPreset ("Bundle Test"));
    }

    // Both renders use block 300 and overwrite their files. The lambda returns the parsed report
    // and the written bytes.
    const auto render = [&] (const juce::String& name, const juce::StringArray& extra)
    {
        const auto outFile = folder.getChildFile (name);
        auto args = juce::StringArray {
            inFile.getFullPathName(), "-o", outFile.getFullPathName(), "-y", "--float", "--json", "--block", "300"
        };
        args.addArray (extra);
        const auto run = runRenderer (folder, args);
        EXPECT_EQ (run.exitCode, 0) << run.err;
        juce::MemoryBlock bytes;
        outFile.loadFileAsData (bytes);
        return std::make_pair (juce::JSON::parse (run.out), bytes);
    };

    struct Case
    {
        const char* name;
        juce::StringArray builtIn, bundle;
    };

    // The presets used to fail with "unknown preset" and the ceiling to read 0 dB through the
    // bundle, and its parameters were found by host name only.
    const Case cases[] = {
        { "host names",
          { "--set", "oversampling=3", "--set", "shape=80" },
          { "--set", "Oversampling=3", "--set", "Shape=80" } },
        { "factory preset", { "--preset", "Punchy Drums" }, { "--preset", "Punchy Drums" } },
        { "user preset and IDs",
          { "--user-preset", "Bundle Test", "--set", "edge=30" },
          { "--user-preset", "Bundle Test", "--set", "edge=30" } },
        { "IDs",
          { "--set", "lowProtect=80", "--set", "ceiling=-4" },
          { "--set", "lowProtect=80", "--set", "ceiling=-4" } },
        { "choices by name and by index",
          { "--set", "mode=punch", "--set", "oversampling=2X", "--set", "power=On" },
          { "--set", "Mode=2", "--set", "oversampling=1", "--set", "power=1" } },
        { "choices by index and by name",
          { "--set", "mode=1", "--set", "oversampling=3" },
          { "--set", "mode=HARD", "--set", "Oversampling=8x" } },
    };

    // Each case spells the same settings in two ways. Host names can stand for IDs, and choices
    // can be given by name in any letter case or by index. Going by the --list-parameters rows,
    // "punch" is Mode index 2, "2X" is oversampling index 1, "HARD" is 1 and "8x" is 3.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto builtIn = render ("built-in.wav", c.builtIn);
        auto bundleArgs = c.bundle;
        // Only the second render goes through the bundle; everything else is the same.
        bundleArgs.addArray ({ "--plugin", OSTREL_RENDER_BUNDLE });
        const auto bundle = render ("bundle.wav", bundleArgs);

        // A 20000-frame stereo float file holds about 160000 bytes, so this bound only guards
        // against a failed or empty render that would make both outputs equal trivially.
        EXPECT_GT (builtIn.second.getSize(), (size_t) 20000);
        EXPECT_TRUE (bundle.second == builtIn.second) << "the bundle's output differs from the built-in processor's";

        // The whole report but the names and the speed, the ceiling and the share at it included.
        auto* builtInReport = builtIn.first.getDynamicObject();
        auto* bundleReport = bundle.first.getDynamicObject();
        ASSERT_NE (builtInReport, nullptr);
        ASSERT_NE (bundleReport, nullptr);
        // A ceiling of exactly 0 dB in the report would show that the bundle's ceiling value was
        // not read.
        EXPECT_NE ((double) builtIn.first["ceilingDbfs"], 0.0);

        // Only the built-in processor's report has its loudness meter's readings.
        EXPECT_TRUE (builtIn.first.hasProperty ("meter"));
        EXPECT_FALSE (bundle.first.hasProperty ("meter"));
        // These report fields are expected to differ between the two runs: output names, processor
        // name, speed, and the meter that only the built-in processor has.
        const juce::StringArray differing { "outputFile", "processor", "speedRealTime", "meter" };

        for (const auto& property : builtInReport->getProperties())
        {
            if (differing.contains (property.name.toString()))
                continue;

            // Values are compared as JSON text, so numbers must agree to the digit and nested
            // objects must match in full.
            EXPECT_EQ (juce::JSON::toString (property.value),
                       juce::JSON::toString (bundleReport->getProperty (property.name)))
                << property.name.toString();
        }
    }
}

// Each bad command line must exit with its category's status and print its message, print nothing
// on standard output, and leave the folder exactly as it was.
TEST_F (RenderTest, BadInputGivesItsMessageAndExitCodeAndLeavesNoFile)
{
    const auto good = folder.getChildFile ("good.wav");
    writeFloatWav (good, testSignal (2, 4800, 48000.0), 48000.0);
    // Three kinds of bad input: a file with a .wav name that holds text, a folder with a .wav
    // name, and a plain file used below as if it were a folder.
    folder.getChildFile ("notes.wav").replaceWithText ("these are not samples");
    folder.getChildFile ("a folder.wav").createDirectory();
    const auto aFile = folder.getChildFile ("plain-file");
    aFile.replaceWithText ("x");

    const auto out = folder.getChildFile ("out.wav").getFullPathName();
    const auto goodPath = good.getFullPathName();

    struct Case
    {
        const char* name;
        juce::StringArray args;
        int exitCode;
        const char* message;
    };

    // Going by the help text's list of statuses, 2 is a bad option, 3 a missing or unreadable
    // input, 4 an output problem and 5 a plug-in bundle problem. Several cases pair a bundle with
    // a switch that only the built-in processor takes. /proc is used as a folder that cannot be
    // written to.
    const Case cases[] = {
        { "missing input",
          { folder.getChildFile ("missing.wav").getFullPathName(), "-o", out },
          3,
          "input file not found" },
        { "input is a folder",
          { folder.getChildFile ("a folder.wav").getFullPathName(), "-o", out },
          3,
          "is a folder" },
        { "unknown format",
          { folder.getChildFile ("notes.wav").getFullPathName(), "-o", out },
          3,
          "unknown or unsupported audio format" },
        { "unknown preset", { goodPath, "-o", out, "--preset", "Punchy Drum" }, 2, "unknown preset" },
        { "unknown user preset",
          { goodPath, "-o", out, "--user-preset", "Nobody's" },
          2,
          "unknown or unreadable user preset" },
        { "unknown parameter ID", { goodPath, "-o", out, "--set", "loudness=3" }, 2, "unknown parameter ID" },
        { "value not a number", { goodPath, "-o", out, "--set", "input=loud" }, 2, "is not a number" },
        { "not a choice",
          { goodPath, "-o", out, "--set", "mode=loud" },
          2,
          "the value of mode is not a number or one of its choices (Soft, Hard, Punch): \"loud\"" },
        { "value out of range", { goodPath, "-o", out, "--set", "ceiling=3" }, 2, "out of range" },
        { "bad block size", { goodPath, "-o", out, "--block", "0" }, 2, "--block expects" },
        { "unknown option", { goodPath, "-o", out, "--loud" }, 2, "unknown option" },
        { "true peak with a bundle",
          { goodPath, "-o", out, "--plugin", OSTREL_RENDER_BUNDLE, "--true-peak" },
          2,
          "--true-peak applies to the built-in processor only" },
        { "clean with a bundle",
          { goodPath, "-o", out, "--plugin", OSTREL_RENDER_BUNDLE, "--clean" },
          2,
          "--clean applies to the built-in processor only" },
        { "delta with a bundle",
          { goodPath, "-o", out, "--plugin", OSTREL_RENDER_BUNDLE, "--delta" },
          2,
          "--delta applies to the built-in processor only" },
        { "match loudness with a bundle",
          { goodPath, "-o", out, "--plugin", OSTREL_RENDER_BUNDLE, "--match-loudness" },
          2,
          "--match-loudness applies to the built-in processor only" },
        { "loudness target with delta",
          { goodPath, "-o", out, "--target-lufs", "-9", "--delta" },
          2,
          "--target-lufs sets the master's loudness; it does not go with --delta" },
        { "loudness target with match loudness",
          { goodPath, "-o", out, "--target-lufs", "-9", "--match-loudness" },
          2,
          "--target-lufs sets the master's loudness; it does not go with --match-loudness" },
        { "unknown output format",
          { goodPath, "-o", folder.getChildFile ("out.mp3").getFullPathName() },
          2,
          "unknown output format" },
        { "missing output folder",
          { goodPath, "-o", folder.getChildFile ("nowhere/out.wav").getFullPathName() },
          4,
          "output folder does not exist" },
        { "output folder is a file",
          { goodPath, "-o", aFile.getChildFile ("out.wav").getFullPathName() },
          4,
          "output folder is a file" },
        { "output folder not writable",
          { goodPath, "-o", "/proc/ostrel-out.wav" },
          4,
          "output folder is not writable" },
        { "several inputs into one file",
          { goodPath, goodPath, "-o", out },
          2,
          "several inputs need -o to name a folder" },
        { "standard input without -o", { "-" }, 2, "standard input (-) needs -o" },
        { "missing output folder for several files",
          { goodPath, "-o", folder.getChildFile ("nowhere").getFullPathName() + "/" },
          4,
          "output folder does not exist" },
        { "bad bit depth", { goodPath, "-o", out, "--bits", "20" }, 2, "--bits expects 16, 24 or 32" },
        { "float FLAC",
          { goodPath, "-o", folder.getChildFile ("out.flac").getFullPathName(), "--bits", "32" },
          2,
          "32-bit float is written to WAV files only" },
        { "missing plug-in bundle",
          { goodPath, "-o", out, "--plugin", folder.getChildFile ("No.vst3").getFullPathName() },
          5,
          "plug-in bundle not found" },
    };

    // The lambda captures the fixture so listings can be taken before and after each run.
    const auto listing = [this] { return listFolder(); };
    const auto before = listing();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = runRenderer (folder, c.args);
        EXPECT_EQ (run.exitCode, c.exitCode);
        EXPECT_TRUE (run.err.contains (c.message)) << run.err;
        // Every error message ends with the same hint pointing to --help.
        EXPECT_TRUE (run.err.trimEnd().endsWith ("; try 'ostrel-render --help'")) << run.err;
        EXPECT_TRUE (run.out.isEmpty()) << run.out;
        // The listing must not change, so a failing run leaves no output and no hidden temporary
        // behind.
        EXPECT_EQ (listing(), before);
        // /proc lies outside the test folder, so the listing cannot show it; its check is made
        // directly.
        EXPECT_FALSE (juce::File ("/proc/ostrel-out.wav").exists());
    }

    // A failed run leaves an existing output as it was.
    const auto existing = folder.getChildFile ("keep.wav");
    existing.replaceWithText ("keep me");
    // Even with -y, a value error is found before any writing, so the existing file keeps its
    // text.
    const auto run = runRenderer (folder, { goodPath, "-o", existing.getFullPathName(), "-y", "--set", "input=loud" });
    EXPECT_EQ (run.exitCode, 2);
    EXPECT_EQ (existing.loadFileAsString(), "keep me");
}

// Bad values must be refused with the same message whether or not --plugin is given, and switches
// given a value through = must be refused.
TEST_F (RenderTest, ValuesRefusedWithoutABundleAreRefusedThroughItAndSwitchesTakeNoValue)
{
    const auto good = folder.getChildFile ("good.wav");
    writeFloatWav (good, testSignal (2, 4800, 48000.0), 48000.0);
    const auto goodPath = good.getFullPathName(), out = folder.getChildFile ("out.wav").getFullPathName();

    struct Case
    {
        const char* name;
        juce::StringArray args;
        int exitCode;
        juce::String message;
        bool throughTheBundleToo;
    };

    // Through --plugin these were clamped or rounded by the bundle and the render exited 0;
    // without it the fractional choices were rounded, so mode=1.5 gave Punch.
    const Case cases[] = {
        { "ceiling above its range",
          { goodPath, "-o", out, "--set", "ceiling=5" },
          2,
          "the value 5 of ceiling is out of range (-12 to 0)",
          true },
        { "choice past the last",
          { goodPath, "-o", out, "--set", "mode=7" },
          2,
          "the value 7 of mode is out of range (0 to 2)",
          true },
        { "percent above its range",
          { goodPath, "-o", out, "--set", "shape=150" },
          2,
          "the value 150 of shape is out of range (0 to 100)",
          true },
        { "gain below its range",
          { goodPath, "-o", out, "--set", "input=-99" },
          2,
          "the value -99 of input is out of range (-24 to 24)",
          true },
        { "fractional choice",
          { goodPath, "-o", out, "--set", "mode=1.5" },
          2,
          "the value of mode is a whole index from 0 to 2 or one of its choices (Soft, Hard, Punch), not \"1.5\"",
          true },
        { "fractional toggle",
          { goodPath, "-o", out, "--set", "power=0.5" },
          2,
          "the value of power is a whole index from 0 to 1 or one of its choices (Off, On), not \"0.5\"",
          true },
        { "fractional choice given with =",
          { goodPath, "-o", out, "--set=oversampling=2.5" },
          2,
          "the value of oversampling is a whole index from 0 to 3 or one of its choices (Off, 2x, 4x, 8x), not \"2.5\"",
          true },
        { "switch given a value",
          { goodPath, "-o", out, "--json=1" },
          2,
          "option --json takes no value, got \"--json=1\"",
          false },
        { "short switch given a value", { goodPath, "-o", out, "-y=1" }, 2, "unknown option -y=1", false },
        { "empty value after =", { goodPath, "--output=" }, 2, "option --output needs a value", false },
        { "missing input into a missing folder",
          { folder.getChildFile ("missing.wav").getFullPathName(), "-o",
            folder.getChildFile ("nowhere").getFullPathName() + "/" },
          3,
          "input file not found: " + folder.getChildFile ("missing.wav").getFullPathName(),
          false },
    };

    const auto before = listFolder();

    for (const auto& c : cases)
        for (const bool bundle : { false, true })
        {
            // Option-syntax and input errors are not tied to the processor, so they are run only
            // without the bundle.
            if (bundle && ! c.throughTheBundleToo)
                continue;

            SCOPED_TRACE (juce::String (c.name) + (bundle ? ", through the bundle" : ""));
            auto args = c.args;

            if (bundle)
                args.addArray ({ "--plugin", OSTREL_RENDER_BUNDLE });

            const auto run = runRenderer (folder, args);
            EXPECT_EQ (run.exitCode, c.exitCode);
            // The whole of standard error is compared, so the renderer may print nothing but this
            // single line: the prefix, the message, the hint and a newline.
            EXPECT_EQ (run.err, "ostrel-render: error: " + c.message + "; try 'ostrel-render --help'\n");
            EXPECT_TRUE (run.out.isEmpty()) << run.out;
            // The listing must not change, so no refused run writes out.wav or a temporary.
            EXPECT_EQ (listFolder(), before);
            // Deleting out.wav keeps a case that wrongly rendered from making the later cases'
            // listings differ.
            juce::File (out).deleteFile(); // so that a wrong render fails only its own case
        }
}

// Each option with a value must render identically whether the value follows as the next argument,
// after =, or joined to a short option.
TEST_F (RenderTest, OptionValuesAfterEqualsOrJoinedToAShortOptionRenderAsWhenGivenApart)
{
    const auto input = folder.getChildFile ("in.wav");
    // A second: long enough for the loudness target's measurement.
    writeFloatWav (input, testSignal (2, 48000, 48000.0), 48000.0);

    {
        OstrelAudioProcessor author;
        author.setParamValue ("shape", 90.0f);
        ASSERT_TRUE (author.saveUserPreset ("Forms Test"));
    }

    struct Case
    {
        const char* name;
        // "OUT/" is replaced with the run's own folder and a trailing slash, which makes -o name a
        // folder.
        juce::StringArray apart, joined; // OUT/ stands for the run's output folder
    };

    // Each of these was refused as an unknown option.
    const Case cases[] = {
        { "-jN", { "-j", "1", "-o", "OUT/" }, { "-j1", "-o", "OUT/" } },
        { "--jobs=N", { "--jobs", "2", "-o", "OUT/" }, { "--jobs=2", "-o", "OUT/" } },
        { "--output=DIR/", { "--output", "OUT/" }, { "--output=OUT/" } },
        { "-oDIR/", { "-o", "OUT/" }, { "-oOUT/" } },
        { "--set=ID=VALUE", { "--set", "mode=hard", "-o", "OUT/" }, { "--set=mode=hard", "-o", "OUT/" } },
        { "the other options with a value",
          { "--bits", "16", "--block", "300", "--target-lufs", "-12", "--user-preset", "Forms Test", "-o", "OUT/" },
          { "--bits=16", "--block=300", "--target-lufs=-12", "--user-preset=Forms Test", "-o", "OUT/" } },
        { "--preset= and --plugin=",
          { "--preset", "Punchy Drums", "--plugin", OSTREL_RENDER_BUNDLE, "-o", "OUT/" },
          { "--preset=Punchy Drums", "--plugin=" OSTREL_RENDER_BUNDLE, "-o", "OUT/" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::array<juce::MemoryBlock, 2> written;

        for (size_t form = 0; form < written.size(); ++form)
        {
            // Each form gets its own folder, so both runs write the same default name,
            // in-ostrel.wav, and the two files can be compared.
            const auto into = folder.getChildFile (form == 0 ? "apart" : "joined");
            ASSERT_TRUE (into.createDirectory());
            // The input always comes first and the case's options follow it.
            juce::StringArray args { input.getFullPathName() };

            for (const auto& arg : form == 0 ? c.apart : c.joined)
                args.add (arg.replace ("OUT/", into.getFullPathName() + "/"));

            const auto run = runRenderer (folder, args);
            EXPECT_EQ (run.exitCode, 0) << run.err;
            // The output name is the input's name with "-ostrel" added.
            EXPECT_TRUE (into.getChildFile ("in-ostrel.wav").loadFileAsData (written[form]));
            // Removing the folder lets the next case create it again.
            into.deleteRecursively();
        }

        // 4800 × 2 × 2 bytes is a small floor; a second of 48 kHz stereo holds far more. It only
        // guards against two empty or failed renders comparing equal.
        EXPECT_GT (written[0].getSize(), (size_t) 4800 * 2 * 2);
        EXPECT_TRUE (written[0] == written[1]) << "the joined form rendered something else";
    }
}

// A renderer whose standard output is closed must exit with the output status 4 and say why,
// instead of being killed by SIGPIPE.
TEST_F (RenderTest, ClosingStandardOutputEarlyGivesOutputStatusFourInsteadOfDyingOfSigpipe)
{
    const auto input = folder.getChildFile ("in.wav");
    writeFloatWav (input, testSignal (2, 4800, 48000.0), 48000.0);

    /** Runs ostrel-render into a pipe whose reader has gone, as `ostrel-render … | head` leaves
        it, with SIGPIPE at its default as a shell starts a program; a signal shows as the shell's
        128 + signal.
    */
    // The copy of standard input goes to TMPDIR: here, inside the test folder.
    const auto temporaries = folder.getChildFile ("temporaries");
    // Only the TMPDIR given here is passed on; any TMPDIR inherited from the test is dropped so
    // the child sees a single value. Pointing it inside the test folder lets listFolder see the
    // copy of standard input if it is left behind.
    ASSERT_TRUE (temporaries.createDirectory());
    std::vector<std::string> environment { "TMPDIR=" + temporaries.getFullPathName().toStdString() };
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::strncmp (*variable, "TMPDIR=", 7) != 0)
            environment.emplace_back (*variable);

    // The pointer list must end with a null, as the environment argument of posix_spawn requires.
    std::vector<char*> environmentPointers;
    for (auto& variable : environment)
        environmentPointers.push_back (variable.data());
    environmentPointers.push_back (nullptr);

    const auto runIntoClosedPipe = [&] (const juce::StringArray& args, const juce::File& stdinFile)
    {
        std::vector<std::string> argv { OSTREL_RENDER_PATH };
        for (const auto& a : args)
            argv.push_back (a.toStdString());

        std::vector<char*> pointers;
        for (auto& a : argv)
            pointers.push_back (a.data());
        pointers.push_back (nullptr);

        // The read end is closed at once, so the first write to the other end fails with EPIPE
        // and, at the default disposition, raises SIGPIPE.
        int ends[2];
        EXPECT_EQ (pipe (ends), 0);
        close (ends[0]);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // The write end becomes the child's standard output, and the original descriptor is then
        // closed in the child so only descriptor 1 refers to the pipe.
        posix_spawn_file_actions_adddup2 (&actions, ends[1], 1);
        posix_spawn_file_actions_addclose (&actions, ends[1]);
        posix_spawn_file_actions_addopen (&actions, 2, folder.getChildFile ("stderr.txt").getFullPathName().toRawUTF8(),
                                          O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (stdinFile != juce::File())
            posix_spawn_file_actions_addopen (&actions, 0, stdinFile.getFullPathName().toRawUTF8(), O_RDONLY, 0);

        // POSIX_SPAWN_SETSIGDEF resets SIGPIPE to its default in the child, whatever the test
        // process inherited, as a shell does when it starts a program. Only a renderer that
        // handles the broken pipe itself can then exit with 4.
        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        sigset_t defaults;
        sigemptyset (&defaults);
        sigaddset (&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault (&attributes, &defaults);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF);

        pid_t pid = 0;
        const bool started =
            posix_spawn (&pid, argv[0].c_str(), &actions, &attributes, pointers.data(), environmentPointers.data())
            == 0;
        // The parent closes its copy of the write end, leaving the child as the pipe's only
        // writer.
        close (ends[1]);
        posix_spawn_file_actions_destroy (&actions);
        posix_spawnattr_destroy (&attributes);

        RunResult result;
        int status = 0;

        if (started && waitpid (pid, &status, 0) == pid)
            result.exitCode = WIFSIGNALED (status) ? 128 + WTERMSIG (status) : WEXITSTATUS (status);

        const auto errFile = folder.getChildFile ("stderr.txt");
        result.err = errFile.loadFileAsString();
        errFile.deleteFile();
        return result;
    };

    struct Case
    {
        const char* name;
        juce::StringArray args;
        juce::File stdinFile;
        const char* message;
    };

    // The cases cover audio to "-" with no input (the demo), audio read from "-" and written to
    // "-", and a text report or the parameter list on standard output; the latter two have their
    // own message.
    const Case cases[] = {
        { "the demo's audio",
          { "-o", "-" },
          {},
          "standard output was closed before the whole output was written to it" },
        { "standard input's audio",
          { "-", "-o", "-" },
          input,
          "standard output was closed before the whole output was written to it" },
        { "a file's report",
          { input.getFullPathName(), "-o", folder.getChildFile ("out.wav").getFullPathName() },
          {},
          "standard output was closed before everything was written to it" },
        { "the parameter list",
          { "--list-parameters" },
          {},
          "standard output was closed before everything was written to it" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = listFolder();
        const auto run = runIntoClosedPipe (c.args, c.stdinFile);
        // Status 4 is the output status, the same used for the other output failures.
        EXPECT_EQ (run.exitCode, 4);
        EXPECT_TRUE (run.err.contains ("ostrel-render: error: " + juce::String (c.message))) << run.err;

        // The audio leaves no file, nor the copy of standard input: it was going to standard
        // output only.
        if (c.args.contains ("-"))
        {
            // The folder listing includes the temporaries folder, so any copy of standard input
            // left there would change it.
            EXPECT_EQ (listFolder(), before);
        }
    }
}

// With a loudness target the renderer makes several passes. The progress bar must spread them over
// the whole bar instead of going from 0 to 100% within the first pass's twelfth.
TEST_F (RenderTest, TheProgressBarOfALoudnessSearchMovesOnWithEachPassInsteadOfStayingInTheFirstTwelfth)
{
    // The bar goes to a terminal only: standard error is a pseudo-terminal here.
    const int terminal = posix_openpt (O_RDWR | O_NOCTTY);
    ASSERT_GE (terminal, 0);
    // grantpt and unlockpt must succeed before the pseudo-terminal's other end can be opened by
    // the child.
    ASSERT_EQ (grantpt (terminal), 0);
    ASSERT_EQ (unlockpt (terminal), 0);
    const std::string terminalName = ptsname (terminal);

    const auto outFile = folder.getChildFile ("stdout.txt");
    const std::vector<std::string> argv { OSTREL_RENDER_PATH,
                                          "--target-lufs",
                                          "-10",
                                          "--json",
                                          "-o",
                                          folder.getChildFile ("out.wav").getFullPathName().toStdString() };
    std::vector<char*> pointers;
    // const_cast is needed only because posix_spawn takes char* const[]; the strings themselves
    // are not changed.
    for (const auto& a : argv)
        pointers.push_back (const_cast<char*> (a.c_str()));
    pointers.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, outFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC,
                                      0644);
    // The terminal end becomes the child's standard error. O_NOCTTY keeps it from becoming the
    // child's controlling terminal.
    posix_spawn_file_actions_addopen (&actions, 2, terminalName.c_str(), O_RDWR | O_NOCTTY, 0);
    pid_t pid = 0;
    const bool started = posix_spawn (&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);

    // Read until the renderer closes the terminal, so that it never waits for room to write.
    std::string shown;
    char chunk[4096];

    // Reading as the renderer writes keeps the terminal's buffer from filling and blocking it. The
    // loop ends when read gives 0 or an error, which happens once the child's end is closed.
    for (ssize_t count; started && (count = read (terminal, chunk, sizeof (chunk))) > 0;)
        shown.append (chunk, (size_t) count);

    close (terminal);
    int status = 0;
    ASSERT_TRUE (started);
    ASSERT_EQ (waitpid (pid, &status, 0), pid);
    // The captured text is printed on failure, so a crash or error message is visible.
    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << shown;

    const auto report = juce::JSON::parse (outFile.loadFileAsString());
    // With fewer than two passes the bar could not show movement across twelfths, so the test
    // needs at least two.
    const int passes = report["targetPasses"];
    ASSERT_GE (passes, 2) << outFile.loadFileAsString();

    // The percentages the bar showed, in order: each pass fills its twelfth after the ones before.
    std::vector<int> percentages;
    // Each redraw starts with a carriage return. The number just before a trailing % is taken as
    // that redraw's percentage.
    for (const auto& line : juce::StringArray::fromTokens (juce::String (shown), "\r", ""))
        if (line.trimEnd().endsWithChar ('%'))
            percentages.push_back (
                line.trimEnd().dropLastCharacters (1).fromLastOccurrenceOf (" ", false, false).getIntValue());

    ASSERT_FALSE (percentages.empty()) << shown;
    EXPECT_TRUE (std::is_sorted (percentages.begin(), percentages.end())) << shown;
    // After p passes the bar must be within the p-th twelfth. For 3 passes the final value lies
    // between 200 / 12 = 16 and (300 + 11) / 12 = 25.
    EXPECT_GE (percentages.back(), (passes - 1) * 100 / 12) << shown;
    EXPECT_LE (percentages.back(), (passes * 100 + 11) / 12) << shown;
}

TEST_F (RenderTest, HelpNamesEveryParameterIdAndExitStatusAndVersionPrintsTheVersion)
{
    const auto help = runRenderer (folder, { "--help" });
    EXPECT_EQ (help.exitCode, 0);
    // An ID followed by a comma or a newline counts as named in full, so "mode" is not found
    // inside a longer word.
    for (const auto& row : Parameters::table)
        EXPECT_TRUE (help.out.contains (juce::String (row.id) + ",")
                     || help.out.contains (juce::String (row.id) + "\n"))
            << row.id;
    // Each exit status must appear in the help text with the start of its description.
    for (const auto* status : { "0 written", "1 the render failed", "2 a bad option", "3 a missing", "4 an output",
                                "5 a plug-in bundle", "128 + signal", "6 a loudness target" })
        EXPECT_TRUE (help.out.contains (status)) << status;

    // The parameters with their ranges or choices and defaults; the presets, the user's included.
    const auto parameters = runRenderer (folder, { "--list-parameters" });
    EXPECT_EQ (parameters.exitCode, 0);
    const auto rows = juce::StringArray::fromLines (parameters.out.trimEnd());
    // One header row plus one row per parameter in the table.
    EXPECT_EQ (rows.size(), 1 + (int) Parameters::count);
    // The rows are matched whole, so the column layout, the choice lists with their indices and
    // the defaults must match exactly.
    for (const auto* expected : { "input         Input         -24 to 24                 0        dB",
                                  "mode          Mode          0 Soft, 1 Hard, 2 Punch   Punch",
                                  "oversampling  Oversampling  0 Off, 1 2x, 2 4x, 3 8x   4x" })
        EXPECT_TRUE (rows.contains (expected)) << parameters.out;

    {
        OstrelAudioProcessor author;
        // The processor is saved with its default settings just so that a user preset exists to be
        // listed.
        ASSERT_TRUE (author.saveUserPreset ("Listed Preset"));
    }
    const auto presets = runRenderer (folder, { "--list-presets" });
    EXPECT_EQ (presets.exitCode, 0);
    for (const auto& name : OstrelAudioProcessor::factoryPresetNames)
        EXPECT_TRUE (presets.out.contains ("\n  " + name + "\n")) << name;
    EXPECT_TRUE (presets.out.contains ("Your presets:\n  Listed Preset\n")) << presets.out;

    const auto version = runRenderer (folder, { "--version" });
    EXPECT_EQ (version.exitCode, 0);
    // OSTREL_TEST_VERSION is a string literal, joined to the text at compile time.
    EXPECT_EQ (version.out, "ostrel-render " OSTREL_TEST_VERSION "\n");
}

TEST_F (RenderTest, ReportMeasuresAOneKilohertzSineAtMinusTwentyDecibels)
{
    const double rate = 48000.0;
    // Six seconds of a 1 kHz sine at 0.1, which is a peak of -20 dBFS, in one channel.
    juce::AudioBuffer<float> sine (1, (int) (6 * rate));
    for (int i = 0; i < sine.getNumSamples(); ++i)
        sine.setSample (0, i, 0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate));

    const auto inFile = folder.getChildFile ("sine.wav"), outFile = folder.getChildFile ("sine-out.wav");
    writeFloatWav (inFile, sine, rate);

    const auto run = runRenderer (folder, { inFile.getFullPathName(), "-o", outFile.getFullPathName(), "--json" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    // Standard error is a file here, not a terminal, so it must stay empty: no progress bar and no
    // warnings.
    EXPECT_TRUE (run.err.isEmpty()) << "no progress bar when stderr is not a terminal: " << run.err;

    juce::var report;
    ASSERT_TRUE (juce::JSON::parse (run.out, report).wasOk()) << run.out;

    const auto& in = report["input"];
    // A full-scale 1 kHz sine in one channel measures about -3 LUFS, so one at -20 dBFS should
    // read about -23.
    EXPECT_NEAR ((double) in["integratedLufs"], -23.0, 0.1);
    EXPECT_NEAR ((double) in["samplePeakDbfs"], -20.0, 0.005);
    EXPECT_EQ ((int) report["channels"], 1);
    EXPECT_EQ ((double) report["sampleRate"], rate);
    // The loudness gain is the output's integrated loudness minus the input's, to within 1e-9.
    EXPECT_NEAR ((double) report["loudnessGainLu"],
                 (double) report["output"]["integratedLufs"] - (double) in["integratedLufs"], 1e-9);

    for (const auto* key : { "samplePeakDbfs", "truePeakDbtp", "integratedLufs", "loudnessRangeLu", "atCeilingShare" })
    {
        EXPECT_TRUE (in[key].isDouble()) << key;
        EXPECT_TRUE (report["output"][key].isDouble()) << key;
    }

    // The text report gives the same figures, one line each.
    const auto text = runRenderer (folder, { inFile.getFullPathName(), "-o", outFile.getFullPathName(), "-y" });
    ASSERT_EQ (text.exitCode, 0) << text.err;
    const auto lines = juce::StringArray::fromLines (text.out);
    // Returns the first line whose trimmed text starts with the label, or an empty string, which
    // makes the checks below fail.
    const auto line = [&] (const char* label)
    {
        for (const auto& l : lines)
            if (l.trim().startsWith (label))
                return l;
        return juce::String();
    };

    // The text report rounds the same integrated loudness the JSON gives to two decimals.
    EXPECT_TRUE (line ("Integrated (LUFS)").contains (juce::String ((double) in["integratedLufs"], 2))) << text.out;
    EXPECT_TRUE (line ("Sample peak (dBFS)").contains ("-20.00")) << text.out;
    for (const auto* label :
         { "True peak (dBTP)", "Loudness range (LU)", "Loudness gain (LU)", "At ceiling (%)", "Speed (x real time)" })
        EXPECT_TRUE (line (label).isNotEmpty()) << label;
}

TEST_F (RenderTest, TruePeakOptionHoldsTheDemoUnderItsCeilingAndSaysSo)
{
    const auto outFile = folder.getChildFile ("demo.wav");
    juce::var reports[2];

    // The same demo is rendered without and with --true-peak, and the two reports are kept for
    // comparison.
    for (const bool truePeak : { false, true })
    {
        juce::StringArray args { "--preset", "Punchy Drums", "-o", outFile.getFullPathName(), "-y", "--json" };
        if (truePeak)
            args.add ("--true-peak");

        const auto run = runRenderer (folder, args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        ASSERT_TRUE (juce::JSON::parse (run.out, reports[truePeak ? 1 : 0]).wasOk()) << run.out;
    }

    const auto& off = reports[0];
    const auto& on = reports[1];
    EXPECT_EQ (off["ceilingMode"].toString(), "samplePeak");
    EXPECT_EQ (on["ceilingMode"].toString(), "truePeak");
    // The true-peak ceiling adds latency.
    EXPECT_GT ((int) on["latencySamples"], (int) off["latencySamples"]);

    // The margin is the ceiling less the output's true peak: far over without the option, within
    // 0.05 dB of it (or under) with it.
    for (const auto* report : { &off, &on })
        EXPECT_NEAR ((double) (*report)["truePeakMarginDb"],
                     (double) (*report)["ceilingDbfs"] - (double) (*report)["output"]["truePeakDbtp"], 1e-9);
    // Without the option the true peak goes more than 2 dB above the ceiling. With it, the true
    // peak stays within 0.05 dB over the ceiling or goes under it.
    EXPECT_LT ((double) off["truePeakMarginDb"], -2.0);
    EXPECT_GT ((double) on["truePeakMarginDb"], -0.05);

    const auto text =
        runRenderer (folder, { "--preset", "Punchy Drums", "-o", outFile.getFullPathName(), "-y", "--true-peak" });
    ASSERT_EQ (text.exitCode, 0) << text.err;
    // With the option, the text report gives the ceiling in dBTP instead of dBFS.
    EXPECT_TRUE (text.out.contains ("ceiling -1.00 dBTP")) << text.out;
    EXPECT_TRUE (text.out.contains ("True peak margin (dB)")) << text.out;
}

TEST_F (RenderTest, CleanOptionSaysWhichClippingRan)
{
    const double rate = 48000.0;
    const auto inFile = folder.getChildFile ("in.wav"), outFile = folder.getChildFile ("out.wav");
    writeFloatWav (inFile, testSignal (2, 4800, rate), rate);

    for (const bool clean : { false, true })
    {
        SCOPED_TRACE (clean ? "clean" : "classic");
        juce::StringArray args { inFile.getFullPathName(), "-o", outFile.getFullPathName(), "-y" };
        if (clean)
            args.add ("--clean");

        const auto text = runRenderer (folder, args);
        ASSERT_EQ (text.exitCode, 0) << text.err;
        // The note "clean clipping" must appear in the text report exactly when --clean was given.
        EXPECT_EQ (text.out.contains ("ceiling -1.00 dBFS, clean clipping"), clean) << text.out;

        args.add ("--json");
        const auto json = runRenderer (folder, args);
        ASSERT_EQ (json.exitCode, 0) << json.err;
        // The JSON report names the clipping that ran: "clean" or "classic".
        EXPECT_EQ (juce::JSON::parse (json.out)["clipping"].toString(), clean ? "clean" : "classic") << json.out;
    }
}

TEST_F (RenderTest, TheMetersReadingsAgreeWithTheReportsOutputFigures)
{
    const auto outFile = folder.getChildFile ("demo.wav");
    const auto run =
        runRenderer (folder, { "--preset", "Punchy Drums", "-o", outFile.getFullPathName(), "-y", "--json" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    juce::var report;
    ASSERT_TRUE (juce::JSON::parse (run.out, report).wasOk()) << run.out;

    // The meter readings come from the built-in processor's loudness meter. They must agree within
    // 0.1 with the figures the report measures on the output.
    const auto& meter = report["meter"];
    ASSERT_TRUE (meter.isObject()) << run.out;
    EXPECT_NEAR ((double) meter["integratedLufs"], (double) report["output"]["integratedLufs"], 0.1);
    EXPECT_NEAR ((double) meter["truePeakDbtp"], (double) report["output"]["truePeakDbtp"], 0.1);
    EXPECT_NEAR ((double) meter["loudnessGainLu"], (double) report["loudnessGainLu"], 0.1);
    // The demo loop is steady, so its last 3 s read close to the whole.
    EXPECT_NEAR ((double) meter["shortTermLufs"], (double) meter["integratedLufs"], 3.0);
}

TEST_F (RenderTest, SamplesThatAreNotAudioAreCountedAndHeardAsSilence)
{
    const double rate = 48000.0;
    // Halving the signal keeps its samples well inside full scale, so the damaged samples are the
    // only ones out of range.
    auto clean = testSignal (2, 48000, rate);
    clean.applyGain (0.5f);

    // NaN, both infinities and a finite sample far beyond any audio level, each where the clean
    // signal has silence.
    const std::pair<int, float> damage[] = { { 1000, std::numeric_limits<float>::quiet_NaN() },
                                             { 2000, std::numeric_limits<float>::infinity() },
                                             { 3000, -std::numeric_limits<float>::infinity() },
                                             { 4000, 1.0e30f } };
    auto damaged = clean;
    for (const auto& [index, value] : damage)
    {
        // Setting the clean signal to zero at the four damaged indices makes it exactly what the
        // renderer should hear in their place.
        clean.setSample (1, index, 0.0f);
        damaged.setSample (1, index, value);
    }

    const auto cleanFile = folder.getChildFile ("clean.wav"), damagedFile = folder.getChildFile ("damaged.wav");
    writeFloatWav (cleanFile, clean, rate);
    writeFloatWav (damagedFile, damaged, rate);

    const auto render = [&] (const juce::File& in, const char* outName, bool json)
    {
        juce::StringArray args { in.getFullPathName(), "-o", folder.getChildFile (outName).getFullPathName(), "-y",
                                 "--float" };
        if (json)
            args.add ("--json");
        return runRenderer (folder, args);
    };

    const auto cleanRun = render (cleanFile, "clean-out.wav", true);
    const auto damagedRun = render (damagedFile, "damaged-out.wav", true);
    ASSERT_EQ (cleanRun.exitCode, 0) << cleanRun.err;
    ASSERT_EQ (damagedRun.exitCode, 0) << damagedRun.err;
    // All four damaged samples are counted in one warning.
    EXPECT_TRUE (damagedRun.err.contains ("warning: 4 input sample(s) are not audio")) << damagedRun.err;

    const auto cleanReport = juce::JSON::parse (cleanRun.out), damagedReport = juce::JSON::parse (damagedRun.out);
    // NaN and the two infinities count as non-finite. 1e30 is finite, so it counts as out of range
    // instead.
    EXPECT_EQ ((int) damagedReport["input"]["nonFiniteSamples"], 3);
    EXPECT_EQ ((int) damagedReport["input"]["outOfRangeSamples"], 1);
    // No non-finite sample reaches the output.
    EXPECT_EQ ((int) damagedReport["output"]["nonFiniteSamples"], 0);
    EXPECT_EQ ((int) cleanReport["input"]["nonFiniteSamples"], 0);

    // Every figure is the clean signal's, and so is the output, sample for sample.
    for (const auto* side : { "input", "output" })
        for (const auto* key :
             { "samplePeakDbfs", "truePeakDbtp", "integratedLufs", "loudnessRangeLu", "atCeilingShare" })
        {
            SCOPED_TRACE (juce::String (side) + " " + key);
            ASSERT_TRUE (damagedReport[side][key].isDouble());
            // The figures are compared exactly, so the damaged samples must have no effect on any
            // measurement.
            EXPECT_EQ ((double) damagedReport[side][key], (double) cleanReport[side][key]);
        }

    juce::MemoryBlock cleanOut, damagedOut;
    folder.getChildFile ("clean-out.wav").loadFileAsData (cleanOut);
    folder.getChildFile ("damaged-out.wav").loadFileAsData (damagedOut);
    // The output files must be identical byte for byte, so the damaged samples are replaced by
    // silence before processing.
    EXPECT_TRUE (cleanOut == damagedOut);

    // The text report names both counts.
    const auto text = render (damagedFile, "damaged-out.wav", false);
    ASSERT_EQ (text.exitCode, 0) << text.err;
    EXPECT_TRUE (text.out.contains ("Non-finite samples")) << text.out;
    EXPECT_TRUE (text.out.contains ("Beyond +120 dBFS")) << text.out;
    // Non-finite values must not be printed as "inf" in the text report.
    EXPECT_FALSE (text.out.contains ("inf")) << text.out;
}

TEST_F (RenderTest, AFlacWhoseHeaderClaimsHoursIsRefusedWithoutWritingAnything)
{
    // A short FLAC file whose STREAMINFO then claims 335,544,320 frames (1.9 hours at 48 kHz).
    const double rate = 48000.0;
    // Half a second of 48 kHz stereo, written as 16-bit FLAC.
    const auto input = folder.getChildFile ("damaged.flac");
    {
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            flac.createWriterFor (input.createOutputStream().release(), rate, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        const auto audio = testSignal (2, 24000, rate);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }

    juce::MemoryBlock bytes;
    ASSERT_TRUE (input.loadFileAsData (bytes));
    auto* data = static_cast<juce::uint8*> (bytes.getData());
    const juce::uint64 claimed = 335544320;
    // STREAMINFO's 36-bit total sample count starts in the low 4 bits of byte 21, after the 4-byte
    // "fLaC" marker, the 4-byte block header and 13 bytes of other fields. 335544320 is below
    // 2^32, so the top nibble becomes 0 and bytes 22 to 25 take the value big-endian. At 48 kHz it
    // is 6990.5 s, or about 1.9 h.
    data[21] = (juce::uint8) ((data[21] & 0xf0) | (claimed >> 32));
    for (int i = 0; i < 4; ++i)
        data[22 + i] = (juce::uint8) (claimed >> (24 - 8 * i));
    ASSERT_TRUE (input.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto before = listFolder();
    const auto run =
        runRenderer (folder, { input.getFullPathName(), "-o", folder.getChildFile ("out.wav").getFullPathName() });
    // The damaged header counts as an input problem, status 3. 24000 frames at 48 kHz is the 0.50
    // s the message gives.
    EXPECT_EQ (run.exitCode, 3);
    EXPECT_TRUE (run.err.contains ("the input is damaged: its header claims 335544320 frames (1.9 h) of audio, but "
                                   "its data holds only 24000 frames (0.50 s)"))
        << run.err;
    // The claimed length must be checked before any output or temporary file is created.
    EXPECT_EQ (listFolder(), before);
}

TEST_F (RenderTest, AnInterruptedRenderRemovesItsTemporaryFileAndExitsWithTheSignalStatus)
{
    // Three minutes of quiet noise at 8x oversampling in small blocks: long enough to be stopped
    // while it writes.
    const double rate = 48000.0;
    const auto input = folder.getChildFile ("long.flac");
    {
        // 180 s of quiet mono noise as FLAC. With 8x oversampling and 32-sample blocks the render
        // runs long enough to be stopped while it writes.
        juce::AudioBuffer<float> audio (1, (int) (180 * rate));
        juce::Random random (3);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (0, i, 0.01f * (random.nextFloat() - 0.5f));

        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            flac.createWriterFor (input.createOutputStream().release(), rate, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }

    const auto output = folder.getChildFile ("out.wav");
    // This existing output must survive every interrupted render.
    output.replaceWithText ("an older render");

    // A second signal ends the program at once, in the middle of its cleanup at worst. Two kinds,
    // since a second signal of the same kind sent at once would merge with the first.
    const std::vector<int> signalSequences[] = { { SIGINT }, { SIGTERM }, { SIGINT, SIGTERM } };

    // The sequences are a lone SIGINT, a lone SIGTERM, and SIGINT followed at once by SIGTERM.
    for (const auto& signals : signalSequences)
    {
        SCOPED_TRACE (signals[0]);
        SCOPED_TRACE (signals.size());
        const auto before = listFolder();
        const auto pid = startRenderer (folder, { input.getFullPathName(), "-o", output.getFullPathName(), "-y",
                                                  "--set", "oversampling=3", "--block", "32" });
        ASSERT_GT (pid, 0);

        // Wait for the hidden temporary output to fill, then stop the render.
        const auto hiddenFileWithData = [&]
        {
            // A hidden file over 100000 bytes shows that the temporary output is being written, so
            // the signal arrives while writing and not before it starts.
            for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, ".*"))
                if (f.getSize() > 100000)
                    return true;
            return false;
        };

        // 600 tries of 50 ms gives up after 30 s.
        for (int tries = 0; tries < 600 && ! hiddenFileWithData(); ++tries)
            juce::Thread::sleep (50);

        ASSERT_TRUE (hiddenFileWithData()) << "the render wrote nothing within 30 s";

        // All the signals in a sequence are sent back to back, so the second can arrive during the
        // cleanup the first started.
        for (const int signalNumber : signals)
            kill (pid, signalNumber);

        const auto run = finishRenderer (folder, pid);

        // After two signals the exit status depends on when the second one lands, so only single
        // signals have their status checked.
        if (signals.size() == 1)
        {
            // finishRenderer reports -1 for a death by signal, so 128 + signal here means the
            // renderer caught the signal, cleaned up and exited with that status itself.
            EXPECT_EQ (run.exitCode, 128 + signals[0]) << run.err;
            EXPECT_TRUE (run.err.contains ("interrupted by SIG")) << run.err;
        }

        // In every sequence, including the double one, the temporary must be gone and nothing else
        // may be added.
        EXPECT_EQ (listFolder(), before);
        EXPECT_EQ (output.loadFileAsString(), "an older render");
    }
}

TEST_F (RenderTest, TheHiddenTemporaryThatSigkillLeavesIsDeletedByTheNextRenderIntoItsFolder)
{
    // SIGKILL cannot be caught: the hidden temporary output stays behind. The next render into the
    // folder deletes it, and keeps temporaries whose process still runs and files not its own.
    const double rate = 48000.0;
    const auto input = folder.getChildFile ("long.wav");
    {
        // A minute of quiet noise, long enough for the render to be killed mid-write.
        juce::AudioBuffer<float> audio (1, (int) (60 * rate));
        juce::Random random (5);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (0, i, 0.01f * (random.nextFloat() - 0.5f));
        writeFloatWav (input, audio, rate);
    }

    const auto outputs = folder.getChildFile ("out");
    ASSERT_TRUE (outputs.createDirectory());
    // Lists only the dot-named files directly in the output folder, sorted, which are where the
    // temporaries appear.
    const auto hiddenFiles = [&]
    {
        juce::StringArray names;
        for (const auto& f : outputs.findChildFiles (juce::File::findFiles, false, ".*"))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    };

    const auto pid =
        startRenderer (folder, { input.getFullPathName(), "-o", outputs.getChildFile ("a.wav").getFullPathName(),
                                 "--set", "oversampling=3", "--block", "32" });
    ASSERT_GT (pid, 0);

    // SIGKILL waits until a temporary exists, or for 30 s at most.
    for (int tries = 0; tries < 600 && hiddenFiles().isEmpty(); ++tries)
        juce::Thread::sleep (50);

    kill (pid, SIGKILL);
    // Waiting for the killed process also removes it from the process table, so its pid no longer
    // belongs to a running process.
    finishRenderer (folder, pid);
    const auto left = hiddenFiles();
    ASSERT_EQ (left.size(), 1) << "the killed render left no temporary";
    // A temporary's name is a dot, the output's stem, ".ostrel-render-", the writing process's pid
    // and a dash.
    EXPECT_TRUE (left[0].startsWith (".a.ostrel-render-" + juce::String (pid) + "-")) << left[0];

    // A temporary of this (running) process, and hidden files that are no temporaries of ours.
    const juce::StringArray kept { ".b.ostrel-render-" + juce::String (getpid()) + "-1a2b3c4d.wav", ".notes.txt",
                                   ".c.ostrel-render-" + juce::String (pid) + "-not-hex.wav" };
    for (const auto& name : kept)
        ASSERT_TRUE (outputs.getChildFile (name).replaceWithText ("keep"));

    const auto shortInput = folder.getChildFile ("short.wav");
    writeFloatWav (shortInput, testSignal (1, 4800, rate), rate);
    const auto run =
        runRenderer (folder, { shortInput.getFullPathName(), "-o", outputs.getChildFile ("d.wav").getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    auto expected = kept;
    expected.sort (false);
    // Only the killed render's temporary is gone; every kept name is still there.
    EXPECT_EQ (hiddenFiles(), expected);
    EXPECT_TRUE (outputs.getChildFile ("d.wav").existsAsFile());
}

TEST_F (RenderTest, EveryOutputFormatHoldsTheSameSamples)
{
    const double rate = 44100.0;
    const auto inFile = folder.getChildFile ("in.wav");
    // The input is float, so any difference between outputs would come from the formats and not
    // from the input.
    writeFloatWav (inFile, testSignal (2, 30000, rate), rate);

    juce::AudioBuffer<float> reference;

    // ".aif" and ".aiff" are both accepted as AIFF.
    for (const auto* name : { "out.wav", "out.aif", "out.aiff", "out.flac" })
    {
        SCOPED_TRACE (name);
        const auto outFile = folder.getChildFile (name);
        // No bit depth is given, so each format gets the renderer's default, 24 bits according to
        // the comment below.
        const auto run = runRenderer (folder, { inFile.getFullPathName(), "-o", outFile.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.err;

        double outRate = 0.0;
        const auto output = readAudio (outFile, outRate);
        EXPECT_EQ (outRate, rate);
        ASSERT_EQ (output.getNumSamples(), 30000);

        // All three formats store 24-bit samples, so they read back as the same values.
        if (reference.getNumSamples() == 0)
            reference = output;

        int mismatches = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < output.getNumSamples(); ++i)
                mismatches += output.getSample (c, i) != reference.getSample (c, i) ? 1 : 0;

        EXPECT_EQ (mismatches, 0);
    }
}

/** Writes integer samples, given right-justified at the file's bit depth, as they are. */
void writeIntegerFile (const juce::File& file, juce::AudioFormat& format, int bits,
                       const std::vector<std::vector<int>>& channels, double sampleRate)
{
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
        file.createOutputStream().release(), sampleRate, (unsigned) channels.size(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);

    std::vector<std::vector<int>> leftJustified (channels);
    std::vector<const int*> pointers;
    for (auto& channel : leftJustified)
    {
        for (auto& sample : channel)
            sample = (int) ((unsigned) sample << (32 - bits));
        pointers.push_back (channel.data());
    }
    pointers.push_back (nullptr);

    // The first channel's length sets the frame count; every channel made by makeInput has the
    // same length.
    ASSERT_TRUE (writer->write (pointers.data(), (int) channels[0].size()));
}

/** A file's integer samples, right-justified at its bit depth. */
std::vector<std::vector<int>> readIntegers (const juce::File& file)
{
    // Reads a file's integer samples back without converting them to float, which is what makes
    // the bypass comparison exact.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return {};

    const auto length = (size_t) reader->lengthInSamples;
    std::vector<std::vector<int>> channels (reader->numChannels, std::vector<int> (length));
    std::vector<int*> pointers;
    for (auto& channel : channels)
        pointers.push_back (channel.data());

    // With false, leftover channels are not filled with copies. Integer formats return
    // left-justified values.
    reader->read (pointers.data(), (int) pointers.size(), 0, (int) length, false);

    for (auto& channel : channels)
        for (auto& sample : channel)
            sample >>= 32 - (int) reader->bitsPerSample;

    return channels;
}

TEST_F (RenderTest, AnIntegerRenderWithTheChainBypassedGivesTheInputBackAboveHalfScaleToo)
{
    // A full-scale sweep beside integers spread evenly over the whole range, at 24 and at 16 bits.
    const double rate = 48000.0;
    const int length = 48000;

    const auto makeInput = [&] (int bits)
    {
        // The largest positive integer at the depth: 8388607 at 24 bits, 32767 at 16.
        const double top = (double) ((1 << (bits - 1)) - 1);
        std::vector<std::vector<int>> channels (2, std::vector<int> ((size_t) length));
        juce::Random random (11);
        double phase = 0.0;

        for (int i = 0; i < length; ++i)
        {
            // The phase increment grows with i, so the sine sweeps from 20 Hz up to nearly 20020
            // Hz over the second.
            phase += juce::MathConstants<double>::twoPi * (20.0 + 20000.0 * i / length) / rate;
            channels[0][(size_t) i] = (int) std::lround (top * std::sin (phase));
            // The top bits of a random 64-bit value, shifted arithmetically, are spread evenly
            // over the whole signed range at the depth, including its most negative value.
            channels[1][(size_t) i] = (int) (random.nextInt64() >> (64 - bits));
        }

        return channels;
    };

    struct Case
    {
        const char* input;
        int bits;
        const char* setting;
        juce::StringArray extra;
    };

    // power=off bypasses the chain and mix=0 gives the dry signal. The 16-bit case turns dither
    // off, since dither would change the samples.
    const Case cases[] = { { "in.wav", 24, "power=off", {} },
                           { "in.aiff", 24, "power=off", {} },
                           { "in.flac", 24, "power=off", {} },
                           { "in.wav", 24, "mix=0", {} },
                           { "in16.wav", 16, "power=off", { "--bits", "16", "--no-dither" } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.input) + " " + c.setting);
        const auto inFile = folder.getChildFile (c.input);
        const auto outFile = folder.getChildFile ("out" + inFile.getFileExtension());
        const auto input = makeInput (c.bits);
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // The format is found from the input's extension, so each case writes WAV, AIFF or FLAC as
        // its name says.
        writeIntegerFile (inFile, *formats.findFormatForFileExtension (inFile.getFileExtension()), c.bits, input, rate);

        auto args =
            juce::StringArray { inFile.getFullPathName(), "--set", c.setting, "-o", outFile.getFullPathName(), "-y" };
        args.addArray (c.extra);
        const auto run = runRenderer (folder, args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        // The input file must read back as exactly the integers generated; otherwise a mismatch
        // below would not be the renderer's.
        ASSERT_EQ (readIntegers (inFile), input);

        const auto output = readIntegers (outFile);
        ASSERT_EQ (output.size(), input.size());

        int changed = 0;
        for (size_t ch = 0; ch < input.size(); ++ch)
            for (size_t i = 0; i < input[ch].size(); ++i)
                changed += output[ch][i] != input[ch][i] ? 1 : 0;

        // Not one sample may change, including those above half scale and the most negative value.
        EXPECT_EQ (changed, 0);
    }
}

TEST_F (RenderTest, SeveralFilesRenderLikeSingleRunsAndAFailingFileStopsNoneOfThem)
{
    const double rate = 44100.0;
    // Two good inputs in different formats and channel counts, and a third file that is not audio.
    const auto wav = folder.getChildFile ("a.wav"), flac = folder.getChildFile ("b.flac");
    writeFloatWav (wav, testSignal (2, 30000, rate), rate);
    {
        juce::FlacAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (flac.createOutputStream().release(), rate, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        const auto audio = testSignal (1, 20000, rate);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }
    const auto broken = folder.getChildFile ("c.wav");
    broken.replaceWithText ("not a sound file");

    // Each file alone, written beside it in its own format.
    for (const auto& in : { wav, flac })
        ASSERT_EQ (runRenderer (folder, { in.getFullPathName(), "--preset", "Punchy Drums" }).exitCode, 0);

    const auto outFolder = folder.getChildFile ("out");
    ASSERT_TRUE (outFolder.createDirectory());
    // The three inputs are rendered into one folder with two jobs, so they run in parallel, with
    // the broken file in the middle.
    const auto run =
        runRenderer (folder, { wav.getFullPathName(), broken.getFullPathName(), flac.getFullPathName(), "-o",
                               outFolder.getFullPathName() + "/", "-j", "2", "--preset", "Punchy Drums", "--json" });

    // One failing file makes the whole run exit with its status, 3, while the other two files are
    // still written.
    EXPECT_EQ (run.exitCode, 3) << run.err;
    EXPECT_TRUE (run.err.contains ("c.wav: unknown or unsupported audio format")) << run.err;

    const auto reports = juce::JSON::parse (run.out);
    ASSERT_TRUE (reports.isArray()) << run.out;
    // One report per input, in the order the inputs were given, whichever job finished first. The
    // broken file is at index 1, and the mono FLAC at index 2 reports 1 channel.
    ASSERT_EQ (reports.size(), 3);
    EXPECT_EQ ((int) reports[1]["exitCode"], 3);
    EXPECT_TRUE (reports[1]["error"].toString().contains ("unknown or unsupported audio format"));
    EXPECT_EQ ((int) reports[2]["channels"], 1);

    // Only the two good renders are in the folder; the failed one left nothing.
    EXPECT_EQ (outFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);

    // Each output keeps its input's format, with "-ostrel" added to the name.
    for (const auto* name : { "a-ostrel.wav", "b-ostrel.flac" })
    {
        SCOPED_TRACE (name);
        juce::MemoryBlock alone, together;
        ASSERT_TRUE (folder.getChildFile (name).loadFileAsData (alone));
        ASSERT_TRUE (outFolder.getChildFile (name).loadFileAsData (together));
        // A render inside a parallel run must equal the same file rendered alone.
        EXPECT_TRUE (alone == together);
    }

    // The text form ends with a table naming every file, the failing one with its reason.
    const auto text = runRenderer (
        folder, { wav.getFullPathName(), broken.getFullPathName(), "-o", outFolder.getFullPathName() + "/", "-y" });
    EXPECT_EQ (text.exitCode, 3);
    // The summary is the text from its last heading to the end.
    const auto summary = text.out.fromLastOccurrenceOf ("Summary", true, false);
    EXPECT_TRUE (summary.contains (wav.getFullPathName())) << text.out;
    EXPECT_TRUE (summary.contains ("failed (status 3)")) << text.out;
    EXPECT_TRUE (summary.contains (broken.getFullPathName() + ": unknown or unsupported audio format")) << text.out;
}

TEST_F (RenderTest, AnExistingOutputOrTheInputItselfIsReplacedOnlyWithOverwrite)
{
    const auto input = folder.getChildFile ("in.wav");
    writeFloatWav (input, testSignal (2, 4800, 48000.0), 48000.0);
    juce::MemoryBlock inputBytes;
    ASSERT_TRUE (input.loadFileAsData (inputBytes));
    // in-ostrel.wav is the default output name for in.wav; this file stands in for an earlier
    // master.
    const auto existing = folder.getChildFile ("in-ostrel.wav");
    existing.replaceWithText ("a master");

    struct Case
    {
        const char* name;
        juce::StringArray args;
        const char* message;
    };

    // The default output, a folder output that lands on the same name, and the input named as its
    // own output must all be refused without -y.
    const Case cases[] = {
        { "existing default output", { input.getFullPathName() }, "the output exists" },
        { "existing output in a folder",
          { input.getFullPathName(), "-o", folder.getFullPathName() + "/" },
          "the output exists" },
        { "input as its own output",
          { input.getFullPathName(), "-o", input.getFullPathName() },
          "the output would overwrite the input" },
    };

    const auto before = listFolder();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = runRenderer (folder, c.args);
        EXPECT_EQ (run.exitCode, 4);
        EXPECT_TRUE (run.err.contains (c.message)) << run.err;
        // Each refusal points to -y.
        EXPECT_TRUE (run.err.contains ("give -y")) << run.err;
        EXPECT_EQ (listFolder(), before);
        EXPECT_EQ (existing.loadFileAsString(), "a master");
    }

    juce::MemoryBlock unchanged;
    ASSERT_TRUE (input.loadFileAsData (unchanged));
    // The input must be unchanged to the byte after the refused runs.
    EXPECT_TRUE (unchanged == inputBytes);

    EXPECT_EQ (runRenderer (folder, { input.getFullPathName(), "-y" }).exitCode, 0);
    // More than 4800 frames × 2 channels × 3 bytes shows the text file was replaced by a real
    // 24-bit render.
    EXPECT_GT (existing.getSize(), (juce::int64) 4800 * 2 * 3);
    // The long form --overwrite lets the input be rendered onto itself. The result must still be a
    // readable file of the same 4800 frames.
    EXPECT_EQ (runRenderer (folder, { input.getFullPathName(), "-o", input.getFullPathName(), "--overwrite" }).exitCode,
               0);
    double rate = 0.0;
    EXPECT_EQ (readAudio (input, rate).getNumSamples(), 4800);
}

TEST_F (RenderTest, AnOutputThatIsAnotherInputOfTheRunIsRefusedEvenWithOverwrite)
{
    // a.wav's default output is a-ostrel.wav, which is also an input here: with two jobs, what
    // a-ostrel.wav's own render reads would depend on which job finished first.
    const auto first = folder.getChildFile ("a.wav"), second = folder.getChildFile ("a-ostrel.wav");
    writeFloatWav (first, testSignal (2, 4800, 48000.0), 48000.0);
    writeFloatWav (second, testSignal (2, 2400, 48000.0), 48000.0);
    juce::MemoryBlock secondBytes;
    ASSERT_TRUE (second.loadFileAsData (secondBytes));
    const auto before = listFolder();

    // Without -o each output goes beside its input. a.wav renders to a-ostrel.wav, which is the
    // second input, so the run must refuse even with -y, as a bad option with status 2.
    const auto run = runRenderer (folder, { first.getFullPathName(), second.getFullPathName(), "-y", "-j", "2" });

    EXPECT_EQ (run.exitCode, 2) << run.err;
    EXPECT_TRUE (run.err.contains ("would replace " + second.getFullPathName())) << run.err;
    EXPECT_EQ (listFolder(), before);
    juce::MemoryBlock after;
    ASSERT_TRUE (second.loadFileAsData (after));
    // The second input is left as it was, byte for byte.
    EXPECT_TRUE (after == secondBytes);
}

TEST_F (RenderTest, SixteenBitOutputIsRoundedWithRepeatableTpdfDitherAndClippingIsCounted)
{
    // A quiet sine, rendered with the clipper at unity so that the float render is the reference
    // the 16-bit renders are compared against.
    const double rate = 48000.0;
    juce::AudioBuffer<float> sine (1, 96000);
    for (int i = 0; i < sine.getNumSamples(); ++i)
        sine.setSample (0, i, 0.01f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate));

    const auto input = folder.getChildFile ("sine.wav");
    writeFloatWav (input, sine, rate);

    // Each render adds the input, its output name and --json after the given options, so it
    // returns the audio it wrote and its report.
    const auto render = [&] (const char* name, juce::StringArray extra)
    {
        const auto out = folder.getChildFile (name);
        extra.addArray ({ input.getFullPathName(), "-o", out.getFullPathName(), "--json" });
        const auto run = runRenderer (folder, extra);
        EXPECT_EQ (run.exitCode, 0) << run.err;
        double outRate = 0.0;
        return std::make_pair (readAudio (out, outRate), juce::JSON::parse (run.out));
    };

    // The float render is the reference; each 16-bit render is compared with it.
    const auto reference = render ("float.wav", { "--float" }).first;
    ASSERT_EQ (reference.getNumSamples(), 96000);

    // The error against the float render, in steps of 1/32768: rounding alone stays within half
    // a step and has no bias; with TPDF dither its variance is 1/12 + 1/6 = 1/4 of a step squared.
    const auto errorStats = [&] (const juce::AudioBuffer<float>& rendered)
    {
        double sum = 0.0, squares = 0.0, largest = 0.0;
        for (int i = 0; i < rendered.getNumSamples(); ++i)
        {
            // The error is measured in 16-bit steps: the difference times 32768.
            const double e = ((double) rendered.getSample (0, i) - (double) reference.getSample (0, i)) * 32768.0;
            sum += e;
            squares += e * e;
            largest = std::max (largest, std::abs (e));
        }
        const double n = rendered.getNumSamples();
        return std::array<double, 3> { sum / n, squares / n, largest };
    };

    const auto plain = render ("plain.wav", { "--bits", "16", "--no-dither" });
    const auto [plainMean, plainVariance, plainLargest] = errorStats (plain.first);
    // Plain rounding moves no sample by more than half a step, apart from float slack, and leaves
    // no bias.
    EXPECT_LE (plainLargest, 0.5 + 1e-3);
    EXPECT_NEAR (plainMean, 0.0, 0.01);
    EXPECT_EQ ((int) plain.second["bits"], 16);

    const auto dithered = render ("dithered.flac", { "--bits", "16" });
    const auto [mean, variance, largest] = errorStats (dithered.first);
    EXPECT_NEAR (mean, 0.0, 0.01);
    // Rounding gives a variance of 1/12 of a step squared. TPDF dither, the sum of two uniform
    // values of one step's width, adds 1/6, giving 1/4 in all.
    EXPECT_NEAR (variance, 0.25, 0.01);
    // The dither spans up to one step either way, and rounding adds at most half a step, so no
    // error may exceed 1.5 steps.
    EXPECT_LE (largest, 1.5 + 1e-3);

    juce::MemoryBlock first, second;
    ASSERT_TRUE (folder.getChildFile ("dithered.flac").loadFileAsData (first));
    render ("again.flac", { "--bits", "16" });
    ASSERT_TRUE (folder.getChildFile ("again.flac").loadFileAsData (second));
    // The dither's noise is repeatable: a second render gives the same bytes.
    EXPECT_TRUE (first == second) << "the dither is not repeatable";

    // OUTPUT at +6 dB behind a 0 dB ceiling: every sample the float render has at or beyond full
    // scale is clipped by the integer conversions, counted and warned about.
    int beyondFullScale = 0;
    // Input +24, output +24 and master +6 behind a 0 dB ceiling push the float render beyond full
    // scale. A float file keeps such values, so it reports no clipped samples.
    const auto loud = render ("loud.wav", { "--float", "--set", "input=24", "--set", "output=24", "--set", "ceiling=0",
                                            "--set", "master=6" });
    for (int i = 0; i < loud.first.getNumSamples(); ++i)
        beyondFullScale += std::abs (loud.first.getSample (0, i)) >= 1.0f ? 1 : 0;
    // More than 1000 samples beyond full scale make the count below a meaningful check.
    ASSERT_GT (beyondFullScale, 1000);
    EXPECT_EQ ((int) loud.second["clippedSamples"], 0);

    for (const auto* bits : { "16", "24" })
    {
        SCOPED_TRACE (bits);
        const auto out = folder.getChildFile (juce::String ("loud") + bits + ".wav");
        const auto run = runRenderer (folder, { input.getFullPathName(), "-o", out.getFullPathName(), "--json",
                                                "--bits", bits, "--no-dither", "--set", "input=24", "--set",
                                                "output=24", "--set", "ceiling=0", "--set", "master=6" });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        // The 16-bit and 24-bit renders must clip and count exactly the samples the float render
        // had at or beyond full scale.
        EXPECT_EQ ((int) juce::JSON::parse (run.out)["clippedSamples"], beyondFullScale);
        EXPECT_TRUE (run.err.contains ("warning: " + juce::String (beyondFullScale)
                                       + " output sample(s) beyond full scale were clipped"))
            << run.err;
    }
}

/** A copy of a WAV or AIFF file with the sizes in its header replaced, as a writer into a pipe
    leaves them (it cannot go back to fill them in): container, data and, in AIFF, frame count.
*/
juce::File withHeaderSizes (const juce::File& file, const juce::File& copy, juce::uint32 size)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    auto* bytes = static_cast<juce::uint8*> (block.getData());
    const auto end = bytes + block.getSize();
    const bool aiff = std::memcmp (bytes, "FORM", 4) == 0;

    const auto put = [&] (juce::uint8* at)
    {
        for (int i = 0; i < 4; ++i)
            at[aiff ? 3 - i : i] = (juce::uint8) (size >> (8 * i));
    };
    // Finds the first occurrence of a four-byte tag anywhere in the file.
    const auto find = [&] (const char* tag) { return std::search (bytes, end, tag, tag + 4); };

    put (bytes + 4);
    put (find (aiff ? "SSND" : "data") + 4);
    if (aiff)
        put (find ("COMM") + 10);

    copy.replaceWithData (block.getData(), block.getSize());
    return copy;
}

TEST_F (RenderTest, EveryFormatAndAStreamWithoutItsSizesIsReadFromStandardInputAndAsAFileAndTheReportSaysSo)
{
    const double rate = 44100.0;
    const auto wav = folder.getChildFile ("in.wav"), aiff = folder.getChildFile ("in.aiff"),
               ogg = folder.getChildFile ("in.ogg"), flac = folder.getChildFile ("in.flac");
    writeFloatWav (wav, testSignal (2, 20000, rate), rate);

    juce::AiffAudioFormat aiffFormat;
    juce::OggVorbisAudioFormat oggFormat;
    juce::FlacAudioFormat flacFormat;
    for (auto [file, format] : { std::pair<juce::File, juce::AudioFormat*> { aiff, &aiffFormat },
                                 { ogg, &oggFormat },
                                 { flac, &flacFormat } })
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format->createWriterFor (file.createOutputStream().release(), rate, 2, file == ogg ? 16 : 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        const auto audio = testSignal (2, 20000, rate);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }

    // What each intact file renders to.
    for (const auto& input : { wav, aiff, ogg, flac })
        ASSERT_EQ (runRenderer (folder, { input.getFullPathName(), "-o",
                                          folder.getChildFile (input.getFileName() + ".out.wav").getFullPathName(),
                                          "--preset", "Clean Loudness" })
                       .exitCode,
                   0);

    // intact names the file whose render to a file is the expected output; input is the file
    // actually read, possibly one with wrong sizes.
    struct Case
    {
        juce::File intact, input;
        bool fromStandardInput;
        const char* headerSays; // the wrong length the report gives, empty for a right one
    };

    // Sizes unknown (0xffffffff), left at 0, or larger than the data (as a pipe from sox gives).
    const Case cases[] = {
        { wav, wav, true, "" },
        { aiff, aiff, true, "" },
        { ogg, ogg, true, "" },
        { flac, flac, true, "" },
        { wav, withHeaderSizes (wav, folder.getChildFile ("unknown.wav"), 0xffffffff), true, "536870911 frames" },
        { wav, withHeaderSizes (wav, folder.getChildFile ("unknown.wav"), 0xffffffff), false, "536870911 frames" },
        { wav, withHeaderSizes (wav, folder.getChildFile ("zero.wav"), 0), true, "0 frames" },
        { aiff, withHeaderSizes (aiff, folder.getChildFile ("piped.aiff"), 0x4c00007f), true, "212511423 frames" },
        { aiff, withHeaderSizes (aiff, folder.getChildFile ("piped.aiff"), 0x4c00007f), false, "212511423 frames" },
    };

    // The wav case with 0xffffffff bytes over 8-byte frames (two float channels) gives the
    // 536870911 frames the report names.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input.getFileName() + (c.fromStandardInput ? " from standard input" : " as a file"));
        // "-o -" sends the audio to standard output, and "-" as input reads standard input.
        const juce::StringArray args { c.fromStandardInput ? "-" : c.input.getFullPathName(), "-o", "-", "--preset",
                                       "Clean Loudness" };
        // The input file is attached as standard input only when the input is "-".
        const auto run = runRenderer (folder, args, c.fromStandardInput ? c.input : juce::File());
        ASSERT_EQ (run.exitCode, 0) << run.err;

        juce::MemoryBlock expected;
        ASSERT_TRUE (folder.getChildFile (c.intact.getFileName() + ".out.wav").loadFileAsData (expected));
        // The bytes on standard output must equal the render of the intact file to a file, header
        // included, whatever sizes the damaged input's header gave.
        EXPECT_TRUE (run.outBytes == expected) << "standard output differs from the render of the intact file";

        const juce::String note ("the input's header gives a wrong length (");
        // The note about a wrong length must appear exactly when the case names one, and with that
        // figure.
        EXPECT_EQ (run.err.contains (note + c.headerSays + "): read to the end of its data"),
                   juce::String (c.headerSays).isNotEmpty())
            << run.err;

        auto jsonArgs = args;
        jsonArgs.addArray ({ "--json" });
        // With the audio on standard output, the JSON report is parsed from standard error.
        const auto json =
            juce::JSON::parse (runRenderer (folder, jsonArgs, c.fromStandardInput ? c.input : juce::File()).err);
        EXPECT_EQ ((bool) json["inputHeaderLengthWrong"], juce::String (c.headerSays).isNotEmpty());
    }

    // Nothing at all on standard input.
    const auto empty = folder.getChildFile ("empty");
    // An empty file serves as standard input with nothing in it, which is refused as an input
    // problem, status 3.
    empty.create();
    const auto run = runRenderer (folder, { "-", "-o", "-" }, empty);
    EXPECT_EQ (run.exitCode, 3);
    EXPECT_TRUE (run.err.contains ("standard input is empty")) << run.err;
}

TEST_F (RenderTest, ALoudnessTargetRendersWhatItsChosenInputGainRendersOrWritesNothing)
{
    const double rate = 44100.0;
    const auto input = folder.getChildFile ("in.wav");
    // Four seconds of the test signal at a tenth of its level, quiet enough that the targets need
    // gain.
    auto quiet = testSignal (2, 4 * 44100, rate);
    quiet.applyGain (0.1f);
    writeFloatWav (input, quiet, rate);

    for (const auto* preset : { "Clean Loudness", "Punchy Drums" })
        for (const double target : { -14.0, -9.0 })
        {
            SCOPED_TRACE (preset);
            SCOPED_TRACE (target);
            const auto aimed = folder.getChildFile ("aimed.wav"), plain = folder.getChildFile ("plain.wav");
            const auto run =
                runRenderer (folder, { input.getFullPathName(), "-o", aimed.getFullPathName(), "-y", "--preset", preset,
                                       "--target-lufs", juce::String (target), "--json" });
            ASSERT_EQ (run.exitCode, 0) << run.err;

            const auto report = juce::JSON::parse (run.out);
            EXPECT_NEAR ((double) report["output"]["integratedLufs"], target, 0.1);
            EXPECT_LE ((int) report["targetPasses"], 12);
            EXPECT_GE ((int) report["targetPasses"], 1);

            // The search's gains lie on a 0.01 dB grid, so two decimals give exactly the chosen
            // gain for the check render.
            const auto gain = juce::String ((double) report["targetInputGainDb"], 2);
            const auto check = runRenderer (folder, { input.getFullPathName(), "-o", plain.getFullPathName(), "-y",
                                                      "--preset", preset, "--set", "input=" + gain, "--json" });
            ASSERT_EQ (check.exitCode, 0) << check.err;
            // A plain render at the chosen INPUT must measure exactly what the target's render
            // reported, and write the same bytes.
            EXPECT_EQ ((double) juce::JSON::parse (check.out)["output"]["integratedLufs"],
                       (double) report["output"]["integratedLufs"]);

            juce::MemoryBlock aimedBytes, plainBytes;
            ASSERT_TRUE (aimed.loadFileAsData (aimedBytes));
            ASSERT_TRUE (plain.loadFileAsData (plainBytes));
            EXPECT_TRUE (aimedBytes == plainBytes) << "the target's render differs from INPUT " << gain;
        }

    // With the true-peak ceiling the result stays under the ceiling between the samples too.
    const auto held =
        runRenderer (folder, { input.getFullPathName(), "-o", folder.getChildFile ("held.wav").getFullPathName(),
                               "--preset", "Punchy Drums", "--true-peak", "--target-lufs", "-9", "--json" });
    ASSERT_EQ (held.exitCode, 0) << held.err;
    const auto heldReport = juce::JSON::parse (held.out);
    EXPECT_NEAR ((double) heldReport["output"]["integratedLufs"], -9.0, 0.1);
    // Even at -9 LUFS, the output's true peak stays at or under the ceiling.
    EXPECT_LE ((double) heldReport["output"]["truePeakDbtp"], (double) heldReport["ceilingDbfs"]);

    const auto before = listFolder();
    const auto out = folder.getChildFile ("loud.wav");
    // A -6 dB ceiling keeps the loudness far below -0.5 LUFS at any gain, so the target cannot be
    // reached.
    const auto run = runRenderer (folder, { input.getFullPathName(), "-o", out.getFullPathName(), "--target-lufs",
                                            "-0.5", "--set", "ceiling=-6" });
    // Going by the help text, status 6 is a loudness target that cannot be reached.
    EXPECT_EQ (run.exitCode, 6);
    EXPECT_TRUE (run.err.contains ("the target of -0.5 LUFS cannot be reached: the loudest output is ")) << run.err;
    // The message gives the loudest reading found, at the upper gain limit of +24 dB, and nothing
    // is written.
    EXPECT_TRUE (run.err.contains ("at INPUT 24.00 dB; nothing was written")) << run.err;
    EXPECT_EQ (listFolder(), before);
}
