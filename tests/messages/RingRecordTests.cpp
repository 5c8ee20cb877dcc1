#include "devicelink/ActionSlotTree.h"
#include "common/zerra/Messages.h"
#include "common/zerra/RecordText.h"
#include "devicelink/RingPresetTree.h"
#include "common/zerra/RingSettings.h"
#include "vocabulary/Constants.h"

#include "GoldenVectors.h"
#include "devicelink/RingMessages.h"

#include <gtest/gtest.h>

using namespace tessel::test;
namespace action = Zerra::action;

namespace
{
juce::ValueTree goldenStoredPreset()
{
    juce::ValueTree preset (ID::PRESET);
    preset.setProperty (ID::custom_preset_name, "Lead Ring", nullptr);
    preset.setProperty (ID::accumulative_movements, true, nullptr);
    preset.setProperty (ID::midi_channel, 3, nullptr);
    preset.setProperty (ID::midi_bank_lsb, 0, nullptr);
    preset.setProperty (ID::midi_program, 7, nullptr);
    preset.setProperty (ID::tap_sensitivity, 0.5, nullptr);
    preset.appendChild (juce::ValueTree (ID::PLUGIN), nullptr);
    preset.appendChild (
        mapping (
            { { ID::type, 16 }, { ID::quintor_output_id, 16 }, { ID::curve_type, 1 }, { ID::aux_midi, "b0 01 00" } }),
        nullptr);
    preset.appendChild (mapping ({ { ID::type, 20 }, { ID::aux_midi, "90 3c 00" } }), nullptr);
    return preset;
}

juce::ValueTree goldenQuintor()
{
    juce::ValueTree quintor (ID::QUINTOR);
    quintor.setProperty (ID::active_by_default, true, nullptr);
    quintor.setProperty (ID::tap_sensitivity, 1.0, nullptr);
    quintor.appendChild (
        mapping ({ { ID::type, 20 }, { ID::quintor_output_id, 20 }, { ID::tap_velocity_output_id, 21 } }), nullptr);
    quintor.appendChild (mapping ({ { ID::type, 19 }, { ID::quintor_output_id, 19 }, { ID::sensitivity, 1.0 } }),
                         nullptr);
    return quintor;
}

Bytes written (const action::Standalone& preset)
{
    std::array<std::byte, action::maxStandaloneWireSize> buffer {};
    return { buffer.begin(), buffer.begin() + (std::ptrdiff_t) action::writeStandalone (preset, buffer) };
}

juce::ValueTree ringWithButtons()
{
    juce::ValueTree ring (ID::ZERRA);

    for (int id = 0; id < 3; ++id)
        ring.appendChild (juce::ValueTree (ID::BUTTON, { { ID::id, id } }), nullptr);

    return ring;
}

std::string buttonText (const juce::ValueTree& button)
{
    auto text = [&button] (const juce::Identifier& p)
    { return button.hasProperty (p) ? button[p].toString().toStdString() : "-"; };
    return text (ID::click) + "/" + text (ID::hold) + "/" + text (ID::is_momentary);
}
} // namespace

TEST (RingRecords, StoredPresetMatchesItsHandWrittenRecordBothWays)
{
    const auto record = Util::standaloneFromValueTree (goldenStoredPreset());
    EXPECT_EQ (toHex (written (record)), toHex (golden::storedPreset));

    const auto read = action::readStandalone (golden::storedPreset);
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (toHex (written (*read)), toHex (golden::storedPreset));

    const auto node = Util::valueTreeFromStandalone (*read);
    EXPECT_TRUE (node.hasType (ID::PRESET));
    EXPECT_EQ (node.getPropertyName (0), ID::id);
    EXPECT_EQ (node[ID::custom_preset_name].toString(), "Lead Ring");
    EXPECT_EQ ((int) node[ID::midi_channel], 3);
    EXPECT_FALSE ((bool) node[ID::active_by_default]);
    EXPECT_TRUE ((bool) node[ID::accumulative_movements]);
    EXPECT_NEAR ((double) node[ID::tap_sensitivity], 0.5, 1e-6);
    EXPECT_FALSE (node.hasProperty (ID::midi_bank_msb));
    EXPECT_EQ (node[ID::midi_bank_lsb].toString(), "0");
    EXPECT_EQ ((int) node[ID::midi_program], 7);
    EXPECT_FALSE (node.hasProperty (ID::name));
    ASSERT_EQ (node.getNumChildren(), 2);
    EXPECT_EQ ((int) node.getChild (0)[ID::type], 16);
    EXPECT_EQ (node.getChild (0)[ID::aux_midi].toString(), "b0 01 00");
    EXPECT_FALSE (node.getChild (0).hasProperty (ID::quintor_output_id));
    EXPECT_EQ (node.getChild (1)[ID::aux_midi].toString(), "90 3c 00");

    // A stored preset of eight none slots has no functions.
    action::Standalone empty;
    EXPECT_EQ (Util::valueTreeFromStandalone (empty).getNumChildren(), 0);
    EXPECT_EQ (Util::valueTreeFromStandalone (empty)[ID::custom_preset_name].toString(), "");
}

TEST (RingRecords, OutputModuleRecordMatchesItsHandWrittenBytesBothWays)
{
    const auto message = Zerra::Messages::quintor (Util::quintorFromValueTree (goldenQuintor()));
    EXPECT_EQ (toHex (message.bytes()), toHex (golden::quintorAnswer).replace (3, 2, "75"));

    const auto read = Zerra::readQuintor (golden::quintorRecord);
    ASSERT_TRUE (read.has_value());
    const auto node = Util::valueTreeFromQuintor (*read);
    EXPECT_TRUE (node.hasType (ID::QUINTOR));
    EXPECT_TRUE ((bool) node[ID::active_by_default]);
    EXPECT_FALSE ((bool) node[ID::accumulative_movements]);
    EXPECT_DOUBLE_EQ ((double) node[ID::tap_sensitivity], 1.0);
    ASSERT_EQ (node.getNumChildren(), 2);

    const auto tap = node.getChild (0);
    EXPECT_EQ ((int) tap[ID::type], 20);
    EXPECT_EQ ((int) tap[ID::quintor_output_id], 20);
    EXPECT_EQ ((int) tap[ID::tap_velocity_output_id], 21);
    EXPECT_FALSE (tap.hasProperty (ID::aux_midi));

    const auto vibrato = node.getChild (1);
    EXPECT_EQ ((int) vibrato[ID::quintor_output_id], 19);
    EXPECT_DOUBLE_EQ ((double) vibrato[ID::sensitivity], 1.0);

    // The node converts back into the same record.
    std::array<std::byte, Zerra::maxQuintorWireSize> buffer {};
    const auto size = Zerra::writeQuintor (Util::quintorFromValueTree (node), buffer);
    EXPECT_EQ (toHex (gsl::span<const std::byte> (buffer).first (size)), toHex (golden::quintorRecord));

    // No QUINTOR node: both flags false, threshold 0.7, no slots.
    const auto none = Util::quintorFromValueTree ({});
    EXPECT_FALSE (none.active_by_default || none.accumulative_movements);
    EXPECT_FLOAT_EQ (none.tap_settings[1], 0.7f);
    EXPECT_EQ (none.slots, action::Slots {});
}

TEST (RingRecords, ShortRecordsAreDroppedWithALogLine)
{
    LogCapture log;
    EXPECT_FALSE (Zerra::readQuintor (gsl::span<const std::byte> (golden::quintorRecord).first (14)).has_value());
    EXPECT_FALSE (action::readStandalone (gsl::span<const std::byte> (golden::storedPreset).first (39)).has_value());
    EXPECT_TRUE (log.contains ("Output-module record of 14 bytes dropped"));
    EXPECT_TRUE (log.contains ("Stored preset of 39 bytes dropped"));

    // A record whose slots are cut short keeps its header and the whole slots before the cut.
    const auto cut = action::readStandalone (gsl::span<const std::byte> (golden::storedPreset).first (40 + 57 + 5));
    ASSERT_TRUE (cut.has_value());
    EXPECT_EQ (cut->midi_channel, 3);
    EXPECT_EQ (cut->slots[0].index(), 1u);
    EXPECT_EQ (cut->slots[1].index(), 0u);
    EXPECT_TRUE (log.contains ("Stored preset read with 1 action slots"));
}

TEST (RingRecords, TapThresholdAndSensitivity)
{
    for (auto [threshold, sensitivity] :
         { std::pair { 0.05f, 1.0f }, { 0.7f, 0.0f }, { 0.375f, 0.5f }, { 0.01f, 1.0f }, { 0.9f, 0.0f } })
        EXPECT_NEAR (Zerra::tapSensitivityFromThreshold (threshold), sensitivity, 1e-6) << threshold;

    for (auto [sensitivity, threshold] :
         { std::pair { 0.5f, 0.375f }, { 0.0f, 0.7f }, { 1.0f, 0.05f }, { -1.0f, 0.7f }, { 2.0f, 0.05f } })
        EXPECT_FLOAT_EQ (Zerra::tapThresholdFromSensitivity (sensitivity), threshold) << sensitivity;

    EXPECT_NEAR (Zerra::tapSensitivityFromThreshold (action::DefaultTapSettings[1]), 0.923, 0.0005);

    // A preset without tap_sensitivity gives the threshold 0.7.
    EXPECT_FLOAT_EQ (Util::standaloneFromValueTree (juce::ValueTree (ID::PRESET)).tap_settings[1], 0.7f);
}

TEST (RingRecords, NamesAreCutAtACharacterBoundaryAndReadSafely)
{
    struct Case
    {
        const char* name;
        juce::String text;
        std::string field; // hex of the 17 bytes written
        juce::String readBack;
    };

    const auto euro = juce::String::fromUTF8 ("\xe2\x82\xac"); // three bytes in UTF-8
    const std::vector<Case> cases {
        { "20 ASCII characters", "ABCDEFGHIJKLMNOPQRST", "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 00",
          "ABCDEFGHIJKLMNOP" },
        { "non-ASCII that fits", juce::String::fromUTF8 ("S\xc3\xa4nger ") + euro,
          "53 C3 A4 6E 67 65 72 20 E2 82 AC 00 00 00 00 00 00", juce::String::fromUTF8 ("S\xc3\xa4nger ") + euro },
        { "cut inside a character", "ABCDEFGHIJKLMN" + euro, "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 00 00 00",
          "ABCDEFGHIJKLMN" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ValueTree preset (ID::PRESET);
        preset.setProperty (ID::custom_preset_name, c.text, nullptr);
        const auto record = Util::standaloneFromValueTree (preset);
        EXPECT_EQ (toHex (gsl::span<const std::byte> (reinterpret_cast<const std::byte*> (record.name), 17)), c.field);
        EXPECT_EQ (Util::valueTreeFromStandalone (record)[ID::custom_preset_name].toString(), c.readBack);
    }

    // A field without a terminator is read to 16 bytes; broken UTF-8 is left out; both are logged.
    LogCapture log;
    char full[17];
    std::memset (full, 'A', sizeof (full));
    EXPECT_EQ (Zerra::RecordText::read (full, sizeof (full), "Name"), juce::String::repeatedString ("A", 16));
    EXPECT_TRUE (log.contains ("Name without an end in its 17 bytes"));

    const char broken[17] = { 'A', '\xc3', 'B', '\xe2', '\x82', '\xff', '\xc0', '\xaf', 'C', '\xe2', '\x82' };
    EXPECT_EQ (Zerra::RecordText::read (broken, sizeof (broken), "Name"), "ABC");
    EXPECT_TRUE (log.contains ("Name with bytes that are not UTF-8 text, read as \"ABC\""));
}

TEST (RingRecords, OptionalBytesFollowTheirPresence)
{
    action::Standalone record;
    record.midi_bank_msb = { 9, 0 };
    record.midi_bank_lsb = { 0, 1 };
    record.midi_program = { 0x7f, 2 }; // any presence byte but 0 means present

    const auto node = Util::valueTreeFromStandalone (record);
    EXPECT_FALSE (node.hasProperty (ID::midi_bank_msb));
    EXPECT_EQ (node[ID::midi_bank_lsb].toString(), "0");
    EXPECT_EQ ((int) node[ID::midi_program], 127);

    const auto back = Util::standaloneFromValueTree (node);
    EXPECT_EQ (back.midi_bank_msb.present, 0);
    EXPECT_EQ (back.midi_bank_lsb.present, 1);
    EXPECT_EQ (back.midi_program.present, 1);
    EXPECT_EQ (back.midi_program.value, 0x7f);
}

TEST (RingRecords, ButtonConfigurationBothWays)
{
    // The default configuration decoded into cleared buttons.
    auto ring = ringWithButtons();
    Util::populateWithButtonConfig (ring, Zerra::DefaultButtonEvents, nullptr);
    EXPECT_EQ (buttonText (ring.getChild (0)), "2/5/-");
    EXPECT_EQ (buttonText (ring.getChild (1)), "6/3/-");
    EXPECT_EQ (buttonText (ring.getChild (2)), "1/-/-");
    EXPECT_EQ (Util::buttonConfigFromRing (ring), Zerra::DefaultButtonEvents);

    struct Case
    {
        const char* name;
        bool momentary;
        int click, hold;
        std::vector<std::pair<int, Zerra::ButtonEventSet>> sets; // command → events of button 1
    };

    using namespace Zerra::ButtonEventKind;
    const std::vector<Case> cases {
        { "click 1, hold 5", false, 1, 5, { { 1, { { 1, click } } }, { 5, { { 1, longPress } } } } },
        { "momentary, click 1, hold 3",
          true,
          1,
          3,
          { { 1, { { 1, momentoggle } } }, { 3, { { 1, momentoggle }, { 1, momentary }, { 1, 5 } } } } },
        { "momentary, hold 3 alone",
          true,
          0,
          3,
          { { 3, { { 1, 0 }, { 1, momentoggle }, { 1, momentary }, { 1, 5 } } } } },
        { "momentary, click 2 alone", true, 2, 0, { { 2, { { 1, momentoggle } } } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto node = ringWithButtons();
        auto button = node.getChild (1);
        if (c.momentary)
            button.setProperty (ID::is_momentary, true, nullptr);
        if (c.click != 0)
            button.setProperty (ID::click, c.click, nullptr);
        if (c.hold != 0)
            button.setProperty (ID::hold, c.hold, nullptr);

        Zerra::ButtonConfig expected {};
        for (const auto& [command, set] : c.sets)
            expected[(size_t) command - 1] = set;

        const auto config = Util::buttonConfigFromRing (node);
        EXPECT_EQ (config, expected);

        auto decoded = ringWithButtons();
        Util::populateWithButtonConfig (decoded, config, nullptr);
        EXPECT_EQ (buttonText (decoded.getChild (1)), buttonText (button));
    }

    // Commands outside 1..7 bind nothing; events for buttons the ring node lacks change nothing.
    auto odd = ringWithButtons();
    odd.getChild (0).setProperty (ID::click, 9, nullptr);
    EXPECT_EQ (Util::buttonConfigFromRing (odd), Zerra::ButtonConfig {});

    Zerra::ButtonConfig stray {};
    stray[0].insert ({ 7, click });
    auto untouched = ringWithButtons();
    Util::populateWithButtonConfig (untouched, stray, nullptr);
    EXPECT_TRUE (untouched.isEquivalentTo (ringWithButtons()));

    // Writes go through the undo manager given.
    juce::UndoManager undo;
    auto undoable = ringWithButtons();
    Util::populateWithButtonConfig (undoable, Zerra::DefaultButtonEvents, &undo);
    undo.undo();
    EXPECT_TRUE (undoable.isEquivalentTo (ringWithButtons()));
}

TEST (RingRecords, SettingsRecordMatchesItsHandWrittenBytesBothWays)
{
    auto ring = ringWithButtons();
    ring.setProperty (ID::name, "Ring A", nullptr);
    ring.setProperty (ID::orientation, 1, nullptr);
    Util::populateWithButtonConfig (ring, Zerra::DefaultButtonEvents, nullptr);

    const auto message = Zerra::Messages::settings (Util::ringSettingsFromValueTree (ring));
    EXPECT_EQ (toHex (message.bytes()), toHex (concat ({ hex ("01 71 49 00"), golden::ringSettings })));

    const auto read = Zerra::readRingSettings (golden::ringSettings);
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->name, "Ring A");
    EXPECT_EQ (read->orientation, Zerra::RingSettings::right);
    EXPECT_FLOAT_EQ (read->brightness, 0.4f);
    EXPECT_EQ (read->buttons, Zerra::DefaultButtonEvents);

    // An empty name is written as "Zerra".
    ring.setProperty (ID::name, "", nullptr);
    const auto unnamed = Zerra::Messages::settings (Util::ringSettingsFromValueTree (ring));
    EXPECT_EQ (toHex (unnamed.bytes().subspan (4, 6)), "5A 65 72 72 61 00");
}

TEST (RingRecords, SettingsReaderKeepsWithinTheRecordAndTheSets)
{
    const auto fixed = Bytes (golden::ringSettings.begin(), golden::ringSettings.begin() + 26);
    auto event = [] (int button, int kind)
    { return hex (juce::String::formatted ("%02x %02x 00 00 00 00 00 00", button, kind).toStdString()); };

    // 26 bytes: no sets. Third set empty and the record ends there: sets 4..7 stay empty.
    const auto bare = Zerra::readRingSettings (fixed);
    ASSERT_TRUE (bare.has_value());
    EXPECT_EQ (bare->buttons, Zerra::ButtonConfig {});

    const auto three =
        Zerra::readRingSettings (concat ({ fixed, hex ("01"), event (2, 6), hex ("01"), event (0, 6), hex ("00") }));
    ASSERT_TRUE (three.has_value());
    EXPECT_EQ (three->buttons[0], (Zerra::ButtonEventSet { { 2, 6 } }));
    EXPECT_EQ (three->buttons[1], (Zerra::ButtonEventSet { { 0, 6 } }));

    for (size_t i = 2; i < 7; ++i)
        EXPECT_TRUE (three->buttons[i].empty());

    LogCapture log;

    // Shorter than its fixed part: nothing.
    EXPECT_FALSE (Zerra::readRingSettings (gsl::span<const std::byte> (fixed).first (25)).has_value());
    EXPECT_TRUE (log.contains ("Ring settings of 25 bytes dropped"));

    // A set whose events are cut short is dropped, and the sets before it kept.
    const auto cut =
        Zerra::readRingSettings (concat ({ fixed, hex ("01"), event (2, 6), hex ("02"), event (0, 6), hex ("00 06") }));
    ASSERT_TRUE (cut.has_value());
    EXPECT_EQ (cut->buttons[0].size(), 1u);
    EXPECT_TRUE (cut->buttons[1].empty());
    EXPECT_TRUE (log.contains ("the set of button command 2 is cut short (2 events, 10 bytes)"));

    // A count of 255 with 14 different events: the set keeps 12, no byte is read past the record.
    Bytes many = concat ({ fixed, hex ("FF") });
    for (int i = 0; i < 14; ++i)
        many = concat ({ many, event (i / 7, i % 7) });
    const auto overfull = Zerra::readRingSettings (many);
    ASSERT_TRUE (overfull.has_value());
    EXPECT_TRUE (overfull->buttons[0].empty());
    EXPECT_TRUE (log.contains ("the set of button command 1 is cut short (255 events, 112 bytes)"));

    Bytes fourteen = concat ({ fixed, hex ("0E") });
    for (int i = 0; i < 14; ++i)
        fourteen = concat ({ fourteen, event (i / 7, i % 7) });
    const auto capped = Zerra::readRingSettings (fourteen);
    ASSERT_TRUE (capped.has_value());
    EXPECT_EQ (capped->buttons[0].size(), 12u);
    EXPECT_TRUE (log.contains ("button command 1 lists more than 12 different events"));

    // A name without a terminator is read to its 16-byte limit.
    auto unterminated = fixed;
    std::fill (unterminated.begin(), unterminated.begin() + 17, std::byte { 'x' });
    EXPECT_EQ (Zerra::readRingSettings (unterminated)->name, juce::String::repeatedString ("x", 16));
}
