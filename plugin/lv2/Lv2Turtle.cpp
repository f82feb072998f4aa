// Writes the LV2 bundle's description from the parameter table and the factory presets: run at
// build time as `ostrel_lv2_turtle BUNDLE_FOLDER BINARY_NAME VERSION`, it writes manifest.ttl,
// dsp.ttl and presets.ttl into the folder.

#include "lv2/Lv2Ports.h"
#include "lv2/TurtleText.h"
#include "state/PresetStore.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>

namespace
{
// The shortest text that reads back as the same float: "-1.8", not "-1.79999995".
std::string number (float value)
{
    // With no format given, to_chars writes the shortest text that reads back as the same float,
    // and 32 characters hold any float.
    char text[32];
    const auto end = std::to_chars (text, text + sizeof (text), value).ptr;
    std::string result (text, end);

    // A whole value comes out as "2", which Turtle reads as an integer, so ".0" is added to make
    // it "2.0". Text that already has a point or an exponent is left as it is.
    if (result.find_first_of (".e") == std::string::npos)
        result += ".0";

    return result;
}

// Each of the three files begins with the same prefixes, because each is parsed as a document of
// its own.
const char* prefixes = "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                       "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                       "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                       "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                       "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                       "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                       "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                       "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                       "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                       "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                       "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n";

// Letters and digits are lower-cased and every other byte becomes '-', so "Warm Bus" gives
// ":preset:warm-bus". Two names that differ only in case or punctuation give the same URI.
std::string presetUri (const char* name)
{
    std::string slug;

    for (const char* c = name; *c != 0; ++c)
        slug += (std::isalnum ((unsigned char) *c) != 0) ? (char) std::tolower ((unsigned char) *c) : '-';

    return std::string (Lv2Ports::pluginUri) + ":preset:" + slug;
}

// The manifest names the plug-in, its UIs and its presets, and points to the other two files
// through rdfs:seeAlso, so a host can list all three without reading dsp.ttl.
std::string manifest (const std::string& binary)
{
    std::ostringstream os;
    os << prefixes << "<" << Lv2Ports::pluginUri << ">\n"
       << "    a lv2:Plugin ;\n"
       << "    lv2:binary <" << binary << "> ;\n"
       << "    rdfs:seeAlso <dsp.ttl> .\n\n";

    // Both UIs show the same editor; a host takes the first kind it can embed. The X11 UI is given
    // the host's window and runs on the host's idle calls; the GTK 3 UI gives the host a widget and
    // runs in the host's GTK main loop.
    for (const auto& [uri, kind, needs] : { std::tuple { Lv2Ports::gtk3UiUri, "Gtk3UI", "" },
                                            { Lv2Ports::x11UiUri, "X11UI", "ui:idleInterface , ui:parent , " } })
        os << "<" << uri << ">\n"
           << "    a ui:" << kind << " ;\n"
           << "    ui:binary <" << binary << "> ;\n"
           << "    lv2:requiredFeature " << needs << "<http://lv2plug.in/ns/ext/instance-access> ;\n"
           << "    lv2:optionalFeature ui:resize ;\n"
           << "    lv2:extensionData ui:idleInterface , ui:resize .\n\n";

    // Each preset is listed here by its label, and presets.ttl gives its port values. Both files
    // build the preset's URI with presetUri from the same name, so the two entries meet.
    for (const auto& name : PresetStore::factoryPresetNames())
        os << "<" << presetUri (name.toRawUTF8()) << ">\n"
           << "    a pset:Preset ;\n"
           << "    lv2:appliesTo <" << Lv2Ports::pluginUri << "> ;\n"
           << "    rdfs:label " << TurtleText::quoted (name.toStdString()) << " ;\n"
           << "    rdfs:seeAlso <presets.ttl> .\n\n";

    return os.str();
}

// Writes the body of one control input, without its closing bracket, which the caller adds. The
// last property has no " ;", so each kind below starts its additions with one.
void writeControlPort (std::ostream& os, size_t row)
{
    const auto& p = Parameters::table[row];
    os << "        a lv2:InputPort , lv2:ControlPort ;\n"
       << "        lv2:index " << Lv2Ports::portOfRow (row) << " ;\n"
       << "        lv2:symbol " << TurtleText::quoted (p.id) << " ;\n"
       << "        lv2:name " << TurtleText::quoted (p.name) << " ;\n"
       << "        lv2:default " << number (p.defaultValue) << " ;\n"
       << "        lv2:minimum " << number (p.minimum) << " ;\n"
       << "        lv2:maximum " << number (p.maximum);

    switch (p.kind)
    {
        // The lv2:enabled designation lets a host's bypass switch drive this port.
        case Parameters::Kind::toggle:
            // A host's own bypass switch drives POWER.
            os << " ;\n        lv2:portProperty lv2:toggled , lv2:integer ;\n"
               << "        lv2:designation lv2:enabled";
            break;

        case Parameters::Kind::choice:
            os << " ;\n        lv2:portProperty lv2:integer , lv2:enumeration ;\n        lv2:scalePoint ";

            // Scale points are numbered by their position in the choices and stop at the end of
            // the array or at the first null. For choices {"A", "B", nullptr}, the values are 0
            // and 1.
            for (size_t i = 0; i < p.choices.size() && p.choices[i] != nullptr; ++i)
                os << (i != 0 ? " , " : "") << "[ rdfs:label " << TurtleText::quoted (p.choices[i]) << " ; rdf:value "
                   << i << " ]";
            break;

        case Parameters::Kind::linear:
            // Only decibels and percent get a unit; any other unit is written without one.
            if (p.unit == Parameters::Unit::decibels)
                os << " ;\n        units:unit units:db";
            else if (p.unit == Parameters::Unit::percent)
                os << " ;\n        units:unit units:pc";
            break;
    }
}

std::string dsp (const std::string& version)
{
    // For "1.4.2": find gives 1 and rfind gives 3. The minor part is substr (2, 1), which is "4",
    // and the micro part is substr (4), which is "2".
    const auto minor = version.substr (version.find ('.') + 1, version.rfind ('.') - version.find ('.') - 1);
    const auto micro = version.substr (version.rfind ('.') + 1);

    std::ostringstream os;
    os << prefixes << "<" << Lv2Ports::pluginUri << ">\n"
       << "    a lv2:Plugin , lv2:DynamicsPlugin , doap:Project ;\n"
       << "    doap:name \"Ostrel\" ;\n"
       << "    doap:maintainer [ a foaf:Organization ; foaf:name \"Larkfen Audio\" ; foaf:homepage "
          "<https://larkfen.audio> ] ;\n"
       << "    doap:release [ a doap:Version ; doap:revision " << TurtleText::quoted (version) << " ] ;\n"
       << "    lv2:minorVersion " << minor << " ;\n"
       << "    lv2:microVersion " << micro << " ;\n"
       << "    lv2:optionalFeature lv2:hardRTCapable , urid:map ;\n"
       << "    lv2:extensionData state:interface ;\n"
       << "    ui:ui <" << Lv2Ports::gtk3UiUri << "> , <" << Lv2Ports::x11UiUri << "> ;\n"
       << "    lv2:port [\n";

    // The entries come in pairs of symbol then name, so port i reads entries 2i and 2i+1. Indices
    // 0 to 3 match audioIn1 to audioOut2 in Lv2Ports.
    const char* audio[] = { "audio_in_1",  "Input Left",  "audio_in_2",  "Input Right",
                            "audio_out_1", "Output Left", "audio_out_2", "Output Right" };

    // Each port block ends with "] , [", which opens the next one. The last option port ends the
    // list with "] .".
    for (std::uint32_t i = 0; i < 4; ++i)
        os << "        a lv2:AudioPort , " << (i < 2 ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
           << "        lv2:index " << i << " ;\n"
           << "        lv2:symbol " << TurtleText::quoted (audio[2 * i]) << " ;\n"
           << "        lv2:name " << TurtleText::quoted (audio[2 * i + 1]) << "\n"
           << "    ] , [\n";

    // Control ports are written in the table's order, so portOfRow gives each port its index and
    // its symbol is the parameter ID.
    for (size_t row = 0; row < Parameters::count; ++row)
    {
        writeControlPort (os, row);
        os << "\n    ] , [\n";
    }

    // After the latency output come the two option ports at the indices Lv2Ports gives them. The
    // clipping port's scale points, 0 Classic and 1 Clean, match the values the instance reads.
    os << "        a lv2:OutputPort , lv2:ControlPort ;\n"
       << "        lv2:index " << Lv2Ports::latency << " ;\n"
       << "        lv2:symbol \"latency\" ;\n"
       << "        lv2:name \"Latency\" ;\n"
       << "        lv2:minimum 0 ;\n"
       << "        lv2:maximum 8192 ;\n"
       << "        lv2:portProperty lv2:reportsLatency , lv2:integer ;\n"
       << "        lv2:designation lv2:latency ;\n"
       << "        units:unit units:frame\n"
       << "    ] , [\n"
       << "        a lv2:InputPort , lv2:ControlPort ;\n"
       << "        lv2:index " << Lv2Ports::truePeak << " ;\n"
       << "        lv2:symbol \"truePeak\" ;\n"
       << "        lv2:name \"True Peak Ceiling\" ;\n"
       << "        lv2:default 0 ;\n"
       << "        lv2:minimum 0 ;\n"
       << "        lv2:maximum 1 ;\n"
       << "        lv2:portProperty lv2:toggled , lv2:integer\n"
       << "    ] , [\n"
       << "        a lv2:InputPort , lv2:ControlPort ;\n"
       << "        lv2:index " << Lv2Ports::clipping << " ;\n"
       << "        lv2:symbol \"clipping\" ;\n"
       << "        lv2:name \"Clipping\" ;\n"
       << "        lv2:default 0 ;\n"
       << "        lv2:minimum 0 ;\n"
       << "        lv2:maximum 1 ;\n"
       << "        lv2:portProperty lv2:integer , lv2:enumeration ;\n"
       << "        lv2:scalePoint [ rdfs:label \"Classic\" ; rdf:value 0 ] , [ rdfs:label \"Clean\" ; rdf:value 1 ]\n"
       << "    ] .\n";

    return os.str();
}

// Each factory preset as port values: POWER on and the preset's nine values; MASTER is never part
// of a factory preset, so loading one leaves it where it is, as the editor's preset menu does. Its
// state names it, so that a host that applies it through the state interface makes it the current
// preset of the instance.
std::string presets()
{
    std::ostringstream os;
    // Declares the preset-name property once, before the presets whose state uses it.
    os << prefixes << "<" << Lv2Ports::presetNameKeyUri << ">\n"
       << "    a rdf:Property ;\n"
       << "    rdfs:label \"preset name\" ;\n"
       << "    rdfs:comment \"The factory preset that a preset's state applies, by its name.\" .\n\n";

    for (const auto& name : PresetStore::factoryPresetNames())
    {
        // The preset is looked up by the name that factoryPresetNames just gave.
        const auto* preset = PresetStore::findFactoryPreset (name);
        os << "<" << presetUri (preset->name) << ">\n"
           << "    a pset:Preset ;\n"
           << "    lv2:appliesTo <" << Lv2Ports::pluginUri << "> ;\n"
           << "    rdfs:label " << TurtleText::quoted (preset->name) << " ;\n"
           << "    state:state [ <" << Lv2Ports::presetNameKeyUri << "> " << TurtleText::quoted (preset->name)
           << " ] ;\n"
           << "    lv2:port [ lv2:symbol " << TurtleText::quoted (ParamIDs::power) << " ; pset:value 1.0 ]";

        // POWER is written first as 1.0, then each of the preset's own values under its parameter
        // ID as the port symbol.
        for (const auto& [id, value] : preset->values())
            os << " ,\n        [ lv2:symbol " << TurtleText::quoted (id) << " ; pset:value " << number (value) << " ]";

        os << " .\n\n";
    }

    return os.str();
}

bool write (const std::string& path, const std::string& text)
{
    // Opening with trunc replaces any earlier file. The stream is checked after close, so a failed
    // final flush also counts as a failure.
    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();

    if (! file)
        std::cerr << "ostrel_lv2_turtle: cannot write " << path << "\n";

    return static_cast<bool> (file);
}
} // namespace

int main (int argc, char** argv)
{
    // The exit status is 2 for wrong usage, 1 when a file cannot be written, and 0 when all three
    // are written.
    if (argc != 4)
    {
        std::cerr << "usage: ostrel_lv2_turtle BUNDLE_FOLDER BINARY_NAME VERSION\n";
        return 2;
    }

    const std::string folder = argv[1];
    // The && chain stops at the first file that fails, so the files after it are not written.
    const bool ok = write (folder + "/manifest.ttl", manifest (argv[2])) && write (folder + "/dsp.ttl", dsp (argv[3]))
                    && write (folder + "/presets.ttl", presets());
    return ok ? 0 : 1;
}
