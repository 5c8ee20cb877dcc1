// A ring's own bank edited through the real processor over a simulated ring in slot A: what reaches the
// bank (a bank file, a deletion) leaves the ring holding the tree's presets, byte for byte.

#include "RingProcessorFixture.h"
#include "StoredPresets.h"

#include "model/Bank.h"
#include "vocabulary/TreeHelpers.h"

using namespace tessel::test;

namespace
{
/** The ring link's timers run on a clock the test moves. */
class StandaloneBankTest : public RingEndToEndTest
{
protected:
    void SetUp() override { setUpOnClock (timers); }

    /** Connects ring 1, waits until its bank shows `presets` presets as the ring stores them, and
        opens that bank for editing. */
    void connectAndEdit (int presets, const std::vector<SimulatedRing::Bytes>& unreadable = {})
    {
        entryOf (1).setProperty (ID::autoconnect, true, nullptr);
        ASSERT_TRUE (timers.runUntil ([&] { return ringBank().getNumChildren() == presets && ringHolds (unreadable); }, 60000))
            << storedPresetsDiffer (ring (1), ringBank(), {}, unreadable);
        auto node = devices().getChildWithProperty (ID::address, ring (1).getAddress());
        node.setProperty (ID::selected, true, nullptr);
        node.setProperty (ID::editing, ID::STANDALONE.toString(), nullptr);
        runPendingMessages();
        ASSERT_EQ (processor->getPresetBank(), ringBank());
    }

    juce::ValueTree ringBank() const
    {
        return devices().getChildWithProperty (ID::address, ring (1).getAddress()).getChildWithName (ID::PRESET_BANK);
    }

    bool ringHolds (const std::vector<SimulatedRing::Bytes>& unreadable = {}) const
    {
        return storedPresetsDiffer (ring (1), ringBank(), {}, unreadable).empty();
    }

    /** Cuts the ring's stored preset at `index` short, so that it cannot be read; returns its record. */
    SimulatedRing::Bytes makeUnreadable (int index)
    {
        auto& stored = ring (1).storedPresets[(std::size_t) index];
        stored.resize (20);
        return stored;
    }

    ManualTimers timers;
};

juce::String presetXml (const juce::String& name, const juce::String& extra = {})
{
    return "<PRESET id=\"" + juce::Uuid().toString() + "\" custom_preset_name=\"" + name + "\"" + extra + ">"
           + "<MAPPING id=\"" + juce::Uuid().toString() + "\" type=\"17\" name=\"" + name + " tilt\"/></PRESET>";
}
} // namespace

// A bank file that marked a preset unreadable was installed on the ring without that preset, while the
// tree kept its row: each later row's edit went to the ring's next preset and overwrote it.
TEST_F (StandaloneBankTest, ABankFileThatMarksAPresetUnreadablePutsEveryPresetOnTheRingAndEachLaterEditReachesItsOwn)
{
    ring (1).setStoredPresetCount (2);
    connectAndEdit (2);

    const auto file = folder.getChildFile ("with-a-mark.xml");
    ASSERT_TRUE (file.replaceWithText ("<PRESET_BANK name=\"From a file\">" + presetXml ("A") + presetXml ("U", " unreadable=\"1\"")
                                       + presetXml ("B") + presetXml ("C") + "</PRESET_BANK>"));
    processor->loadBankFile (file);
    alerts->answer (true);

    ASSERT_TRUE (timers.runUntil ([this] { return ringBank().getNumChildren() == 4 && ringHolds(); }, 10000))
        << storedPresetsDiffer (ring (1), ringBank());
    EXPECT_EQ (Util::getPresetName (ringBank().getChild (1)), "U");

    for (int round = 1; round <= 20; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));

        for (int row = 1; row < 4; ++row)
        {
            const auto name = juce::String::charToString ((juce::juce_wchar) ('T' + row)) + juce::String (round);
            ringBank().getChild (row).setProperty (ID::custom_preset_name, name, nullptr);
            EXPECT_TRUE (timers.runUntil ([this] { return ringHolds(); }, 5000)) << storedPresetsDiffer (ring (1), ringBank());
        }

        ASSERT_EQ (ring (1).storedPresets.size(), 4u);
        EXPECT_EQ (fieldText (ring (1).storedPresets[3]), "W" + juce::String (round));
    }
}

// Deleting the one preset that could be read, beside a ring's presets that could not, left the
// selection naming the deleted preset: nothing was current, and a step said the bank held no presets.
TEST_F (StandaloneBankTest, DeletingTheLastReadablePresetBesideUnreadableOnesAddsAFreshPresetAndMakesItCurrent)
{
    ring (1).setStoredPresetCount (3);
    const std::vector<SimulatedRing::Bytes> unreadable { makeUnreadable (0), makeUnreadable (2) };
    connectAndEdit (3, unreadable);

    for (int round = 1; round <= 20; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        Model::Bank bank (ringBank());
        std::vector<Model::Preset> readable;
        for (const auto& preset : bank.getPresets())
            if (! preset.isUnreadable())
                readable.push_back (preset);
        ASSERT_EQ (readable.size(), 1u);
        const auto deletedId = readable[0].getId();

        bank.removePreset (readable[0], &processor->getUndoManager());
        processor->getUndoManager().beginNewTransaction();

        ASSERT_TRUE (timers.runUntil ([&] { return ringBank().getNumChildren() == 3 && ringHolds (unreadable); }, 5000))
            << storedPresetsDiffer (ring (1), ringBank(), {}, unreadable);
        const auto fresh = ringBank().getChild (2);
        EXPECT_FALSE (Model::Preset (fresh).isUnreadable());
        EXPECT_NE (fresh[ID::id].toString(), deletedId);
        EXPECT_EQ (ringBank()[ID::selected_id].toString(), fresh[ID::id].toString());
        EXPECT_EQ (processor->getCurrentPreset(), fresh);

        // A ring's button steps to it, not to "no presets".
        const auto logBefore = logText().length();
        message (processor->state, ID::INCREMENT_PRESET);
        runPendingMessages();
        EXPECT_EQ (processor->getCurrentPreset(), fresh);
        EXPECT_FALSE (logText().substring (logBefore).contains ("holds no presets"));
    }
}

// The user deletes a ring preset; its write does not arrive and the ring drops a second later. When
// the ring was back, its bank was read afresh and the deleted preset showed again, without a word, and
// no log line named the lost edit. The log names it as the connection ends, and the user is told once,
// when the ring is seen again; the old edit is not sent again (the ring may have been changed elsewhere).
TEST_F (StandaloneBankTest, AnEditLostWhenTheRingDropsIsNamedAndTheUserToldOnceWhenTheRingIsBack)
{
    connectAndEdit (2);
    const auto address = ring (1).getAddress();

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        auto& r = ring (1);

        // The ring in its slot, its bank read and nothing on its way to it.
        ASSERT_TRUE (timers.runUntil ([&]
                                      {
                                          const auto bank = ringBank();
                                          return bank.isValid() && ! (bool) bank[ID::is_being_read] && bank.getNumChildren() == 2
                                                 && ringHolds() && ! processor->areSlotsBusy();
                                      },
                                      60000));
        const auto logBefore = logText().length();
        alerts->warnings.clear();

        // The link stops taking writes (as it does before it drops): the removal does not arrive.
        r.failWrites = true;
        ringBank().removeChild (0, nullptr);
        timers.runUntil ([] { return false; }, 1000);
        const auto requests = r.presetRequests.size();
        r.disconnectFromCentral (true);
        r.failWrites = false;

        // The ring is seen again: its bank is read as it holds it, both presets, and the user is told.
        ASSERT_TRUE (timers.runUntil ([&] { return ! alerts->warnings.empty() && ringBank().getNumChildren() == 2 && ringHolds(); },
                                      60000))
            << storedPresetsDiffer (r, ringBank()) << logText().substring (logBefore);
        timers.runUntil ([] { return false; }, 5000);

        const auto log = logText().substring (logBefore);
        // Sent and refused at the link, or still queued behind a refused request.
        EXPECT_TRUE (log.contains ("Ring bank of Zerra 1: sent but not confirmed: the removal of the preset at 0")
                     || log.contains ("Ring bank of Zerra 1: not sent: the removal of the preset at 0"))
            << log;
        ASSERT_EQ (alerts->warnings.size(), 1u);
        EXPECT_EQ (alerts->warnings[0].title, "Changes did not reach Zerra 1");
        EXPECT_TRUE (alerts->warnings[0].message.contains ("the removal of \"Stored 1\"")) << alerts->warnings[0].message;
        EXPECT_TRUE (alerts->warnings[0].message.contains ("shown as the ring holds it"));
        EXPECT_TRUE (std::none_of (r.presetRequests.begin() + (std::ptrdiff_t) requests, r.presetRequests.end(),
                                   [] (const auto& request) { return request[0] == Zerra::PresetUpdate::remove; }))
            << "the old edit is not sent again";

        auto node = devices().getChildWithProperty (ID::address, address);
        node.setProperty (ID::selected, true, nullptr);
        node.setProperty (ID::editing, ID::STANDALONE.toString(), nullptr);
        runPendingMessages();
    }
}
