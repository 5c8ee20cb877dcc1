// A link that refuses every write for a while (as a stack does while the link goes down, or a ring that
// answers each write with an error): what waits to reach the ring goes again at the link's pace, not at
// every turn of the message loop, and the log names the first refusal, not each one. Once writes are
// taken again, the ring gets what it lacks.

#include "LogCapture.h"
#include "RingFixture.h"
#include "StoredPresets.h"

using namespace tessel::test;

namespace
{
struct PaceFixture : RingFixture
{
    void TestBody() override {}

    /** Messages the connection has handed to its link so far. */
    std::uint32_t sends() const { return connection->getBridge()->getState().lastTicket; }
};

/** Log lines so far (a tree printed in a line takes several lines of text: those are not counted). */
int lineCount (const LogCapture& log)
{
    int lines = 0;
    for (const auto& line : juce::StringArray::fromLines (log.getText()))
        lines += line.startsWith ("20") && line.contains (" - ") ? 1 : 0;
    return lines;
}
} // namespace

// Each kind of edit waiting while every write is refused, for 2 s and for 10 minutes of link time. Before,
// 2 s used up 2,000 refused writes, and a longer spell wrote tens of thousands of log lines.
TEST (LinkPace, AnEditWaitingWhileTheLinkRefusesEveryWriteGoesAgainAtTheLinksPace)
{
    struct Edit
    {
        const char* name;
        std::function<void (juce::ValueTree bank)> apply;
    };

    const Edit edits[] {
        { "add", [] (juce::ValueTree b) {
              b.addChild (juce::ValueTree (ID::PRESET, { { ID::id, juce::Uuid().toString() }, { ID::custom_preset_name, "Added" } }), 1, nullptr);
          } },
        { "removal", [] (juce::ValueTree b) { b.removeChild (0, nullptr); } },
        { "rename", [] (juce::ValueTree b) { b.getChild (1).setProperty (ID::custom_preset_name, "Renamed", nullptr); } },
        { "move", [] (juce::ValueTree b) { b.moveChild (2, 0, nullptr); } },
    };

    struct Spell
    {
        int milliseconds;
        int mostSends; // the first after a tick, then each after twice the wait before, up to 30 s
    };

    for (const auto& edit : edits)
        for (const auto spell : { Spell { 2000, 5 }, Spell { 600000, 28 } })
        {
            SCOPED_TRACE (std::string (edit.name) + ", " + std::to_string (spell.milliseconds) + " ms");
            LogCapture log;
            PaceFixture f;
            f.ring->setStoredPresetCount (3);
            f.openConfigured();
            auto bank = f.ringBank();
            ASSERT_EQ (bank.getNumChildren(), 3);

            const auto before = f.sends();
            const auto linesBefore = lineCount (log);
            f.ring->failWrites = true;
            edit.apply (bank);
            f.advance (spell.milliseconds, 25);

            EXPECT_GE (f.sends() - before, 2u) << "the edit went, and again";
            EXPECT_LE (f.sends() - before, (std::uint32_t) spell.mostSends);
            EXPECT_LE (lineCount (log) - linesBefore, 6) << log.getText().getLastCharacters (3000);

            // Writes are taken again: the edit reaches the ring within the longest wait.
            f.ring->failWrites = false;
            f.advance (31000, 25);
            EXPECT_EQ (storedPresetsDiffer (*f.ring, bank), "");
            EXPECT_TRUE (f.connection->getLoader()->isQuiet()) << f.connection->getLoader()->describeState();
        }
}

// The ring's settings changed while the link answers no write (each is given up after the link's
// time-out): before, the record went again every 5 s for as long as the ring stayed connected, with a
// log line each time (720 an hour). It waits longer after each such write in a row, and reaches the ring
// once writes are answered again.
TEST (LinkPace, ASettingsWriteNeverAnsweredGoesAgainLessAndLessOften)
{
    LogCapture log;
    PaceFixture f;
    f.openConfigured();
    const auto writesBefore = f.ring->settingsWrites;
    const auto linesBefore = lineCount (log);
    f.ring->writesUnanswered = 1000000;
    f.ringNode().setProperty (ID::orientation, 1 - (int) f.ringNode()[ID::orientation], nullptr);
    f.advance (3600 * 1000, 250);

    const auto writes = f.ring->settingsWrites - writesBefore; 
    EXPECT_GE (writes, 3);
    EXPECT_LE (writes, 10 + 3600 / 30) << "at most one write each 30 s once the waits are long";
    EXPECT_LE (lineCount (log) - linesBefore, 8) << "the first write that did not arrive is logged, not each\n"
                                                 << log.getText().getLastCharacters (3000);

    f.ring->writesUnanswered = 0;
    ASSERT_TRUE (f.runUntil ([&] { return ! f.connection->isSettingsDirty(); }, 40000));
    EXPECT_EQ ((int) f.ring->settingsRecord[17], (int) f.ringNode()[ID::orientation]);
}
