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
 #include "vocabulary/RingAddress.h"
 #include "vocabulary/TreeHelpers.h"

 #include <gtest/gtest.h>

 #include <cstdlib>
#include <optional>

using namespace tessel::test;

namespace
{
constexpr auto dataService = "65e9296c-8dfb-11ea-bc55-0242ac130003";
constexpr auto dataCharacteristic = "65e92bb0-8dfb-11ea-bc55-0242ac130003";
constexpr auto adapterPath = "/org/bluez/hci0";
constexpr auto ringMac = "D0:5A:00:00:00:01";
constexpr auto ringAddress = "00000000-0000-0000-0000-d05a00000001";

using Method = sdbus::Struct<std::string, std::string, std::string, std::string>;

/** What the mocked service's StartDiscovery does in BlueZ: a client that discovers already is told
    so with an error. */
constexpr auto startDiscoveryOnce = R"(
if self.props['org.bluez.Adapter1']['Discovering']:
    raise dbus.exceptions.DBusException('Operation already in progress', name='org.bluez.Error.InProgress')
self.props['org.bluez.Adapter1']['Discovering'] = True
self.EmitSignal('org.freedesktop.DBus.Properties', 'PropertiesChanged', 'sa{sv}as',
                ['org.bluez.Adapter1', {'Discovering': dbus.Boolean(True, variant_level=1)}, []])
)";

std::string devicePathOf (std::string mac)
{
    std::replace (mac.begin(), mac.end(), ':', '_');
    return std::string (adapterPath) + "/dev_" + mac;
}

/** A ring as the mocked service lists it: the data service and its characteristic, with or without
    the MTU property, and how AcquireWrite answers (no method when empty). */
struct RingSetup
{
    std::string mac = ringMac;
    std::optional<std::uint16_t> mtu = 67;
    bool writeWithoutResponse = false;
    std::string acquireWrite;
};

/** A private D-Bus daemon standing in for the system bus, with the mock Bluetooth service on it,
    both started and stopped by the test; the mock can be stopped and started again. */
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
        systemBus.emplace ("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + socket);

        // The socket may exist a moment before the daemon accepts on it.
        ASSERT_TRUE (pumpUntil ([&]
                                {
                                    try
                                    {
                                        bus = sdbus::createSystemBusConnection();
                                        return true;
                                    }
                                    catch (const sdbus::Error&)
                                    {
                                        return false;
                                    }
                                },
                                5000));

        ASSERT_TRUE (startMock());
        addRing ({});
    }

    void TearDown() override
    {
        adapter.reset();
        bus.reset();
        mock.kill();
        daemon.kill();
        systemBus.reset();
    }

    bool serviceIsUp()
    {
        auto daemonProxy = sdbus::createProxy (*bus, "org.freedesktop.DBus", "/org/freedesktop/DBus");
        bool owned = false;
        daemonProxy->callMethod ("NameHasOwner").onInterface ("org.freedesktop.DBus").withArguments (std::string ("org.bluez")).storeResultsTo (owned);
        return owned;
    }

    /** Starts the mocked service with one powered adapter. */
    bool startMock()
    {
        if (! mock.start (juce::StringArray { "/usr/bin/python3", "-m", "dbusmock", "--system", "-t", "bluez5" }, 0)
            || ! pumpUntil ([&] { return serviceIsUp(); }, 10000))
            return false;

        addAdapter();
        return true;
    }

    void stopMock()
    {
        mock.kill();
        mock.waitForProcessToFinish (5000);
        ASSERT_TRUE (pumpUntil ([&] { return ! serviceIsUp(); }, 5000));
    }

    void addAdapter()
    {
        call ("/", "org.bluez.Mock", "AddAdapter", std::string ("hci0"), std::string ("tessel"));
        addMethod (adapterPath, "org.bluez.Adapter1", "StartDiscovery", "", "", startDiscoveryOnce);
    }

    void addRing (const RingSetup& ring)
    {
        const auto device = devicePathOf (ring.mac);
        const auto service = device + "/service0010";
        const auto characteristic = service + "/char0011";

        call ("/", "org.bluez.Mock", "AddDevice", std::string ("hci0"), ring.mac, std::string ("Zerra 1"));
        update (device, "org.bluez.Device1", { { "UUIDs", sdbus::Variant (std::vector<std::string> { dataService }) } });

        addObject (service, "org.bluez.GattService1",
                   { { "UUID", sdbus::Variant (std::string (dataService)) },
                     { "Device", sdbus::Variant (sdbus::ObjectPath (device)) },
                     { "Primary", sdbus::Variant (true) } },
                   {});

        BlueZ::Properties properties { { "UUID", sdbus::Variant (std::string (dataCharacteristic)) },
                                       { "Service", sdbus::Variant (sdbus::ObjectPath (service)) },
                                       { "Flags", sdbus::Variant (std::vector<std::string> { "write", "notify" }) },
                                       { "Value", sdbus::Variant (std::vector<std::uint8_t> {}) } };
        if (ring.writeWithoutResponse)
            properties["Flags"] = sdbus::Variant (std::vector<std::string> { "write", "write-without-response", "notify" });
        if (ring.mtu)
            properties["MTU"] = sdbus::Variant (*ring.mtu);

        // The characteristic answers every write by notifying the written bytes back.
        std::vector<Method> methods { { "StartNotify", "", "", "" },
                                      { "StopNotify", "", "", "" },
                                      { "WriteValue", "aya{sv}", "",
                                        "self.UpdateProperties('org.bluez.GattCharacteristic1', {'Value': dbus.Array(args[0], signature='y')})" } };
        if (! ring.acquireWrite.empty())
            methods.push_back ({ "AcquireWrite", "a{sv}", "hq", ring.acquireWrite });

        addObject (characteristic, "org.bluez.GattCharacteristic1", properties, methods);
    }

    /** A blocking call to the mocked service, made from the test. */
    template <typename... Args>
    sdbus::MethodReply call (const std::string& path, const std::string& interfaceName, const std::string& method, const Args&... args)
    {
        auto object = sdbus::createProxy (*bus, "org.bluez", path);
        auto message = object->createMethodCall (interfaceName, method);
        (void) (message << ... << args);
        return object->callMethod (message);
    }

    void update (const std::string& path, const std::string& interfaceName, const BlueZ::Properties& properties)
    {
        call (path, "org.freedesktop.DBus.Mock", "UpdateProperties", interfaceName, properties);
    }

    void addObject (const std::string& path, const std::string& interfaceName, const BlueZ::Properties& properties,
                    const std::vector<Method>& methods)
    {
        call ("/", "org.freedesktop.DBus.Mock", "AddObject", path, interfaceName, properties, methods);
    }

    void addMethod (const std::string& path, const std::string& interfaceName, const std::string& name, const std::string& in,
                    const std::string& out, const std::string& code)
    {
        call (path, "org.freedesktop.DBus.Mock", "AddMethod", interfaceName, name, in, out, code);
    }

    int callsOf (const std::string& path, const std::string& method)
    {
        std::vector<sdbus::Struct<std::uint64_t, std::string, std::vector<sdbus::Variant>>> calls;
        auto reply = call (path, "org.freedesktop.DBus.Mock", "GetCalls");
        reply >> calls;
        return (int) std::count_if (calls.begin(), calls.end(), [&] (const auto& c) { return std::get<1> (c) == method; });
    }

    void createAdapter()
    {
        adapter = std::make_unique<BleAdapter> (*this, BlueZBleBackend::create());
        ASSERT_TRUE (pumpUntil ([&] { return (int) adapter->tree[ID::status] == 2; }));
    }

    void scan (bool start)
    {
        juce::ValueTree command (ID::SCAN, { { ID::should_start, start } });
        command.appendChild (juce::ValueTree (ID::SERVICE, { { ID::uuid, dataService } }), nullptr);
        adapter->tree.appendChild (command, nullptr);
        adapter->tree.removeChild (command, nullptr);
    }

    /** Returns once the backend has handled everything the mocked service sent it so far, signals and
        answers alike: the sync point for checking that something did not happen. The service
        announces a device without an address, which the backend logs and ignores; one sender's
        messages arrive in order, and the backend hands them to the message thread in order, so that
        log line comes after the rest. Calls the backend makes must have reached the service first. */
    bool handledEverythingSent()
    {
        const auto path = std::string (adapterPath) + "/marker" + std::to_string (++markers);
        const std::map<std::string, BlueZ::Properties> interfaces { { "org.bluez.Device1", {} } };
        call ("/", "org.freedesktop.DBus.Mock", "EmitSignal", std::string ("org.freedesktop.DBus.ObjectManager"),
              std::string ("InterfacesAdded"), std::string ("oa{sa{sv}}"),
              std::vector<sdbus::Variant> { sdbus::Variant (sdbus::ObjectPath (path)), sdbus::Variant (interfaces) });
        return pumpUntil ([&] { return log.getText().contains ("device " + path + " without a readable address ignored"); });
    }

    /** Scans until the ring advertises, and returns its device node. */
    juce::ValueTree sightRing (const std::string& mac = ringMac)
    {
        scan (true);
        update (devicePathOf (mac), "org.bluez.Device1", { { "RSSI", sdbus::Variant (std::int16_t (-42)) } });
        const auto address = RingAddress::canonical (mac);
        pumpUntil ([&] { return adapter->tree.getChildWithProperty (ID::address, address).isValid(); });
        return adapter->tree.getChildWithProperty (ID::address, address);
    }

    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child) override { added.add (child.getType().toString()); }

    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override
    {
        // The write length as a listener of is_connected can read it, at the moment it hears of it.
        if (property == ID::is_connected && (bool) node[ID::is_connected])
            connectedWithLength.push_back ((int) adapter->getMaximumValueLength (BleDevice (node)));
    }

    LogCapture log;
    TemporaryFolder folder;
    juce::ChildProcess daemon, mock;
    std::optional<tessel::test::ScopedEnvironmentVariable> systemBus;
    std::unique_ptr<sdbus::IConnection> bus;
    std::unique_ptr<BleAdapter> adapter;
    juce::StringArray added;
    std::vector<int> connectedWithLength;
    int markers = 0;
};
} // namespace

TEST_F (MockBluez, ScanConnectDiscoverNotifyAndWrite)
{
    createAdapter();
    auto& tree = adapter->tree;

    auto device = sightRing();
    ASSERT_TRUE (device.isValid());
    EXPECT_EQ (device[ID::address].toString(), ringAddress);
    EXPECT_EQ (device[ID::name].toString(), "Zerra 1");
    EXPECT_EQ ((int) device[ID::rssi], -42);
    EXPECT_EQ (callsOf (adapterPath, "StartDiscovery"), 1);

    std::vector<Bytes> values;
    std::vector<bool> completions;
    const auto handle = adapter->connect (device, { [&] (const juce::Uuid&, gsl::span<const std::byte> bytes) { values.push_back (toBytes (bytes)); },
                                                    [&] (const juce::Uuid&, bool ok, std::uint32_t) { completions.push_back (ok); } });
    ASSERT_TRUE (pumpUntil ([&] { return callsOf (devicePathOf (ringMac), "Connect") == 1; }));
    update (devicePathOf (ringMac), "org.bluez.Device1", { { "ServicesResolved", sdbus::Variant (true) } });
    ASSERT_TRUE (pumpUntil ([&] { return (bool) device[ID::is_connected]; }));
    EXPECT_EQ ((int) device[ID::max_pdu_size], 64);

    message (device, ID::DISCOVER_SERVICES);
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
    EXPECT_EQ (callsOf (devicePathOf (ringMac) + "/service0010/char0011", "StartNotify"), 1);

    handle.write (*adapter, data, hex ("F0 00 21 40 F7"), true);
    ASSERT_TRUE (pumpUntil ([&] { return completions.size() == 1 && values.size() == 1; }));
    EXPECT_TRUE (completions[0]);
    EXPECT_EQ (toHex (values[0]), "F0 00 21 40 F7");

    handle.write (*adapter, data, hex ("01 02"), false);
    ASSERT_TRUE (pumpUntil ([&] { return values.size() == 2; }));
    EXPECT_EQ (toHex (values[1]), "01 02");
    ASSERT_TRUE (handledEverythingSent()); // the write's answer, if it had one, came before the echo
    EXPECT_EQ (completions.size(), 1u);

    adapter->disconnect (device);
    EXPECT_EQ (tree.getNumChildren(), 0);
    ASSERT_TRUE (pumpUntil ([&] { return callsOf (devicePathOf (ringMac), "Disconnect") == 1; }));

    update (adapterPath, "org.bluez.Adapter1", { { "Powered", sdbus::Variant (false) } });
    ASSERT_TRUE (pumpUntil ([&] { return (int) tree[ID::status] == 1; }));
}

TEST_F (MockBluez, OnlyAdvertisementsSeenWhileScanningAreSightingsAndAScanStartsOnce)
{
    createAdapter();
    auto& tree = adapter->tree;

    // The service still lists the ring with the signal strength of an earlier scan, but the ring is
    // off: starting the scan (twice, as a restart does) shows nothing and logs no failure.
    scan (true);
    scan (true);
    ASSERT_TRUE (pumpUntil ([&] { return callsOf (adapterPath, "SetDiscoveryFilter") == 2; }));
    ASSERT_TRUE (handledEverythingSent());
    EXPECT_EQ (tree.getNumChildren(), 0);
    EXPECT_EQ (callsOf (adapterPath, "StartDiscovery"), 1);
    EXPECT_EQ (callsOf (adapterPath, "SetDiscoveryFilter"), 2);
    EXPECT_FALSE (log.getText().contains ("scan could not start"));

    // Advertisements: a new signal strength, then advertised data alone.
    update (devicePathOf (ringMac), "org.bluez.Device1", { { "RSSI", sdbus::Variant (std::int16_t (-50)) } });
    ASSERT_TRUE (pumpUntil ([&] { return tree.getNumChildren() == 1; }));
    auto device = tree.getChild (0);
    EXPECT_EQ ((int) device[ID::rssi], -50);
    EXPECT_FALSE ((bool) device[ID::is_connected]);

    device.setProperty (ID::last_seen, 0, nullptr);
    const std::map<std::uint16_t, sdbus::Variant> manufacturerData { { 0x0059, sdbus::Variant (std::vector<std::uint8_t> { 1 }) } };
    call (devicePathOf (ringMac), "org.freedesktop.DBus.Mock", "EmitSignal", std::string ("org.freedesktop.DBus.Properties"),
          std::string ("PropertiesChanged"), std::string ("sa{sv}as"),
          std::vector<sdbus::Variant> { sdbus::Variant (std::string ("org.bluez.Device1")),
                                        sdbus::Variant (BlueZ::Properties { { "ManufacturerData", sdbus::Variant (manufacturerData) } }),
                                        sdbus::Variant (std::vector<std::string> {}) });
    ASSERT_TRUE (pumpUntil ([&] { return (int) device[ID::last_seen] != 0; }));

    // Stopped: advertisements are no sightings any more, and a new start asks the service again.
    scan (false);
    ASSERT_TRUE (pumpUntil ([&] { return callsOf (adapterPath, "StopDiscovery") == 1; }));
    device.setProperty (ID::last_seen, 0, nullptr);
    update (devicePathOf (ringMac), "org.bluez.Device1", { { "RSSI", sdbus::Variant (std::int16_t (-60)) } });
    ASSERT_TRUE (handledEverythingSent());
    EXPECT_EQ ((int) device[ID::last_seen], 0);

    scan (true);
    ASSERT_TRUE (pumpUntil ([&] { return callsOf (adapterPath, "StartDiscovery") == 2; }));
    ASSERT_TRUE (handledEverythingSent());
    EXPECT_FALSE (log.getText().contains ("scan could not start"));
}

TEST_F (MockBluez, ConnectedIsReportedOnceWhenTheWriteLengthIsFinal)
{
    struct Case
    {
        const char* name;
        RingSetup ring;
        int length;
    };

    const std::vector<Case> cases {
        { "MTU on the characteristic", { "D0:5A:00:00:00:02", 185, true, "" }, 182 },
        { "MTU from AcquireWrite", { "D0:5A:00:00:00:03", std::nullopt, true, "ret = (dbus.types.UnixFd(os.open('/dev/null', os.O_WRONLY)), dbus.UInt16(247))" }, 244 },
        { "AcquireWrite refused", { "D0:5A:00:00:00:04", std::nullopt, true, "raise dbus.exceptions.DBusException('No', name='org.bluez.Error.NotSupported')" }, 20 },
        { "nothing to ask", { "D0:5A:00:00:00:05", std::nullopt, false, "" }, 20 },
    };

    for (const auto& c : cases)
        addRing (c.ring);

    createAdapter();

    for (const auto& c : cases)
    {
        connectedWithLength.clear();
        auto device = sightRing (c.ring.mac);
        ASSERT_TRUE (device.isValid()) << c.name;
        adapter->connect (device, { [] (auto&, auto) {}, {} });

        // Connected, but the services (and with them the MTU) are not there yet: not reported.
        ASSERT_TRUE (pumpUntil ([&] { return callsOf (devicePathOf (c.ring.mac), "Connect") == 1; })) << c.name;
        ASSERT_TRUE (handledEverythingSent()) << c.name;
        EXPECT_FALSE ((bool) device[ID::is_connected]) << c.name;

        update (devicePathOf (c.ring.mac), "org.bluez.Device1", { { "ServicesResolved", sdbus::Variant (true) } });
        ASSERT_TRUE (pumpUntil ([&] { return (bool) device[ID::is_connected]; })) << c.name;
        EXPECT_EQ ((int) device[ID::max_pdu_size], c.length) << c.name;
        EXPECT_EQ (connectedWithLength, std::vector<int> { c.length }) << c.name;

        // Later changes of the link's state report nothing again.
        update (devicePathOf (c.ring.mac), "org.bluez.Device1", { { "ServicesResolved", sdbus::Variant (true) } });
        ASSERT_TRUE (handledEverythingSent()) << c.name;
        EXPECT_EQ (connectedWithLength.size(), 1u) << c.name;
    }

    EXPECT_EQ (callsOf (devicePathOf ("D0:5A:00:00:00:02") + "/service0010/char0011", "AcquireWrite"), 0);
    EXPECT_EQ (callsOf (devicePathOf ("D0:5A:00:00:00:03") + "/service0010/char0011", "AcquireWrite"), 1);
    EXPECT_TRUE (log.getText().contains ("the link's MTU could not be read (org.bluez.Error.NotSupported: No); writes keep to 20 bytes"));
}

TEST_F (MockBluez, ARingConnectedBeforeTheStartIsReportedWithItsWriteLength)
{
    RingSetup ring;
    ring.mac = "D0:5A:00:00:00:07";
    ring.mtu = 185;
    addRing (ring);
    update (devicePathOf (ring.mac), "org.bluez.Device1",
            { { "Connected", sdbus::Variant (true) }, { "ServicesResolved", sdbus::Variant (true) } });

    // The service lists the device before its characteristics, which carry the MTU.
    createAdapter();
    const auto address = RingAddress::canonical (ring.mac);
    ASSERT_TRUE (pumpUntil ([&] { return adapter->tree.getChildWithProperty (ID::address, address).isValid(); }));
    const auto device = adapter->tree.getChildWithProperty (ID::address, address);
    EXPECT_TRUE ((bool) device[ID::is_connected]);
    EXPECT_EQ ((int) device[ID::max_pdu_size], 182);
}

TEST_F (MockBluez, LinkLossRemovesTheDeviceNode)
{
    createAdapter();
    auto device = sightRing();
    ASSERT_TRUE (device.isValid());
    adapter->connect (device, { [] (auto&, auto) {}, {} });
    update (devicePathOf (ringMac), "org.bluez.Device1", { { "ServicesResolved", sdbus::Variant (true) } });
    ASSERT_TRUE (pumpUntil ([&] { return (bool) device[ID::is_connected]; }));

    update (devicePathOf (ringMac), "org.bluez.Device1", { { "Connected", sdbus::Variant (false) } });
    ASSERT_TRUE (pumpUntil ([&] { return adapter->tree.getNumChildren() == 0; }));
}

TEST_F (MockBluez, AdapterRemovalAndServiceRestartAreFollowedAndTheScanResumes)
{
    createAdapter();
    auto& tree = adapter->tree;

    const auto connectRing = [&] (const std::string& mac)
    {
        auto device = sightRing (mac);
        adapter->connect (device, { [] (auto&, auto) {}, {} });
        update (devicePathOf (mac), "org.bluez.Device1", { { "ServicesResolved", sdbus::Variant (true) } });
        return pumpUntil ([&] { return (bool) device[ID::is_connected]; });
    };

    ASSERT_TRUE (connectRing (ringMac));

    // The dongle is pulled: the service drops the adapter (before its devices, as after a crash).
    call ("/", "org.bluez.Mock", "RemoveAdapter", std::string ("hci0"));
    ASSERT_TRUE (pumpUntil ([&] { return (int) tree[ID::status] == 0; }));
    EXPECT_EQ (tree.getNumChildren(), 0) << "the connected ring is reported disconnected";
    EXPECT_TRUE (log.getText().contains ("Bluetooth: the adapter was removed"));

    // Plugged in again: powered on, and the scan that was asked for starts on it by itself.
    addAdapter();
    ASSERT_TRUE (pumpUntil ([&] { return (int) tree[ID::status] == 2; }));
    ASSERT_TRUE (pumpUntil ([&] { return callsOf (adapterPath, "StartDiscovery") == 1; }));
    RingSetup another;
    another.mac = "D0:5A:00:00:00:06";
    addRing (another);
    ASSERT_TRUE (connectRing ("D0:5A:00:00:00:06"));

    // The service stops and comes back.
    stopMock();
    ASSERT_TRUE (pumpUntil ([&] { return (int) tree[ID::status] == 0; }));
    EXPECT_EQ (tree.getNumChildren(), 0);
    EXPECT_TRUE (log.getText().contains ("Bluetooth: the Bluetooth service stopped"));

    ASSERT_TRUE (startMock());
    ASSERT_TRUE (pumpUntil ([&] { return (int) tree[ID::status] == 2; }));
    EXPECT_TRUE (log.getText().contains ("Bluetooth: the Bluetooth service started"));
    ASSERT_TRUE (pumpUntil ([&] { return callsOf (adapterPath, "StartDiscovery") == 1; }));
    addRing ({});
    ASSERT_TRUE (connectRing (ringMac));
}

TEST_F (MockBluez, AStalledServiceNeverHoldsUpTheMessageThread)
{
    createAdapter();
    auto device = sightRing();
    ASSERT_TRUE (device.isValid());
    scan (false);

    // From now on the service takes ten seconds over every discovery call and every connection
    // request, and answers nothing else meanwhile: a call that waited for its answer would hold the
    // thread for at least the backend's five-second bus time-out, far above the bound below.
    for (const auto* method : { "StartDiscovery", "StopDiscovery" })
        addMethod (adapterPath, "org.bluez.Adapter1", method, "", "", "time.sleep(10)");
    addMethod (devicePathOf (ringMac), "org.bluez.Device1", "Connect", "", "", "time.sleep(10)");

    const auto before = juce::Time::getMillisecondCounter();
    scan (true);
    scan (false);
    scan (true);
    adapter->connect (device, { [] (auto&, auto) {}, {} });
    adapter->disconnect (device);
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 2500u);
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

    const auto invalidated = BlueZ::changeOf ("/d", "org.bluez.Device1", {}, { "RSSI" });
    ASSERT_TRUE (invalidated.device.has_value());
    EXPECT_TRUE (invalidated.device->rssiInvalidated);
}

#endif
