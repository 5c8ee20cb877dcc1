#if TESSEL_HAVE_BLUEZ

 #include "ByteSupport.h"
 #include "FakeBleDevice.h"
 #include "LogCapture.h"
 #include "TestSupport.h"

 #include "bluetooth/BleAdapter.h"
 #include "bluetooth/BlueZBleBackend.h"
 #include "bluetooth/BlueZProperties.h"
 #include "devicelink/AdapterTreeGuards.h"
 #include "vocabulary/AdapterIdentifiers.h"
 #include "vocabulary/TreeHelpers.h"

 #include <gtest/gtest.h>

 #include <cstdlib>

using namespace tessel::test;

namespace
{
constexpr auto dataService = "65e9296c-8dfb-11ea-bc55-0242ac130003";
constexpr auto dataCharacteristic = "65e92bb0-8dfb-11ea-bc55-0242ac130003";
constexpr auto devicePath = "/org/bluez/hci0/dev_D0_5A_00_00_00_01";
constexpr auto servicePath = "/org/bluez/hci0/dev_D0_5A_00_00_00_01/service0010";
constexpr auto characteristicPath = "/org/bluez/hci0/dev_D0_5A_00_00_00_01/service0010/char0011";
constexpr auto ringAddress = "00000000-0000-0000-0000-d05a00000001";

using Method = sdbus::Struct<std::string, std::string, std::string, std::string>;

/** A private D-Bus daemon standing in for the system bus, with the mock Bluetooth service on it,
    both started and stopped by the test. */
struct MockBluez : ::testing::Test, juce::ValueTree::Listener
{
    void SetUp() override
    {
        if (! juce::File ("/usr/bin/dbus-daemon").existsAsFile()
            || std::system ("/usr/bin/python3 -c 'import dbusmock' >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "dbus-daemon or python3-dbusmock is not installed";

        const auto socket = folder.get().getChildFile ("bus").getFullPathName();
        ASSERT_TRUE (daemon.start (juce::StringArray { "/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                                                       "--address=unix:path=" + socket },
                                   0));
        ASSERT_TRUE (pumpUntil ([&] { return juce::File (socket).exists(); }, 5000));
        setenv ("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socket).toRawUTF8(), 1);

        ASSERT_TRUE (mock.start (juce::StringArray { "/usr/bin/python3", "-m", "dbusmock", "--system", "-t", "bluez5" }, 0));
        bus = sdbus::createSystemBusConnection();
        auto daemonProxy = sdbus::createProxy (*bus, "org.freedesktop.DBus", "/org/freedesktop/DBus");
        ASSERT_TRUE (pumpUntil ([&]
                                {
                                    bool owned = false;
                                    daemonProxy->callMethod ("NameHasOwner").onInterface ("org.freedesktop.DBus").withArguments (std::string ("org.bluez")).storeResultsTo (owned);
                                    return owned;
                                },
                                10000));

        root = sdbus::createProxy (*bus, "org.bluez", "/");
        std::string path;
        root->callMethod ("AddAdapter").onInterface ("org.bluez.Mock").withArguments (std::string ("hci0"), std::string ("tessel")).storeResultsTo (path);
        root->callMethod ("AddDevice").onInterface ("org.bluez.Mock").withArguments (std::string ("hci0"), std::string ("D0:5A:00:00:00:01"), std::string ("Zerra 1")).storeResultsTo (path);
        update (devicePath, "org.bluez.Device1", { { "UUIDs", sdbus::Variant (std::vector<std::string> { dataService }) } });

        addObject (servicePath, "org.bluez.GattService1",
                   { { "UUID", sdbus::Variant (std::string (dataService)) },
                     { "Device", sdbus::Variant (sdbus::ObjectPath (devicePath)) },
                     { "Primary", sdbus::Variant (true) } },
                   {});
        // The characteristic answers every write by notifying the written bytes back.
        addObject (characteristicPath, "org.bluez.GattCharacteristic1",
                   { { "UUID", sdbus::Variant (std::string (dataCharacteristic)) },
                     { "Service", sdbus::Variant (sdbus::ObjectPath (servicePath)) },
                     { "Flags", sdbus::Variant (std::vector<std::string> { "write", "notify" }) },
                     { "Value", sdbus::Variant (std::vector<std::uint8_t> {}) },
                     { "MTU", sdbus::Variant (std::uint16_t (67)) } },
                   { { "StartNotify", "", "", "" },
                     { "StopNotify", "", "", "" },
                     { "WriteValue", "aya{sv}", "",
                       "self.UpdateProperties('org.bluez.GattCharacteristic1', {'Value': dbus.Array(args[0], signature='y')})" } });

        adapter = std::make_unique<BleAdapter> (*this, BlueZBleBackend::create());
    }

    void TearDown() override
    {
        adapter.reset();
        root.reset();
        bus.reset();
        mock.kill();
        daemon.kill();
        unsetenv ("DBUS_SYSTEM_BUS_ADDRESS");
    }

    void update (const std::string& path, const std::string& interfaceName, const BlueZ::Properties& properties)
    {
        auto object = sdbus::createProxy (*bus, "org.bluez", path);
        object->callMethod ("UpdateProperties").onInterface ("org.freedesktop.DBus.Mock").withArguments (interfaceName, properties);
    }

    void addObject (const std::string& path, const std::string& interfaceName, const BlueZ::Properties& properties,
                    const std::vector<Method>& methods)
    {
        root->callMethod ("AddObject").onInterface ("org.freedesktop.DBus.Mock").withArguments (path, interfaceName, properties, methods);
    }

    int callsOf (const std::string& path, const std::string& method)
    {
        std::vector<sdbus::Struct<std::uint64_t, std::string, std::vector<sdbus::Variant>>> calls;
        auto object = sdbus::createProxy (*bus, "org.bluez", path);
        object->callMethod ("GetCalls").onInterface ("org.freedesktop.DBus.Mock").storeResultsTo (calls);
        return (int) std::count_if (calls.begin(), calls.end(), [&] (const auto& call) { return std::get<1> (call) == method; });
    }

    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child) override { added.add (child.getType().toString()); }

    TemporaryFolder folder;
    juce::ChildProcess daemon, mock;
    std::unique_ptr<sdbus::IConnection> bus;
    std::unique_ptr<sdbus::IProxy> root;
    std::unique_ptr<BleAdapter> adapter;
    juce::StringArray added;
};
} // namespace

TEST_F (MockBluez, ScanConnectDiscoverNotifyAndWrite)
{
    auto& tree = adapter->tree;
    ASSERT_TRUE (pumpUntil ([&] { return (int) tree[ID::status] == 2; }));

    juce::ValueTree scan (ID::SCAN, { { ID::should_start, true } });
    scan.appendChild (juce::ValueTree (ID::SERVICE, { { ID::uuid, dataService } }), nullptr);
    tree.appendChild (scan, nullptr);
    tree.removeChild (scan, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return tree.getNumChildren() == 1; }));

    auto device = tree.getChild (0);
    EXPECT_EQ (device[ID::address].toString(), ringAddress);
    EXPECT_EQ (device[ID::name].toString(), "Zerra 1");
    EXPECT_EQ ((int) device[ID::rssi], -79);
    EXPECT_EQ (callsOf ("/org/bluez/hci0", "StartDiscovery"), 1);

    update (devicePath, "org.bluez.Device1", { { "RSSI", sdbus::Variant (std::int16_t (-42)) } });
    ASSERT_TRUE (pumpUntil ([&] { return (int) device[ID::rssi] == -42; }));

    std::vector<Bytes> values;
    std::vector<bool> completions;
    const auto handle = adapter->connect (device, { [&] (const juce::Uuid&, gsl::span<const std::byte> bytes) { values.push_back (toBytes (bytes)); },
                                                    [&] (const juce::Uuid&, bool ok) { completions.push_back (ok); } });
    ASSERT_TRUE (pumpUntil ([&] { return (bool) device[ID::is_connected]; }));
    ASSERT_TRUE (pumpUntil ([&] { return device.hasProperty (ID::max_pdu_size); }));

    // Services are reported once the service says it has resolved them.
    message (device, ID::DISCOVER_SERVICES);
    pumpMessages (100);
    EXPECT_FALSE (added.contains ("SERVICES_DISCOVERED"));
    update (devicePath, "org.bluez.Device1", { { "ServicesResolved", sdbus::Variant (true) } });
    ASSERT_TRUE (pumpUntil ([&] { return added.contains ("SERVICES_DISCOVERED"); }));
    ASSERT_EQ (device.getNumChildren(), 1);
    EXPECT_EQ (device.getChild (0)[ID::uuid].toString(), dataService);

    message (device.getChild (0), ID::DISCOVER_CHARACTERISTICS);
    const juce::Uuid data (dataCharacteristic);
    ASSERT_TRUE (pumpUntil ([&] { return fsm::find_service (device, data).isValid(); }));
    const auto characteristic = fsm::find_service (device, data);
    EXPECT_TRUE ((bool) characteristic[ID::can_write_with_response]);
    EXPECT_FALSE ((bool) characteristic[ID::can_write_without_response]);
    EXPECT_EQ (adapter->getMaximumValueLength (handle), 64u);

    message (characteristic, ID::ENABLE_NOTIFICATIONS);
    ASSERT_TRUE (pumpUntil ([&] { return added.contains ("NOTIFICATIONS_ARE_ENABLED"); }));
    EXPECT_EQ (callsOf (characteristicPath, "StartNotify"), 1);

    handle.write (*adapter, data, hex ("F0 00 21 40 F7"), true);
    ASSERT_TRUE (pumpUntil ([&] { return completions.size() == 1 && values.size() == 1; }));
    EXPECT_TRUE (completions[0]);
    EXPECT_EQ (toHex (values[0]), "F0 00 21 40 F7");

    handle.write (*adapter, data, hex ("01 02"), false);
    ASSERT_TRUE (pumpUntil ([&] { return values.size() == 2; }));
    EXPECT_EQ (toHex (values[1]), "01 02");
    pumpMessages (50);
    EXPECT_EQ (completions.size(), 1u);

    adapter->disconnect (device);
    EXPECT_EQ (tree.getNumChildren(), 0);
    ASSERT_TRUE (pumpUntil ([&] { return callsOf (devicePath, "Disconnect") == 1; }));

    update ("/org/bluez/hci0", "org.bluez.Adapter1", { { "Powered", sdbus::Variant (false) } });
    ASSERT_TRUE (pumpUntil ([&] { return (int) tree[ID::status] == 1; }));
}

TEST_F (MockBluez, LinkLossRemovesTheDeviceNode)
{
    auto& tree = adapter->tree;
    ASSERT_TRUE (pumpUntil ([&] { return (int) tree[ID::status] == 2; }));
    message (tree, ID::SCAN);
    juce::ValueTree scan (ID::SCAN, { { ID::should_start, true } });
    tree.appendChild (scan, nullptr);
    tree.removeChild (scan, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return tree.getNumChildren() == 1; }));

    auto device = tree.getChild (0);
    adapter->connect (device, { [] (auto&, auto) {}, {} });
    ASSERT_TRUE (pumpUntil ([&] { return (bool) device[ID::is_connected]; }));

    update (devicePath, "org.bluez.Device1", { { "Connected", sdbus::Variant (false) } });
    ASSERT_TRUE (pumpUntil ([&] { return tree.getNumChildren() == 0; }));
}

TEST (BlueZProperties, ValuesOfTheWrongTypeAreLeftOut)
{
    const BlueZ::Properties properties { { "Address", sdbus::Variant (std::string ("D0:5A:00:00:00:01")) },
                                         { "RSSI", sdbus::Variant (std::string ("loud")) },
                                         { "Connected", sdbus::Variant (std::int32_t (1)) },
                                         { "UUIDs", sdbus::Variant (std::vector<std::string> { dataService }) } };
    const auto device = BlueZ::readDevice (properties);
    EXPECT_EQ (device.address, std::optional<std::string> ("D0:5A:00:00:00:01"));
    EXPECT_FALSE (device.rssi.has_value());
    EXPECT_FALSE (device.connected.has_value());
    ASSERT_TRUE (device.uuids.has_value());

    EXPECT_EQ (BlueZ::addressFromMac ("D0:5A:00:00:00:01"), ringAddress);
    for (const auto* bad : { "", "D0:5A:00:00:00", "D0-5A-00-00-00-01", "G0:5A:00:00:00:01", "D0:5A:00:00:00:012" })
        EXPECT_EQ (BlueZ::addressFromMac (bad), "") << bad;

    EXPECT_EQ (BlueZ::readUuid ("fe59")->toDashedString(), "0000fe59-0000-1000-8000-00805f9b34fb");
    EXPECT_FALSE (BlueZ::readUuid ("65e92bb0").has_value());
}

#endif
