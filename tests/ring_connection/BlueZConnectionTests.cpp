#if TESSEL_HAVE_BLUEZ

 #include "ByteSupport.h"
 #include "LogCapture.h"
 #include "RingFixture.h"
 #include "TestSupport.h"

 #include "bluetooth/BlueZBleBackend.h"
 #include "bluetooth/BlueZProperties.h"
 #include "common/zerra/FramePacking.h"
 #include "vocabulary/RingAddress.h"

 #include <gtest/gtest.h>

 #include <cstdlib>
#include <optional>

using namespace tessel::test;

namespace
{
constexpr auto ringMac = "D0:5A:00:00:00:01";
constexpr auto devicePath = "/org/bluez/hci0/dev_D0_5A_00_00_00_01";
constexpr auto characteristicPath = "/org/bluez/hci0/dev_D0_5A_00_00_00_01/service0010/char0011";

using Method = sdbus::Struct<std::string, std::string, std::string, std::string>;

/** A ring message framed as it travels: F0 00 21 40, the 7-bit groups, F7; as lower-case hex. */
std::string framed (const Bytes& message)
{
    Bytes frame { std::byte { 0xf0 }, std::byte { 0x00 }, std::byte { 0x21 }, std::byte { 0x40 } };
    const auto start = frame.size();
    frame.resize (start + Zerra::Frame::groupCount (message.size()));
    Zerra::Frame::pack (message, frame.data() + start);
    frame.push_back (std::byte { 0xf7 });
    return juce::String (toHex (frame)).removeCharacters (" ").toLowerCase().toStdString();
}

Bytes withHeader (std::uint8_t id, const Bytes& payload)
{
    Bytes message { std::byte { 1 }, std::byte { id }, std::byte (payload.size() & 0xff), std::byte (payload.size() >> 8) };
    message.insert (message.end(), payload.begin(), payload.end());
    return message;
}

/** The mocked service with one ring whose data characteristic answers the ring's requests with the
    answers a ring gives, written from the message tables. */
struct MockBluezRing : ::testing::Test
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
                                }));

        ASSERT_TRUE (mock.start (juce::StringArray { "/usr/bin/python3", "-m", "dbusmock", "--system", "-t", "bluez5" }, 0));
        ASSERT_TRUE (pumpUntil ([&] { return serviceIsUp(); }, 10000));
        call ("/", "org.bluez.Mock", "AddAdapter", std::string ("hci0"), std::string ("tessel"));
        addRing();
    }

    void TearDown() override
    {
        connection.reset();
        pumpMessages (PotentialZerra::closeBoundMs + 100);
        adapter.reset();
        bus.reset();
        mock.kill();
        daemon.kill();
        systemBus.reset();
    }

    bool serviceIsUp()
    {
        auto proxy = sdbus::createProxy (*bus, "org.freedesktop.DBus", "/org/freedesktop/DBus");
        bool owned = false;
        proxy->callMethod ("NameHasOwner").onInterface ("org.freedesktop.DBus").withArguments (std::string ("org.bluez")).storeResultsTo (owned);
        return owned;
    }

    template <typename... Args>
    sdbus::MethodReply call (const std::string& path, const std::string& interfaceName, const std::string& method, const Args&... args)
    {
        auto object = sdbus::createProxy (*bus, "org.bluez", path);
        auto message = object->createMethodCall (interfaceName, method);
        (void) (message << ... << args);
        return object->callMethod (message);
    }

    int callsOf (const std::string& path, const std::string& method)
    {
        std::vector<sdbus::Struct<std::uint64_t, std::string, std::vector<sdbus::Variant>>> calls;
        auto reply = call (path, "org.freedesktop.DBus.Mock", "GetCalls");
        reply >> calls;
        return (int) std::count_if (calls.begin(), calls.end(), [&] (const auto& c) { return std::get<1> (c) == method; });
    }

    void addRing()
    {
        const std::string service = std::string (devicePath) + "/service0010";
        call ("/", "org.bluez.Mock", "AddDevice", std::string ("hci0"), std::string (ringMac), std::string ("Zerra 1"));
        call (devicePath, "org.freedesktop.DBus.Mock", "UpdateProperties", std::string ("org.bluez.Device1"),
              BlueZ::Properties { { "UUIDs", sdbus::Variant (std::vector<std::string> { SimulatedRing::dataService }) } });
        call ("/", "org.freedesktop.DBus.Mock", "AddObject", service, std::string ("org.bluez.GattService1"),
              BlueZ::Properties { { "UUID", sdbus::Variant (std::string (SimulatedRing::dataService)) },
                                  { "Device", sdbus::Variant (sdbus::ObjectPath (devicePath)) },
                                  { "Primary", sdbus::Variant (true) } },
              std::vector<Method> {});

        // Requests and the ring's answers. A write may carry several frames; each found is answered.
        Bytes info = hex ("01 07 02 | 00 00 00 00 00 00 00 00 00 | D0 5A 00 00 00 01");
        const auto serial = hex ("5A 52 2D 4D 4F 43 4B"); // "ZR-MOCK"
        info.insert (info.end(), serial.begin(), serial.end());
        info.resize (35);

        const std::vector<std::pair<Bytes, Bytes>> exchanges {
            { hex ("01 03 00 00"), withHeader (0x03, info) },
            { hex ("01 05 01 00 65"), withHeader (0x05, hex ("65")) },
            { hex ("01 72 00 00"), withHeader (0x72, SimulatedRing::cannedSettings ("Zerra 1")) },
            { hex ("01 6A 00 00"), withHeader (0x6a, Bytes (24)) },
            { hex ("01 76 00 00"), withHeader (0x76, SimulatedRing::cannedOutputModule()) },
            { hex ("01 02 00 00"), withHeader (0x02, hex ("00 00 00 00 | 00 00 00 3F | 00")) },
            { hex ("01 7C 00 00"), withHeader (0x7c, hex ("00")) },
        };

        std::string table;
        for (const auto& [request, answer] : exchanges)
            table += "('" + framed (request) + "', '" + framed (answer) + "'), ";

        const std::string code =
            "data = bytes(args[0]).hex()\n"
            "for request, answer in [" + table + "]:\n"
            "    if request in data:\n"
            "        self.UpdateProperties('org.bluez.GattCharacteristic1', {'Value': dbus.Array(bytearray.fromhex(answer), signature='y')})\n";

        call ("/", "org.freedesktop.DBus.Mock", "AddObject", std::string (characteristicPath), std::string ("org.bluez.GattCharacteristic1"),
              BlueZ::Properties { { "UUID", sdbus::Variant (std::string (SimulatedRing::dataCharacteristic)) },
                                  { "Service", sdbus::Variant (sdbus::ObjectPath (service)) },
                                  { "Flags", sdbus::Variant (std::vector<std::string> { "write", "notify" }) },
                                  { "Value", sdbus::Variant (std::vector<std::uint8_t> {}) },
                                  { "MTU", sdbus::Variant (std::uint16_t (67)) } },
              std::vector<Method> { { "StartNotify", "", "", "" }, { "StopNotify", "", "", "" }, { "WriteValue", "aya{sv}", "", code } });
    }

    struct Quiet final : juce::ValueTree::Listener
    {
    };

    LogCapture log;
    TemporaryFolder folder;
    juce::ChildProcess daemon, mock;
    std::optional<tessel::test::ScopedEnvironmentVariable> systemBus;
    std::unique_ptr<sdbus::IConnection> bus;
    Quiet quiet;
    std::unique_ptr<BleAdapter> adapter;
    juce::ValueTree root { ID::TESSEL };
    RecordingMidiPorts ports;
    std::unique_ptr<PotentialZerra> connection;
};
} // namespace

TEST_F (MockBluezRing, TheBlueZBackendCarriesARingFromConnectionToConfiguredAndClosesIt)
{
    adapter = std::make_unique<BleAdapter> (quiet, BlueZBleBackend::create());
    ASSERT_TRUE (pumpUntil ([&] { return (int) adapter->tree[ID::status] == 2; }));

    juce::ValueTree scan (ID::SCAN, { { ID::should_start, true } });
    scan.appendChild (juce::ValueTree (ID::SERVICE, { { ID::uuid, SimulatedRing::dataService } }), nullptr);
    adapter->tree.appendChild (scan, nullptr);
    adapter->tree.removeChild (scan, nullptr);
    call (devicePath, "org.freedesktop.DBus.Mock", "UpdateProperties", std::string ("org.bluez.Device1"),
          BlueZ::Properties { { "RSSI", sdbus::Variant (std::int16_t (-50)) } });
    const auto address = RingAddress::canonical (ringMac);
    ASSERT_TRUE (pumpUntil ([&] { return adapter->tree.getChildWithProperty (ID::address, address).isValid(); }));

    connection = std::make_unique<PotentialZerra> (std::make_unique<BleTransport> (BleTransport { *adapter, address, {} }),
                                                   root, PotentialZerra::Callbacks {}, ports);
    ASSERT_TRUE (pumpUntil ([&] { return callsOf (devicePath, "Connect") == 1; }));
    call (devicePath, "org.freedesktop.DBus.Mock", "UpdateProperties", std::string ("org.bluez.Device1"),
          BlueZ::Properties { { "ServicesResolved", sdbus::Variant (true) } });

    ASSERT_TRUE (pumpUntil ([&] { return connection->isConfigured() && connection->getLoader() != nullptr
                                         && connection->getLoader()->isIdle(); },
                            15000))
        << log.getText();

    const auto ring = connection->getRingNode();
    EXPECT_EQ (ring[ID::firmware_version].toString(), "v1.7.2");
    EXPECT_EQ (ring[ID::serial_number].toString(), "ZR-MOCK");
    EXPECT_EQ (ring[ID::mac_address].toString(), "D0:5A:00:00:00:01");
    EXPECT_EQ ((int) ring[ID::orientation], 1);
    EXPECT_TRUE (ring.getChildWithName (ID::QUINTOR).isValid());
    EXPECT_EQ (callsOf (characteristicPath, "StartNotify"), 1);

    // The settings go back on the next tick; closing writes the standalone mode, then disconnects.
    ASSERT_TRUE (pumpUntil ([&] { return ! connection->isSettingsDirty(); }));
    const auto writes = callsOf (characteristicPath, "WriteValue");
    connection.reset();
    ASSERT_TRUE (pumpUntil ([&] { return callsOf (devicePath, "Disconnect") == 1; }));
    EXPECT_EQ (callsOf (characteristicPath, "WriteValue"), writes + 1) << "the standalone mode went before";
}

#endif
