// The LV2 entry's run on a host's audio thread while the message thread applies presets and the
// session: they never overlap, and the engine the run drives follows each of them. Built with
// ThreadSanitizer by the "tsan" CMake preset, with the other stress tests.

#include "lv2/Lv2Instance.h"
#include "support/Lv2PortBuffers.h"

#include <lv2/atom/atom.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{
/** urid:map for one thread (the host calls it from its main thread only). */
struct UridMap
{
    LV2_URID map (const char* uri)
    {
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) i + 1;

        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    std::vector<std::string> uris;
    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle h, const char* uri)
                           { return static_cast<UridMap*> (h)->map (uri); } };
};

/** One stored state property, as a host keeps it between save and restore. */
struct StoredState
{
    std::uint32_t key = 0, type = 0;
    std::string value;

    static LV2_State_Status store (LV2_State_Handle h, std::uint32_t key, const void* value, size_t size,
                                   std::uint32_t type, std::uint32_t)
    {
        auto& state = *static_cast<StoredState*> (h);
        state.key = key;
        state.type = type;
        state.value.assign (static_cast<const char*> (value), size);
        return LV2_STATE_SUCCESS;
    }

    static const void* retrieve (LV2_State_Handle h, std::uint32_t key, size_t* size, std::uint32_t* type,
                                 std::uint32_t* flags)
    {
        auto& state = *static_cast<StoredState*> (h);

        if (key != state.key)
            return nullptr;

        *size = state.value.size();
        *type = state.type;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return state.value.data();
    }
};

/** Runs the function on the message thread (the entry's own, while no UI is open) and waits. */
template <typename Function>
void onMessageThread (Function&& function)
{
    juce::WaitableEvent done;
    juce::MessageManager::callAsync (
        [&]
        {
            function();
            done.signal();
        });
    done.wait();
}
} // namespace

TEST (Stress, Lv2RunsNeverOverlapPresetLoadsOrRestoresAndFollowThem)
{
    constexpr int blockLength = 256, rounds = 40;
    constexpr auto modeRow = Parameters::indexOf (ParamIDs::mode);
    constexpr auto shapeRow = Parameters::indexOf (ParamIDs::shape);

    UridMap map;
    const LV2_Feature mapFeature { LV2_URID__map, &map.feature };
    const LV2_Feature* const features[] = { &mapFeature, nullptr };
    Lv2Instance plugin (48000.0, features);
    auto& processor = plugin.getProcessor();
    const auto& engine = processor.getEngine();

    Lv2PortBuffers ports (plugin, blockLength);
    auto& left = ports.left;
    auto& right = ports.right;

    // The ports are taken in this first run; they stay as they are from here on.
    plugin.run (blockLength);

    // A user preset that differs from every factory preset in mode and shape.
    onMessageThread (
        [&]
        {
            processor.setParamValue (ParamIDs::mode, 0.0f);
            processor.setParamValue (ParamIDs::shape, 3.0f);
            ASSERT_TRUE (processor.saveUserPreset ("Stress"));
        });

    std::atomic<bool> stop { false }, nonFinite { false };
    std::atomic<long> runs { 0 };

    std::thread audio (
        [&]
        {
            for (long block = 0; ! stop; ++block)
            {
                for (int i = 0; i < blockLength; ++i)
                    left[(size_t) i] = right[(size_t) i] = std::sin (0.02f * (float) (block * blockLength + i));

                plugin.run (blockLength);

                for (int i = 0; i < blockLength; ++i)
                    if (! std::isfinite (left[(size_t) i]) || ! std::isfinite (right[(size_t) i]))
                        nonFinite = true;

                ++runs;
            }
        });

    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        const auto& factoryName = OstrelAudioProcessor::factoryPresetNames[round % 10];
        const auto* factory = PresetStore::findFactoryPreset (factoryName);

        onMessageThread (
            [&]
            {
                processor.applyFactoryPreset (factoryName);
                EXPECT_EQ (engine.getParameter (shapeRow), factory->shape);

                StoredState session;
                EXPECT_EQ (plugin.save (&StoredState::store, &session), LV2_STATE_SUCCESS);

                EXPECT_TRUE (processor.loadUserPreset ("Stress"));
                EXPECT_EQ (engine.getParameter (modeRow), 0.0f);
                EXPECT_EQ (engine.getParameter (shapeRow), 3.0f);

                // The session saved with the factory preset brings its values back.
                EXPECT_EQ (plugin.restore (&StoredState::retrieve, &session), LV2_STATE_SUCCESS);
                EXPECT_EQ (engine.getParameter (shapeRow), factory->shape);
                EXPECT_EQ (processor.getCurrentPresetName(), factoryName);
            });
    }

    stop = true;
    audio.join();

    EXPECT_FALSE (nonFinite);
    EXPECT_GT (runs.load(), (long) rounds);
}
