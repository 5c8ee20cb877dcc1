// The slot push message of a preset to one ring, checked as bytes against vectors written by hand
// from the message table ("|" between fields, floats as little-endian IEEE-754 bytes).

#include "ByteSupport.h"
#include "LogCapture.h"

#include "processor/SlotPush.h"
#include "vocabulary/Identifiers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace tessel::test;

namespace
{
juce::ValueTree mapping (std::initializer_list<std::pair<juce::Identifier, juce::var>> properties)
{
    juce::ValueTree m (ID::MAPPING);
    for (const auto& [name, value] : properties)
        m.setProperty (name, value, nullptr);
    return m;
}

/** A bank of three presets whose second is selected; that preset holds four taps: one for ring A with
    an extra note, one for ring B, one muted, one for ring A with a velocity output. Its MIDI channel
    20 lies outside 0..15, as a bank file may hold it. */
juce::ValueTree makeBank()
{
    juce::ValueTree bank (ID::PRESET_BANK);
    for (int i = 0; i < 3; ++i)
    {
        juce::ValueTree preset (ID::PRESET);
        preset.setProperty (ID::id, "p" + juce::String (i), nullptr);
        bank.appendChild (preset, nullptr);
    }

    auto preset = bank.getChild (1);
    preset.setProperty (ID::midi_channel, 20, nullptr);
    preset.setProperty (ID::midi_program, 5, nullptr);
    preset.setProperty (ID::tap_sensitivity, 0.5, nullptr); // a preset's own is not what the ring gets
    preset.appendChild (juce::ValueTree (ID::PLUGIN), nullptr);
    preset.appendChild (mapping ({ { ID::type, 20 }, { ID::zerra_id, 0 }, { ID::aux_midi, "90 24 00" } }), nullptr);
    preset.appendChild (mapping ({ { ID::type, 20 }, { ID::zerra_id, 1 } }), nullptr);
    preset.appendChild (mapping ({ { ID::type, 20 }, { ID::zerra_id, 0 }, { ID::mute, true } }), nullptr);
    preset.appendChild (mapping ({ { ID::type, 20 }, { ID::zerra_id, 0 }, { ID::tap_velocity_output_id, 7 } }), nullptr);
    bank.setProperty (ID::selected_id, "p1", nullptr);
    return bank;
}

juce::ValueTree makeRing (bool active, double tapSensitivity)
{
    juce::ValueTree ring (ID::ZERRA);
    ring.setProperty (ID::active, active, nullptr);
    ring.setProperty (ID::tap_sensitivity, tapSensitivity, nullptr);
    return ring;
}

std::string hexOf (const Bytes& bytes) { return toHex (gsl::span<const std::byte> (bytes)); }

juce::ValueTree root (const juce::ValueTree& bank)
{
    juce::ValueTree state (ID::TESSEL);
    state.appendChild (bank, nullptr);
    juce::ValueTree devices (ID::DEVICES);
    devices.appendChild (juce::ValueTree (ID::EMPTY_SLOT), nullptr);
    devices.appendChild (juce::ValueTree (ID::EMPTY_SLOT), nullptr);
    state.appendChild (devices, nullptr);
    return state;
}
} // namespace

TEST (SlotPush, EachRingGetsTheHeaderAndOnlyItsOwnSoundingFunctionsAsBytes)
{
    const auto bank = makeBank();
    const auto state = root (bank);
    const auto source = SlotPush::selectSource (state, bank);

    struct Case
    {
        const char* what;
        int slotIndex;
        bool active;
        double tapSensitivity;
        Bytes expected;
    };

    const Case cases[] {
        { "ring A, inactive, most sensitive taps", 0, false, 1.2,
          hex ("01 65 30 00"
               "| 02 00 00 0F | 00 00 | 00 00 | 05 01 | 0A D7 A3 3D | CD CC 4C 3D | CD CC 4C 3D"
               "| 03 | 10 00 00 00 | 90 24 00 00 00 00 00 00"
               "| 03 | 13 07 01 00 | 00 00 00 00 00 00 00 00") },
        { "ring B, active, middle sensitivity", 1, true, 0.5,
          hex ("01 65 23 00"
               "| 02 01 00 0F | 00 00 | 00 00 | 05 01 | 0A D7 A3 3D | 00 00 C0 3E | CD CC 4C 3D"
               "| 03 | 11 00 00 00 | 00 00 00 00 00 00 00 00") },
        { "ring B, no sensitivity", 1, true, 0.0,
          hex ("01 65 23 00"
               "| 02 01 00 0F | 00 00 | 00 00 | 05 01 | 0A D7 A3 3D | 33 33 33 3F | CD CC 4C 3D"
               "| 03 | 11 00 00 00 | 00 00 00 00 00 00 00 00") },
        { "ring B, sensitivity not a number", 1, true, std::nan (""),
          hex ("01 65 23 00"
               "| 02 01 00 0F | 00 00 | 00 00 | 05 01 | 0A D7 A3 3D | 33 33 33 3F | CD CC 4C 3D"
               "| 03 | 11 00 00 00 | 00 00 00 00 00 00 00 00") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto message = SlotPush::build (source, makeRing (c.active, c.tapSensitivity), c.slotIndex);
        EXPECT_EQ (toHex (message.bytes()), hexOf (c.expected));
    }
}

TEST (SlotPush, SoloLearnAndTheRingsOwnFunctionsDecideWhichSlotsAreFilled)
{
    const auto ring = makeRing (true, 0.5);

    auto filled = [] (const Zerra::action::Slots& slots)
    {
        std::string pattern;
        for (const auto& slot : slots)
            pattern += std::holds_alternative<Zerra::action::none> (slot) ? '.' : 'x';
        return pattern;
    };

    // A soloed function silences its siblings that are not soloed, muted or not.
    auto soloPreset = juce::ValueTree (ID::PRESET);
    soloPreset.appendChild (mapping ({ { ID::type, 16 }, { ID::zerra_id, 0 } }), nullptr);
    soloPreset.appendChild (mapping ({ { ID::type, 17 }, { ID::zerra_id, 0 }, { ID::solo, true }, { ID::mute, true } }), nullptr);
    soloPreset.appendChild (mapping ({ { ID::type, 18 }, { ID::zerra_id, 0 } }), nullptr);
    EXPECT_EQ (filled (SlotPush::slotsForRing (soloPreset, ring, 0)), ".x......");

    // A learn under way empties every slot.
    auto learning = soloPreset.createCopy();
    learning.getChild (2).setProperty (ID::midi_learn, true, nullptr);
    EXPECT_EQ (filled (SlotPush::slotsForRing (learning, ring, 0)), "........");
    learning.getChild (2).removeProperty (ID::midi_learn, nullptr);
    learning.getChild (0).setProperty (ID::mapping, true, nullptr);
    EXPECT_EQ (filled (SlotPush::slotsForRing (learning, ring, 0)), "........");

    // The ring's own stored preset and output module belong to it without a ring number.
    auto ownRing = makeRing (true, 0.5);
    juce::ValueTree quintor (ID::QUINTOR);
    ownRing.appendChild (quintor, nullptr);
    quintor.appendChild (mapping ({ { ID::type, 19 } }), nullptr);
    quintor.appendChild (mapping ({ { ID::type, 21 }, { ID::zerra_id, 1 } }), nullptr);
    EXPECT_EQ (filled (SlotPush::slotsForRing (quintor, ownRing, 1)), "xx......");
    EXPECT_EQ (filled (SlotPush::slotsForRing (quintor, ring, 0)), "........");
}

// The ring's tap threshold follows the sensitivity the tap view's circle shows: a tap function's own
// (the first that fills a slot of this ring), a stored preset's own, else the ring node's setting.
TEST (SlotPush, TheTapThresholdIsTheSensitivityTheCircleShows)
{
    auto ring = makeRing (true, 0.3);
    juce::ValueTree ringBank (ID::PRESET_BANK);
    ring.appendChild (ringBank, nullptr);
    juce::ValueTree quintor (ID::QUINTOR);
    quintor.setProperty (ID::tap_sensitivity, 0.6, nullptr);
    ring.appendChild (quintor, nullptr);

    auto preset = [] (std::initializer_list<juce::ValueTree> functions)
    {
        juce::ValueTree p (ID::PRESET);
        for (const auto& function : functions)
            p.appendChild (function, nullptr);
        return p;
    };

    auto storedPreset = [&] (std::initializer_list<juce::ValueTree> functions, std::optional<double> own)
    {
        auto p = preset (functions);
        if (own.has_value())
            p.setProperty (ID::tap_sensitivity, *own, nullptr);
        ringBank.appendChild (p, nullptr);
        return p;
    };

    const auto tapOn = [] (int ringIndex, double sensitivity)
    { return mapping ({ { ID::type, 20 }, { ID::zerra_id, ringIndex }, { ID::tap_sensitivity, sensitivity } }); };

    struct Case
    {
        const char* what;
        juce::ValueTree source;
        int slotIndex;
        const char* threshold;
    };

    const Case cases[] = {
        { "the function's own over the ring's", preset ({ tapOn (0, 0.8) }), 0, "EC 51 38 3E" },
        { "a function of the other ring: the ring's own", preset ({ tapOn (0, 0.8) }), 1, "AE 47 01 3F" },
        { "a muted function fills no slot: the next one's",
          preset ({ mapping ({ { ID::type, 20 }, { ID::zerra_id, 0 }, { ID::tap_sensitivity, 0.6 }, { ID::mute, true } }),
                    tapOn (0, 0.25) }),
          0, "9A 99 09 3F" },
        { "a function without one: the ring's own", preset ({ mapping ({ { ID::type, 20 }, { ID::zerra_id, 0 } }) }), 0,
          "AE 47 01 3F" },
        { "a stored preset's own", storedPreset ({ mapping ({ { ID::type, 20 } }) }, 0.6), 0, "51 B8 9E 3E" },
        { "a stored preset without one: the ring's own", storedPreset ({}, std::nullopt), 0, "AE 47 01 3F" },
        { "the output module's function", [&] { quintor.appendChild (tapOn (0, 0.4), nullptr); return quintor; }(), 0,
          "AE 47 E1 3E" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto message = SlotPush::build ({ c.source, 1 }, ring, c.slotIndex);
        EXPECT_EQ (toHex (message.bytes().subspan (4 + 14, 4)), hexOf (hex (c.threshold)));
    }
}

TEST (SlotPush, FunctionsAfterTheEighthAreLeftOutWithOneLogLine)
{
    LogCapture log;
    juce::ValueTree preset (ID::PRESET);
    for (int i = 0; i < 10; ++i)
        preset.appendChild (mapping ({ { ID::type, 20 }, { ID::zerra_id, 0 }, { ID::tap_velocity_output_id, i } }), nullptr);

    const auto slots = SlotPush::slotsForRing (preset, makeRing (true, 0.5), 0);

    for (std::size_t i = 0; i < slots.size(); ++i)
    {
        const auto* tap = std::get_if<Zerra::action::tap> (&slots[i]);
        ASSERT_NE (tap, nullptr);
        EXPECT_EQ (tap->id, 16 + i);
        EXPECT_EQ (tap->tap_velocity_output_id, i);
    }

    const auto text = log.getText();
    EXPECT_TRUE (text.contains ("PRESET holds 10 functions; a ring takes eight"));
    EXPECT_EQ (text.indexOf ("holds 10 functions"), text.lastIndexOf ("holds 10 functions"));
}

TEST (SlotPush, TheSourceIsTheSelectedPresetOrTheEditedRingsPresetOrOutputModule)
{
    auto bank = makeBank();
    auto state = root (bank);
    auto ring = makeRing (true, 0.5);
    juce::ValueTree ringBank (ID::PRESET_BANK);
    juce::ValueTree stored (ID::PRESET);
    stored.setProperty (ID::id, "s0", nullptr);
    ringBank.appendChild (juce::ValueTree (ID::PRESET), nullptr);
    ringBank.appendChild (stored, nullptr);
    ringBank.setProperty (ID::selected_id, "s0", nullptr);
    ring.appendChild (ringBank, nullptr);
    juce::ValueTree quintor (ID::QUINTOR);
    ring.appendChild (quintor, nullptr);
    auto devices = state.getChildWithName (ID::DEVICES);
    devices.removeChild (1, nullptr);
    devices.appendChild (ring, nullptr);

    auto check = [&] (const juce::ValueTree& expectedNode, int expectedNumber)
    {
        const auto source = SlotPush::selectSource (state, bank);
        EXPECT_EQ (source.node, expectedNode);
        EXPECT_EQ (source.presetNumber, expectedNumber);
    };

    check (bank.getChild (1), 2);
    bank.setProperty (ID::selected_id, "p2", nullptr);
    check (bank.getChild (2), 3);
    ring.setProperty (ID::editing, "STANDALONE", nullptr);
    check (stored, 2);
    ring.setProperty (ID::editing, "QUINTOR", nullptr);
    check (quintor, 1);
    ring.removeProperty (ID::editing, nullptr);
    bank.setProperty (ID::selected_id, "nothing", nullptr);
    check ({}, 0);

    // Nothing selected: the header still goes, with every slot empty.
    const auto message = SlotPush::build (SlotPush::selectSource (state, bank), ring, 1);
    EXPECT_EQ (toHex (message.bytes()),
               hexOf (hex ("01 65 16 00 | 00 01 00 00 | 00 00 | 00 00 | 00 00 | 0A D7 A3 3D | 00 00 C0 3E | CD CC 4C 3D")));
}
