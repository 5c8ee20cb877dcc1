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
#include "common/zerra/BluetoothBridge.h"
#include "devicelink/AdapterTreeGuards.h"
#include "common/zerra/Messages.h"
#include "vocabulary/AdapterIdentifiers.h"
#include "vocabulary/TreeHelpers.h"

#include <gtest/gtest.h>

using namespace tessel::test;

namespace
{
/** Records the types of nodes added anywhere in the adapter tree. */
struct Recorder : juce::ValueTree::Listener
{
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override
    {
        added.push_back (child.getType().toString() + "@" + parent.getType().toString());
    }

    int count (const juce::String& entry) const { return (int) std::count (added.begin(), added.end(), entry); }

    std::vector<juce::String> added;
};

/** Records every change of a device node's signal strength. */
struct SignalRecorder : juce::ValueTree::Listener
{
    explicit SignalRecorder (juce::ValueTree deviceToWatch)
        : device (std::move (deviceToWatch))
    {
        device.addListener (this);
    }
    ~SignalRecorder() override { device.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override
    {
        if (property == ID::rssi)
            changes.push_back ((int) node[property]);
    }

    juce::ValueTree device;
    std::vector<int> changes;
};

const juce::Uuid dataService (SimulatedRing::dataService);
const juce::Uuid dataCharacteristic (SimulatedRing::dataCharacteristic);

/** An adapter over a simulated stack whose timers (the advertising and the scan's retrieval of
    connected peripherals) run on a clock the test moves by hand; answers to requests still arrive
    through the message loop, in order. */
struct AdapterFixture : ::testing::Test
{
    AdapterFixture()
    {
        auto owned = std::make_unique<SimulatedBleBackend> (timers);
        backend = owned.get();
        ring = &backend->add (std::make_unique<SimulatedRing> (1));
        adapter = std::make_unique<BleAdapter> (recorder, std::move (owned));
    }

    void scan (std::initializer_list<juce::String> uuids, bool start = true)
    {
        juce::ValueTree command (ID::SCAN);
        command.setProperty (ID::should_start, start, nullptr);
        for (const auto& uuid : uuids)
            command.appendChild (juce::ValueTree (ID::SERVICE, { { ID::uuid, uuid } }), nullptr);
        adapter->tree.appendChild (command, nullptr);
        adapter->tree.removeChild (command, nullptr);
    }

    juce::ValueTree deviceOf (const SimulatedPeripheral& peripheral) const
    {
        return adapter->tree.getChildWithProperty (ID::address, peripheral.getAddress());
    }

    juce::ValueTree sight (const SimulatedPeripheral& peripheral)
    {
        scan ({});
        timers.advance (SimulatedBleBackend::advertisingIntervalMs);
        EXPECT_TRUE (deviceOf (peripheral).isValid());
        scan ({}, false);
        return deviceOf (peripheral);
    }

    /** Sights, connects, discovers and subscribes the ring's data characteristic. */
    BleDevice connectRing (BleDevice::Callbacks callbacks)
    {
        auto device = sight (*ring);
        auto handle = adapter->connect (device, callbacks);
        EXPECT_TRUE (pumpUntil ([&] { return (bool) device[ID::is_connected] && device.hasProperty (ID::max_pdu_size); }));

        message (device, ID::DISCOVER_SERVICES);
        EXPECT_TRUE (pumpUntil ([&] { return recorder.count ("SERVICES_DISCOVERED@BLUETOOTH_DEVICE") > 0; }));
        message (device.getChildWithProperty (ID::uuid, BleUuid::toText (dataService)), ID::DISCOVER_CHARACTERISTICS);
        EXPECT_TRUE (pumpUntil ([&] { return fsm::find_service (device, dataCharacteristic).isValid(); }));
        message (fsm::find_service (device, dataCharacteristic), ID::ENABLE_NOTIFICATIONS);
        EXPECT_TRUE (pumpUntil ([&] { return recorder.count ("NOTIFICATIONS_ARE_ENABLED@CHARACTERISTIC") > 0; }));
        return handle;
    }

    ManualTimers timers;
    Recorder recorder;
    SimulatedBleBackend* backend = nullptr;
    SimulatedRing* ring = nullptr;
    std::unique_ptr<BleAdapter> adapter;
};
} // namespace

TEST_F (AdapterFixture, StartsEmptyThenReportsPowerChanges)
{
    EXPECT_FALSE (adapter->tree.hasProperty (ID::status));
    EXPECT_EQ (adapter->tree.getNumChildren(), 0);

    ASSERT_TRUE (pumpUntil ([&] { return adapter->tree.hasProperty (ID::status); }));
    EXPECT_EQ ((int) adapter->tree[ID::status], 2);

    backend->setPower (BleBackend::Power::off);
    ASSERT_TRUE (pumpUntil ([&] { return (int) adapter->tree[ID::status] == 1; }));
    backend->setPower (BleBackend::Power::other);
    ASSERT_TRUE (pumpUntil ([&] { return (int) adapter->tree[ID::status] == 0; }));
}

TEST_F (AdapterFixture, ScanFindsTheRingByItsServicesOnly)
{
    LogCapture log;
    scan ({ "0000fe59-0000-1000-8000-00805f9b34fb" });
    timers.advance (1000);
    EXPECT_EQ (adapter->tree.getNumChildren(), 0);

    scan ({ SimulatedRing::dataService, SimulatedRing::midiService });
    scan ({ SimulatedRing::dataService, SimulatedRing::midiService }); // a restart, not a second scan
    timers.advance (SimulatedBleBackend::advertisingIntervalMs);
    ASSERT_TRUE (deviceOf (*ring).isValid());
    EXPECT_TRUE (backend->isScanning());

    const auto device = deviceOf (*ring);
    EXPECT_EQ (adapter->tree.getNumChildren(), 1);
    EXPECT_EQ (device[ID::name].toString(), "Zerra 1");
    EXPECT_EQ (device[ID::address].toString().length(), 36);
    EXPECT_EQ ((int) device[ID::rssi], -55);
    EXPECT_FALSE ((bool) device[ID::is_connected]);
    EXPECT_TRUE (device.hasProperty (ID::last_seen));
    EXPECT_FALSE (device.hasProperty (ID::max_pdu_size));

    scan ({}, false);
    scan ({}, false); // stopping while stopped only logs
    EXPECT_FALSE (backend->isScanning());

    const auto text = log.getText();
    EXPECT_TRUE (text.contains ("Bluetooth: Starting scan for services:\n" + juce::String (SimulatedRing::dataService) + "\n" + SimulatedRing::midiService));
    EXPECT_TRUE (text.contains ("Bluetooth - Stopping scan..."));
    EXPECT_TRUE (text.contains ("Bluetooth: Device added: Zerra 1 (" + ring->getAddress() + "), not connected"));
}

TEST_F (AdapterFixture, SightingsKeepANameOnceKnownAndRetrievalsHaveNoSignal)
{
    ring->name = {};
    ring->advertising = false;
    ring->connectedToComputer = true;

    // Only the scan's retrieval of connected peripherals reports it, every 500 ms, without signal.
    scan ({ SimulatedRing::dataService });
    timers.advance (499);
    EXPECT_FALSE (deviceOf (*ring).isValid());
    timers.advance (1);
    auto device = deviceOf (*ring);
    ASSERT_TRUE (device.isValid());
    EXPECT_EQ (device[ID::name].toString(), "");
    EXPECT_EQ ((int) device[ID::rssi], 0);
    EXPECT_TRUE ((bool) device[ID::is_connected]);

    // Advertising: the next sighting brings the name and the signal.
    ring->name = "Named";
    ring->advertising = true;
    timers.advance (100);
    EXPECT_EQ ((int) device[ID::rssi], -55);
    EXPECT_EQ (device[ID::name].toString(), "Named");

    // Reports without a name keep the one known: a sighting, then (advertising stopped) a retrieval.
    ring->name = {};
    timers.advance (100);
    EXPECT_EQ ((int) device[ID::rssi], -55);
    EXPECT_EQ (device[ID::name].toString(), "Named");

    ring->advertising = false;
    timers.advance (300); // the next retrieval, at 1000 ms
    EXPECT_EQ ((int) device[ID::rssi], 0);
    EXPECT_EQ (device[ID::name].toString(), "Named");

    // Both at the same moment (1500 ms): the retrieval, started first, comes first, then the sighting.
    ring->advertising = true;
    SignalRecorder signals (device);
    timers.advance (500);
    EXPECT_EQ (signals.changes, (std::vector<int> { -55, 0, -55 }));
}

TEST_F (AdapterFixture, ConnectDiscoverAndSubscribeFillTheTree)
{
    auto handle = connectRing ({ [] (auto&, auto) {}, {} });
    const auto device = handle.getNode();

    EXPECT_EQ ((int) device[ID::max_pdu_size], 64);
    EXPECT_EQ (adapter->getMaximumValueLength (handle), 64u);

    ASSERT_EQ (device.getNumChildren(), 2);
    EXPECT_EQ (device.getChild (0)[ID::uuid].toString(), SimulatedRing::dataService);
    EXPECT_EQ (device.getChild (1)[ID::uuid].toString(), SimulatedRing::midiService);

    const auto characteristic = fsm::find_service (device, dataCharacteristic);
    EXPECT_TRUE ((bool) characteristic[ID::can_write_with_response]);
    EXPECT_FALSE ((bool) characteristic[ID::can_write_without_response]);
    EXPECT_TRUE (ring->isSubscribed (dataCharacteristic));
    EXPECT_EQ (recorder.count ("SERVICES_DISCOVERED@BLUETOOTH_DEVICE"), 1);
}

TEST_F (AdapterFixture, RepeatedDiscoveryAppendsButWritesOnce)
{
    std::vector<bool> completions;
    auto handle = connectRing ({ [] (auto&, auto) {}, [&] (auto&, bool ok, std::uint32_t) { completions.push_back (ok); } });
    auto device = handle.getNode();

    message (device, ID::DISCOVER_SERVICES);
    ASSERT_TRUE (pumpUntil ([&] { return recorder.count ("SERVICES_DISCOVERED@BLUETOOTH_DEVICE") == 2; }));
    EXPECT_EQ (device.getNumChildren(), 4);
    // Characteristics land in the first SERVICE node of their service uuid, so a write still finds
    // one characteristic node and writes once.
    message (device.getChild (2), ID::DISCOVER_CHARACTERISTICS);
    ASSERT_TRUE (pumpUntil ([&] { return device.getChild (0).getNumChildren() == 2; }));
    EXPECT_EQ (device.getChild (2).getNumChildren(), 0);

    const auto identify = Zerra::Messages::request (Zerra::Api::Query::identify);
    Bytes frame = hex ("F0 00 21 40");
    frame.resize (4 + Zerra::Frame::groupCount (identify.size()));
    Zerra::Frame::pack (identify.bytes(), frame.data() + 4);
    frame.push_back (Zerra::Frame::end);

    handle.write (*adapter, dataCharacteristic, frame, true);
    ASSERT_TRUE (pumpUntil ([&] { return completions.size() == 1; }));
    runPendingMessages();
    EXPECT_EQ (ring->identifyCount, 1);
    EXPECT_EQ (completions, (std::vector<bool> { true }));

    // A characteristic that was never discovered is not written and not answered.
    handle.write (*adapter, juce::Uuid (SimulatedRing::midiCharacteristic), frame, true);
    runPendingMessages();
    EXPECT_EQ (completions.size(), 1u);
    EXPECT_TRUE (ring->midiWrites.empty());
}

TEST_F (AdapterFixture, FailedWritesAndConnectionsAreLoggedAndReported)
{
    LogCapture log;
    std::vector<bool> completions;
    auto handle = connectRing ({ [] (auto&, auto) {}, [&] (auto&, bool ok, std::uint32_t) { completions.push_back (ok); } });

    ring->failWrites = true;
    handle.write (*adapter, dataCharacteristic, hex ("F0 F7"), true);
    ASSERT_TRUE (pumpUntil ([&] { return ! completions.empty(); }));
    EXPECT_FALSE (completions.front());
    EXPECT_TRUE (log.getText().contains ("Bluetooth: Error writing characteristic: Writing is not permitted."));

    ring->acceptsConnections = false;
    adapter->connect (handle.getNode(), {});
    runPendingMessages();
    EXPECT_TRUE (log.getText().contains ("Bluetooth: Failed to connect: "));
    EXPECT_TRUE ((bool) handle.getNode()[ID::is_connected]);
}

TEST_F (AdapterFixture, ASecondConnectReplacesTheCallbacks)
{
    int first = 0, second = 0;
    auto handle = connectRing ({ [&] (auto&, auto) { ++first; }, {} });
    adapter->connect (handle.getNode(), { [&] (auto&, auto) { ++second; }, {} });
    runPendingMessages();
    EXPECT_EQ (backend->getConnectRequests (ring->getAddress()), 2);

    ring->pressButton (Zerra::Query::next_preset);
    ASSERT_TRUE (pumpUntil ([&] { return second > 0; }));
    EXPECT_EQ (first, 0);
}

TEST_F (AdapterFixture, DisconnectionRemovesTheNodeAndTheNextSightingStartsAfresh)
{
    LogCapture log;
    auto handle = connectRing ({ [] (auto&, auto) {}, {} });

    backend->dropConnection (ring->getAddress());
    ASSERT_TRUE (pumpUntil ([&] { return ! deviceOf (*ring).isValid(); }));
    EXPECT_TRUE (log.getText().contains ("Bluetooth device disconnected, error code:7, The connection has timed out unexpectedly."));
    EXPECT_EQ (adapter->getMaximumValueLength (handle), 0u);

    auto device = sight (*ring);
    EXPECT_EQ (device.getNumChildren(), 0);
    EXPECT_FALSE (device.hasProperty (ID::max_pdu_size));

    handle = adapter->connect (device, { [] (auto&, auto) {}, {} });
    ASSERT_TRUE (pumpUntil ([&] { return (bool) device[ID::is_connected]; }));
    adapter->disconnect (device);
    EXPECT_FALSE (deviceOf (*ring).isValid());
    EXPECT_FALSE (ring->isConnected());
    adapter->disconnect (device); // nothing left to do
    runPendingMessages();
    EXPECT_FALSE (deviceOf (*ring).isValid());
}

TEST_F (AdapterFixture, UnknownDevicesOnlyLog)
{
    LogCapture log;
    juce::ValueTree stranger (ID::BLUETOOTH_DEVICE, { { ID::name, "Stranger" }, { ID::address, "00000000-0000-0000-0000-000000000009" } });

    const auto handle = adapter->connect (stranger, { [] (auto&, auto) {}, {} });
    EXPECT_EQ (adapter->getMaximumValueLength (handle), 0u);
    message (stranger, ID::DISCOVER_SERVICES);
    handle.write (*adapter, dataCharacteristic, hex ("00"), true);
    runPendingMessages();

    EXPECT_TRUE (log.getText().contains ("Bluetooth: Connecting to device: Stranger (00000000-0000-0000-0000-000000000009)"));
    EXPECT_TRUE (log.getText().contains ("Bluetooth: Address not found: 00000000-0000-0000-0000-000000000009"));
}

TEST (BleAdapterPeripherals, ShortUuidsAndRefusedSubscriptions)
{
    ManualTimers timers;
    Recorder recorder;
    auto owned = std::make_unique<SimulatedBleBackend> (timers);
    const auto dfu = BleUuid::fromShort (0xfe59);
    const juce::Uuid control ("8ec90001-f315-4f60-9fb8-838830daea50");
    auto& target = owned->add (std::make_unique<SimulatedPeripheral> (
        "00000000-0000-0000-0000-0000000000df", "DfuTarg",
        std::vector<SimulatedPeripheral::Service> { { dfu, { { control, true, false, false } } } }));
    BleAdapter adapter (recorder, std::move (owned));

    EXPECT_EQ (BleUuid::toText (BleUuid::parse ("FE59")), "0000fe59-0000-1000-8000-00805f9b34fb");

    message (adapter.tree, ID::SCAN); // should_start absent: stops
    juce::ValueTree command (ID::SCAN, { { ID::should_start, true } });
    command.appendChild (juce::ValueTree (ID::SERVICE, { { ID::uuid, "0000fe59-0000-1000-8000-00805f9b34fb" } }), nullptr);
    adapter.tree.appendChild (command, nullptr);
    adapter.tree.removeChild (command, nullptr);

    timers.advance (SimulatedBleBackend::advertisingIntervalMs);
    ASSERT_EQ (adapter.tree.getNumChildren(), 1);
    auto device = adapter.tree.getChild (0);
    adapter.connect (device, { [] (auto&, auto) {}, {} });
    ASSERT_TRUE (pumpUntil ([&] { return (bool) device[ID::is_connected]; }));

    message (device, ID::DISCOVER_SERVICES);
    ASSERT_TRUE (pumpUntil ([&] { return device.getNumChildren() == 1; }));
    EXPECT_EQ (device.getChild (0)[ID::uuid].toString(), "0000fe59-0000-1000-8000-00805f9b34fb");
    message (device.getChild (0), ID::DISCOVER_CHARACTERISTICS);
    ASSERT_TRUE (pumpUntil ([&] { return device.getChild (0).getNumChildren() == 1; }));

    message (device.getChild (0).getChild (0), ID::ENABLE_INDICATIONS);
    ASSERT_TRUE (pumpUntil ([&] { return recorder.count ("NOTIFICATIONS_ARE_ENABLED@CHARACTERISTIC") == 1; }));
    EXPECT_FALSE (target.isSubscribed (control));
}

TEST_F (AdapterFixture, ValuesForADeviceWithoutValueCallbackAreDropped)
{
    // Connected with empty callbacks: a notification must not call the empty function.
    connectRing ({});
    ring->pressButton (Zerra::Query::next_preset);
    runPendingMessages();
    EXPECT_TRUE (deviceOf (*ring).isValid());
}
