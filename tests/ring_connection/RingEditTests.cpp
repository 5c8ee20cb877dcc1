#include "RingFixture.h"
#include "StoredPresets.h"

#include "devicelink/RingMessages.h"
#include "model/Bank.h"
#include "model/EditHistory.h"
#include "model/NewMapping.h"
#include "model/NewPreset.h"
#include "vocabulary/Schema.h"

using namespace tessel::test;

namespace
{
/** The {type, index, to} of the ring's bank requests from position `from` on, as "01 02 00, ...". */
std::string requestsText (const SimulatedRing& ring, std::size_t from)
{
    std::string text;
    for (auto i = from; i < ring.presetRequests.size(); ++i)
    {
        const auto& r = ring.presetRequests[i];
        text += (text.empty() ? "" : ", ") + idsText ({ r[0], r[1], r[2] });
    }
    return text;
}

juce::ValueTree preset (const juce::String& name)
{
    juce::ValueTree node (ID::PRESET, { { ID::id, juce::Uuid().toString() }, { ID::custom_preset_name, name } });
    node.appendChild (juce::ValueTree (ID::MAPPING, { { ID::id, juce::Uuid().toString() }, { ID::type, 16 } }), nullptr);
    return node;
}

struct EditFixture : RingFixture
{
    void TestBody() override {}
};

/** Appends user presets until the bank holds n. */
void holdAtLeast (juce::ValueTree bank, int n)
{
    while (bank.getNumChildren() < n)
        bank.appendChild (preset ("Early " + juce::String (bank.getNumChildren())), nullptr);
}

/** The ring's stored bank holds the tree's presets, in order, each as the bytes the tree's preset
    makes. */
void expectRingHoldsTheTree (const SimulatedRing& ring, const juce::ValueTree& bank)
{
    EXPECT_EQ (storedPresetsDiffer (ring, bank), "");
}
} // namespace

TEST (RingBankEdits, EachEditOfTheMirroredBankBecomesItsRequest)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::ValueTree bank)> edit;
        const char* requests;
    };

    const Case cases[] {
        { "preset renamed", [] (juce::ValueTree b) { b.getChild (2).setProperty (ID::custom_preset_name, "Pads", nullptr); }, "01 02 00" },
        { "preset id", [] (juce::ValueTree b) { b.getChild (2).setProperty (ID::id, juce::Uuid().toString(), nullptr); }, "" },
        { "preset open_by_default", [] (juce::ValueTree b) { b.getChild (2).setProperty (ID::open_by_default, true, nullptr); }, "" },
        { "function curve", [] (juce::ValueTree b) { b.getChild (2).getChild (0).setProperty (ID::points, "0|0|0.3|0.3|0.6|0.6|1|1", nullptr); }, "01 02 00" },
        { "function live value", [] (juce::ValueTree b) { b.getChild (2).getChild (0).setProperty (ID::display_norm_t, 0.5, nullptr); }, "" },
        { "function key", [] (juce::ValueTree b) { b.getChild (2).getChild (0).setProperty (ID::key_command, "a", nullptr); }, "" },
        { "two edits in one tick", [] (juce::ValueTree b) {
              b.getChild (2).setProperty (ID::custom_preset_name, "A", nullptr);
              b.getChild (2).setProperty (ID::midi_channel, 3, nullptr); }, "01 02 00" },
        { "preset added at 4", [] (juce::ValueTree b) { b.addChild (preset ("New"), 4, nullptr); }, "00 04 00" },
        { "function added and removed", [] (juce::ValueTree b) {
              auto p = b.getChild (1);
              p.appendChild (juce::ValueTree (ID::MAPPING, { { ID::type, 19 } }), nullptr);
              p.removeChild (p.getNumChildren() - 1, nullptr); }, "01 01 00" },
        { "preset removed at 3", [] (juce::ValueTree b) { b.removeChild (3, nullptr); }, "02 03 00" },
        { "preset moved from 2 to 0", [] (juce::ValueTree b) { b.moveChild (2, 0, nullptr); }, "04 02 00" },
        { "bank removed", [] (juce::ValueTree b) { b.getParent().removeChild (b, nullptr); }, "03 00 00" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditFixture f;
        f.ring->setStoredPresetCount (5);
        f.openConfigured();
        ASSERT_EQ (f.ringBank().getNumChildren(), 5);
        const auto before = f.ring->presetRequests.size();

        c.edit (f.ringBank());
        f.settle (1000);

        EXPECT_EQ (requestsText (*f.ring, before), c.requests);
        EXPECT_TRUE (f.connection->getLoader()->isIdle());
    }
}

TEST_F (RingFixture, BankEditsInTheTreeReachTheRingsStoredBank)
{
    ring->setStoredPresetCount (3);
    openConfigured();

    ringBank().getChild (1).setProperty (ID::custom_preset_name, "Renamed", nullptr);
    ringBank().addChild (preset ("Inserted"), 0, nullptr);
    ringBank().moveChild (3, 1, nullptr); // "Stored 3" to position 1
    ringBank().removeChild (2, nullptr);  // "Stored 1"
    settle (2000);

    ASSERT_EQ (ring->storedPresets.size(), 3u);
    EXPECT_EQ (fieldText (ring->storedPresets[0]), "Inserted");
    EXPECT_EQ (fieldText (ring->storedPresets[1]), "Stored 3");
    EXPECT_EQ (fieldText (ring->storedPresets[2]), "Renamed");

    // An edited fetched preset keeps the output its movement drives: slot id 16 (0x10) after the
    // 40 header bytes and the slot's type byte.
    ASSERT_GT (ring->storedPresets[2].size(), 41u);
    EXPECT_EQ ((int) ring->storedPresets[2][41], 0x10);
}

TEST_F (RingFixture, AWholeBankInstalledUnderTheRingIsCutToTwelveAndSent)
{
    openConfigured();
    const auto before = ring->presetRequests.size();

    juce::ValueTree bank (ID::PRESET_BANK, { { ID::name, "Standalone preset bank" } });
    for (int i = 0; i < 15; ++i)
    {
        auto p = preset ("P" + juce::String (i));
        p.setProperty (ID::open_by_default, true, nullptr);
        p.appendChild (juce::ValueTree (ID::PLUGIN, { { ID::name, "Synth" } }), nullptr);
        p.getChild (0).setProperty (ID::parameter_id, 4, nullptr);
        bank.appendChild (p, nullptr);
    }

    auto node = ringNode();
    node.removeChild (node.getChildWithName (ID::PRESET_BANK), nullptr);
    node.appendChild (bank, nullptr);
    settle (6000);

    ASSERT_EQ (bank.getNumChildren(), 12);
    EXPECT_FALSE (bank.getChild (0).hasProperty (ID::open_by_default));
    EXPECT_FALSE (bank.getChild (0).getChildWithName (ID::PLUGIN).isValid());
    EXPECT_FALSE (bank.getChild (0).getChild (0).hasProperty (ID::parameter_id));

    std::string expected = "03 00 00";
    for (int i = 0; i < 12; ++i)
        expected += ", " + idsText ({ 0, (std::uint8_t) i, 0 });
    EXPECT_EQ (requestsText (*ring, before), expected);
    ASSERT_EQ (ring->storedPresets.size(), 12u);
    EXPECT_EQ (fieldText (ring->storedPresets[11]), "P11");
}

TEST_F (RingFixture, RenamingTheRingWritesItsSettingsAndRenamesItsMidiPorts)
{
    openConfigured();
    ASSERT_EQ (ports.outputs, (std::set<juce::String> { "Zerra 1" }));
    const auto writes = ring->settingsWrites;

    ringNode().setProperty (ID::name, "Left hand", nullptr);
    settle (300);

    EXPECT_EQ (ports.outputs, (std::set<juce::String> { "Left hand" }));
    EXPECT_EQ (ports.inputs.count ("Left hand"), 1u);
    EXPECT_EQ (ports.inputs.count ("Zerra 1"), 0u);
    EXPECT_EQ (ring->settingsWrites, writes + 1);
    EXPECT_EQ (fieldText (ring->settingsRecord), "Left hand");

    // Taken names get a number.
    ports.otherInputs = { "Right hand", "Right hand (1)" };
    ringNode().setProperty (ID::name, "Right hand", nullptr);
    EXPECT_EQ (ports.outputs, (std::set<juce::String> { "Right hand (2)" }));

    // MIDI both ways through the ports.
    ports.play ("Right hand (2)", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    settle (20);
    ASSERT_FALSE (ring->midiWrites.empty());
    EXPECT_NE (toHex (ring->midiWrites.back()).find ("90 3C 64"), std::string::npos);

    ring->sendMidiPacket (hex ("80 80 B0 07 40"));
    settle (20);
    ASSERT_FALSE (ports.sent.empty());
    EXPECT_TRUE (ports.sent.back().isControllerOfType (7));
}

TEST_F (RingFixture, NamesAreCutAtACharacterBoundaryWithinSixteenBytes)
{
    struct Case
    {
        juce::String name;
        const char* field; // the name field's first bytes
    };

    const Case cases[] {
        { juce::String::fromUTF8 ("abcdefghijklmn\xe2\x82\xac"), "61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 00 00 00" },
        { "twenty characters...", "74 77 65 6E 74 79 20 63 68 61 72 61 63 74 65 72 00" },
        { "", "5A 65 72 72 61 00 00 00 00 00 00 00 00 00 00 00 00" },
    };

    openConfigured();

    for (const auto& c : cases)
    {
        ringNode().setProperty (ID::name, c.name, nullptr);
        settle (300);
        ASSERT_GE (ring->settingsRecord.size(), 17u);
        EXPECT_EQ (toHex (gsl::span<const std::byte> (ring->settingsRecord).first (17)), c.field) << c.name;
    }
}

TEST_F (RingFixture, WithoutAMidiServiceTheRingHasNoPortsAndWorksOtherwise)
{
    LogCapture log;
    ports.available = false;
    openConfigured();

    EXPECT_TRUE (ports.outputs.empty());
    EXPECT_EQ (connection->getMidiInput(), nullptr);
    EXPECT_TRUE (log.contains ("No MIDI service on this machine: Zerra 1 gets no virtual MIDI ports"));
    EXPECT_EQ (ringBank().getNumChildren(), 2);
}

TEST_F (RingFixture, OutputModuleEditsAreWrittenFromTheTree)
{
    openConfigured();
    auto quintor = ringNode().getChildWithName (ID::QUINTOR);
    ASSERT_TRUE (quintor.isValid());

    quintor.getChild (0).setProperty (ID::display_norm_t, 0.3, nullptr);
    settle (300);
    EXPECT_EQ (ring->outputModuleWrites, 0) << "the live value is no edit";

    quintor.setProperty (ID::tap_sensitivity, 0.5, nullptr);
    quintor.getChild (0).setProperty (ID::type, 21, nullptr);
    settle (300);
    EXPECT_EQ (ring->outputModuleWrites, 1) << "two edits in one tick, one write";
    ASSERT_GE (ring->outputModuleRecord.size(), 15u);
    // reserved, accumulative, active by default, then 0.08, t = 0.7 - 0.65 * 0.5 = 0.375, 0.05.
    EXPECT_EQ (toHex (gsl::span<const std::byte> (ring->outputModuleRecord).first (15)),
               "00 00 01 0A D7 A3 3D 00 00 C0 3E CD CC 4C 3D");

    quintor.removeChild (0, nullptr);
    settle (300);
    EXPECT_EQ (ring->outputModuleWrites, 2);
    EXPECT_EQ (ring->outputModuleRecord.size(), 15u) << "no slots left";
}

TEST (RingBankEdits, EditsMadeWhileTheBankIsReadLeaveTheRingAndTheTreeEqual)
{
    struct Point
    {
        const char* name;
        std::function<bool (EditFixture&)> reached;
    };

    const auto loaded = [] (EditFixture& f)
    {
        return f.configured() && f.connection->getLoader()->getPending().empty();
    };

    // Each point is reached while the request named is on its way (the ring answers after 20 ms).
    const Point points[] {
        { "count in flight", [] (EditFixture& f) { return f.connection != nullptr && f.connection->getLoader() != nullptr; } },
        { "first read in flight", [] (EditFixture& f)
          {
              const auto* loader = f.connection->getLoader();
              return loader != nullptr && loader->isFetching() && f.ringBank().getNumChildren() == 0;
          } },
        { "second read in flight", [] (EditFixture& f) { return f.ringBank().getNumChildren() == 1; } },
        { "seventh read in flight", [] (EditFixture& f) { return f.ringBank().getNumChildren() == 6; } },
        { "last read in flight", [] (EditFixture& f) { return f.ringBank().getNumChildren() == 11; } },
        { "after the load", [loaded] (EditFixture& f) { return loaded (f) && f.ringBank().getNumChildren() == 12; } },
    };

    struct Edit
    {
        const char* name;
        std::function<void (juce::ValueTree bank)> apply;
    };

    // Adds made straight in the tree wherever it shows a free place, past the model, which refuses
    // them while presets are unread: the loader's last guard keeps ring and tree equal even then.
    const Edit edits[] {
        { "add at the front", [] (juce::ValueTree b) { if (b.getNumChildren() < 12) b.addChild (preset ("Front"), 0, nullptr); } },
        { "add at the end", [] (juce::ValueTree b) { if (b.getNumChildren() < 12) b.appendChild (preset ("End"), nullptr); } },
        { "remove the first", [] (juce::ValueTree b) { holdAtLeast (b, 1); b.removeChild (0, nullptr); } },
        { "rename the last", [] (juce::ValueTree b)
          {
              holdAtLeast (b, 1);
              b.getChild (b.getNumChildren() - 1).setProperty (ID::custom_preset_name, "Renamed", nullptr);
          } },
        { "move the last to the front", [] (juce::ValueTree b)
          {
              holdAtLeast (b, 2);
              b.moveChild (b.getNumChildren() - 1, 0, nullptr);
          } },
        { "function edits", [] (juce::ValueTree b)
          {
              holdAtLeast (b, 1);
              auto p = b.getChild (b.getNumChildren() - 1);
              p.appendChild (juce::ValueTree (ID::MAPPING, { { ID::id, juce::Uuid().toString() }, { ID::type, 17 } }), nullptr);
              p.getChild (0).setProperty (ID::points, "0|0|0.2|0.6|0.4|0.8|1|1", nullptr);
              p.getChild (p.getNumChildren() - 1).setProperty (ID::curve_type, 3, nullptr);
              p.removeChild (0, nullptr);
          } },
    };

    for (const auto& point : points)
    {
        for (const auto& edit : edits)
        {
            SCOPED_TRACE (std::string (edit.name) + ", " + point.name);
            EditFixture f;
            f.ring->setStoredPresetCount (12);
            f.ring->answerDelayMs = 20;
            f.sight();
            f.open();
            ASSERT_TRUE (f.runUntil ([&] { return point.reached (f); }));

            edit.apply (f.ringBank());
            ASSERT_TRUE (f.runUntil ([&] { return loaded (f); }));
            f.settle (300);
            expectRingHoldsTheTree (*f.ring, f.ringBank());

            // Later edits name the presets the ring holds at those places.
            auto bank = f.ringBank();
            bank.getChild (bank.getNumChildren() - 1).setProperty (ID::custom_preset_name, "Last", nullptr);
            bank.getChild (0).setProperty (ID::midi_channel, 9, nullptr);
            f.settle (1000);
            expectRingHoldsTheTree (*f.ring, bank);
        }
    }
}

// While a ring's full bank was still read, or after its reading had been given up, the model counted
// only the presets read: a new preset, a duplicate, an import or an undo or redo added one, and the
// loader made room for it by removing the ring's last stored preset, which nobody had seen.
TEST (RingBankEdits, NoAddTakesThePlaceOfAPresetTheRingHoldsUnread)
{
    struct Situation
    {
        const char* name;
        int fetchAnswers;   // reads the ring answers (-1: all, slowly)
        const char* clause; // what the first refusal says of the presets not shown
    };

    // The first refusal after the reading was given up asks the ring again at once: the next ones find
    // the presets being read again (the ring still answers none of those reads).
    const char* const stillRead = "The ring also holds 9 presets that are still being read.";
    const Situation situations[] {
        { "read in progress", -1, stillRead },
        { "read given up", 3, "The ring also holds 9 presets that could not be read yet; Tessel asks the ring for them again." },
    };

    struct Path
    {
        const char* name;
        std::function<juce::String (juce::ValueTree bank, Model::EditHistory& history)> add; // the preset refused
    };

    const Path paths[] {
        { "new preset", [] (juce::ValueTree bank, Model::EditHistory& history)
          {
              EXPECT_FALSE (Model::appendNewPreset (bank, &history).isValid());
              return juce::String (Schema::newPresetDisplayName);
          } },
        { "duplicate", [] (juce::ValueTree bank, Model::EditHistory& history)
          {
              Model::Bank b (bank);
              EXPECT_FALSE (b.duplicatePreset (b.getPreset (1), &history).isValid());
              return Util::getPresetName (bank.getChild (1));
          } },
        { "import", [] (juce::ValueTree bank, Model::EditHistory&)
          {
              const auto result = Model::Bank (bank).importPresets ({ preset ("Imported") });
              EXPECT_EQ (result.imported, 0);
              EXPECT_EQ (result.leftOut, 1);
              return juce::String(); // the import dialog tells it
          } },
        { "undo of a removal after an import filled its place", [] (juce::ValueTree bank, Model::EditHistory& history)
          {
              Model::Bank b (bank);
              const auto removed = b.getPreset (b.getNumPresets() - 1);
              const auto name = Util::getPresetName (removed.getTree());
              b.removePreset (removed, &history);
              history.beginNewTransaction();
              EXPECT_EQ (b.importPresets ({ preset ("Imported") }).imported, 1);
              history.undo();
              return name;
          } },
        { "redo of a duplicate after an import filled its place", [] (juce::ValueTree bank, Model::EditHistory& history)
          {
              Model::Bank b (bank);
              b.removePreset (b.getPreset (0), &history);
              history.beginNewTransaction();
              const auto name = Util::getPresetName (bank.getChild (0));
              EXPECT_TRUE (b.duplicatePreset (b.getPreset (0), &history).isValid()) << "a free place takes the copy";
              history.beginNewTransaction();
              history.undo();
              EXPECT_EQ (b.importPresets ({ preset ("Imported") }).imported, 1);
              history.redo();
              return name;
          } },
    };

    for (const auto& situation : situations)
    {
        for (const auto& path : paths)
        {
            SCOPED_TRACE (std::string (path.name) + ", " + situation.name);
            LogCapture log;
            EditFixture f;
            f.ring->setStoredPresetCount (12);
            f.ring->answerDelayMs = 20;
            f.ring->fetchAnswersLeft = situation.fetchAnswers;
            f.sight();
            f.open();

            const auto shownThree = [&]
            {
                return f.connection->getLoader() != nullptr && f.ringBank().getNumChildren() == 3
                       && (situation.fetchAnswers < 0 || f.connection->getLoader()->isIdle());
            };
            ASSERT_TRUE (f.runUntil (shownThree));
            EXPECT_EQ ((int) f.ringBank()[ID::unread_presets], 9);
            EXPECT_EQ (Model::Bank (f.ringBank()).getFreePlaces(), 0);

            Model::EditHistory history;
            juce::StringArray refusals;
            history.onRefused = [&] (const juce::String& title, const juce::String& message)
            { refusals.add (title + ": " + message); };

            // The clock stands still: a read in progress stays in progress through every attempt.
            for (int attempt = 1; attempt <= 20; ++attempt)
            {
                SCOPED_TRACE ("attempt " + std::to_string (attempt));
                const auto told = refusals.size();

                const auto refused = path.add (f.ringBank(), history);
                history.beginNewTransaction();
                runPendingMessages();

                EXPECT_EQ (f.ringBank().getNumChildren(), 3);

                if (refused.isEmpty())
                {
                    EXPECT_EQ (refusals.size(), told);
                }
                else
                {
                    EXPECT_EQ (refusals.size(), told + 1);
                    EXPECT_EQ (refusals[told],
                               "Ring bank full: A ring holds 12 presets, and the bank of Zerra 1 is full: \"" + refused
                                   + "\" is not added. " + (refusals.size() == 1 ? situation.clause : stillRead)
                                   + " Delete one of its presets first.");
                }
            }

            // Once the edits have gone, the ring holds what the tree shows, then its presets not read,
            // all twelve of them.
            const auto ringHoldsTreeThenUnread = [&]
            {
                const auto shown = f.ringBank().getNumChildren();
                return f.connection->getLoader()->getPending().empty()
                       && storedPresetsDiffer (*f.ring, f.ringBank(), cannedPresets (shown + 1, 12)).empty();
            };
            EXPECT_TRUE (f.runUntil (ringHoldsTreeThenUnread, 5000))
                << storedPresetsDiffer (*f.ring, f.ringBank(), cannedPresets (f.ringBank().getNumChildren() + 1, 12));

            if (situation.fetchAnswers < 0)
            {
                // The rest is read: nothing was lost on the way.
                ASSERT_TRUE (f.runUntil ([&] { return f.configured() && f.connection->getLoader()->getPending().empty(); }));
                f.settle (300);
                EXPECT_EQ (f.ringBank().getNumChildren(), 12);
                expectRingHoldsTheTree (*f.ring, f.ringBank());
                EXPECT_EQ (Util::getPresetName (f.ringBank().getChild (11)), "Stored 12");
                EXPECT_EQ ((int) f.ringBank()[ID::unread_presets], 0);
            }
            else
            {
                EXPECT_EQ ((int) f.ringBank()[ID::unread_presets], 9);
            }

            EXPECT_FALSE (log.contains ("removed unread")) << log.getText();
        }
    }
}

// Until the ring has said how many presets it holds, any place of its bank may be taken: a ring whose
// count never comes keeps the tree from adding.
TEST (RingBankEdits, BeforeTheRingHasToldItsCountNoPlaceIsFree)
{
    struct Case
    {
        const char* name;
        int countAnswersLost;
        int freeAtTheEnd;
        const char* clause;
    };

    const Case cases[] {
        { "count answered", 0, 10, "" },
        { "count never answered", 100, 0, "Zerra 1 has not said yet how many presets it holds" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditFixture f;
        f.ring->answerDelayMs = 20;
        f.ring->answersToDrop[0x7c] = c.countAnswersLost;
        f.sight();
        f.open();
        EXPECT_EQ (Model::Bank (f.ringBank()).getFreePlaces(), 0) << "the ring node is new";
        ASSERT_TRUE (f.runUntil ([&] { return f.connection->getLoader() != nullptr; }));
        EXPECT_EQ (Model::Bank (f.ringBank()).getFreePlaces(), 0) << "the count is asked for";

        ASSERT_TRUE (f.runUntil ([&] { return f.configured(); }, 40000));
        EXPECT_EQ (Model::Bank (f.ringBank()).getFreePlaces(), c.freeAtTheEnd);

        if (c.freeAtTheEnd == 0)
        {
            Model::EditHistory history;
            juce::String told;
            history.onRefused = [&] (const juce::String&, const juce::String& message) { told = message; };
            EXPECT_FALSE (Model::appendNewPreset (f.ringBank(), &history).isValid());
            EXPECT_TRUE (told.contains (c.clause)) << told;
        }
    }
}

// A copy of a preset of a full ring was a thirteenth preset: the ring dropped its last one to make room,
// the removal that followed left the tree's twelfth preset off the ring, and its rename went to a place
// the ring did not have.
TEST_F (RingFixture, AFullRingsBankTakesNoCopyAndTheRingKeepsTheTreesPresetsThroughARemovalAndARename)
{
    ring->setStoredPresetCount (12);
    openConfigured();
    juce::UndoManager history;
    Model::Bank bank (ringBank());

    EXPECT_FALSE (bank.duplicatePreset (bank.getPreset (0), &history).isValid());
    EXPECT_EQ (ringBank().getNumChildren(), 12);

    bank.removePreset (bank.getPreset (5), &history);
    bank.getPreset (bank.getNumPresets() - 1).setCustomName ("Edited", &history);
    settle (3000);

    expectRingHoldsTheTree (*ring, ringBank());
    EXPECT_EQ (fieldText (ring->storedPresets.back()), "Edited");
}

// The preset list never fills a ring's bank past twelve, but a bank can hold more (one installed under
// a ring before its loader read the ring): the ring keeps the bank's first twelve, also after a removal
// within them moves the thirteenth up into the last place.
TEST_F (RingFixture, ARemovalBringsThePresetThatMovesUpIntoTheLastPlaceOntoTheRing)
{
    ring->setStoredPresetCount (12);
    openConfigured();
    ringBank().appendChild (preset ("Thirteenth"), nullptr);
    settle (1000);
    ASSERT_EQ (ring->storedPresets.size(), 12u);

    ringBank().removeChild (5, nullptr);
    settle (2000);

    expectRingHoldsTheTree (*ring, ringBank());
    EXPECT_EQ (fieldText (ring->storedPresets[11]), "Thirteenth");
}

namespace
{
/** Runs the link in steps of 50 ms until the condition holds, at most the given virtual time. */
bool runLongUntil (EditFixture& f, const std::function<bool()>& condition, int maximumMs)
{
    for (int elapsed = 0; ! condition(); elapsed += 50)
    {
        if (elapsed >= maximumMs)
            return false;

        f.advance (50, 50);
    }

    return true;
}
} // namespace

// A ring whose three count answers were lost, or a ring of twelve presets whose first read was given up,
// left its bank empty with every place taken for the rest of the connection: "+" was refused with
// "Delete one of its presets first." while none was shown. The ring is asked again round after round
// (for its count, until the last round), after a wait that grows to its bound, and at once when an add
// finds the places taken; once it answers its presets show.
TEST (RingBankEdits, WhatTheRingHasNotToldIsAskedForAgainUntilItsPresetsShow)
{
    struct Case
    {
        const char* name;
        int stored;
        std::function<void (SimulatedRing&, bool answering)> answer;
        std::function<int (const SimulatedRing&)> asked; // the requests the ring does not answer
        const char* refusal;
        const char* refusalOnceShown; // "" when the add is taken then
        int rounds;                   // given up before the ring answers
        const char* longestWait;
    };

    const Case cases[] {
        { "count answers lost", 5,
          [] (SimulatedRing& r, bool answering) { r.answersToDrop[0x7c] = answering ? 0 : 1000; },
          [] (const SimulatedRing& r)
          { return (int) std::count (r.receivedIds.begin(), r.receivedIds.end(), std::uint8_t { 0x7c }); },
          "Ring bank not read yet: \"New Preset\" is not added: Zerra 1 has not said yet how many presets it "
          "holds, and a ring holds 12. Tessel keeps asking it; add the preset once the ring's presets show.",
          "", PresetBankLoader::maxCountRounds - 1, "Ring bank: the ring is asked again in 16 s" },
        { "first read of a full ring lost", 12,
          [] (SimulatedRing& r, bool answering) { r.fetchAnswersLeft = answering ? -1 : 0; },
          [] (const SimulatedRing& r)
          {
              return (int) std::count_if (r.presetRequests.begin(), r.presetRequests.end(),
                                          [] (const auto& request) { return request[0] == 5; });
          },
          "Ring bank full: A ring holds 12 presets, and the bank of Zerra 1 is full: \"New Preset\" is not added. "
          "The ring also holds 12 presets that could not be read yet; Tessel asks the ring for them again. Once "
          "they show, delete one of them first.",
          "Ring bank full: A ring holds 12 presets, and the bank of Zerra 1 is full: \"New Preset\" is not added. "
          "Delete one of its presets first.",
          20, "Ring bank: the ring is asked again in 30 s" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LogCapture log;
        EditFixture f;
        f.ring->setStoredPresetCount (c.stored);
        c.answer (*f.ring, false);
        f.sight();
        f.open();

        Model::EditHistory history;
        juce::StringArray refusals;
        history.onRefused = [&] (const juce::String& title, const juce::String& message)
        { refusals.add (title + ": " + message); };

        const auto rounds = c.rounds;

        for (int round = 1; round <= rounds; ++round)
        {
            SCOPED_TRACE ("round " + std::to_string (round));

            // Three requests, none answered: given up, until the ring is asked again.
            ASSERT_TRUE (runLongUntil (
                f,
                [&]
                {
                    return c.asked (*f.ring) == 3 * round && f.connection->getLoader() != nullptr
                           && f.connection->getLoader()->isIdle();
                },
                40000));
            EXPECT_EQ (f.ringBank().getNumChildren(), 0);
            EXPECT_EQ (Model::Bank (f.ringBank()).getFreePlaces(), 0);

            if (round % 2 == 1 || round == rounds)
            {
                // An add finds every place taken: refused, saying what is true, and the ring is asked
                // at once.
                const auto told = refusals.size();
                EXPECT_FALSE (Model::appendNewPreset (f.ringBank(), &history).isValid());
                ASSERT_EQ (refusals.size(), told + 1);
                EXPECT_EQ (refusals[told], c.refusal);
                EXPECT_TRUE (f.runUntil ([&] { return c.asked (*f.ring) == 3 * round + 1; }, 100)) << "at once";
            }
        }

        EXPECT_TRUE (log.contains (c.longestWait));

        // The ring answers the request on its way: its presets show, and an add finds what is true.
        c.answer (*f.ring, true);
        ASSERT_TRUE (runLongUntil (
            f, [&] { return f.ringBank().getNumChildren() == c.stored && f.connection->getLoader()->isIdle(); }, 40000));
        EXPECT_EQ ((int) f.ringBank()[ID::unread_presets], 0);
        expectRingHoldsTheTree (*f.ring, f.ringBank());

        const auto told = refusals.size();
        const auto added = Model::appendNewPreset (f.ringBank(), &history);
        EXPECT_EQ (added.isValid(), juce::String (c.refusalOnceShown).isEmpty());
        EXPECT_EQ (refusals.size(), told + (added.isValid() ? 0 : 1));
        if (! added.isValid())
        {
            EXPECT_EQ (refusals[told], c.refusalOnceShown);
        }

        ASSERT_TRUE (f.runUntil ([&] { return f.configured() && f.connection->getLoader()->getPending().empty(); }));
        f.settle (300);
        expectRingHoldsTheTree (*f.ring, f.ringBank());
    }
}

// A stored preset too short to read was left out of the bank but counted as read: with the fourth of
// twelve too short, an add was taken and the ring's last preset, shown in the tree, was pushed off; and
// every edit of the fourth row on reached the ring one place too low. It keeps its place, is never
// written back, and each edit around it reaches the preset it was made on.
TEST_F (RingFixture, AStoredPresetTooShortToReadKeepsItsPlaceAndEveryEditAroundItReachesItsPreset)
{
    LogCapture log;
    ring->setStoredPresetCount (12);
    const SimulatedRing::Bytes unreadable (ring->storedPresets[3].begin(), ring->storedPresets[3].begin() + 20);
    ring->storedPresets[3] = unreadable;
    openConfigured();

    auto bank = ringBank();
    ASSERT_EQ (bank.getNumChildren(), 12);
    const auto placeholder = bank.getChild (3);
    ASSERT_TRUE (Model::Preset (placeholder).isUnreadable());
    EXPECT_EQ (Util::getPresetName (placeholder), "Unreadable preset");
    EXPECT_EQ ((int) bank[ID::unread_presets], 0);
    EXPECT_EQ (storedPresetsDiffer (*ring, bank, {}, { unreadable }), "");

    Model::EditHistory history;
    juce::StringArray refusals;
    history.onRefused = [&] (const juce::String& title, const juce::String& message)
    { refusals.add (title + ": " + message); };
    Model::Bank model (bank);
    const auto at = [&] (int i) { return model.getPreset (i); };
    const auto place = [&] { return bank.indexOf (placeholder); };

    struct Edit
    {
        const char* name;
        std::function<void()> apply;
    };

    const Edit edits[] {
        { "a new preset", [&] { EXPECT_FALSE (Model::appendNewPreset (bank, &history).isValid()) << "the ring is full"; } },
        { "a duplicate", [&] { EXPECT_FALSE (model.duplicatePreset (at (0), &history).isValid()) << "the ring is full"; } },
        { "rename the preset after it", [&] { at (place() + 1).setCustomName ("After", &history); } },
        { "rename the last", [&] { at (11).setCustomName ("Last", &history); } },
        { "move the last above it", [&] { model.movePreset (at (11), place(), &history); } },
        { "channel of the preset after it", [&] { at (place() + 1).setMidiChannel (7, &history); } },
        { "remove the first", [&] { model.removePreset (at (0), &history); } },
        { "rename the preset before it", [&] { at (place() - 1).setCustomName ("Before", &history); } },
        { "a new preset in the place freed", [&] { EXPECT_TRUE (Model::appendNewPreset (bank, &history).isValid()); } },
        { "a function added after it", [&] { at (place() + 1).addMapping (Helpers::createNewMapping (17), &history); } },
        { "move the first below it", [&] { model.movePreset (at (0), place() + 2, &history); } },
        { "undo that move", [&] { history.undo(); } },
        { "redo it", [&] { history.redo(); } },
        { "move it to the front", [&] { model.movePreset (Model::Preset (placeholder), 0, &history); } },
        { "rename the preset after it at the front", [&] { at (1).setCustomName ("Second", &history); } },
        { "a copy of it", [&] { EXPECT_FALSE (model.duplicatePreset (Model::Preset (placeholder), &history).isValid()); } },
        { "move it to the end", [&] { model.movePreset (Model::Preset (placeholder), 12, &history); } },
        { "remove the preset before it", [&] { model.removePreset (at (place() - 1), &history); } },
        { "duplicate the first", [&] { EXPECT_TRUE (model.duplicatePreset (at (0), &history).isValid()); } },
        { "undo the duplicate", [&] { history.undo(); } },
        { "rename the first", [&] { at (0).setCustomName ("First", &history); } },
        { "remove it", [&] { model.removePreset (Model::Preset (placeholder), &history); } },
        { "undo its removal", [&] { history.undo(); } },
        { "a new preset in its place", [&] { EXPECT_TRUE (Model::appendNewPreset (bank, &history).isValid()); } },
    };

    for (const auto& edit : edits)
    {
        SCOPED_TRACE (edit.name);
        edit.apply();
        history.beginNewTransaction();

        ASSERT_TRUE (runUntil ([this] { return configured() && connection->getLoader()->getPending().empty(); }));
        settle (300);
        EXPECT_EQ (storedPresetsDiffer (*ring, bank, {}, { unreadable }), "");
        EXPECT_LE (bank.getNumChildren(), 12);
    }

    EXPECT_EQ (bank.indexOf (placeholder), -1) << "its removal was not undone";
    EXPECT_EQ (refusals.size(), 3);
    EXPECT_EQ (refusals[0], "Ring bank full: A ring holds 12 presets, and the bank of Zerra 1 is full: \"New Preset\" "
                            "is not added. Delete one of its presets first.");
    EXPECT_TRUE (refusals[1].startsWith ("Ring bank full: A ring holds 12 presets, and the bank of Zerra 1 is full: "
                                         "\"Stored 1\" is not added."));
    EXPECT_EQ (refusals[2], "Preset not restored: The preset deleted from Zerra 1 could not be read from the ring, so "
                            "its deletion took it off the ring for good: it cannot be put back.");
    EXPECT_FALSE (log.contains ("removed unread")) << log.getText();
    EXPECT_FALSE (log.contains ("could not be read from the ring; its")) << "nothing was built from it";
}

// An answer names its request only by its three bytes. The answers to a read given up came late, after
// a removal had moved the next preset up to that position and the loader was reading it there: the first
// of them was stored as that preset, and an edit of its row wrote the preset read before over the one the
// ring holds there. Answers to a request given up are dropped; the row shows the ring's own preset, and
// its edit reaches that preset. The ring answers in order: the removal's answer, and everything after it,
// waits behind the reads held.
TEST (RingLateAnswers, ALateAnswerToAReadGivenUpIsNeverStoredAsThePresetNowInItsPlace)
{
    for (int round = 1; round <= 20; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        LogCapture log;
        EditFixture f;
        f.ring->setStoredPresetCount (3);
        f.ring->fetchAnswersLeft = 1; // "Stored 1" is read; every later read is answered only when released
        f.ring->holdReadsNotAnswered = true;
        f.sight();
        f.open();
        ASSERT_TRUE (f.runUntil ([&] { return log.contains ("Ring bank: reading ends"); }));
        ASSERT_EQ (f.ringBank().getNumChildren(), 1);
        ASSERT_EQ (f.ring->countHeldReads (1), PresetBankLoader::maxAttempts);

        // The first preset is deleted: "Stored 2" moves up to the first place, "Stored 3" to the second.
        // The ring takes the removal; its answer waits behind the held reads, whose answers carry
        // "Stored 2", the preset at the second place when they were asked.
        f.ringBank().removeChild (0, nullptr);
        ASSERT_TRUE (f.runUntil ([&] { return f.ring->storedPresets.size() == 2; }));
        f.settle (round * 100);

        // The ring answers again: the late answers come first, then the removal's, then the rest.
        f.ring->fetchAnswersLeft = -1;
        f.ring->releaseHeldReads (1);
        ASSERT_TRUE (f.runUntil ([&] { return f.configured() && f.ringBank().getNumChildren() == 2; }, 60000));

        EXPECT_EQ (Util::getPresetName (f.ringBank().getChild (0)), "Stored 2");
        EXPECT_EQ (Util::getPresetName (f.ringBank().getChild (1)), "Stored 3");
        EXPECT_TRUE (log.contains ("Ring bank: a late answer to {5, 1, 0} is dropped"));

        // Renaming the second row renames "Stored 3" on the ring, and "Stored 2" stays.
        f.ringBank().getChild (1).setProperty (ID::custom_preset_name, "Renamed", nullptr);
        ASSERT_TRUE (f.runUntil ([&] { return f.connection->getLoader()->isIdle() && f.connection->getLoader()->getPending().empty()
                                              && fieldText (f.ring->storedPresets.back()) == "Renamed"; }));
        ASSERT_EQ (f.ring->storedPresets.size(), 2u);
        EXPECT_EQ (f.ring->storedPresets[0], SimulatedRing::cannedPreset (2));
        EXPECT_EQ ((int) f.ring->storedPresets[1][21], 3) << "the MIDI channel of \"Stored 3\"";
        EXPECT_EQ (storedPresetsDiffer (*f.ring, f.ringBank()), "");
    }
}
