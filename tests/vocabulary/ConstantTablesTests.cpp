#include "vocabulary/Constants.h"
#include "vocabulary/Schema.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
std::vector<std::pair<int, int>> contents (const Zerra::ButtonEventSet& set)
{
    std::vector<std::pair<int, int>> events;
    for (const auto& event : set)
        events.emplace_back (event.button, event.kind);
    return events;
}

using Events = std::vector<std::pair<int, int>>;
} // namespace

TEST (ButtonEventSet, InsertKeepsOrderAndRefusesDuplicates)
{
    Zerra::ButtonEventSet set;
    EXPECT_TRUE (set.insert ({ 0, 6 }).second);
    EXPECT_TRUE (set.insert ({ 0, 2 }).second);
    EXPECT_EQ (contents (set), (Events { { 0, 2 }, { 0, 6 } }));

    Zerra::ButtonEventSet other;
    other.insert ({ 1, 6 });
    const auto [position, inserted] = other.insert ({ 0, 6 });
    EXPECT_TRUE (inserted);
    EXPECT_EQ (position, other.begin());
    EXPECT_EQ (contents (other), (Events { { 0, 6 }, { 1, 6 } }));

    // Only button and kind count: an event that differs in its further bytes is the same event.
    Zerra::ButtonEvent withExtraBytes { 1, 6 };
    withExtraBytes.reserved = 0xdeadbeef;
    const auto [existing, stored] = other.insert (withExtraBytes);
    EXPECT_FALSE (stored);
    EXPECT_EQ (existing, other.begin() + 1);
    EXPECT_EQ (other.begin()[1].reserved, 0u);

    auto copy = Zerra::DefaultButtonEvents[0];
    EXPECT_FALSE (copy.insert ({ 2, 6 }).second);
    EXPECT_EQ (copy.size(), 1u);
}

TEST (ButtonEventSet, AFullSetStoresNothingMore)
{
    // As a ring's count byte may claim: more events than the set has room for.
    Zerra::ButtonEventSet set;
    int stored = 0;

    for (int button = 3; button >= 0; --button)
        for (std::uint8_t kind = 0; kind < 7; ++kind)
            stored += set.insert ({ static_cast<std::uint8_t> (button), kind }).second ? 1 : 0;

    EXPECT_EQ (stored, 12);
    EXPECT_TRUE (set.full());
    EXPECT_EQ (set.size(), Zerra::ButtonEventSet::capacity);

    const auto [position, inserted] = set.insert ({ 3, 0 });
    EXPECT_FALSE (inserted) << "an event already held is found, even when full";
    ASSERT_NE (position, set.end());
    EXPECT_EQ (*position, (Zerra::ButtonEvent { 3, 0 }));

    const auto [end, added] = set.insert ({ 0, 0 });
    EXPECT_FALSE (added);
    EXPECT_EQ (end, set.end());
    EXPECT_TRUE (std::is_sorted (set.begin(), set.end()));
    EXPECT_EQ (std::adjacent_find (set.begin(), set.end()), set.end());
}

TEST (ConstantTables, DefaultButtonEventsReadBackAsBound)
{
    const Events expected[] = { { { 2, 6 } }, { { 0, 6 } }, { { 1, 2 } }, {}, { { 0, 2 } }, { { 1, 6 } }, {} };

    ASSERT_EQ (Zerra::DefaultButtonEvents.size(), 7u);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ (contents (Zerra::DefaultButtonEvents[i]), expected[i]) << "command " << i + 1;
}

TEST (ConstantTables, GestureNamesAndIcons)
{
    const char* names[] = { "Tilt", "Pan", "Roll", "Vibrato", "Tap", "Click" };

    for (int code = 16; code <= 21; ++code)
    {
        EXPECT_EQ (juce::String (action_names.at (code)), names[code - 16]);
        EXPECT_EQ (Helpers::DefaultViewTypes.at (code), names[code - 16]);
        EXPECT_EQ (action_icons.count (code), 1u);
        EXPECT_EQ (direction_icons.count (code), code <= 19 ? 1u : 0u);
    }

    EXPECT_EQ (action_names.size(), 6u);
    EXPECT_EQ (button_icons.size(), 3u);
    EXPECT_EQ (letter_icons.size(), 2u);
    EXPECT_EQ (SettingsDirectory.getFileName(), "Tessel");
    EXPECT_EQ (SettingsDirectory.getParentDirectory().getFileName(), "Corvel Instruments");
    EXPECT_LE (std::strlen (Zerra::HardwareRevision), 8u);
    EXPECT_STREQ (Quintor::HardwareRevision, "");
}

TEST (ConstantTables, DefaultRingPreset)
{
    using namespace Zerra::action;

    EXPECT_EQ (DefaultTapSettings[1], 0.1f);
    EXPECT_EQ (DefaultPoints, (Curve::Points { 0.5f, 0, 0.75f, 0.5f, 0.75f, 0.5f, 1, 1 }));

    const auto* tilt = std::get_if<std::pair<movement, float>> (&DefaultSlots[0]);
    ASSERT_NE (tilt, nullptr);
    EXPECT_EQ (tilt->first.id, 16);
    EXPECT_EQ (tilt->first.axis, Axis::tilt);
    EXPECT_EQ (tilt->first.aux_midi.status, 0xb0);
    EXPECT_EQ (tilt->first.aux_midi.data1, 0x10);
    EXPECT_EQ (tilt->second, 0.0f);

    const auto* roll = std::get_if<std::pair<movement, float>> (&DefaultSlots[2]);
    ASSERT_NE (roll, nullptr);
    EXPECT_EQ (roll->first.axis, Axis::roll);

    const auto* vib = std::get_if<vibrato> (&DefaultSlots[3]);
    ASSERT_NE (vib, nullptr);
    EXPECT_EQ (vib->threshold, 3.0f);
    EXPECT_EQ (vib->points, DefaultVibratoPoints);
    EXPECT_EQ (vib->aux_midi.status, 0xe0);

    const auto* tapSlot = std::get_if<tap> (&DefaultSlots[4]);
    ASSERT_NE (tapSlot, nullptr);
    EXPECT_EQ (tapSlot->has_tap_velocity_output_id, 0);
    EXPECT_EQ (tapSlot->aux_midi.data1, 36);

    const auto* clickSlot = std::get_if<click> (&DefaultSlots[5]);
    ASSERT_NE (clickSlot, nullptr);
    EXPECT_EQ (clickSlot->button_event, (Zerra::ButtonEvent { 2, 6 }));
    EXPECT_EQ (clickSlot->click_type, 1);

    EXPECT_EQ (DefaultSlots[6].index(), 0u);
    EXPECT_EQ (DefaultSlots[7].index(), 0u);

    EXPECT_STREQ (DefaultStandalonePreset.name, "Preset");
    EXPECT_EQ (DefaultStandalonePreset.name[16], 0);
    EXPECT_TRUE (DefaultStandalonePreset.reserved_flag);
    EXPECT_TRUE (DefaultStandalonePreset.accumulative_movements);
    EXPECT_TRUE (DefaultStandalonePreset.active_by_default);
    EXPECT_EQ (DefaultStandalonePreset.midi_program.present, 0);
    EXPECT_EQ (DefaultStandalonePreset.slots, DefaultSlots);
}
