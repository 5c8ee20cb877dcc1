#include "devicelink/MessageDispatch.h"
#include "common/zerra/Messages.h"
#include "devicelink/RingPresetTree.h"
#include "common/zerra/SendQuery.h"
#include "vocabulary/Constants.h"
#include "vocabulary/TreeHelpers.h"

#include "GoldenVectors.h"
#include "devicelink/RingMessages.h"

#include <gtest/gtest.h>

using namespace tessel::test;
using Zerra::Api::Query;
namespace Messages = Zerra::Messages;

namespace
{
// A dispatch over a fresh root and ring node that records everything it hands on.
struct DispatchFixture : juce::ValueTree::Listener
{
    DispatchFixture()
    {
        root.appendChild (ring, nullptr);
        root.addListener (this);
    }

    void handle (const Bytes& bytes) { dispatch->handleIncomingPacket (bytes); }

    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child) override
    {
        commands.add (child.getType().toString());
    }

    juce::ValueTree root { ID::TESSEL };
    juce::ValueTree ring { ID::ZERRA };
    std::vector<std::vector<Zerra::SimplePair>> motions;
    std::vector<std::pair<std::uint8_t, Bytes>> responses;
    juce::StringArray commands;

    std::unique_ptr<Zerra::MessageDispatch> dispatch = std::make_unique<Zerra::MessageDispatch> (
        root, ring, Zerra::ConnectionCallbacks { [this] (const Zerra::MotionPairs& pairs) {
            motions.emplace_back (pairs.begin(), pairs.end());
        } },
        [this] (const fsm::events::response& r) { responses.emplace_back (r.id(), toBytes (r.payload)); });
};

const Zerra::SimplePair zero {};
} // namespace

TEST (MessageTable, RequestsAreBuiltAsTheTableGivesThem)
{
    using Q = Zerra::Query;
    const std::vector<std::pair<Zerra::OutgoingMessage, const char*>> cases {
        { Messages::request (Query::battery), "01 02 00 00" },
        { Messages::request (Query::info), "01 03 00 00" },
        { Messages::deviceMode (Zerra::DeviceMode::application), "01 05 01 00 65" },
        { Messages::deviceMode (Zerra::DeviceMode::standalone), "01 05 01 00 64" },
        { Messages::request (Query::identify), "01 06 00 00" },
        { Messages::request (Q::gyro_bias), "01 6A 00 00" },
        { Messages::request (Q::recenter), "01 70 00 00" },
        { Messages::request (Q::read_settings), "01 72 00 00" },
        { Messages::request (Q::read_quintor), "01 76 00 00" },
        { Messages::request (Q::num_presets), "01 7C 00 00" },
        { Messages::presetUpdate ({ Zerra::PresetUpdate::remove, 3, 0 }), "01 7E 03 00 02 03 00" },
        { Messages::presetUpdate ({ Zerra::PresetUpdate::move, 2, 0 }), "01 7E 03 00 04 02 00" },
        { Messages::presetUpdate ({ Zerra::PresetUpdate::fetch, 1, 0 }), "01 7E 03 00 05 01 00" },
    };

    for (const auto& [message, expected] : cases)
        EXPECT_EQ (toHex (message.bytes()), expected);

    // An update carries the stored preset after its three bytes.
    const auto record = Zerra::action::readStandalone (golden::storedPreset);
    ASSERT_TRUE (record.has_value());
    EXPECT_EQ (toHex (Messages::presetUpdate ({ Zerra::PresetUpdate::update, 0, 0 }, &*record).bytes()),
               toHex (concat ({ hex ("01 7E 71 00 01 00 00"), golden::storedPreset })));

    // A preset of eight movements: 3 + 40 + 8 x 57 payload bytes.
    Zerra::action::Standalone movements;
    movements.slots.fill (Zerra::action::DefaultSlots[0]);
    EXPECT_EQ (Messages::presetUpdate ({ Zerra::PresetUpdate::add, 0, 0 }, &movements).size(), 4u + 499u);

    // The header helpers of the message layer.
    std::vector<std::byte> header { std::byte { 9 }, std::byte { 9 }, std::byte { 9 }, std::byte { 9 },
                                    std::byte { 9 } };
    Zerra::Util::pack (header, Query { 1, Query::identify, 0 });
    EXPECT_EQ (toHex (header), "01 06 00 00");
}

TEST (MessageTable, EveryAnswerReadsAsTheTableGivesIt)
{
    auto payload = [] (const Bytes& message) { return gsl::span<const std::byte> (message).subspan (4); };

    const auto info = Messages::readDeviceInfo (payload (golden::infoAnswer));
    ASSERT_TRUE (info.has_value());
    EXPECT_EQ (info->firmwareText(), "v1.7.2");
    EXPECT_EQ (info->macText(), "AA:BB:CC:DD:EE:FF");
    EXPECT_EQ (info->serialNumber, "ZR-0042");

    EXPECT_FLOAT_EQ (Messages::readBatteryLevel (payload (golden::batteryAnswer)).value_or (-1.0f), 0.5f);
    EXPECT_EQ (Messages::readDeviceMode (payload (golden::deviceModeAnswer)), 0x65);
    EXPECT_EQ (Messages::readGyroBias (payload (golden::gyroBiasAnswer)),
               (std::array<float, 6> { 1.0f, -1.0f, 0.5f, 0.25f, 2.0f, -0.5f }));
    EXPECT_EQ (Messages::readPresetCount (payload (golden::presetCountAnswer)), 3);
    EXPECT_EQ (Messages::readPresetUpdate (payload (golden::updateConfirmed)), (Zerra::PresetUpdate { 1, 2, 0 }));

    const auto fetched = Messages::readFetchedPreset (payload (golden::fetchAnswer));
    ASSERT_TRUE (fetched.has_value());
    EXPECT_EQ (fetched->first, (Zerra::PresetUpdate { 5, 0, 0 }));
    EXPECT_EQ (Util::valueTreeFromStandalone (fetched->second)[ID::custom_preset_name].toString(), "Lead Ring");

    const auto settings = Zerra::readRingSettings (payload (golden::settingsAnswer));
    ASSERT_TRUE (settings.has_value());
    EXPECT_EQ (settings->name, "Ring A");

    const auto quintor = Zerra::readQuintor (payload (golden::quintorAnswer));
    ASSERT_TRUE (quintor.has_value());
    EXPECT_TRUE (quintor->active_by_default);

    const auto motion = Messages::readMotion (payload (golden::motion));
    const std::vector<Zerra::SimplePair> pairs (motion.pairs.begin(), motion.pairs.end());
    EXPECT_EQ (pairs, (std::vector<Zerra::SimplePair> { { 16, 0.5f },
                                                        { 17, -0.25f },
                                                        { 18, 1.0f },
                                                        { 19, 0.0f },
                                                        { 20, 0.75f },
                                                        { 21, 1.0f },
                                                        zero,
                                                        zero }));

    // A serial field whose second byte is FF is invalid.
    auto invalid = golden::infoAnswer;
    invalid[4 + 18] = std::byte { 0x41 };
    invalid[4 + 19] = std::byte { 0xff };
    EXPECT_EQ (Messages::readDeviceInfo (payload (invalid))->serialNumber, "(invalid)");
}

TEST (MessageTable, ShortAnswersAreNeverReadPastTheirEnd)
{
    LogCapture log;
    auto shortOf = [] (const Bytes& message)
    { return gsl::span<const std::byte> (message).subspan (4, message.size() - 5); };

    EXPECT_FALSE (Messages::readDeviceInfo (shortOf (golden::infoAnswer)).has_value());
    EXPECT_FALSE (Messages::readBatteryLevel (shortOf (golden::batteryAnswer)).has_value());
    EXPECT_FALSE (Messages::readGyroBias (shortOf (golden::gyroBiasAnswer)).has_value());
    EXPECT_FALSE (Messages::readDeviceMode ({}).has_value());
    EXPECT_FALSE (Messages::readPresetCount ({}).has_value());
    EXPECT_FALSE (Messages::readPresetUpdate (shortOf (golden::updateConfirmed)).has_value());
    EXPECT_FALSE (
        Messages::readFetchedPreset (gsl::span<const std::byte> (golden::fetchAnswer).subspan (4, 42)).has_value());

    for (auto line :
         { "Device information of 34 bytes dropped: it takes 35", "Battery answer of 8 bytes dropped: it takes 9",
           "Gyro bias answer of 23 bytes dropped: it takes 24", "Device mode answer of 0 bytes dropped",
           "Stored preset count of 0 bytes dropped", "Stored preset answer of 2 bytes dropped",
           "Fetched stored preset of 42 bytes dropped: it takes 43" })
        EXPECT_TRUE (log.contains (line)) << line;

    // A serial number without a terminator ends with its field.
    auto unterminated = golden::infoAnswer;
    std::fill (unterminated.begin() + 4 + 18, unterminated.end(), std::byte { 'S' });
    EXPECT_EQ (Messages::readDeviceInfo (gsl::span<const std::byte> (unterminated).subspan (4))->serialNumber,
               juce::String::repeatedString ("S", 17));
}

TEST (MessageTable, MotionPayloadsOfOtherSizesGiveEightPairs)
{
    struct Case
    {
        const char* name;
        Bytes payload;
        std::vector<Zerra::SimplePair> pairs;
    };

    const auto pair = hex ("10 00 00 00 00 00 00 3F");
    const auto full = toBytes (gsl::span<const std::byte> (golden::motion).subspan (4));
    const auto expectedFull =
        std::vector<Zerra::SimplePair> { { 16, 0.5f },  { 17, -0.25f }, { 18, 1.0f }, { 19, 0.0f },
                                         { 20, 0.75f }, { 21, 1.0f },   zero,         zero };

    const std::vector<Case> cases {
        { "one pair", pair, { { 16, 0.5f }, zero, zero, zero, zero, zero, zero, zero } },
        { "a pair and a cut one",
          concat ({ pair, hex ("11 00 00 00 00 00") }),
          { { 16, 0.5f }, zero, zero, zero, zero, zero, zero, zero } },
        { "past eight pairs", concat ({ full, pair }), expectedFull },
        { "a value that is not a number",
          concat ({ pair, hex ("11 00 00 00 00 00 C0 7F") }),
          { { 16, 0.5f }, zero, zero, zero, zero, zero, zero, zero } },
        { "empty", {}, { zero, zero, zero, zero, zero, zero, zero, zero } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto motion = Messages::readMotion (c.payload);
        EXPECT_EQ (std::vector<Zerra::SimplePair> (motion.pairs.begin(), motion.pairs.end()), c.pairs);
    }
}

TEST (MessageTable, DispatchSendsEachMessageWhereItBelongs)
{
    DispatchFixture f;
    LogCapture log;

    // Motion and the preset commands act at once; everything else waits for the message loop.
    f.handle (golden::motion);
    f.handle (golden::nextPreset);
    f.handle (golden::previousPreset);
    ASSERT_EQ (f.motions.size(), 1u);
    EXPECT_EQ (f.motions[0], (std::vector<Zerra::SimplePair> { { 16, 0.5f },
                                                               { 17, -0.25f },
                                                               { 18, 1.0f },
                                                               { 19, 0.0f },
                                                               { 20, 0.75f },
                                                               { 21, 1.0f },
                                                               zero,
                                                               zero }));
    EXPECT_EQ (f.commands.joinIntoString (","), "INCREMENT_PRESET,DECREMENT_PRESET");
    EXPECT_EQ (f.root.getNumChildren(), 1);

    f.ring.setProperty (ID::is_sending_slots, true, nullptr);
    f.ring.setProperty (ID::active, true, nullptr);

    for (const auto* message :
         { &golden::batteryAnswer, &golden::infoAnswer, &golden::deviceModeAnswer, &golden::slotsReceivedAnswer,
           &golden::gyroBiasAnswer, &golden::settingsAnswer, &golden::quintorAnswer, &golden::toggleActive,
           &golden::presetCountAnswer, &golden::updateConfirmed, &golden::fetchAnswer })
        f.handle (*message);

    EXPECT_TRUE (f.responses.empty());
    EXPECT_FALSE (f.ring.hasProperty (ID::battery_level));
    EXPECT_TRUE (log.contains ("Gyro bias: 1 -1 0.5, 0.25 2 -0.5"));

    runPendingMessages();

    EXPECT_DOUBLE_EQ ((double) f.ring[ID::battery_level], 0.5);
    EXPECT_FALSE ((bool) f.ring[ID::is_sending_slots]);
    EXPECT_FALSE ((bool) f.ring[ID::active]);

    // Every answer but battery and motion reaches the machines, in order, with its payload; the preset
    // commands too (the machines ignore what they do not expect).
    std::vector<std::uint8_t> ids;
    for (const auto& [id, payload] : f.responses)
        ids.push_back (id);
    EXPECT_EQ (ids,
               (std::vector<std::uint8_t> { 0x7a, 0x7b, 0x03, 0x05, 0x65, 0x6a, 0x72, 0x76, 0x79, 0x7c, 0x7e, 0x7e }));
    EXPECT_EQ (f.responses[2].second, toBytes (gsl::span<const std::byte> (golden::infoAnswer).subspan (4)));
    EXPECT_EQ (f.responses.back().second.size(), 113u);
}

TEST (MessageTable, MalformedMessagesAreDroppedWithALogLine)
{
    DispatchFixture f;
    LogCapture log;

    // Header length 5, three payload bytes: reaches nobody.
    f.handle (hex ("01 78 05 00 10 00 00"));
    f.handle (hex ("01 7A 01 00"));
    f.handle (hex ("01 02"));
    runPendingMessages();

    EXPECT_TRUE (f.motions.empty());
    EXPECT_TRUE (f.commands.isEmpty());
    EXPECT_TRUE (f.responses.empty());
    EXPECT_TRUE (log.contains ("Query payload size mismatch (id: 120)! Expected: 5, got: 3\n"));
    EXPECT_TRUE (log.contains ("Query payload size mismatch (id: 122)! Expected: 1, got: 0\n"));
    EXPECT_TRUE (log.contains ("Ring message of 2 bytes dropped: shorter than its header"));

    // A first byte other than 01 is not examined.
    f.handle (hex ("7F 7A 00 00"));
    EXPECT_EQ (f.commands.joinIntoString (","), "INCREMENT_PRESET");

    // A short motion message still gives eight pairs and is logged; a short battery answer writes nothing.
    f.handle (hex ("01 78 08 00 10 00 00 00 00 00 00 3F"));
    f.handle (hex ("01 78 0C 00 10 00 00 00 00 00 00 3F 11 00 00 00"));
    f.handle (hex ("01 02 04 00 00 00 00 3F"));
    runPendingMessages();

    ASSERT_EQ (f.motions.size(), 2u);
    EXPECT_EQ (f.motions[0],
               (std::vector<Zerra::SimplePair> { { 16, 0.5f }, zero, zero, zero, zero, zero, zero, zero }));
    EXPECT_EQ (f.motions[1], f.motions[0]);
    EXPECT_EQ (f.dispatch->getMalformedMotionCount(), 1);
    EXPECT_TRUE (log.contains ("Motion message of 12 bytes read as 1 whole pairs (4 bytes of a cut pair"));
    EXPECT_FALSE (f.ring.hasProperty (ID::battery_level));
    EXPECT_TRUE (log.contains ("Battery answer of 4 bytes dropped"));
}

TEST (MessageTable, DeferredDeliveriesRespectTheConnectionsLifetime)
{
    DispatchFixture f;
    f.ring.setProperty (ID::is_sending_slots, true, nullptr);

    // Received, then the connection goes before the message loop turns: the machines hear nothing, but
    // the ring node still gets its state.
    f.handle (golden::slotsReceivedAnswer);
    f.dispatch.reset();
    runPendingMessages();

    EXPECT_TRUE (f.responses.empty());
    EXPECT_FALSE ((bool) f.ring[ID::is_sending_slots]);
}

TEST (MessageTable, SendQueryFramesTheMessageIntoTheRingDataBridge)
{
    FakeBleDevice device;
    BluetoothBridge<FakeBleDevice> bridge (device, 61, {});

    EXPECT_TRUE (fsm::send_query (bridge, Zerra::Query { 1, Zerra::Query::recenter, 0 }));
    EXPECT_TRUE (fsm::send_query (bridge, Query { 1, Query::identify, 0 }));
    EXPECT_TRUE (fsm::send_query (bridge, Query { 1, Query::device_mode, 1 }, Zerra::DeviceMode::standalone));

    ASSERT_EQ (device.writes.size(), 3u);
    EXPECT_EQ (toHex (device.writes[0].bytes), "F0 00 21 40 00 5C 00 00 00 F7");
    EXPECT_EQ (toHex (device.writes[1].bytes), "F0 00 21 40 00 41 40 00 00 F7");
    EXPECT_EQ (toHex (device.writes[2].bytes), "F0 00 21 40 00 41 20 10 03 10 F7");

    // A payload longer than a message holds is not sent.
    LogCapture log;
    const Bytes tooLong (513);
    EXPECT_FALSE (fsm::send_query (bridge, Zerra::Query { 1, Zerra::Query::write_settings, 513 }, tooLong));
    EXPECT_TRUE (log.contains ("Message 0x71 not sent: 513 payload bytes, at most 512 fit"));

    // The length written is the payload's; a header that claimed another is logged.
    const auto payload = hex ("AA");
    EXPECT_TRUE (fsm::send_query (bridge, Zerra::Query { 1, Zerra::Query::write_settings, 7 }, payload));
    EXPECT_TRUE (log.contains ("Message 0x71 sent with payload length 1, not the 7 its header gave"));
}

TEST (MessageTable, ResponseGuardsLookAtTheIdAndTheModeByte)
{
    const auto mode = hex ("65");
    fsm::events::response answer { { std::byte { 0x7f }, std::byte { 0x05 }, std::byte { 9 }, std::byte { 9 } }, mode };

    EXPECT_TRUE (fsm::is_response (Query::device_mode) (answer)); // first byte and length not examined
    EXPECT_FALSE (fsm::is_response (Zerra::Query::read_settings) (answer));
    EXPECT_TRUE (fsm::is_device_mode (Zerra::DeviceMode::application) (answer));
    EXPECT_FALSE (fsm::is_device_mode (Zerra::DeviceMode::standalone) (answer));

    answer.payload = {};
    EXPECT_FALSE (fsm::is_device_mode (Zerra::DeviceMode::application) (answer));
}

TEST (MessageTable, BankEditsCarryTheRecordOfTheirPreset)
{
    juce::ValueTree bank (ID::PRESET_BANK);
    bank.appendChild (juce::ValueTree (ID::PRESET, { { ID::custom_preset_name, "One" } }), nullptr);

    // The preset at the index, or an empty one ("New Preset") when the bank has none there.
    const auto added = Util::buildPresetUpdate ({ Zerra::PresetUpdate::add, 0, 0 }, bank);
    EXPECT_EQ (toHex (added.bytes().first (10)), "01 7E 2B 00 00 00 00 4F 6E 65");

    const auto missing = Util::buildPresetUpdate ({ Zerra::PresetUpdate::update, 255, 0 }, bank);
    EXPECT_EQ (toHex (missing.bytes().first (17)), "01 7E 2B 00 01 FF 00 4E 65 77 20 50 72 65 73 65 74");

    EXPECT_EQ (toHex (Util::buildPresetUpdate ({ Zerra::PresetUpdate::clear, 0, 0 }, bank).bytes()),
               "01 7E 03 00 03 00 00");
}
