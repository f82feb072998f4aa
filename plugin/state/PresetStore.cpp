/*
 * Keeps the built-in factory presets, the record of the current preset, and the user preset files
 * that PresetManager locates. The record's name and user flag share a lock, while its modified
 * flag is atomic and may be set from any thread. Writing, renaming and deleting a user preset
 * update the record when they touch the current one. User presets are never cached: each query
 * lists the folder again.
 */
#include "PresetStore.h"

#include "XmlText.h"

namespace
{
// The order here is the order of factoryPresetNames, and findFactoryPreset matches these names
// exactly, case included.
constexpr PresetStore::FactoryPreset factoryPresets[] = {
    { "Punchy Drums", 2, 6.0f, 56, -1.0f, 2.0f, 100, 18, 52, 2 },
    { "Loud Mix Bus", 0, 3.0f, 34, -1.0f, 1.0f, 80, 8, 68, 2 },
    { "Snare Forward", 2, 8.0f, 62, -1.8f, 0.5f, 88, 36, 34, 1 },
    { "Clipper Glue", 1, 4.0f, 46, -0.8f, 1.5f, 72, 4, 72, 2 },
    { "Warm Masters", 0, 2.0f, 24, -1.2f, 0.0f, 64, -10, 84, 3 },
    { "Parallel Smash", 2, 10.0f, 72, -2.2f, 0.0f, 42, 20, 40, 2 },
    { "Vocal Peak Tame", 0, 3.0f, 28, -1.4f, -0.5f, 68, 6, 78, 1 },
    { "808 Grip", 1, 5.0f, 52, -1.5f, 1.0f, 100, -8, 92, 2 },
    { "Aggro Guitars", 2, 7.0f, 58, -1.2f, 1.2f, 90, 28, 38, 1 },
    { "Clean Loudness", 0, 1.5f, 18, -0.8f, 0.5f, 100, 0, 88, 3 },
};

// A preset file is about a kilobyte. A far larger one is not a preset, and parsing it would read
// all of it into memory on the message thread first.
constexpr juce::int64 largestPresetFileBytes = 1 << 20;
} // namespace

const juce::StringArray& PresetStore::factoryPresetNames()
{
    // Built once, on the first call, and kept for the program's lifetime, so the returned
    // reference stays valid.
    static const juce::StringArray names = []
    {
        juce::StringArray list;

        for (const auto& preset : factoryPresets)
            list.add (preset.name);

        return list;
    }();

    return names;
}

const PresetStore::FactoryPreset* PresetStore::findFactoryPreset (const juce::String& presetName) noexcept
{
    // The pointer refers into the static table, so it never dangles; a name that differs only in
    // case is not found.
    for (const auto& preset : factoryPresets)
        if (presetName == preset.name)
            return &preset;

    return nullptr;
}

//==============================================================================
PresetStore::Record PresetStore::getRecord() const
{
    Record record;

    {
        const juce::ScopedLock scopedLock (presetInfoLock);
        // The name and the flag are read together so that they describe the same preset.
        record.name = currentPresetName;
        record.isUser = currentPresetIsUser;
    }

    // Read after the pair, without the lock: it is set from any thread.
    record.modified = currentPresetModified.load();
    return record;
}

void PresetStore::setRecord (const juce::String& newName, bool newIsUser, bool newModified)
{
    {
        const juce::ScopedLock scopedLock (presetInfoLock);
        // The stored name is never empty: an empty one is replaced by noPresetName.
        currentPresetName = newName.isEmpty() ? juce::String (noPresetName) : newName;
        currentPresetIsUser = newIsUser;
    }

    currentPresetModified.store (newModified);
}

bool PresetStore::isCurrentUserPreset (const juce::String& presetName) const
{
    const juce::ScopedLock scopedLock (presetInfoLock);
    // Matching ignores case.
    return currentPresetIsUser && currentPresetName.equalsIgnoreCase (presetName);
}

//==============================================================================
juce::StringArray PresetStore::getUserPresetNames() const
{
    juce::StringArray names;
    const auto folder = files.getPresetsDirectory();

    // A missing folder gives an empty list, not an error.
    if (! folder.isDirectory())
        return names;

    // The names come from the file names, so they are the reduced forms, not the names the user
    // typed.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.xml"))
        names.add (file.getFileNameWithoutExtension());

    // Sorted ignoring case.
    names.sort (true);
    return names;
}

bool PresetStore::writeUserPreset (const juce::ValueTree& parameters, const juce::String& presetName)
{
    const auto folder = files.getPresetsDirectory();

    // The folder may have been removed since construction; if this fails, so does the write.
    if (! folder.isDirectory())
        folder.createDirectory();

    if (! parameters.isValid())
        return false;

    const auto xml = parameters.createXml();
    const auto file = files.getPresetFile (presetName);

    // writeTo goes through a temporary file, so an existing preset is replaced only by a
    // complete new one. A folder in the file's place is never replaced: some file systems let
    // the temporary file's move take a folder's place, contents and all.
    if (xml == nullptr || file.isDirectory() || ! xml->writeTo (file))
        return false;

    // The record keeps the name as given, not its reduced file name.
    setRecord (presetName, true, false);
    return true;
}

juce::ValueTree PresetStore::readUserPreset (const juce::String& presetName) const
{
    const auto file = files.getPresetFile (presetName);

    // An oversized file is rejected before any of it is read.
    if (! file.existsAsFile() || file.getSize() > largestPresetFileBytes)
        return {};

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return {};

    const auto xml = XmlText::parseFileData (bytes);
    // Unreadable XML gives an invalid tree, which the caller must check.
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

bool PresetStore::renameUserPreset (const juce::String& oldName, const juce::String& newName)
{
    const auto oldFile = files.getPresetFile (oldName);
    const auto newFile = files.getPresetFile (newName);

    // A blank new name would map to "Preset.xml", so it is refused.
    if (! oldFile.existsAsFile() || newName.trim().isEmpty())
        return false;

    // Never overwrite: names that reduce to the same file name (such as "A" and "A!") fail here.
    if (newFile.existsAsFile() || ! oldFile.moveFileTo (newFile))
        return false;

    // The lock is re-entrant, so the check and setRecord below can take it again. Holding it
    // across both keeps another thread's setRecord from coming between them.
    const juce::ScopedLock scopedLock (presetInfoLock);

    if (isCurrentUserPreset (oldName))
        setRecord (newName, true, false);

    return true;
}

bool PresetStore::renameReplacingUserPreset (const juce::String& oldName, const juce::String& newName)
{
    // renameUserPreset never overwrites, so the existing preset is moved aside first. For "Kick"
    // the backup is "Kick__backup", then "Kick__backup1", and so on.
    auto backupName = newName + "__backup";

    for (int number = 1; userPresetExists (backupName); ++number)
        backupName = newName + "__backup" + juce::String (number);

    if (! renameUserPreset (newName, backupName))
        return false;

    if (! renameUserPreset (oldName, newName))
    {
        // Puts the original back. This result is not checked.
        renameUserPreset (backupName, newName);
        return false;
    }

    deleteUserPreset (backupName);
    return true;
}

bool PresetStore::deleteUserPreset (const juce::String& presetName)
{
    const auto file = files.getPresetFile (presetName);

    if (! file.existsAsFile() || ! file.deleteFile())
        return false;

    const juce::ScopedLock scopedLock (presetInfoLock);

    // A deleted current preset leaves the record at noPresetName, unmodified.
    if (isCurrentUserPreset (presetName))
        setRecord (noPresetName, false, false);

    return true;
}

bool PresetStore::userPresetExists (const juce::String& presetName) const
{
    // The name counts only if one of the listed .xml files has the same path as its file. For
    // example, "A!" finds "A.xml".
    const auto file = files.getPresetFile (presetName.trim());

    for (const auto& existing : getUserPresetNames())
        if (files.getPresetsDirectory().getChildFile (existing + ".xml") == file)
            return true;

    return false;
}

bool PresetStore::isSameUserPreset (const juce::String& first, const juce::String& second) const
{
    // For example, "Bass" and " Bass!" are the same preset.
    return files.getPresetFile (first) == files.getPresetFile (second);
}

juce::String PresetStore::getDefaultNewPresetName() const
{
    const auto record = getRecord();

    // For a current user preset its own name is offered, so saving replaces it.
    if (record.isUser)
    {
        const auto current = record.name.trim();

        if (current.isNotEmpty())
            return current;
    }

    const auto userNames = getUserPresetNames();
    const juce::String base ("MyPreset");

    // The comparison ignores case. The candidates go "MyPreset", then "MyPreset1" up to
    // "MyPreset9999".
    if (! userNames.contains (base, true))
        return base;

    for (int number = 1; number <= 9999; ++number)
    {
        const auto candidate = base + juce::String (number);

        if (! userNames.contains (candidate, true))
            return candidate;
    }

    // This fallback is returned without checking whether it already exists.
    return base + "_New";
}
