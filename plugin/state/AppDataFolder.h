#pragma once

#include <juce_core/juce_core.h>

/** The version in the per-user folder's name ("version_1.0.0"). Users' presets and preferences live
    in that folder, so this stays fixed when the product's version (CMakeLists.txt) moves: a release
    that changed it would leave them behind.
*/
inline constexpr const char* appDataFolderVersion = "1.0.0";

/** The per-user folder that holds the presets folder and the preferences file, built from the
    company folder name, the product name and the version (the last component is "version_"
    followed by the version). On macOS it lies in ~/Library/Application Support; elsewhere in the
    platform's own per-user data folder (~/.config on Linux, %APPDATA% on Windows).

    PresetManager and UserPreferences both find their files through this one function, so the
    two can never disagree about the location.
*/
inline juce::File getAppDataFolder (const juce::String& companyFolderName, const juce::String& productName,
                                    const juce::String& versionString)
{
#if JUCE_MAC
    const auto root = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                          .getChildFile ("Library")
                          .getChildFile ("Application Support");
#elif JUCE_WINDOWS
    // %APPDATA% names the same folder as the shell, which the framework asks; unlike the shell's
    // answer it can be changed for one process, as HOME can elsewhere (the tests do so).
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("APPDATA", {});
    const auto root = juce::File::isAbsolutePath (fromEnvironment)
                          ? juce::File (fromEnvironment)
                          : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#else
    const auto root = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#endif

    return root.getChildFile (companyFolderName).getChildFile (productName).getChildFile ("version_" + versionString);
}
