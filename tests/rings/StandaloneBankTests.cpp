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
