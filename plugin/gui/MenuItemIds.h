#pragma once

/** The IDs of the menu bar's popup menu items: the only link between an item and its action.

    Preset menu: an item's ID is its kind's base plus the index of its preset, in the factory list or
    in the user preset list as read when the result arrives. Settings menu: the display-resolution
    items and the ceiling's two kinds. The ranges do not overlap, so one handler can tell any result
    apart.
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
inline constexpr int samplePeakCeiling = 920001;
inline constexpr int truePeakCeiling = 920002;

static_assert (factoryPreset < loadUserPreset && loadUserPreset < renameUserPreset
                   && renameUserPreset < deleteUserPreset && deleteUserPreset < lastDeleteUserPreset
                   && lastDeleteUserPreset < firstResolution && firstResolution + 3 < samplePeakCeiling,
               "each kind of item has a range of its own");
} // namespace MenuItemIds
