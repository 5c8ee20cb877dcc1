// Presets a ring holds that the tree does not show yet (their reading was cut short): an edit whose answer
// did not come is checked where the ring's bank with it differs from the bank without it, and a preset not
// read may be the twin of any other (Duplicate makes byte-identical presets).

#include "LogCapture.h"
#include "RingFixture.h"
#include "StoredPresets.h"

using namespace tessel::test;

namespace
{
struct Fixture : RingFixture
{
    void TestBody() override {}
};
} // namespace

// The ring holds [D, D, Stored 2], D twice byte for byte. Only its first preset is read before the
// reading is given up, and its first count answer is lost, so the count cannot settle a doubt. The user
// deletes the first D; the ring takes the removal but its answer never comes. Reading place 0 finds D
// either way (the twin moved up): the check took that for "not applied" and removed the twin too,
// leaving the ring with [Stored 2] and the window with "Stored 2, (unreadable)".
TEST (UnreadPresets, ARemovalInDoubtIsCheckedWhereTheRingsTwoBanksDifferNotWhereAnUnreadTwinMayStand)
{
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        LogCapture log;
        Fixture f;
        auto& ring = *f.ring;
        ring.setStoredPresetCount (2);
        ring.storedPresets.insert (ring.storedPresets.begin(), ring.storedPresets[0]); // [D, D, Stored 2]
        ring.answersToDrop[Zerra::Query::num_presets] = 1;
        ring.fetchAnswersLeft = 1;
        f.sight();
        f.open();

        // The count comes in the next round, one preset is read, and the reading of the next is given up.
        ASSERT_TRUE (f.runUntil ([&] { return f.connection->getLoader() != nullptr && f.ringBank().getNumChildren() == 1
                                              && f.connection->getLoader()->isIdle(); },
                                 60000));
        auto bank = f.ringBank();
        ring.fetchAnswersLeft = -1;
        ring.writesUnanswered = 1;
        bank.removeChild (0, nullptr);

        f.settle (120000);
        EXPECT_EQ (ring.storedPresets.size(), 2u) << "the ring lost only the preset removed";
        EXPECT_EQ (storedPresetsDiffer (ring, bank), "");
        EXPECT_TRUE (f.connection->getLoader()->isQuiet()) << f.connection->getLoader()->describeState();
    }
}

// A ring that holds fewer presets than it told (changed meanwhile by another program): the read past
// its last preset is answered with the request's three bytes alone. The reading ends there, and no row
// stands for a preset the ring does not hold.
TEST (UnreadPresets, AReadPastTheRingsLastPresetEndsTheReadingAndShowsNoRow)
{
    LogCapture log;
    Fixture f;
    auto& ring = *f.ring;
    ring.setStoredPresetCount (3);
    ring.answerDelayMs = 1000; // the count answer, 3, is on its way when...
    f.sight();
    f.open();
    ASSERT_TRUE (f.runUntil ([&] { return std::count (ring.receivedIds.begin(), ring.receivedIds.end(), 0x7c) > 0; }, 20000));

    // ... another program removes the last two presets.
    ring.storedPresets.resize (1);
    ring.answerDelayMs = 0;
    ASSERT_TRUE (f.runUntil ([&] { return f.configured(); }, 20000));
    f.settle (5000);

    auto bank = f.ringBank();
    EXPECT_EQ (bank.getNumChildren(), 1);
    EXPECT_EQ (storedPresetsDiffer (ring, bank), "");
    EXPECT_EQ ((int) bank[ID::unread_presets], 0);
    EXPECT_TRUE (log.contains ("the ring holds no stored preset 1"));

    // The place is free: an add made now is the ring's second preset.
    bank.appendChild (juce::ValueTree (ID::PRESET, { { ID::id, juce::Uuid().toString() }, { ID::custom_preset_name, "New" } }), nullptr);
    f.settle (3000);
    EXPECT_EQ (storedPresetsDiffer (ring, bank), "");
}
