#pragma once

#include "state/ParameterTable.h"

#include <lv2/core/lv2.h>

#include <cstdint>
#include <cstring>

/** The LV2 plug-in's identity and port layout, shared by the turtle generator, the DSP entry and
    the UIs (with their look-up of host features): the stereo audio ports, then one control input
    per parameter in the parameter table's order (symbol = parameter ID, value in the parameter's
    own units), then the latency output, then one control input per option that the session keeps
    (the true-peak ceiling, the way of clipping), for hosts that only drive ports.
*/
namespace Lv2Ports
{
inline constexpr const char* pluginUri = "https://larkfen.audio/plugins/ostrel";

// The URIs below carry over from the plug-in's earlier LV2 wrapper, so sessions saved with it
// find their state and UI again.
inline constexpr const char* stateKeyUri = "https://larkfen.audio/plugins/ostrel:StateString";
inline constexpr const char* x11UiUri = "https://larkfen.audio/plugins/ostrel:UI";

/** The state property by which each factory preset of the bundle names itself (an atom:String):
    a host that applies the preset through the state interface hands it to the instance, which
    then makes that preset the current one.
*/
inline constexpr const char* presetNameKeyUri = "https://larkfen.audio/plugins/ostrel:PresetName";

/** The GTK 3 UI, for hosts that embed GTK 3 widgets; its URI sorts before the X11 UI's, so hosts
    that take the first UI they can show take it.
*/
inline constexpr const char* gtk3UiUri = "https://larkfen.audio/plugins/ostrel:Gtk3UI";

inline constexpr std::uint32_t audioIn1 = 0, audioIn2 = 1, audioOut1 = 2, audioOut2 = 3;
inline constexpr std::uint32_t firstParameter = 4;
inline constexpr std::uint32_t latency = firstParameter + (std::uint32_t) Parameters::count;

/** The true-peak ceiling, toggled (0 off, 1 on), and the clipping, an enumeration (0 Classic,
    1 Clean). Added after the latency port, so that the ports before keep their indices.
*/
inline constexpr std::uint32_t truePeak = latency + 1, clipping = latency + 2;
inline constexpr std::uint32_t count = clipping + 1;

/** The parameter table row of a port, or Parameters::count for a port that is not a parameter. */
constexpr size_t rowOfPort (std::uint32_t port) noexcept
{
    return port >= firstParameter && port < latency ? (size_t) (port - firstParameter) : Parameters::count;
}

constexpr std::uint32_t portOfRow (size_t row) noexcept { return firstParameter + (std::uint32_t) row; }

/** The data of the host's feature with this URI, or nullptr when the host does not offer it. */
template <typename Data>
Data* findFeature (const LV2_Feature* const* features, const char* uri) noexcept
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return static_cast<Data*> ((*f)->data);

    return nullptr;
}
} // namespace Lv2Ports
