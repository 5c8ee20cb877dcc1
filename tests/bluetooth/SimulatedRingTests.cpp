#include "ByteSupport.h"
#include "FakeBleDevice.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "ManualTimers.h"

#include "bluetooth/BleAdapter.h"
#include "bluetooth/BleTransport.h"
#include "bluetooth/BleUuid.h"
#include "bluetooth/SimulatedBleBackend.h"
#include "bluetooth/SimulatedRing.h"
#include "devicelink/AdapterTreeGuards.h"
#include "common/zerra/BluetoothBridge.h"
#include "common/zerra/Messages.h"
#include "vocabulary/AdapterIdentifiers.h"
#include "vocabulary/TreeHelpers.h"

#include <gtest/gtest.h>

using namespace tessel::test;

namespace
{
/** A simulated ring connected through the adapter, with the ring link's framed transport on top:
    what the ring answers arrives in `received` as whole messages. */
struct RingLink : ::testing::Test, juce::ValueTree::Listener
{
    RingLink()
    {
        auto owned = std::make_unique<SimulatedBleBackend> (timers);
        ring = &owned->add (std::make_unique<SimulatedRing> (3));
        ring->maximumWriteLength = 20; // small, so that frames cross several writes and notifications
        adapter = std::make_unique<BleAdapter> (*this, std::move (owned));

        message (adapter->tree, ID::SCAN);
        juce::ValueTree scan (ID::SCAN, { { ID::should_start, true } });
        scan.appendChild (juce::ValueTree (ID::SERVICE, { { ID::uuid, SimulatedRing::dataService } }), nullptr);
        adapter->tree.appendChild (scan, nullptr);
        adapter->tree.removeChild (scan, nullptr);
        timers.advance (SimulatedBleBackend::advertisingIntervalMs);
        EXPECT_EQ (adapter->tree.getNumChildren(), 1);

        auto device = adapter->tree.getChild (0);
        transport = std::make_unique<BleTransport> (BleTransport { *adapter, device[ID::address].toString(), {} });
        transport->device = adapter->connect (
            device, { [this] (const juce::Uuid&, gsl::span<const std::byte> bytes) { bridge->receive (bytes); },
                      [this] (const juce::Uuid&, bool ok, std::uint32_t writeId) { bridge->writeCompleted (ok, writeId); } });
        EXPECT_TRUE (pumpUntil ([&] { return (bool) device[ID::is_connected]; }));

        bridge = std::make_unique<BluetoothBridge<BleTransport>> (
            *transport, (int) adapter->getMaximumValueLength (transport->device),
            [this] (gsl::span<const std::byte> m) { received.push_back (toBytes (m)); });

        const juce::Uuid data (SimulatedRing::dataCharacteristic);
        message (device, ID::DISCOVER_SERVICES);
        EXPECT_TRUE (pumpUntil ([&] { return device.getNumChildren() == 2; }));
        message (device.getChild (0), ID::DISCOVER_CHARACTERISTICS);
        EXPECT_TRUE (pumpUntil ([&] { return fsm::find_service (device, data).isValid(); }));
        message (fsm::find_service (device, data), ID::ENABLE_NOTIFICATIONS);
        EXPECT_TRUE (pumpUntil ([&] { return ring->isSubscribed (data); }));
    }

    ~RingLink() override
    {
        bridge.reset();
        adapter.reset();
    }

    /** Sends a message and waits for the next answer. */
    Bytes ask (const Zerra::OutgoingMessage& query)
    {
        const auto before = received.size();
        EXPECT_TRUE (bridge->encodeAndTransmit (query.bytes()));
        EXPECT_TRUE (pumpUntil ([&] { return received.size() > before; }));
        return received.size() > before ? received[before] : Bytes {};
    }

    static gsl::span<const std::byte> payloadOf (const Bytes& message)
    {
        return gsl::span<const std::byte> (message).subspan (std::min<std::size_t> (Zerra::headerSize, message.size()));
    }

    ManualTimers timers; // the advertising timer's clock, moved by hand
    std::unique_ptr<BleAdapter> adapter;
    SimulatedRing* ring = nullptr;
    std::unique_ptr<BleTransport> transport;
    std::unique_ptr<BluetoothBridge<BleTransport>> bridge;
    std::vector<Bytes> received;
};
} // namespace

TEST_F (RingLink, DeviceInformationBatteryAndModeRoundTrip)
{
    const auto info = ask (Zerra::Messages::request (Zerra::Api::Query::info));
    ASSERT_GE (info.size(), 4u);
    EXPECT_EQ (toHex (Bytes (info.begin(), info.begin() + 4)), "01 03 23 00");

    const auto parsed = Zerra::Messages::readDeviceInfo (payloadOf (info));
    ASSERT_TRUE (parsed.has_value());
    EXPECT_EQ (parsed->firmwareText(), "v1.7.2");
    EXPECT_EQ (parsed->macText(), "D0:5A:00:00:00:03");
    EXPECT_EQ (parsed->serialNumber, "ZR-SIM-0003");

    const auto battery = Zerra::Messages::readBatteryLevel (payloadOf (ask (Zerra::Messages::request (Zerra::Api::Query::battery))));
    ASSERT_TRUE (battery.has_value());
    EXPECT_FLOAT_EQ (*battery, 87.6f);

    const auto mode = ask (Zerra::Messages::deviceMode (Zerra::DeviceMode::application));
    EXPECT_EQ (Zerra::Messages::readDeviceMode (payloadOf (mode)), std::optional<std::uint8_t> (0x65));
    EXPECT_EQ (ring->deviceMode, 0x65);
}

TEST_F (RingLink, SettingsSlotsAndStoredPresetsRoundTrip)
{
    Zerra::RingSettings settings;
    settings.name = "Left hand";
    settings.orientation = Zerra::RingSettings::right;
    ASSERT_TRUE (bridge->encodeAndTransmit (Zerra::Messages::settings (settings).bytes()));
    const auto answer = ask (Zerra::Messages::request (Zerra::Query::read_settings));
    const auto read = Zerra::readRingSettings (payloadOf (answer));
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->name, "Left hand");
    EXPECT_EQ (read->orientation, Zerra::RingSettings::right);

    Zerra::SlotPushHeader header;
    header.preset_number = 2;
    const auto push = Zerra::Messages::slotPush (header, {});
    const auto acknowledgement = ask (push);
    EXPECT_EQ (toHex (acknowledgement), "01 65 00 00");
    EXPECT_EQ (ring->lastSlotPush, toBytes (push.bytes().subspan (Zerra::headerSize)));

    ring->storedPresets = { SimulatedRing::cannedPreset (1), SimulatedRing::cannedPreset (4) };
    EXPECT_EQ (Zerra::Messages::readPresetCount (payloadOf (ask (Zerra::Messages::request (Zerra::Query::num_presets)))),
               std::optional<std::uint8_t> (2));

    const auto fetched = Zerra::Messages::readFetchedPreset (payloadOf (ask (Zerra::Messages::presetUpdate ({ Zerra::PresetUpdate::fetch, 1, 0 }))));
    ASSERT_TRUE (fetched.has_value());
    EXPECT_EQ (fetched->first, (Zerra::PresetUpdate { Zerra::PresetUpdate::fetch, 1, 0 }));
    EXPECT_STREQ (fetched->second.name, "Stored 4");
    EXPECT_EQ (fetched->second.midi_channel, 4);

    const auto removal = ask (Zerra::Messages::presetUpdate ({ Zerra::PresetUpdate::remove, 0, 0 }));
    EXPECT_EQ (toHex (removal), "01 7E 03 00 02 00 00");
    EXPECT_EQ (ring->storedPresets.size(), 1u);
}

TEST_F (RingLink, MotionAndButtonsArriveOnDemand)
{
    std::array<Zerra::SimplePair, 8> pairs {};
    for (int i = 0; i < 8; ++i)
        pairs[(size_t) i] = { (unsigned char) (16 + i), 0.125f * (float) i };

    ring->sendMotion (pairs);
    ring->pressButton (Zerra::Query::next_preset);
    ASSERT_TRUE (pumpUntil ([&] { return received.size() == 2; }));

    EXPECT_EQ ((int) received[0][1], 0x78);
    const auto motion = Zerra::Messages::readMotion (payloadOf (received[0]));
    ASSERT_EQ (motion.pairs.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ (motion.pairs[i], pairs[i]);

    EXPECT_EQ (toHex (received[1]), "01 7A 00 00");
    EXPECT_EQ (bridge->getState().in_flight.size(), 0u);
}
