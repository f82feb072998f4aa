#pragma once

#include "ParameterTable.h"
#include "PresetManager.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <utility>

/** Ostrel's presets: the factory table, the user-preset files and the current-preset record.

    It reads and writes preset files and keeps the record; applying values to the parameters is
    the processor's. The record's name and user flag are one pair under presetInfoLock, which
    never leaves this class: readers take a snapshot (getRecord). The modified flag and
    suppressModified are atomics, because parameter changes arrive on any thread, the audio thread
    included, which never takes the lock.

    File operations belong to the message thread; they report failure by returning false and then
    leave files and record as they were.
*/
class PresetStore
{
public:
    /** A factory preset's values in the parameters' own units; master is never part of one. */
    struct FactoryPreset
    {
        const char* name;
        float mode, input, shape, ceiling, output, mix, edge, lowProtect, oversampling;

        /** The preset's values with their parameter IDs, in the order they are applied. */
        std::array<std::pair<const char*, float>, 9> values() const noexcept
        {
            return { { { ParamIDs::mode, mode },
                       { ParamIDs::input, input },
                       { ParamIDs::shape, shape },
                       { ParamIDs::ceiling, ceiling },
                       { ParamIDs::output, output },
                       { ParamIDs::mix, mix },
                       { ParamIDs::edge, edge },
                       { ParamIDs::lowProtect, lowProtect },
                       { ParamIDs::oversampling, oversampling } } };
        }
    };

    /** The ten factory presets' names, in the order the preset menu lists them. */
    static const juce::StringArray& factoryPresetNames();

    /** The factory preset of this exact name, or nullptr. */
    static const FactoryPreset* findFactoryPreset (const juce::String& name) noexcept;

    /** The name that stands for no preset at all. */
    static constexpr const char* noPresetName = "Presets";

    /** The current-preset record as one consistent snapshot. */
    struct Record
    {
        juce::String name;
        bool isUser = false;
        bool modified = false;
    };

    explicit PresetStore (const PresetManager& presetFiles) : files (presetFiles) {}

    //==============================================================================
    Record getRecord() const;

    /** Sets the whole record; an empty name becomes noPresetName (spaces are kept). */
    void setRecord (const juce::String& name, bool isUser, bool modified);

    /** A parameter changed: the preset is modified, unless values are being applied on its behalf.
        Safe on any thread: it only touches atomics.
    */
    void noteParameterChange() noexcept
    {
        if (! suppressModified.load())
            currentPresetModified.store (true);
    }

    /** While one lives, parameter changes are the applying of a preset or a session, not
        modifications.
    */
    class ScopedSuppressModified
    {
    public:
        explicit ScopedSuppressModified (PresetStore& s) noexcept : store (s) { store.suppressModified.store (true); }
        ~ScopedSuppressModified() { store.suppressModified.store (false); }

    private:
        PresetStore& store;

        JUCE_DECLARE_NON_COPYABLE (ScopedSuppressModified)
    };

    //==============================================================================
    /** The user presets in the presets folder (file names without ".xml"), sorted ignoring case.
        The folder is read anew on every call.
    */
    juce::StringArray getUserPresetNames() const;

    /** Writes a parameter tree as the preset's file, replacing an existing one. On success the
        name, exactly as given, becomes the current user preset, not modified.
    */
    bool writeUserPreset (const juce::ValueTree& parameters, const juce::String& name);

    /** The tree in a preset's file; an invalid tree for a missing, oversized or unreadable file. */
    juce::ValueTree readUserPreset (const juce::String& name) const;

    /** Moves a preset's file to the new name's file; fails for a missing file, a blank new name or
        an existing target, never overwriting. The record follows when it is the current preset.
    */
    bool renameUserPreset (const juce::String& oldName, const juce::String& newName);

    /** Renames over an existing preset: that one is moved aside first and deleted only once the
        rename has succeeded; otherwise it is put back.
    */
    bool renameReplacingUserPreset (const juce::String& oldName, const juce::String& newName);

    /** Deletes a preset's file; when it was the current user preset the record goes back to
        noPresetName.
    */
    bool deleteUserPreset (const juce::String& name);

    /** True when saving under this name would replace a listed preset. Decided by file, not by
        text: names that differ only in characters the file-name rule drops ("A" and "A!") share
        one file.
    */
    bool userPresetExists (const juce::String& name) const;

    /** True when both names give the same file. */
    bool isSameUserPreset (const juce::String& first, const juce::String& second) const;

    /** The name a new preset is offered: the current user preset's, else the first of
        "MyPreset", "MyPreset1" … "MyPreset9999" that no preset has, else "MyPreset_New".
    */
    juce::String getDefaultNewPresetName() const;

private:
    /** True when the record names a user preset whose name equals this one ignoring case. */
    bool isCurrentUserPreset (const juce::String& name) const;

    const PresetManager& files;

    juce::CriticalSection presetInfoLock; // the record's name and user flag
    juce::String currentPresetName { noPresetName };
    bool currentPresetIsUser = false;
    std::atomic<bool> currentPresetModified { false };
    std::atomic<bool> suppressModified { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetStore)
};
