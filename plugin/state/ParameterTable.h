#pragma once

#include "dsp/ClipperChain.h"
#include "dsp/DecibelGain.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <string_view>

/** The IDs of Ostrel's eleven automatable parameters. Sessions, presets and automation are keyed
    by them, so they never change.
*/
namespace ParamIDs
{
inline constexpr const char* power = "power";
inline constexpr const char* mode = "mode";
inline constexpr const char* input = "input";
inline constexpr const char* shape = "shape";
inline constexpr const char* ceiling = "ceiling";
inline constexpr const char* output = "output";
inline constexpr const char* master = "master";
inline constexpr const char* mix = "mix";
inline constexpr const char* edge = "edge";
inline constexpr const char* lowProtect = "lowProtect";
inline constexpr const char* oversampling = "oversampling";
} // namespace ParamIDs

/** Everything known about each parameter, one row each, in the order the host sees them: what the
    host publishes (ID, name, kind, range, default, choice texts), what the panel shows (the knob's
    name and caption, the unit of its readout), and what the chain takes (the value made from it,
    its ramp time and its place among ClipperChain's values).
*/
namespace Parameters
{
enum class Kind
{
    toggle, // juce::AudioParameterBool, range 0 … 1
    choice, // juce::AudioParameterChoice, range 0 … the last choice's index
    linear  // juce::AudioParameterFloat, linear range with a step
};

/** How the panel writes a value. */
enum class Unit
{
    none,
    decibels,
    percent
};

/** How the chain's value is made from the parameter's own (raw) value. */
enum class Conversion
{
    gain,     // decibels to a linear factor
    fraction, // percent to a fraction (× 0.01)
    shape,    // the curve's shape, 1 + 0.07 × value (1 … 8)
    onOff,    // 1 from 0.5 up, else 0
    index     // a choice index, rounded and clamped; not smoothed
};

struct Row
{
    const char* id;
    const char* name;
    Kind kind;
    float minimum, maximum, step, defaultValue;
    std::array<const char*, 4> choices; // a choice's texts; the rest are null
    const char* knob;                   // the panel's knob for it (component name); null: no knob
    const char* caption;                // painted above the knob; empty: a title beside it names it
    Unit unit;
    Conversion conversion;
    double rampSeconds;             // the smoother's ramp; 0 for an index
    ClipperChain::Value chainValue; // numValues for an index, which the chain takes apart
};

using CV = ClipperChain::Value;

inline constexpr std::array<Row, 11> table { {
    // clang-format off
    // id                    name            kind           min     max    step   default  choices                       knob           caption        unit              conversion             ramp  chain value
    { ParamIDs::power,        "Power",        Kind::toggle,    0.0f,   1.0f, 0.0f,    1.0f, {},                           nullptr,       nullptr,       Unit::none,     Conversion::onOff,    0.02, CV::power },
    { ParamIDs::mode,         "Mode",         Kind::choice,    0.0f,   2.0f, 0.0f,    2.0f, { "Soft", "Hard", "Punch" },  nullptr,       nullptr,       Unit::none,     Conversion::index,    0.0,  CV::numValues },
    { ParamIDs::input,        "Input",        Kind::linear,  -24.0f,  24.0f, 0.01f,   0.0f, {},                           "Input",       "INPUT",       Unit::decibels, Conversion::gain,     0.02, CV::inputGain },
    { ParamIDs::shape,        "Shape",        Kind::linear,    0.0f, 100.0f, 0.01f,  40.0f, {},                           "Shape",       "",            Unit::percent,  Conversion::shape,    0.03, CV::shape },
    { ParamIDs::ceiling,      "Ceiling",      Kind::linear,  -12.0f,   0.0f, 0.01f,  -1.0f, {},                           "Ceiling",     "CEILING",     Unit::decibels, Conversion::gain,     0.02, CV::ceiling },
    { ParamIDs::output,       "Output",       Kind::linear,  -24.0f,  24.0f, 0.01f,   0.0f, {},                           "Drive",       "DRIVE",       Unit::decibels, Conversion::gain,     0.03, CV::outputGain },
    { ParamIDs::master,       "Master",       Kind::linear,  -24.0f,  24.0f, 0.01f,   0.0f, {},                           "Master",      "OUTPUT",      Unit::decibels, Conversion::gain,     0.03, CV::masterGain },
    { ParamIDs::mix,          "Mix",          Kind::linear,    0.0f, 100.0f, 0.01f, 100.0f, {},                           "Mix",         "MIX",         Unit::percent,  Conversion::fraction, 0.03, CV::mix },
    { ParamIDs::edge,         "Edge",         Kind::linear, -100.0f, 100.0f, 0.01f,   0.0f, {},                           "Edge",        "EDGE",        Unit::percent,  Conversion::fraction, 0.04, CV::edge },
    { ParamIDs::lowProtect,   "Low Protect",  Kind::linear,    0.0f, 100.0f, 0.01f,  50.0f, {},                           "Low Protect", "LOW PROTECT", Unit::percent,  Conversion::fraction, 0.04, CV::lowProtect },
    { ParamIDs::oversampling, "Oversampling", Kind::choice,    0.0f,   3.0f, 0.0f,    2.0f, { "Off", "2x", "4x", "8x" },  nullptr,       nullptr,       Unit::none,     Conversion::index,    0.0,  CV::numValues },
    // clang-format on
} };

inline constexpr size_t count = table.size();

/** The row of an ID; count for an ID that is not in the table. */
constexpr size_t indexOf (std::string_view id) noexcept
{
    for (size_t i = 0; i < count; ++i)
        if (id == table[i].id)
            return i;

    return count;
}

/** Whether a value in the parameter's own units lies within its range, both ends included. */
constexpr bool isInRange (const Row& row, double value) noexcept
{
    return value >= row.minimum && value <= row.maximum;
}

/** The number of rows that have a knob on the panel. */
constexpr size_t countKnobs() noexcept
{
    size_t n = 0;

    for (const auto& row : table)
        n += row.knob != nullptr ? 1 : 0;

    return n;
}

/** The rows that have a knob on the panel, in table order: the panel's knob order. */
inline constexpr auto knobRows = []
{
    std::array<size_t, countKnobs()> rows {};
    size_t k = 0;

    for (size_t i = 0; i < count; ++i)
        if (table[i].knob != nullptr)
            rows[k++] = i;

    return rows;
}();

/** The row that feeds each of the chain's smoothed values. */
inline constexpr auto rowOfChainValue = []
{
    std::array<size_t, ClipperChain::numValues> rows {};

    for (auto& row : rows)
        row = count;

    for (size_t i = 0; i < count; ++i)
        if (table[i].chainValue != CV::numValues)
            rows[table[i].chainValue] = i;

    return rows;
}();

constexpr bool feedsEveryChainValueOnce() noexcept
{
    size_t smoothed = 0;

    for (const auto& row : table)
        smoothed += row.chainValue != CV::numValues ? 1 : 0;

    for (auto row : rowOfChainValue)
        if (row == count)
            return false;

    return smoothed == ClipperChain::numValues;
}

static_assert (feedsEveryChainValueOnce(), "each of the chain's values needs exactly one parameter");

constexpr bool choicesMatchRanges() noexcept
{
    for (const auto& row : table)
    {
        size_t texts = 0;

        for (auto* text : row.choices)
            texts += text != nullptr ? 1 : 0;

        const auto expected = row.kind == Kind::choice ? (size_t) row.maximum + 1 : 0;

        if (texts != expected || (row.kind == Kind::choice && row.minimum != 0.0f))
            return false;
    }

    return true;
}

static_assert (choicesMatchRanges(), "a choice's range runs from 0 to its last text's index");

/** The value the chain takes for a smoothed parameter's raw value. */
inline float chainValue (Conversion conversion, float raw) noexcept
{
    switch (conversion)
    {
        case Conversion::gain:
            return DecibelGain::toGain (raw); // the framework's decibelsToGain, the same on every platform
        case Conversion::fraction:
            return raw * 0.01f;
        case Conversion::shape:
            return 1.0f + 0.07f * raw;
        case Conversion::onOff:
            return raw >= 0.5f ? 1.0f : 0.0f;
        case Conversion::index:
            break;
    }

    return raw;
}

/** A choice's index from its raw value: stored as a float, rounded (halves away from zero) and
    clamped to the choices.
*/
inline int choiceIndex (const Row& row, float raw) noexcept
{
    return juce::jlimit (0, (int) row.maximum, (int) std::lround (raw));
}
} // namespace Parameters

namespace ParamIDs
{
/** Every ID, in the table's order. */
inline constexpr auto all = []
{
    std::array<const char*, Parameters::count> ids {};

    for (size_t i = 0; i < Parameters::count; ++i)
        ids[i] = Parameters::table[i].id;

    return ids;
}();
} // namespace ParamIDs
