#pragma once

#include "lv2/Lv2Instance.h"

#include <array>
#include <vector>

/** What a host connects to an Lv2Instance's ports, connected and the instance activated: each
    parameter's control at its default, the stereo audio processed in place in two buffers of the
    given length, and the latency output (−1 until the first run).
*/
struct Lv2PortBuffers
{
    Lv2PortBuffers (Lv2Instance& plugin, int length) : left ((size_t) length), right ((size_t) length)
    {
        for (size_t row = 0; row < Parameters::count; ++row)
        {
            controls[row] = Parameters::table[row].defaultValue;
            plugin.connectPort (Lv2Ports::portOfRow (row), &controls[row]);
        }

        plugin.connectPort (Lv2Ports::audioIn1, left.data());
        plugin.connectPort (Lv2Ports::audioIn2, right.data());
        plugin.connectPort (Lv2Ports::audioOut1, left.data());
        plugin.connectPort (Lv2Ports::audioOut2, right.data());
        plugin.connectPort (Lv2Ports::latency, &latency);
        plugin.activate();
    }

    std::array<float, Parameters::count> controls {};
    std::vector<float> left, right;
    float latency = -1.0f;

    JUCE_DECLARE_NON_COPYABLE (Lv2PortBuffers)
};
