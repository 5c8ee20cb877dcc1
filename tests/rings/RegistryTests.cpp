// The ring registry over the simulated Bluetooth stack: the adapter's status, scanning, remembered
// devices and their availability, the ring slots and closing rings.

#include "RingProcessorFixture.h"

using namespace tessel::test;

namespace
{
juce::ValueTree device (const juce::String& address, std::initializer_list<std::pair<juce::Identifier, juce::var>> properties = {})
{
    juce::ValueTree d (ID::BLUETOOTH_DEVICE);
    d.setProperty (ID::address, address, nullptr);
    for (const auto& [name, value] : properties)
        d.setProperty (name, value, nullptr);
    return d;
}

juce::ValueTree ring (const juce::String& address)
{
    juce::ValueTree r (ID::ZERRA);
    r.setProperty (ID::address, address, nullptr);
    return r;
}

juce::StringArray slotTypes (const juce::ValueTree& devices)
{
    juce::StringArray types;
    for (const auto& slot : devices)
        types.add (slot.getType().toString() + (slot.hasProperty (ID::address) ? " " + slot[ID::address].toString() : ""));
    return types;
}
} // namespace

TEST_F (RingRegistryTest, TheAdaptersStatusIsLoggedMirroredAndStartsAScanWhenPoweredOn)
{
    // The simulated adapter reports itself powered on after the processor was made.
    EXPECT_TRUE (logText().contains ("Ble adapter is powered on"));
    EXPECT_EQ (static_cast<int> (remembered()[ID::status]), 2);
    EXPECT_EQ (static_cast<int> (processor->state[ID::bluetooth_status]), 2);
    EXPECT_EQ (processor->state.indexOf (remembered()), processor->state.getNumChildren() - 1);
    ASSERT_TRUE (backend->isScanning());
    EXPECT_EQ (backend->getScanServices(),
               (std::vector<juce::Uuid> { juce::Uuid ("03b80e5a-ede8-4b33-a751-6ce34ec4c700"),
                                          juce::Uuid ("0000fe59-0000-1000-8000-00805f9b34fb") }));
    EXPECT_FALSE (processor->getAdapter().tree.getChildWithName (ID::SCAN).isValid());

    struct Case
    {
        BleBackend::Power power;
        const char* line;
        int status;
    };

    for (const auto& c : { Case { BleBackend::Power::off, "Ble adapter is powered off", 1 },
                           Case { BleBackend::Power::other, "Ble adapter is disabled", 0 } })
    {
        backend->setPower (c.power);
        runPendingMessages();
        EXPECT_TRUE (logText().contains (c.line));
        EXPECT_EQ (static_cast<int> (remembered()[ID::status]), c.status);
        EXPECT_EQ (static_cast<int> (processor->state[ID::bluetooth_status]), c.status);
    }
}

TEST_F (RingRegistryTest, SeenDevicesAreRememberedOncePerAddressInWhateverFormItIsWritten)
{
    processor->handleBluetoothDeviceUpdate (device ("00000000-0000-0000-0000-d05a00000001",
                                                    { { ID::name, "Zerra" }, { ID::rssi, -50 }, { ID::last_seen, 10 } }));
    ASSERT_EQ (remembered().getNumChildren(), 1);

    // The same ring reported again, by the backend in other forms of its address.
    processor->handleBluetoothDeviceUpdate (device ("00000000-0000-0000-0000-D05A00000001", { { ID::rssi, -60 }, { ID::last_seen, 20 } }));
    processor->handleBluetoothDeviceUpdate (device ("D0:5A:00:00:00:01", { { ID::last_seen, 30 } }));

    ASSERT_EQ (remembered().getNumChildren(), 1);
    const auto entry = remembered().getChild (0);
    EXPECT_EQ (static_cast<int> (entry[ID::rssi]), -60);
    EXPECT_EQ (static_cast<int> (entry[ID::last_seen]), 30);
    EXPECT_EQ (entry[ID::name].toString(), "Zerra");

    processor->handleBluetoothDeviceUpdate (device ("00000000-0000-0000-0000-d05a00000002", { { ID::last_seen, 40 } }));
    EXPECT_EQ (remembered().getNumChildren(), 2);
}

TEST_F (RingRegistryTest, AvailabilityUsesTheTwoSecondWindowAndNeverWrapsAround)
{
    struct Case
    {
        const char* what;
        juce::uint32 now;
        juce::uint32 lastSeen;
        bool connected, autoconnect;
        bool available, kept;
    };

    const Case cases[] {
        { "seen 2000 ms ago", 100000, 98000, false, false, true, true },
        { "seen 2001 ms ago", 100000, 97999, false, false, false, false },
        { "seen 2001 ms ago, marked to connect", 100000, 97999, false, true, false, true },
        { "seen long ago", 100000, 1, false, false, false, false },
        { "seen long ago but connected", 100000, 1, true, false, true, true },
        { "seen just before the counter wrapped", 500, 0xfffffe00u, false, false, true, true },
        { "seen later than now: an earlier run's counter", 1000, 6000, false, true, false, true },
        { "seen some 35 days ago", 3000000000u, 0, false, true, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        remembered().removeAllChildren (nullptr);
        auto entry = device ("00000000-0000-0000-0000-d05a00000001",
                             { { ID::last_seen, static_cast<int> (c.lastSeen) }, { ID::autoconnect, c.autoconnect } });
        if (c.connected)
            entry.setProperty (ID::is_connected, true, nullptr);
        remembered().appendChild (entry, nullptr);

        processor->updateAvailability (c.now);

        EXPECT_EQ (remembered().getNumChildren() == 1, c.kept);
        if (c.kept)
        {
            EXPECT_EQ (static_cast<bool> (entry[ID::is_available]), c.available);
        }
    }
}

TEST_F (RingRegistryTest, ARingIsPlacedIntoTheSelectedFreeSlotOrTheFirstFreeOne)
{
    struct Case
    {
        bool aSelected, bSelected, aTaken;
        juce::StringArray expected;
    };

    const juce::String r = "00000000-0000-0000-0000-d05a00000009";
    const Case cases[] {
        { false, false, false, { "ZERRA " + r, "EMPTY_SLOT" } },
        { false, true, false, { "EMPTY_SLOT", "ZERRA " + r } },
        { true, false, false, { "ZERRA " + r, "EMPTY_SLOT" } },
        { false, false, true, { "ZERRA other", "ZERRA " + r } },
    };

    for (const auto& c : cases)
    {
        auto slots = devices();
        slots.removeAllChildren (nullptr);
        for (const auto selected : { c.aSelected, c.bSelected })
        {
            juce::ValueTree empty (ID::EMPTY_SLOT);
            if (selected)
                empty.setProperty (ID::selected, true, nullptr);
            slots.appendChild (empty, nullptr);
        }
        if (c.aTaken)
        {
            slots.removeChild (0, nullptr);
            slots.addChild (ring ("other"), 0, nullptr);
        }

        available().appendChild (ring (r), nullptr);
        runPendingMessages();

        EXPECT_EQ (slotTypes (slots), c.expected);
        EXPECT_EQ (available().getNumChildren(), 0);
        EXPECT_FALSE (slots.getChild (slots.indexOf (slots.getChildWithProperty (ID::address, r))).hasProperty (ID::selected));
    }

    // No free slot: the ring waits among the available rings.
    available().appendChild (ring ("third"), nullptr);
    runPendingMessages();
    EXPECT_EQ (available().getNumChildren(), 1);
}

TEST_F (RingRegistryTest, RemovingARingFreesItsSlotAndLetsMotionThrough)
{
    const juce::String a = "00000000-0000-0000-0000-d05a0000000a", b = "00000000-0000-0000-0000-d05a0000000b";
    auto slots = devices();
    slots.removeAllChildren (nullptr);
    slots.appendChild (ring (a), nullptr);
    slots.appendChild (ring (b), nullptr);
    remembered().appendChild (device (b, { { ID::is_connected, true }, { ID::autoconnect, true } }), nullptr);
    slots.getChild (1).setProperty (ID::is_sending_slots, true, nullptr);
    ASSERT_TRUE (processor->areSlotsBusy());

    processor->removeDevice ("D0:5A:00:00:00:0B"); // another form of b's address

    EXPECT_EQ (slotTypes (slots), (juce::StringArray { "ZERRA " + a, "EMPTY_SLOT" }));
    EXPECT_FALSE (processor->areSlotsBusy());
    EXPECT_FALSE (remembered().getChild (0).hasProperty (ID::is_connected));

    // A ring waiting among the available rings leaves the slots alone.
    available().appendChild (ring (b), nullptr); // (placed on the next turn, which is not run here)
    processor->removeDevice (b);
    EXPECT_EQ (available().getNumChildren(), 0);
    EXPECT_EQ (slotTypes (slots), (juce::StringArray { "ZERRA " + a, "EMPTY_SLOT" }));
    runPendingMessages();
    EXPECT_EQ (slotTypes (slots), (juce::StringArray { "ZERRA " + a, "EMPTY_SLOT" }));

    // An address that nothing holds changes nothing.
    processor->removeDevice ("nothing");
    EXPECT_EQ (slotTypes (slots), (juce::StringArray { "ZERRA " + a, "EMPTY_SLOT" }));
}

TEST_F (RingRegistryTest, ADeviceTheAdapterDropsIsForgottenUnlessMarkedToConnect)
{
    remakeProcessor (2);
    ASSERT_TRUE (pumpUntil ([this] { return remembered().getNumChildren() == 2; }));
    remembered().getChild (1).setProperty (ID::autoconnect, true, nullptr);
    const auto kept = remembered().getChild (1)[ID::address].toString();

    processor->getAdapter().tree.removeAllChildren (nullptr);
    runPendingMessages();

    ASSERT_EQ (remembered().getNumChildren(), 1);
    EXPECT_EQ (remembered().getChild (0)[ID::address].toString(), kept);
}
