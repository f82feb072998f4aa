#pragma once

/** The IDs of the menu bar's popup menu items: the only link between an item and its action.

    Preset menu: an item's ID is its kind's base plus the index of its preset, in the factory list or
    in the user preset list as read when the result arrives. Settings menu: the display-resolution
    items, the two ways of clipping, the ceiling's two kinds and the monitoring options. The ranges
    do not overlap, so one handler can tell any result apart.
*/
namespace MenuItemIds
{
// Preset menu
inline constexpr int factoryPreset = 1000;
inline constexpr int loadUserPreset = 2000;
inline constexpr int renameUserPreset = 5000;
inline constexpr int deleteUserPreset = 8000;
inline constexpr int lastDeleteUserPreset = 910000;

// Settings menu
inline constexpr int firstResolution = 910001; // plus a MenuBar::ResolutionMode
inline constexpr int classicClipping = 915001;
inline constexpr int cleanClipping = 915002;
inline constexpr int samplePeakCeiling = 920001;
inline constexpr int truePeakCeiling = 920002;
inline constexpr int loudnessMeter = 930001;
inline constexpr int deltaListening = 930002;
inline constexpr int matchLoudness = 930003;

static_assert (factoryPreset < loadUserPreset && loadUserPreset < renameUserPreset
                   && renameUserPreset < deleteUserPreset && deleteUserPreset < lastDeleteUserPreset
                   && lastDeleteUserPreset < firstResolution && firstResolution + 3 < classicClipping
                   && classicClipping < cleanClipping && cleanClipping < samplePeakCeiling
                   && samplePeakCeiling < truePeakCeiling && truePeakCeiling < loudnessMeter
                   && loudnessMeter < deltaListening && deltaListening < matchLoudness,
               "each kind of item has a range of its own");

/** What a preset menu result asks for, and of which preset. */
struct PresetItem
{
    enum Action
    {
        none,
        applyFactory,
        load,
        rename,
        remove
    };

    Action action = none;
    int index = 0;
};

/** Decodes a preset menu result by the range its ID lies in; 0 (a dismissed menu) and IDs outside
    every range ask for nothing.
*/
constexpr PresetItem decodePresetItem (int id) noexcept
{
    if (id < factoryPreset || id > lastDeleteUserPreset)
        return {};

    if (id < loadUserPreset)
        return { PresetItem::applyFactory, id - factoryPreset };

    if (id < renameUserPreset)
        return { PresetItem::load, id - loadUserPreset };

    if (id < deleteUserPreset)
        return { PresetItem::rename, id - renameUserPreset };

    return { PresetItem::remove, id - deleteUserPreset };
}
} // namespace MenuItemIds
