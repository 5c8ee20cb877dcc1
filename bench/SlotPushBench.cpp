// Building one slot push as the processor's timer does it: eight functions converted to action
// slots, the 22-byte header from the preset and the ring, the slots packed behind it, and the message
// framed for the ring's data characteristic.

#include "devicelink/ActionSlotTree.h"
#include "common/zerra/FramePacking.h"
#include "common/zerra/Messages.h"
#include "vocabulary/Identifiers.h"
#include "devicelink/RingMessages.h"

#include <benchmark/benchmark.h>

#include <array>

namespace
{
juce::ValueTree makePreset()
{
    juce::ValueTree preset (ID::PRESET);
    preset.setProperty (ID::midi_channel, 1, nullptr);
    preset.setProperty (ID::tap_sensitivity, 0.5, nullptr);
    preset.setProperty (ID::midi_program, 4, nullptr);

    auto add = [&preset] (int type, std::initializer_list<std::pair<juce::Identifier, juce::var>> properties)
    {
        juce::ValueTree mapping (ID::MAPPING);
        mapping.setProperty (ID::type, type, nullptr);

        for (const auto& [name, value] : properties)
            mapping.setProperty (name, value, nullptr);

        preset.appendChild (mapping, nullptr);
    };

    // Eight movements and friends, every one with a curve and an extra MIDI message: the most work a
    // push can take.
    add (16, { { ID::points, "0.1|0|0.3|0.5|0.7|0.5|0.9|1" },
               { ID::curve_type, 2 },
               { ID::aux_midi, "b0 10 00" },
               { ID::display_norm_t, 0.4 } });
    add (17, { { ID::points, "0|0|0.5|0.5|0.5|0.5|1|1" },
               { ID::curve_type, 1 },
               { ID::aux_midi, "b0 11 00" },
               { ID::center_value, 0.2 } });
    add (18, { { ID::points, "0|0|0.25|0.75|0.75|0.25|1|1" }, { ID::curve_type, 3 }, { ID::aux_midi, "e0 00 00" } });
    add (19, { { ID::sensitivity, 0.5 }, { ID::points, "0|0|0.5|0.5|0.5|0.5|1|1" }, { ID::aux_midi, "b0 13 00" } });
    add (20, { { ID::tap_velocity_output_id, 18 }, { ID::aux_midi, "90 24 00" } });
    add (21, { { ID::click_type, 1 }, { ID::button_event, "2|6" }, { ID::aux_midi, "b0 15 00" } });
    add (16, { { ID::points, "0.2|0|0.4|0.6|0.6|0.4|0.8|1" }, { ID::curve_type, 2 }, { ID::aux_midi, "b0 16 00" } });
    add (17, { { ID::points, "0|0|0.5|0.5|0.5|0.5|1|1" }, { ID::curve_type, 1 }, { ID::aux_midi, "b0 17 00" } });
    return preset;
}
} // namespace

static void BM_SlotPushBuildAndFrame (benchmark::State& state)
{
    const auto preset = makePreset();
    juce::ValueTree ring (ID::ZERRA);
    ring.setProperty (ID::active, true, nullptr);

    std::array<std::byte, Zerra::OutgoingMessage::capacity * 8 / 7 + 1 + Zerra::Frame::overhead> frame {};
    std::size_t frameSize = 0;

    for (auto _ : state)
    {
        const auto message = Util::buildSlotPush (preset, ring, 1);
        const auto groups = Zerra::Frame::groupCount (message.size());
        frame[0] = Zerra::Frame::start;
        std::copy (std::begin (Zerra::Frame::manufacturer), std::end (Zerra::Frame::manufacturer), frame.begin() + 1);
        Zerra::Frame::pack (message.bytes(), frame.data() + 4);
        frame[4 + groups] = Zerra::Frame::end;
        frameSize = groups + Zerra::Frame::overhead;
        benchmark::DoNotOptimize (frame.data());
    }

    state.counters["frame_bytes"] = static_cast<double> (frameSize);
}
BENCHMARK (BM_SlotPushBuildAndFrame);

static void BM_SlotPushPackOnly (benchmark::State& state)
{
    const auto slots = Util::slotsForSlotPush (makePreset());
    std::array<std::byte, Zerra::action::maxPackedSlots> out {};

    for (auto _ : state)
    {
        const auto rest = Zerra::action::pack_slots (slots, out);
        benchmark::DoNotOptimize (rest.data());
    }
}
BENCHMARK (BM_SlotPushPackOnly);
