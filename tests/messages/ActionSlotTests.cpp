#include "common/zerra/ActionSlot.h"
#include "devicelink/ActionSlotTree.h"
#include "common/zerra/Messages.h"
#include "vocabulary/Constants.h"

#include "GoldenVectors.h"
#include "devicelink/RingMessages.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tessel::test;
namespace action = Zerra::action;

namespace
{
// The preset of the golden slot push: one function of every gesture type, after its plug-in.
juce::ValueTree goldenPreset()
{
    juce::ValueTree preset (ID::PRESET);
    preset.setProperty (ID::accumulative_movements, true, nullptr);
    preset.setProperty (ID::midi_channel, 2, nullptr);
    preset.setProperty (ID::midi_bank_msb, 5, nullptr);
    preset.setProperty (ID::midi_program, 10, nullptr);
    preset.setProperty (ID::tap_sensitivity, 0.5, nullptr);
    preset.appendChild (juce::ValueTree (ID::PLUGIN), nullptr);

    preset.appendChild (mapping ({ { ID::type, 16 },
                                   { ID::center_value, 0.25 },
                                   { ID::points, "0.1|0|0.3|0.5|0.7|0.5|0.9|1" },
                                   { ID::curve_type, 2 },
                                   { ID::aux_midi, "b0 10 00" },
                                   { ID::display_norm_t, 0.5 } }),
                        nullptr);
    preset.appendChild (mapping ({ { ID::type, 17 } }), nullptr);
    preset.appendChild (mapping ({ { ID::type, 18 },
                                   { ID::center_value, -0.5 },
                                   { ID::points, "0|0|0.25|0.75|0.75|0.25|1|1" },
                                   { ID::curve_type, 3 },
                                   { ID::aux_midi, "e0 00 00" },
                                   { ID::display_norm_t, 1.0 } }),
                        nullptr);
    preset.appendChild (mapping ({ { ID::type, 19 }, { ID::sensitivity, 0.5 }, { ID::aux_midi, "b0 13 00" } }),
                        nullptr);
    preset.appendChild (
        mapping ({ { ID::type, 20 }, { ID::tap_velocity_output_id, 18 }, { ID::aux_midi, "90 24 00" } }), nullptr);
    preset.appendChild (
        mapping (
            { { ID::type, 21 }, { ID::click_type, 2 }, { ID::button_event, "1|6" }, { ID::aux_midi, "b0 15 7f" } }),
        nullptr);
    return preset;
}

Bytes pack (const action::Slots& slots)
{
    std::array<std::byte, action::maxPackedSlots> buffer {};
    const auto rest = action::pack_slots (slots, buffer);
    return { buffer.begin(), buffer.end() - static_cast<std::ptrdiff_t> (rest.size()) };
}

std::string packedHex (const action::Slot& slot)
{
    action::Slots slots {};
    slots[0] = slot;
    return toHex (pack (slots));
}
} // namespace

TEST (ActionSlots, EachGestureTypePacksToItsHandWrittenBytesAndBack)
{
    const auto preset = goldenPreset();
    const auto slots = Util::slotsForSlotPush (preset);
    const Bytes expected[] { golden::tiltSlot,    golden::panSlot, golden::rollSlot,
                             golden::vibratoSlot, golden::tapSlot, golden::clickSlot };

    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (packedHex (slots[(size_t) i]), toHex (expected[i]));

        // Unpacking the golden bytes gives the same slot, which packs to the same bytes again.
        const auto unpacked = action::unpack_slots_checked (expected[i]);
        EXPECT_TRUE (unpacked.complete);
        ASSERT_EQ (unpacked.count, 1u);
        EXPECT_EQ (unpacked.slots[0], slots[(size_t) i]);
        EXPECT_EQ (packedHex (unpacked.slots[0]), toHex (expected[i]));
    }

    EXPECT_TRUE (std::holds_alternative<action::none> (slots[6]));
    EXPECT_TRUE (std::holds_alternative<action::none> (slots[7]));
}

TEST (ActionSlots, TheWholeSlotPushMatchesItsHandWrittenMessage)
{
    juce::ValueTree ring (ID::ZERRA);
    ring.setProperty (ID::active, true, nullptr);

    const auto message = Util::buildSlotPush (goldenPreset(), ring, 3);
    EXPECT_EQ (toHex (message.bytes()), toHex (golden::slotPush));

    // The ring's copy of the slots reads back into the same six slots.
    const auto slots = action::unpack_slots (gsl::span<const std::byte> (golden::slotPush).subspan (4 + 22));
    EXPECT_EQ (slots, Util::slotsForSlotPush (goldenPreset()));
}

TEST (ActionSlots, SlotsConvertBackIntoTheFunctionsTheyCameFrom)
{
    const auto preset = goldenPreset();
    const auto slots = action::unpack_slots (concat ({ golden::tiltSlot, golden::panSlot, golden::rollSlot,
                                                       golden::vibratoSlot, golden::tapSlot, golden::clickSlot }));

    struct Expected
    {
        int type;
        std::vector<std::pair<juce::Identifier, juce::var>> properties;
    };

    const std::vector<Expected> expected {
        { 16,
          { { ID::center_value, 0.25 },
            { ID::points, "0.1|0|0.3|0.5|0.7|0.5|0.9|1" },
            { ID::curve_type, 2 },
            { ID::aux_midi, "b0 10 00" } } },
        { 17,
          { { ID::center_value, 0.0 },
            { ID::points, "0|0|0.5|0.5|0.5|0.5|1|1" },
            { ID::curve_type, 0 },
            { ID::aux_midi, "00 00 00" } } },
        { 18,
          { { ID::center_value, -0.5 },
            { ID::points, "0|0|0.25|0.75|0.75|0.25|1|1" },
            { ID::curve_type, 3 },
            { ID::aux_midi, "e0 00 00" } } },
        { 19, { { ID::sensitivity, 0.5 }, { ID::points, "0|0|0.5|0.5|0.5|0.5|1|1" }, { ID::aux_midi, "b0 13 00" } } },
        { 20, { { ID::tap_velocity_output_id, 18 }, { ID::aux_midi, "90 24 00" } } },
        { 21, { { ID::button_event, "1|6" }, { ID::click_type, 2 }, { ID::aux_midi, "b0 15 7f" } } },
    };

    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto node = Util::convert_action (slots[i]);
        ASSERT_TRUE (node.hasType (ID::MAPPING));
        EXPECT_EQ ((int) node[ID::type], expected[i].type);
        EXPECT_EQ (node[ID::id].toString().length(), 32);
        EXPECT_FALSE (node.hasProperty (ID::display_norm_t));

        for (const auto& [name, value] : expected[i].properties)
            EXPECT_EQ (node[name].toString(), value.toString()) << name.toString();

        // One property more than expected: the id.
        EXPECT_EQ (node.getNumProperties(), (int) expected[i].properties.size() + 2);
    }

    EXPECT_FALSE (Util::convert_action (action::Slot {}).isValid());
    EXPECT_NE (Util::convert_action (slots[0])[ID::id], Util::convert_action (slots[0])[ID::id]);
}

TEST (ActionSlots, ConverterRulesOfTheSlotFields)
{
    // Vibrato sensitivity to threshold and back.
    for (auto [sensitivity, threshold] :
         { std::pair { 0.0, 5.0f }, { 1.0, 0.5f }, { 0.5, 2.75f }, { 1.5, 0.5f }, { -2.0, 5.0f } })
    {
        const auto slot = Util::convert_mapping (mapping ({ { ID::type, 19 }, { ID::sensitivity, sensitivity } }), 0);
        EXPECT_FLOAT_EQ (std::get<action::vibrato> (slot).threshold, threshold) << sensitivity;
    }

    EXPECT_FLOAT_EQ (Util::vibratoSensitivityFromThreshold (5.0f), 0.0f);
    EXPECT_FLOAT_EQ (Util::vibratoSensitivityFromThreshold (0.5f), 1.0f);
    EXPECT_FLOAT_EQ (Util::vibratoSensitivityFromThreshold (2.75f), 0.5f);

    // A tap velocity output of 0 is still an output; absent is none.
    const auto withZero = std::get<action::tap> (
        Util::convert_mapping (mapping ({ { ID::type, 20 }, { ID::tap_velocity_output_id, 0 } }), 1));
    EXPECT_EQ (withZero.tap_velocity_output_id, 0);
    EXPECT_EQ (withZero.has_tap_velocity_output_id, 1);
    EXPECT_EQ ((int) Util::convert_action (withZero)[ID::tap_velocity_output_id], 0);
    EXPECT_TRUE (Util::convert_action (withZero).hasProperty (ID::tap_velocity_output_id));

    const auto without = std::get<action::tap> (Util::convert_mapping (mapping ({ { ID::type, 20 } }), 1));
    EXPECT_EQ (without.has_tap_velocity_output_id, 0);
    EXPECT_FALSE (Util::convert_action (without).hasProperty (ID::tap_velocity_output_id));

    // Pan round trip, and an axis the tree has no gesture for.
    auto pan = Util::convert_mapping (mapping ({ { ID::type, 17 } }), 300);
    EXPECT_EQ (std::get<1> (pan).first.axis, action::Axis::pan);
    EXPECT_EQ (std::get<1> (pan).first.id, 300 & 0xff);
    EXPECT_EQ ((int) Util::convert_action (pan)[ID::type], 17);
    std::get<1> (pan).first.axis = 3;
    EXPECT_EQ ((int) Util::convert_action (pan)[ID::type], -1);

    // Types outside 16..21 and a missing type give none.
    for (auto type : { juce::var(), juce::var (15), juce::var (22), juce::var ("tilt") })
        EXPECT_TRUE (
            std::holds_alternative<action::none> (Util::convert_mapping (mapping ({ { ID::type, type } }), 0)));

    // An extra-MIDI text that is not three bytes gives the zero message, which reads back as 00 00 00.
    LogCapture log;
    const auto click = Util::convert_mapping (mapping ({ { ID::type, 21 }, { ID::aux_midi, "b0 10" } }), 0);
    EXPECT_EQ (std::get<action::click> (click).aux_midi, Zerra::MidiMessage {});
    EXPECT_EQ (Util::convert_action (click)[ID::aux_midi].toString(), "00 00 00");
}

TEST (ActionSlots, OnlyFunctionsBecomeSlotsAndAtMostEight)
{
    LogCapture log;
    juce::ValueTree preset (ID::PRESET);
    preset.appendChild (juce::ValueTree (ID::PLUGIN), nullptr);

    for (int i = 0; i < 10; ++i)
        preset.appendChild (mapping ({ { ID::type, 20 }, { ID::quintor_output_id, 16 + i } }), nullptr);

    const auto byOutput = Util::slotsFromValueTree (preset);
    const auto live = Util::slotsForSlotPush (preset);

    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ (std::get<action::tap> (byOutput[i]).id, 16 + i);
        EXPECT_EQ (std::get<action::tap> (live[i]).id, 16 + i);
    }

    EXPECT_TRUE (log.contains ("PRESET holds 10 functions; only the first 8 become action slots"));

    // A function without an output carries id 0.
    juce::ValueTree quintor (ID::QUINTOR);
    quintor.appendChild (mapping ({ { ID::type, 20 } }), nullptr);
    EXPECT_EQ (std::get<action::tap> (Util::slotsFromValueTree (quintor)[0]).id, 0);
}

TEST (ActionSlots, PackingAndUnpackingEdges)
{
    // Eight none slots pack to nothing; nothing unpacks to eight none slots.
    EXPECT_TRUE (pack (action::Slots {}).empty());
    EXPECT_EQ (action::unpack_slots ({}), action::Slots {});

    // Movement, none, click: 78 bytes, unpacked into slots 0 and 1.
    action::Slots slots {};
    slots[0] = action::DefaultSlots[0];
    slots[2] = action::DefaultSlots[5];
    const auto packed = pack (slots);
    EXPECT_EQ (packed.size(), 78u);
    const auto back = action::unpack_slots (packed);
    EXPECT_EQ (back[0], slots[0]);
    EXPECT_EQ (back[1], slots[2]);

    for (size_t i = 2; i < 8; ++i)
        EXPECT_TRUE (std::holds_alternative<action::none> (back[i]));

    // The default slots pack to the most bytes a caller ever needs room for, and back.
    EXPECT_EQ (action::unpack_slots (pack (action::DefaultSlots)), action::DefaultSlots);
}

TEST (ActionSlots, DamagedSlotBytesStopTheReaderWithALogLine)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        size_t slotsKept;
        const char* logged;
    };

    const auto tap = golden::tapSlot;
    Bytes nine;
    for (int i = 0; i < 9; ++i)
        nine = concat ({ nine, tap });

    const std::vector<Case> cases {
        { "unknown type", concat ({ tap, hex ("05 00 00") }), 1, "unknown slot type 5 at byte 13" },
        { "type byte 0", concat ({ tap, hex ("00"), tap }), 1, "unknown slot type 0 at byte 13" },
        { "cut short", concat ({ tap, Bytes (golden::clickSlot.begin(), golden::clickSlot.end() - 1) }), 1,
          "slot of type 4 at byte 13 cut short (19 of 20 bytes)" },
        { "lone type byte", hex ("01"), 0, "slot of type 1 at byte 0 cut short (0 of 56 bytes)" },
        { "ninth slot", nine, 8, "more than 8 slots (byte 104 on)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LogCapture log;
        const auto unpacked = action::unpack_slots_checked (c.bytes);
        EXPECT_FALSE (unpacked.complete);
        EXPECT_EQ (unpacked.count, c.slotsKept);

        for (size_t i = 0; i < c.slotsKept; ++i)
            EXPECT_EQ (std::get<action::tap> (unpacked.slots[i]).id, 0x14);

        for (size_t i = c.slotsKept; i < 8; ++i)
            EXPECT_TRUE (std::holds_alternative<action::none> (unpacked.slots[i]));

        EXPECT_TRUE (log.contains (c.logged)) << log.getText();
    }
}

TEST (ActionSlots, PackingNeverWritesPastItsOutput)
{
    LogCapture log;
    action::Slots slots {};
    slots[0] = action::DefaultSlots[4]; // tap, 13 bytes
    slots[1] = action::DefaultSlots[0]; // movement, 57 bytes
    slots[2] = action::DefaultSlots[4];

    std::array<std::byte, 40> buffer;
    buffer.fill (std::byte { 0xee });
    const auto rest = action::pack_slots (slots, gsl::span<std::byte> (buffer).first (30));

    EXPECT_EQ (rest.size(), 17u); // only the first tap fits; the movement and what follows are left out
    EXPECT_EQ (toHex (gsl::span<const std::byte> (buffer).first (13)), toHex (pack ({ slots[0] })));

    for (size_t i = 13; i < buffer.size(); ++i)
        EXPECT_EQ (buffer[i], std::byte { 0xee });

    EXPECT_TRUE (log.contains ("Action slots cut at slot 1: 57 bytes needed, 17 left"));
}

TEST (ActionSlots, MovementAngleFollowsTheLiveValue)
{
    auto angle = [] (juce::var display)
    {
        auto m = mapping ({ { ID::type, 16 } });
        if (! display.isVoid())
            m.setProperty (ID::display_norm_t, display, nullptr);
        return std::get<1> (Util::convert_mapping (m, 16)).second;
    };

    EXPECT_FLOAT_EQ (angle ({}), -1.5707964f);
    EXPECT_FLOAT_EQ (angle (0.5), 0.0f);
    EXPECT_FLOAT_EQ (angle (1.0), 1.5707964f);
}
