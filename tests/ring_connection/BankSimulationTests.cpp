#include "RingBankSimulation.h"

#include "LogCapture.h"
#include "RingFixture.h"
#include "StoredPresets.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tessel::test;

namespace
{
/** The lines of the log that tell what the link, the loader and the ring did (every line with
    TESSEL_BANK_FULL_LOG set). */
std::string linkLines (const juce::String& log)
{
    std::string lines;

    const auto everything = std::getenv ("TESSEL_BANK_FULL_LOG") != nullptr;

    for (const auto& line : juce::StringArray::fromLines (log))
        if (everything || line.contains ("Ring bank") || line.contains ("Ring link") || line.contains ("Simulated ring")
            || line.contains ("standalone presets") || line.contains ("Error writing"))
            lines += line.fromFirstOccurrenceOf (" - ", false, false).toStdString() + "\n";

    return lines;
}

/** TESSEL_BANK_FAULT=0..8 keeps the schedules to one kind of fault (RingBankSimulation::Fault). */
RingBankSimulation::Fault onlyFault()
{
    const auto* kind = std::getenv ("TESSEL_BANK_FAULT");
    return kind != nullptr ? (RingBankSimulation::Fault) std::atoi (kind) : RingBankSimulation::Fault::any;
}

/** The seeds of one shard (of eight): TESSEL_BANK_SEED replays a single seed (in every shard);
    TESSEL_BANK_SEEDS="first,count" spreads another range over the shards. */
void runSeeds (int shard)
{
    std::uint32_t first = 0, count = 2000;

    if (const auto* range = std::getenv ("TESSEL_BANK_SEEDS"))
    {
        const auto text = juce::String (range);
        first = (std::uint32_t) text.upToFirstOccurrenceOf (",", false, false).getLargeIntValue();
        count = (std::uint32_t) text.fromFirstOccurrenceOf (",", false, false).getLargeIntValue();
    }

    count /= 8;
    first += (std::uint32_t) shard * count;

    if (const auto* only = std::getenv ("TESSEL_BANK_SEED"))
    {
        first = (std::uint32_t) std::strtoul (only, nullptr, 10);
        count = 1;
    }

    int failed = 0, faults = 0, edits = 0;
    std::string failedSeeds;

    for (auto seed = first; seed < first + count; ++seed)
    {
        LogCapture log; // the program's log lines stay out of the output, unless the seed fails
        Choices choices (seed);
        const auto result = RingBankSimulation::run (choices, 24, onlyFault());
        faults += result.faults;
        edits += result.edits;

        if (! result.holds())
            failedSeeds += std::to_string (seed) + " (" + result.faultKinds + ")\n";

        if (! result.holds() && ++failed <= 3)
            ADD_FAILURE() << "seed " << seed << " (replay: TESSEL_BANK_SEED=" << seed << "): "
                          << result.verdict()
                          << "\nschedule:\n"
                          << result.schedule << "log:\n"
                          << linkLines (log.getText());
    }

    EXPECT_EQ (failed, 0) << "of " << count << " seeds; the seeds that failed, with the kinds of their faults:\n"
                          << failedSeeds;
    std::cout << count << " seeds, " << edits << " edits, " << faults << " faults\n";
}
} // namespace

// A ring's stored bank under random edits (Duplicate's twins among them) and the faults of a radio link
// (writes refused or never answered, answers lost, late, doubled, the count's answer lost, reads
// answered late, every write refused for a while, the ring dropping and coming back), on a ring that may
// hold twins, lose its count answer or have its reading cut short: once the faults stop and a minute
// passes, the ring holds exactly the tree's presets, and the loader has nothing left to send; refused
// writes went at the link's pace, and no drop lost an edit without a word. Eight shards of 250 seeds.
class BankSimulation : public ::testing::TestWithParam<int>
{
};

TEST_P (BankSimulation, TheRingEndsHoldingTheTreesPresets)
{
    runSeeds (GetParam());
}

INSTANTIATE_TEST_SUITE_P (Shards, BankSimulation, ::testing::Range (0, 8));

// One fault on the link, then the same kind of edit again while the ring answers at once: a removal,
// add or move whose answer was lost or late, or whose write was refused, was sent again on a guess and
// applied twice, and the tree and the ring parted. Each edit reaches the ring once, whatever the fault
// and however soon the next edit comes.
TEST (BankEditAfterAFault, TheSameEditAgainAfterOneFaultLeavesTheRingHoldingTheTree)
{
    struct Fault
    {
        const char* name;
        std::function<void (SimulatedRing&)> arm;
        bool refusesTheWrite;
    };

    const Fault faults[] {
        { "the write refused", [] (SimulatedRing& r) { r.writesToFail = 1; }, true },
        { "the answer lost", [] (SimulatedRing& r) { r.answersToDrop[Zerra::Query::preset_update] = 1; }, false },
        { "the answer 2.6 s late", [] (SimulatedRing& r) { r.answerDelayMs = 2600; }, false },
    };

    struct Edit
    {
        const char* name;
        std::function<void (juce::ValueTree bank, int round)> apply;
    };

    const auto newPreset = [] (const juce::String& name)
    {
        return juce::ValueTree (ID::PRESET, { { ID::id, juce::Uuid().toString() }, { ID::custom_preset_name, name } });
    };

    const Edit edits[] {
        { "remove the first", [] (juce::ValueTree b, int) { b.removeChild (0, nullptr); } },
        { "remove the last", [] (juce::ValueTree b, int) { b.removeChild (b.getNumChildren() - 1, nullptr); } },
        { "rename the first",
          [] (juce::ValueTree b, int round) { b.getChild (0).setProperty (ID::custom_preset_name, "Renamed " + juce::String (round), nullptr); } },
        { "add at the start", [&] (juce::ValueTree b, int round) { b.addChild (newPreset ("Added " + juce::String (round)), 0, nullptr); } },
        { "move the last to the start", [] (juce::ValueTree b, int) { b.moveChild (b.getNumChildren() - 1, 0, nullptr); } },
    };

    for (const auto& fault : faults)
        for (const auto& edit : edits)
            for (const auto laterMs : { 500, 3000, 12000 })
            {
                SCOPED_TRACE (std::string (fault.name) + ", " + edit.name + ", again " + std::to_string (laterMs) + " ms later");
                LogCapture log;
                struct Fixture : RingFixture
                {
                    void TestBody() override {}
                } f;
                f.ring->setStoredPresetCount (5);
                f.openConfigured();
                auto bank = f.ringBank();
                ASSERT_EQ (bank.getNumChildren(), 5);

                const auto requests = f.ring->presetRequests.size();
                fault.arm (*f.ring);
                edit.apply (bank, 1);
                ASSERT_TRUE (f.runUntil ([&] { return fault.refusesTheWrite ? f.ring->writesToFail == 0
                                                                            : f.ring->presetRequests.size() > requests; },
                                         2000));
                f.ring->answerDelayMs = 0; // the answer on its way keeps its delay; later ones come at once
                f.settle (laterMs);

                edit.apply (bank, 2);
                f.settle (30000);

                EXPECT_EQ (storedPresetsDiffer (*f.ring, bank), "");
                EXPECT_TRUE (f.connection->getLoader()->isQuiet()) << f.connection->getLoader()->describeState();
            }
}

// A move to a place past the bank's end puts the preset last, and the ring follows, twenty times in a row:
// so does an undone move whose places a later edit changed (a deletion whose undo the full ring refused),
// which found the bank shorter than when it was made. (The tree's listeners were told the place asked
// for, where no preset is: the connection passed nothing on, and the ring kept its old order.)
using BankMoveAfterTheEnd = RingFixture;

TEST_F (BankMoveAfterTheEnd, APresetMovedPastTheEndIsLastOnTheRingToo)
{
    LogCapture log;
    ring->setStoredPresetCount (6);
    openConfigured();
    auto bank = ringBank();
    ASSERT_EQ (bank.getNumChildren(), 6);

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        const auto from = round % 5;
        const auto moved = bank.getChild (from);
        bank.moveChild (from, bank.getNumChildren() + round % 3, nullptr);
        EXPECT_EQ (bank.indexOf (moved), bank.getNumChildren() - 1);
        settle (2000);
        EXPECT_EQ (storedPresetsDiffer (*ring, bank), "");
    }

    EXPECT_TRUE (connection->getLoader()->isQuiet()) << connection->getLoader()->describeState();
}
