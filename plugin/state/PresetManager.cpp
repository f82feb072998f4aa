/*
 * Tells where user presets live and which file a preset name maps to, creating the application
 * data folder and the presets folder on construction. It keeps no list of presets and touches the
 * disk only in the constructor.
 */
#include "PresetManager.h"

#include "AppDataFolder.h"

PresetManager::PresetManager()
{
    const auto base = getBaseDirectory();

    if (! base.isDirectory())
        base.createDirectory();

    const auto presets = getPresetsDirectory();

    if (! presets.isDirectory())
        presets.createDirectory();
}

juce::File PresetManager::getBaseDirectory() const
{
    return getAppDataFolder (companyFolderName, productName, versionString);
}

juce::File PresetManager::getPresetsDirectory() const { return getBaseDirectory().getChildFile ("Presets"); }

juce::File PresetManager::getPresetFile (const juce::String& presetName) const
{
    // Trimming comes first, so a space beside a dropped character at either end stays.
    auto fileName = presetName.trim();

    if (fileName.isNotEmpty())
        fileName = fileName.retainCharacters (allowedPresetNameCharacters);

    // A name made only of dropped characters, such as "!!!", leaves nothing and becomes
    // "Preset.xml"; " My Preset! " becomes "My Preset.xml".
    if (fileName.isEmpty())
        fileName = "Preset";

    return getPresetsDirectory().getChildFile (fileName + ".xml");
}
