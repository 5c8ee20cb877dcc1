#include "RingFixture.h"

#include "devicelink/ConnectionMachine.h"

using namespace tessel::test;

namespace
{
using State = fsm::potential_zerra;
} // namespace

TEST_F (RingFixture, ARingIsConfiguredFromConnectionToItsLoadedBank)
{
    LogCapture log;
    sight();
    open();

    EXPECT_EQ (ringNode()[ID::address].toString(), ring->getAddress());
    EXPECT_EQ (ringNode()[ID::name].toString(), "Zerra 1");
    EXPECT_TRUE (connection->isSettingsDirty()) << "the copied name marks the settings";

    ASSERT_TRUE (runUntil ([this] { return configured(); }));
    settle (600);

    const auto node = ringNode();
    EXPECT_EQ (node[ID::firmware_version].toString(), "v1.7.2");
    EXPECT_EQ (node[ID::serial_number].toString(), "ZR-SIM-0001");
    EXPECT_EQ (node[ID::mac_address].toString(), "D0:5A:00:00:00:01");
    EXPECT_EQ ((int) node[ID::orientation], 1);
    EXPECT_EQ (ring->deviceMode, 0x65);

    // The ring's button sets: next preset on a down click, previous on an up click, reset movements on
    // a middle long press, edit mode on an up long press, activate on a middle click.
    const auto button = [&] (int id) { return node.getChildWithProperty (ID::id, id); };
    EXPECT_EQ ((int) button (2)[ID::click], 1);
    EXPECT_EQ ((int) button (0)[ID::click], 2);
    EXPECT_EQ ((int) button (1)[ID::hold], 3);
    EXPECT_EQ ((int) button (0)[ID::hold], 5);
    EXPECT_EQ ((int) button (1)[ID::click], 6);

    const auto quintor = node.getChildWithName (ID::QUINTOR);
    ASSERT_TRUE (quintor.isValid());
    EXPECT_EQ (quintor.getNumChildren(), 1);
    EXPECT_EQ ((int) quintor.getChild (0)[ID::type], 20);
    EXPECT_EQ ((int) quintor.getChild (0)[ID::quintor_output_id], 20);

    ASSERT_EQ (ringBank().getNumChildren(), 2);
    EXPECT_EQ (ringBank().getChild (0)[ID::custom_preset_name].toString(), "Stored 1");
    EXPECT_EQ (ringBank().getChild (1)[ID::custom_preset_name].toString(), "Stored 2");
    EXPECT_EQ ((int) ringBank().getChild (1)[ID::midi_channel], 2);
    EXPECT_EQ ((int) ringBank().getChild (0).getChild (0)[ID::quintor_output_id], 16)
        << "a stored preset keeps the output its function drives";

    // NEW_DEVICE once, after name, orientation and buttons, before the output module.
    ASSERT_EQ (recorder.count (ID::NEW_DEVICE), 1);
    const auto& announced = recorder.commands.front();
    EXPECT_EQ (announced.ring, node);
    EXPECT_EQ ((int) announced.ringCopy[ID::orientation], 1);
    EXPECT_FALSE (announced.ringCopy.getChildWithName (ID::QUINTOR).isValid());
    EXPECT_FALSE (node.getParent().isValid()) << "the ring node is handed back when nobody took it";

    // The ring's requests in order: information, mode, settings and gyro bias, output module, battery,
    // bank count and both fetches, and the settings written back once.
    EXPECT_EQ (idsText (ring->receivedIds), "03 05 72 6A 76 02 7C 7E 7E 71");
    EXPECT_EQ (ring->settingsWrites, 1);
    EXPECT_EQ (toHex (gsl::span<const std::byte> (ring->settingsRecord).subspan (18, 8)), "00 00 00 3F CD CC CC 3D")
        << "the ring's own brightness and second value go back as they were read";
    EXPECT_FALSE (connection->isSettingsDirty());
    EXPECT_FLOAT_EQ ((float) (double) ringNode()[ID::battery_level], 87.6f);

    EXPECT_TRUE (log.contains ("Opening Bluetooth device: Zerra 1"));
    EXPECT_TRUE (log.contains ("Received device info:\n\tFirmware: v1.7.2\n\tSerial number: ZR-SIM-0001\n\tAddress: D0:5A:00:00:00:01"));
    EXPECT_TRUE (log.contains ("Received settings:\n  Name: Zerra 1\n  Orientation:Right\n  Brightness: 0.5"));
    EXPECT_TRUE (log.contains ("Number of standalone presets: 2"));
    EXPECT_TRUE (log.contains ("Quintor slots:\n<?xml"));
}

TEST (RingConnectionFlows, EachKindOfDeviceEndsWhereItBelongs)
{
    struct Case
    {
        const char* name;
        SimulatedRing::Offer offer;
        const char* requests; // what reached the ring's data characteristic
        bool configured, midiOnly;
    };

    const Case cases[] {
        { "both services", SimulatedRing::Offer::both, "03 05 72 6A 76 02 7C 7E 7E 71", true, false },
        { "ring data only", SimulatedRing::Offer::ringDataOnly, "03 05 72 6A 76 02 7C 7E 7E 71", true, false },
        { "BLE-MIDI only, silent", SimulatedRing::Offer::midiOnly, "", false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        struct Fixture : RingFixture
        {
            explicit Fixture (SimulatedRing::Offer offer)
                : RingFixture (offer)
            {
            }
            void TestBody() override {}
        } f (c.offer);

        f.sight();
        f.open();
        f.runUntil ([&] { return f.configured() || f.connection->isBluetoothMidiOnly(); });
        f.settle (600);

        EXPECT_EQ (f.configured(), c.configured);
        EXPECT_EQ (f.connection->isBluetoothMidiOnly(), c.midiOnly);
        EXPECT_EQ (idsText (f.ring->receivedIds), c.requests);
        EXPECT_EQ (f.gaveUp, 0);
        EXPECT_EQ (f.ports.outputs.count ("Zerra 1"), 1u) << "every kind keeps its MIDI ports";

        if (c.offer == SimulatedRing::Offer::midiOnly)
        {
            // The information request went as a system-exclusive message over BLE-MIDI, with the
            // ring frame F0 00 21 40 00 40 60 00 00 F7 inside.
            ASSERT_FALSE (f.ring->midiWrites.empty());
            const auto packet = toHex (f.ring->midiWrites.front());
            EXPECT_NE (packet.find ("F0 00 21 40 00 40 60 00 00"), std::string::npos) << packet;
        }
    }
}

TEST (FirmwareGate, VersionTextsReadAsTheRingMeansThem)
{
    struct Case
    {
        const char* text;
        bool supported;
    };

    const Case cases[] {
        { "v1.7.2", true },   { "1.7.2", true },     { "v1.7.1", false },  { "v1.6.9", false },
        { "v2.0.0", true },   { "v1.10.0", true },   { "v1.7", false },    { "", false },
        { "vv1.8.0", true },  { "v257.0.0", false }, { "v1.7.258", true }, { "v1.7.x", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (fsm::is_firmware_supported (c.text), c.supported) << c.text;
}

TEST_F (RingFixture, OldFirmwareRaisesTheUpdateAndGoesNoFurther)
{
    const Zerra::Version versions[] { { 1, 7, 1 }, { 1, 6, 9 }, { 0, 9, 30 } };

    for (const auto& version : versions)
    {
        SCOPED_TRACE (juce::String::formatted ("%d.%d.%d", version.major, version.minor, version.patch));
        connection.reset();
        settle (PotentialZerra::closeBoundMs + 50);
        recorder.commands.clear();
        ring->receivedIds.clear();
        ring->firmware = version;

        if (! device().isValid())
            sight();

        bool refusedCalled = false;
        PotentialZerra::Callbacks callbacks;
        callbacks.onFirmwareRefused = [&] { refusedCalled = true; };
        open (callbacks);

        ASSERT_TRUE (runUntil ([this] { return connection->needsFirmwareUpdate(); }));
        settle (2000);

        EXPECT_TRUE (refusedCalled);
        EXPECT_TRUE (connection->getMachine().is_terminated());
        EXPECT_FALSE (connection->isConfigured());
        ASSERT_EQ (recorder.count (ID::UPDATE_FIRMWARE), 1);
        EXPECT_EQ (recorder.commands.back().ring, ringNode());
        EXPECT_EQ (recorder.count (ID::NEW_DEVICE), 0);
        EXPECT_EQ (idsText (ring->receivedIds), "03") << "no device mode, settings, output module or bank";
        EXPECT_EQ (connection->checkConnectTimeout(), PotentialZerra::ConnectCheck::keep);
    }
}

TEST_F (RingFixture, ARingAlreadyConnectedToTheComputerIsSetUp)
{
    ring->connectedToComputer = true;
    ring->advertising = false;

    // The scan's look-up of connected devices finds it (every 500 ms), with is_connected already true.
    runPendingMessages();
    scan (true);
    advance (500);
    scan (false);
    ASSERT_TRUE (device().isValid());
    ASSERT_TRUE ((bool) device()[ID::is_connected]);

    open();
    ASSERT_TRUE (runUntil ([this] { return configured(); }));
    EXPECT_EQ (connection->checkConnectTimeout(), PotentialZerra::ConnectCheck::keep);
    EXPECT_EQ (ringBank().getNumChildren(), 2);
}

TEST_F (RingFixture, MotionAndButtonsReachTheirReceivers)
{
    openConfigured();

    std::array<Zerra::SimplePair, 8> pairs {};
    for (int i = 0; i < 8; ++i)
        pairs[(size_t) i] = { (unsigned char) (16 + i), 0.25f * (float) i - 1.0f };

    ring->sendMotion (pairs);
    ring->pressButton (Zerra::Query::next_preset);
    ring->pressButton (Zerra::Query::previous_preset);
    const auto wasActive = (bool) ringNode()[ID::active];
    ring->pressButton (Zerra::Query::toggle_active);
    settle (50);

    ASSERT_EQ (motions.size(), 1u);
    ASSERT_EQ (motions[0].size(), 8u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ (motions[0][i], pairs[i]);

    EXPECT_EQ (recorder.count (ID::INCREMENT_PRESET), 1);
    EXPECT_EQ (recorder.count (ID::DECREMENT_PRESET), 1);
    EXPECT_NE ((bool) ringNode()[ID::active], wasActive);

    // A ring frame in a BLE-MIDI system-exclusive message (next preset, 01 7A 00 00) is dispatched
    // like one from the data characteristic, and also leaves through the ring's virtual MIDI output.
    ring->sendMidiPacket (hex ("80 80 F0 00 21 40 00 5E 40 00 00 80 F7"));
    settle (20);
    EXPECT_EQ (recorder.count (ID::INCREMENT_PRESET), 2);
    ASSERT_FALSE (ports.sent.empty());
    EXPECT_TRUE (ports.sent.back().isSysEx());

    // Streamed motion: a sine on the tilt, pan and roll slots before any slot push.
    motions.clear();
    ring->startMotion (20);
    settle (200);
    ring->stopMotion();
    ASSERT_GE (motions.size(), 9u);
    EXPECT_EQ (motions[0][0].id, 16);
    EXPECT_EQ (motions[0][2].id, 18);
    EXPECT_NE (motions[0][0].value, motions[5][0].value);

    // Values are positions normalised to 0..1, as the functions' curves take them.
    float highest = 0.0f;
    for (const auto& motion : motions)
        for (const auto& pair : motion)
            if (pair.id != 0)
            {
                EXPECT_GE (pair.value, 0.0f);
                EXPECT_LE (pair.value, 1.0f);
                highest = std::max (highest, pair.value);
            }
    EXPECT_GT (highest, 0.9f) << "the slots are a quarter period apart, so one is near the top";
}

TEST_F (RingFixture, ClosingSendsStandaloneModeThenDisconnects)
{
    openConfigured();
    ring->receivedIds.clear();
    ring->answerDelayMs = 0;

    connection.reset();
    EXPECT_TRUE (ring->isConnected()) << "the closing write goes out first";
    settle (100);

    EXPECT_EQ (idsText (ring->receivedIds), "05");
    EXPECT_EQ (ring->deviceMode, 0x64);
    EXPECT_FALSE (ring->isConnected());
    EXPECT_FALSE (device().isValid()) << "the adapter removed the device node";
}

TEST_F (RingFixture, AClosingWriteThatIsNeverAnsweredDisconnectsAfterTheBound)
{
    LogCapture log;
    openConfigured();
    ring->writesUnanswered = 1;

    connection.reset();
    runPendingMessages();
    EXPECT_EQ (ring->deviceMode, 0x64) << "the ring took the write; its answer is lost";
    EXPECT_TRUE (ring->isConnected());

    ASSERT_TRUE (runUntil ([&] { return ! ring->isConnected(); }, PotentialZerra::closeBoundMs + 100));
    EXPECT_TRUE (log.contains ("Closing Bluetooth device: the closing write was not answered within 500 ms"));
}

TEST_F (RingFixture, ClosingAConnectionThatNeverConnectedOnlyLetsGo)
{
    sight();
    ring->acceptsConnections = false;
    open();
    settle (300);
    EXPECT_EQ (connection->getBridge(), nullptr);

    connection.reset();
    settle (100);
    EXPECT_TRUE (ring->receivedIds.empty());
}
