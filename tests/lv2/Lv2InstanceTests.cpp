// The LV2 DSP entry inside the test process, where its processor can be looked at: what the ports
// do to the parameters and the current-preset record, which reach listeners from the message
// thread the entry keeps.

#include "lv2/Lv2Instance.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
struct Plugin
{
    Plugin()
    {
        for (size_t row = 0; row < Parameters::count; ++row)
        {
            controls[row] = Parameters::table[row].defaultValue;
            instance.connectPort (Lv2Ports::portOfRow (row), &controls[row]);
        }

        instance.connectPort (Lv2Ports::audioIn1, audio.data());
        instance.connectPort (Lv2Ports::audioOut1, audio.data());
        instance.activate();
    }

    float& control (const char* id) { return controls[Parameters::indexOf (id)]; }

    void run() { instance.run ((std::uint32_t) audio.size()); }

    const LV2_Feature* const noFeatures[1] = { nullptr };
    Lv2Instance instance { 48000.0, noFeatures };
    std::array<float, Parameters::count> controls {};
    std::vector<float> audio = std::vector<float> (256, 0.0f);
};
// Whether the condition holds within two seconds: the message thread passes on what the ports
// changed at its own pace.
template <typename Condition>
bool eventually (Condition condition)
{
    for (int i = 0; i < 200 && ! condition(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    return condition();
}
} // namespace

// A host's preset menu sets a factory preset's ports at once: the editor names that preset,
// unmodified, as if it had been chosen in its own menu; moving one port afterwards marks it
// modified, and a single port that happens to complete a preset's values names nothing.
TEST (Lv2Ports, AHostsFactoryPresetBecomesTheCurrentPreset)
{
    Plugin plugin;
    auto& processor = plugin.instance.getProcessor();
    const auto* preset = PresetStore::findFactoryPreset ("Snare Forward");
    ASSERT_NE (preset, nullptr);

    for (const auto& [id, value] : preset->values())
        plugin.control (id) = value;

    plugin.run();
    EXPECT_TRUE (eventually ([&] { return processor.getCurrentPresetName() == "Snare Forward"; }));
    EXPECT_FALSE (processor.isCurrentPresetModified());

    plugin.control (ParamIDs::shape) = 10.0f;
    plugin.run();
    EXPECT_TRUE (eventually ([&] { return processor.isCurrentPresetModified(); }));
    EXPECT_EQ (processor.getCurrentPresetName(), "Snare Forward");

    processor.setCurrentPresetInfo ("Mine", true, false);
    plugin.control (ParamIDs::shape) = preset->shape;
    plugin.run();
    EXPECT_TRUE (eventually ([&] { return processor.isCurrentPresetModified(); }));
    EXPECT_EQ (processor.getCurrentPresetName(), "Mine");
}

// Port values arrive in the parameters' own units, held as the parameters hold them: clamped to
// the range, choices rounded to an index; a value that is not a number is ignored. The engine runs
// with them from that run on, and the parameters follow.
TEST (Lv2Ports, ValuesAreClampedRoundedAndNonNumbersIgnored)
{
    Plugin plugin;
    auto& apvts = plugin.instance.getProcessor().apvts;
    const auto& engine = plugin.instance.getProcessor().getEngine();

    plugin.control (ParamIDs::input) = 40.0f;
    plugin.control (ParamIDs::mode) = 0.8f;
    plugin.control (ParamIDs::ceiling) = std::nanf ("");
    plugin.control (ParamIDs::mix) = 12.346f;
    plugin.run();

    const auto value = [&] (const char* id) { return engine.getParameter (Parameters::indexOf (id)); };
    EXPECT_EQ (value (ParamIDs::input), 24.0f);
    EXPECT_EQ (value (ParamIDs::mode), 1.0f);
    EXPECT_EQ (value (ParamIDs::ceiling), -1.0f);
    EXPECT_NEAR (value (ParamIDs::mix), 12.35f, 1e-4f);

    // A session saved at once holds them too, before any listener has heard of them.
    juce::MemoryBlock session;
    plugin.instance.getProcessor().getStateInformation (session);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (session.getData(), (int) session.getSize());
    ASSERT_NE (xml, nullptr);
    const auto* input = xml->getChildByAttribute ("id", ParamIDs::input);
    ASSERT_NE (input, nullptr);
    EXPECT_EQ (input->getDoubleAttribute ("value"), 24.0);

    for (const auto* id : { ParamIDs::input, ParamIDs::mode, ParamIDs::ceiling, ParamIDs::mix })
        EXPECT_TRUE (eventually ([&] { return apvts.getRawParameterValue (id)->load() == value (id); })) << id;
}
