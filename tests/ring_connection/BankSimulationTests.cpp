#include "RingBankSimulation.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tessel::test;

namespace
{
/** The lines of the log that tell what the link, the loader and the ring did. */
std::string linkLines (const juce::String& log)
{
    std::string lines;

    for (const auto& line : juce::StringArray::fromLines (log))
        if (line.contains ("Ring bank") || line.contains ("Ring link") || line.contains ("Simulated ring")
            || line.contains ("standalone presets") || line.contains ("Error writing"))
            lines += line.fromFirstOccurrenceOf (" - ", false, false).toStdString() + "\n";

    return lines;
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

    for (auto seed = first; seed < first + count; ++seed)
    {
        LogCapture log; // the program's log lines stay out of the output, unless the seed fails
        Choices choices (seed);
        const auto result = RingBankSimulation::run (choices, 24);
        faults += result.faults;
        edits += result.edits;

        if (! result.holds() && ++failed <= 3)
            ADD_FAILURE() << "seed " << seed << " (replay: TESSEL_BANK_SEED=" << seed << "): "
                          << (result.difference.empty() ? "the loader still has something to send" : result.difference)
                          << "\nschedule:\n"
                          << result.schedule << "log:\n"
                          << linkLines (log.getText());
    }

    EXPECT_EQ (failed, 0) << "of " << count << " seeds";
    std::cout << count << " seeds, " << edits << " edits, " << faults << " faults\n";
}
} // namespace

// A ring's stored bank under random edits and the faults of a radio link (writes refused or never
// answered, answers lost, late, doubled, the count's answer lost, reads answered late): once the faults
// stop and a minute passes, the ring holds exactly the tree's presets, and the loader has nothing left
// to send. Eight shards of 250 seeds.
class BankSimulation : public ::testing::TestWithParam<int>
{
};

TEST_P (BankSimulation, TheRingEndsHoldingTheTreesPresets)
{
    runSeeds (GetParam());
}

INSTANTIATE_TEST_SUITE_P (Shards, BankSimulation, ::testing::Range (0, 8));
