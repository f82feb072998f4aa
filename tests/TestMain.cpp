#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Every test run gets a fresh, empty home folder, so no test reads or writes the user's own
// presets and preferences.
int main (int argc, char** argv)
{
#if JUCE_WINDOWS
    // There the presets and preferences live below %APPDATA% (AppDataFolder.h).
    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getNonexistentChildFile ("ostrel-test-home-" + juce::String::toHexString (juce::Random().nextInt64()), {},
                                      false);

    if (! folder.createDirectory())
        return 1;

    const std::string home = folder.getFullPathName().toStdString();
    static std::string assignment = "APPDATA=" + home;
    _putenv (assignment.data());
#else
    std::string home = "/tmp/ostrel-test-home-XXXXXX";

    if (mkdtemp (home.data()) == nullptr)
        return 1;

    setenv ("HOME", home.c_str(), 1);
#endif

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }

    juce::File (home).deleteRecursively();
    return result;
}
