#include "RingFixture.h"

using namespace tessel::test;

namespace
{
struct FaultFixture : RingFixture
{
    explicit FaultFixture (SimulatedRing::Offer offer = SimulatedRing::Offer::both)
        : RingFixture (offer)
    {
    }
    void TestBody() override {}
};
} // namespace

// Each fault ends with the ring configured, or with the set-up given up cleanly: logged, reported
// once to the processor, and marked for removal by its connect check.
TEST (RingFaults, EachFaultEndsConfiguredOrCleanlyGivenUp)
{
    struct Case
    {
        const char* name;
        std::function<void (SimulatedRing&)> fault;
        bool configured;
        int storedPresets;     // presets in the tree's mirror at the end (configured cases)
        const char* logLine;   // a line the fault leaves in the log ("" for none)
    };

    using B = SimulatedRing::Bytes;
    const Case cases[] {
        { "information answer lost once", [] (SimulatedRing& r) { r.answersToDrop[0x03] = 1; }, true, 2, "" },
        { "information never answered", [] (SimulatedRing& r) { r.answersToDrop[0x03] = 100; }, false, 0,
          "set-up given up in requesting_info" },
        { "information answer too short", [] (SimulatedRing& r) { r.malformedAnswer[0x03] = B (10); }, true, 2,
          "Device information" },
        { "device mode answer lost", [] (SimulatedRing& r) { r.answersToDrop[0x05] = 1; }, true, 2, "" },
        { "settings answer malformed", [] (SimulatedRing& r) { r.malformedAnswer[0x72] = B (5); }, true, 2, "" },
        { "output module answer malformed", [] (SimulatedRing& r) { r.malformedAnswer[0x76] = B (3); }, true, 2, "" },
        { "slow answers", [] (SimulatedRing& r) { r.answerDelayMs = 1200; }, true, 2, "" },
        { "first write refused", [] (SimulatedRing& r) { r.writesToFail = 1; }, true, 2, "" },
        { "disconnect on the information request", [] (SimulatedRing& r) { r.disconnectOn = 0x03; }, false, 0,
          "set-up given up in requesting_info" },
        { "disconnect on the settings request", [] (SimulatedRing& r) { r.disconnectOn = 0x72; }, false, 0,
          "set-up given up in reading_settings" },
        { "bank count answer lost once", [] (SimulatedRing& r) { r.answersToDrop[0x7c] = 1; }, true, 2,
          "Ring bank: no answer to the preset count yet; asked again" },
        { "fetch answer lost once", [] (SimulatedRing& r) { r.answersToDrop[0x7e] = 1; }, true, 2,
          "Ring bank: no answer to {5, 0, 0} yet; asked again" },
        // A later read would land at the wrong place in the tree: reading ends at the first given up.
        { "fetches never answered", [] (SimulatedRing& r) { r.answersToDrop[0x7e] = 100; }, true, 0,
          "Ring bank: reading ends; 2 stored presets stay on the ring unread" },
        { "no stored presets", [] (SimulatedRing& r) { r.setStoredPresetCount (0); }, true, 0,
          "Number of standalone presets: 0" },
        { "twelve stored presets", [] (SimulatedRing& r) { r.setStoredPresetCount (12); }, true, 12, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LogCapture log;
        FaultFixture f;
        c.fault (*f.ring);
        f.sight();
        f.open();
        f.runUntil ([&] { return f.configured() || f.gaveUp > 0; }, 40000);

        EXPECT_EQ (f.configured(), c.configured);
        EXPECT_EQ (f.gaveUp, c.configured ? 0 : 1);
        EXPECT_EQ (f.connection->checkConnectTimeout(),
                   c.configured ? PotentialZerra::ConnectCheck::keep : PotentialZerra::ConnectCheck::remove);
        EXPECT_FALSE (f.connection->isBluetoothMidiOnly()) << "a ring is never parked as a plain BLE-MIDI device";

        if (c.configured)
        {
            EXPECT_EQ (f.ringBank().getNumChildren(), c.storedPresets);
            EXPECT_EQ (f.recorder.count (ID::NEW_DEVICE), 1);
        }

        if (*c.logLine != 0)
        {
            EXPECT_TRUE (log.contains (c.logLine)) << log.getText();
        }
    }
}

TEST_F (RingFixture, TheConnectCheckNeverParksARingAsAPlainMidiDevice)
{
    ring->answersToDrop[0x03] = 100;
    sight();
    open();
    ASSERT_TRUE (runUntil ([this] { return connection->isRequestingInfo(); }));

    EXPECT_FALSE (connection->setBluetoothMidiOnly());
    EXPECT_EQ (connection->checkConnectTimeout(), PotentialZerra::ConnectCheck::keep) << "it is still being asked";
    EXPECT_TRUE (connection->isRequestingInfo());
}

TEST (RingFaults, AMidiOnlyDeviceThatAnswersStaysAMidiDevice)
{
    FaultFixture f (SimulatedRing::Offer::midiOnly);
    f.sight();
    f.open();
    ASSERT_TRUE (f.runUntil ([&] { return f.connection->isRequestingInfo(); }));

    // The information answer, as it would arrive unpacked from a system-exclusive message.
    auto answer = hex ("01 03 23 00 | 01 07 02 | 00 00 00 00 00 00 00 00 00 | D0 5A 00 00 00 01");
    answer.resize (4 + 35);
    f.connection->handleIncomingPacket (answer);
    runPendingMessages();

    EXPECT_TRUE (f.connection->isBluetoothMidiOnly());
    EXPECT_EQ (f.connection->checkConnectTimeout(), PotentialZerra::ConnectCheck::keep);
    f.settle (4000);
    EXPECT_EQ (f.gaveUp, 0);
}

TEST_F (RingFixture, ANewWriteLengthKeepsWhatIsQueued)
{
    openConfigured();
    auto* bridge = connection->getBridge();
    ASSERT_NE (bridge, nullptr);

    EXPECT_TRUE (connection->identify());
    auto node = device();
    node.setProperty (ID::max_pdu_size, 100, nullptr);
    EXPECT_EQ (connection->getBridge(), bridge) << "the bridge stays";
    settle (50);
    EXPECT_EQ (ring->identifyCount, 1) << "the request queued before the change went out";

    EXPECT_TRUE (connection->recenter());
    settle (50);
    EXPECT_EQ (ring->recenterCount, 1);
}

TEST_F (RingFixture, RecenterAndIdentifyWithoutALinkOnlyLog)
{
    LogCapture log;
    sight();
    ring->acceptsConnections = false;
    open();

    EXPECT_FALSE (connection->recenter());
    EXPECT_FALSE (connection->identify());
    EXPECT_TRUE (log.contains ("Recenter asked of Zerra 1 before its ring link exists: nothing sent"));
    EXPECT_TRUE (log.contains ("Identify asked of Zerra 1 before its ring link exists: nothing sent"));
}

TEST_F (RingFixture, AnEditMadeBeforeTheCountReachesTheRingInItsPlace)
{
    ring->setStoredPresetCount (3);
    ring->answerDelayMs = 300; // the bank loads slowly
    sight();
    open();
    ASSERT_TRUE (runUntil ([this] { return connection->getLoader() != nullptr; }));

    // A user edit before the ring has said how many presets it has.
    auto bank = ringBank();
    bank.addChild (juce::ValueTree (ID::PRESET, { { ID::custom_preset_name, "Early" } }), 0, nullptr);

    // The edit goes first; the count is asked again after it, then the rest is read.
    ASSERT_TRUE (runUntil ([this] { return configured() && connection->getLoader()->getPending().empty()
                                           && ! (bool) ringBank()[ID::preset_count_unknown]
                                           && (int) ringBank()[ID::unread_presets] == 0; }));
    settle (1000);

    ASSERT_EQ (ring->storedPresets.size(), 4u);
    ASSERT_EQ (ringBank().getNumChildren(), 4);

    // The ring took the edit before the rest of its bank was read: both hold it in front.
    for (int i = 0; i < 4; ++i)
    {
        const auto* name = reinterpret_cast<const char*> (ring->storedPresets[(std::size_t) i].data());
        EXPECT_EQ (juce::String (name), ringBank().getChild (i)[ID::custom_preset_name].toString()) << i;
    }
    EXPECT_EQ (ringBank().getChild (0)[ID::custom_preset_name].toString(), "Early");
}
