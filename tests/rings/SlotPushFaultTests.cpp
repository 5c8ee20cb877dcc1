// The slot push reaches the ring whatever became of the write that carried it: the processor over a
// simulated ring in slot A, the ring link's timers and the processor's slot-push tick on a clock the
// test moves.

#include "ByteSupport.h"
#include "RingProcessorFixture.h"

#include "processor/SlotPush.h"

using namespace tessel::test;

namespace
{
class SlotPushFaultTest : public RingEndToEndTest
{
protected:
    void SetUp() override
    {
        setUpOnClock (timers);

        // The slot push ticks on the test's clock, so that a push the ring never took goes again as
        // soon as it would on the real one.
        processor->stopTimer (TesselAudioProcessor::slotPushTimer);
        slotPushTick = timers.startRepeating (250, [this] { processor->timerCallback (TesselAudioProcessor::slotPushTimer); });
    }

    void TearDown() override
    {
        RingEndToEndTest::TearDown();
        slotPushTick.reset();
    }

    juce::ValueTree ringA() const { return devices().getChildWithProperty (ID::address, ring (1).getAddress()); }

    /** The slots ring A must hold for the tree as it is: the push's payload. */
    Bytes expectedPush() const
    {
        const auto push = SlotPush::build (SlotPush::selectSource (processor->state, processor->getPresetBank()), ringA(), 0);
        const auto payload = push.bytes().subspan (Zerra::headerSize);
        return { payload.begin(), payload.end() };
    }

    bool ringHoldsTheSlots() const { return ring (1).lastSlotPush == expectedPush() && ! processor->areSlotsBusy(); }

    ManualTimers timers;
    std::unique_ptr<TimerSource::Timer> slotPushTick;
};

enum class Fault
{
    refused,            // a write answered with an error: the ring did not take it
    unanswered,         // a write taken by the ring, its answer never comes
    lost,               // a write that never reaches the ring, never answered
    acknowledgementLost // the push arrives, the ring's acknowledgement of it does not
};

const char* describe (Fault fault)
{
    switch (fault)
    {
        case Fault::refused: return "write refused";
        case Fault::unanswered: return "write never answered";
        case Fault::lost: return "write lost";
        case Fault::acknowledgementLost: return "acknowledgement lost";
    }

    return "";
}
} // namespace

// Twenty edits in a row for each fault, each with the first or the second chunk of its push hit by it:
// every time the ring ends holding the slots of the tree as it is, and motion is let through again.
TEST_F (SlotPushFaultTest, AnEditReachesTheRingWhateverBecameOfTheWriteThatCarriedItsSlots)
{
    entryOf (1).setProperty (ID::autoconnect, true, nullptr);
    ASSERT_TRUE (timers.runUntil ([&] { return ringA().isValid() && ! ring (1).lastSlotPush.empty() && ! processor->areSlotsBusy(); }, 20000));

    // One tilt for ring A: the push takes two chunks.
    const auto tilt = addMapping (16, { { ID::zerra_id, 0 }, { ID::points, "0|0|0.5|0.5|0.5|0.5|1|1" }, { ID::curve_type, 1 } });
    ASSERT_TRUE (timers.runUntil ([&] { return ringHoldsTheSlots(); }, 20000));
    ASSERT_GT (ring (1).lastSlotPush.size() + 8, (std::size_t) 61) << "more than one chunk";

    // The ring's settings written back and its bank read: from here on only slot pushes go.
    timers.runUntil ([] { return false; }, 2000);
    ASSERT_EQ (ring (1).settingsWrites, 1);

    for (const auto fault : { Fault::refused, Fault::unanswered, Fault::lost, Fault::acknowledgementLost })
    {
        for (int round = 0; round < 20; ++round)
        {
            SCOPED_TRACE (describe (fault) + std::string (", round ") + std::to_string (round));
            auto& r = ring (1);
            const auto received = r.receivedIds.size();

            switch (fault)
            {
                case Fault::refused: r.writesToFail = 1; break;
                case Fault::unanswered: r.writesUnanswered = 1; break;
                case Fault::lost: r.writesLost = 1; break;
                case Fault::acknowledgementLost: r.answersToDrop[0x65] = 1; break;
            }

            if (fault != Fault::acknowledgementLost)
                r.writesBeforeFaults = round % 2;

            const auto y = juce::String (0.01 * (round + 1) + 0.2 * (int) fault); // a new curve each time
            juce::ValueTree (tilt).setProperty (ID::points, "0|0|0.5|" + y + "|0.5|" + y + "|1|1", nullptr);

            // Within the link's write time-out and the acknowledgement's bound, and a tick or two.
            EXPECT_TRUE (timers.runUntil ([&] { return ringHoldsTheSlots(); }, 8000))
                << toHex (gsl::span<const std::byte> (r.lastSlotPush)) << "\nexpected\n"
                << toHex (gsl::span<const std::byte> (expectedPush())) << "\n" << logText().getLastCharacters (2000);
            EXPECT_EQ (r.writesBeforeFaults + r.writesToFail + r.writesUnanswered + r.writesLost + r.answersToDrop[0x65], 0);
            EXPECT_EQ (std::count_if (r.receivedIds.begin() + (std::ptrdiff_t) received, r.receivedIds.end(),
                                     [] (std::uint8_t id) { return id != 0x65; }),
                       0)
                << "the fault hit a push: nothing else went";

            // The ring took them: nothing more goes, also once the link has given up a write that was
            // never answered.
            const auto pushes = countPushes (1);
            timers.runUntil ([] { return false; }, (int) RingLink::DataBridge::writeTimeoutMs + 1000);
            EXPECT_EQ (countPushes (1), pushes);
            EXPECT_TRUE (ringHoldsTheSlots());
        }
    }
}

// The ring answers in order: an acknowledgement belongs to the oldest push still waiting for one. A push
// acknowledged 1.5 s late (after its 1 s wait) was taken for the next push's acknowledgement; when that
// next push was lost on the way it never went again, and the ring kept the previous slots.
TEST_F (SlotPushFaultTest, ALateAcknowledgementIsTheEarlierPushsAndALostPushAfterItGoesAgain)
{
    entryOf (1).setProperty (ID::autoconnect, true, nullptr);
    ASSERT_TRUE (timers.runUntil ([&] { return ringA().isValid() && ! ring (1).lastSlotPush.empty() && ! processor->areSlotsBusy(); }, 20000));
    const auto tilt = addMapping (16, { { ID::zerra_id, 0 }, { ID::points, "0|0|0.5|0.5|0.5|0.5|1|1" }, { ID::curve_type, 1 } });
    ASSERT_TRUE (timers.runUntil ([&] { return ringHoldsTheSlots(); }, 20000));
    timers.runUntil ([] { return false; }, 2000);

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        auto& r = ring (1);

        // The first push arrives; its acknowledgement leaves the ring 1.5 s later.
        r.answerDelayMs = 1500;
        const auto pushes = countPushes (1);
        juce::ValueTree (tilt).setProperty (ID::points, "0|0|0.5|0." + juce::String (10 + round) + "|0.5|0.3|1|1", nullptr);
        ASSERT_TRUE (timers.runUntil ([&] { return countPushes (1) == pushes + 1; }, 2000));
        const auto first = r.lastSlotPush;
        r.answerDelayMs = 0;

        // Another edit while the ring's acknowledgement is late; the push that carries it is lost on the way.
        timers.runUntil ([] { return false; }, 400);
        r.writesLost = 1;
        juce::ValueTree (tilt).setProperty (ID::points, "0|0|0.5|0." + juce::String (40 + round) + "|0.5|0.6|1|1", nullptr);

        EXPECT_TRUE (timers.runUntil ([&] { return ringHoldsTheSlots(); }, 20000))
            << "the ring kept the first push's slots: " << (r.lastSlotPush == first) << "\n" << logText().getLastCharacters (2000);
        EXPECT_EQ (r.writesLost, 0) << "the second push was lost";
        timers.runUntil ([] { return false; }, 2000);
    }
}
