// A ring's own bank shown in the sidebar over the real processor, with a simulated ring in slot A that
// stores twelve presets: every way of adding a preset stops at the ring's twelve places, says so, and
// the ring keeps the tree's presets, byte for byte; so too while some of the twelve are still being
// read, or could not be read, and the bank shows fewer.

#include "views/main/PresetImportDialog.h"
#include "views/main/PresetTreeView.h"
#include "views/main/SidebarView.h"

#include "LogCapture.h"
#include "MainViewTest.h"
#include "ManualTimers.h"
#include "RingProcessorFixture.h"
#include "StoredPresets.h"

namespace
{
using namespace main_views_test;
using namespace tessel::test;

/** A bank file as read: presets named "File 0", "File 1", ... with one function each. */
juce::ValueTree fileOf (int presets)
{
    juce::ValueTree bank (ID::PRESET_BANK, { { ID::name, "From a file" } });

    for (int i = 0; i < presets; ++i)
    {
        juce::ValueTree preset (ID::PRESET, { { ID::id, juce::Uuid().toString() }, { ID::custom_preset_name, "File " + juce::String (i) } });
        preset.appendChild (juce::ValueTree (ID::MAPPING, { { ID::id, juce::Uuid().toString() }, { ID::type, 17 } }), nullptr);
        bank.appendChild (preset, nullptr);
    }

    return bank;
}

class RingBankPlacesTest : public RingEndToEndTest
{
protected:
    void SetUp() override
    {
        RingEndToEndTest::SetUp();
        ring (1).setStoredPresetCount (12);
        connect (1);
        ASSERT_TRUE (pumpUntil ([this] { return ringBank().getNumChildren() == 12 && ringHoldsTheTree(); }, 10000));
        showSidebar();
    }

    void showSidebar()
    {
        undo().clearUndoHistory();
        sidebar = std::make_unique<SidebarView> (ringBank(), devices(), undo(), *processor, true);
        snapshot.emplace (*sidebar, 264, 600);
    }

    void TearDown() override
    {
        dialog.reset();
        snapshot.reset();
        sidebar.reset();
        RingEndToEndTest::TearDown();
    }

    juce::UndoManager& undo() const { return processor->getUndoManager(); }
    juce::ValueTree ringBank() const { return devices().getChild (0).getChildWithName (ID::PRESET_BANK); }
    bool ringHoldsTheTree() const { return storedPresetsDiffer (ring (1), ringBank()).empty(); }
    PresetTreeView& tree() const { return sidebar->getPresetTree(); }

    PresetTreeView::Preset::ContentComponent& row (int i) const
    {
        auto* item = tree().getItemFor (ringBank().getChild (i));
        auto* content = item != nullptr ? item->getRow() : nullptr;

        if (content == nullptr)
            throw std::logic_error ("no row for preset " + std::to_string (i));

        return *content;
    }

    /** Rows settle and the processor's timer would have closed the undo step. */
    void step()
    {
        pumpMessages (juce::MouseEvent::getDoubleClickTimeout() + 50);
        undo().beginNewTransaction();
    }

    void duplicateRow (int i)
    {
        rightClick (row (i), { 30, 12 });
        EXPECT_TRUE (chooseMenuRow (0));
        step();
    }

    void deleteRow (int i)
    {
        snapshot->click (row (i), juce::Point<int> { 20, 12 });
        snapshot->click (row (i).deleteButton);
        step();
    }

    /** Opens the import dialog over a file into the ring's bank; returns its note and presses OK. */
    juce::String importFile (const juce::ValueTree& file)
    {
        dialog = std::make_unique<PresetTreeView_Window> (file, ringBank(), undo());
        ComponentSnapshot shown (*dialog, 350, 550);
        runPendingMessages();
        const auto note = dialog->note.isVisible() ? dialog->note.getText() : juce::String();
        shown.click (dialog->okButton);
        runPendingMessages();
        step();
        return note;
    }

    struct AddingPath
    {
        const char* name;
        std::function<juce::String()> add; // returns what the refusal names: "\"X\" is not added" ("" for none)
    };

    static juce::String notAdded (const juce::String& name) { return "\"" + name + "\" is not added"; }

    /** Every way of adding a preset to the ring's bank, each made where the bank has no free place, at
        rows the bank shows. */
    std::vector<AddingPath> addingPaths()
    {
        const auto shown = [this] { return ringBank().getNumChildren(); };

        return {
            { "duplicate from the pop-up menu", [this]
              {
                  const auto name = Util::getPresetName (ringBank().getChild (2));
                  duplicateRow (2);
                  return notAdded (name);
              } },
            { "new preset", [this]
              {
                  snapshot->click (sidebar->getNewPresetButton());
                  step();
                  return notAdded (Schema::newPresetDisplayName);
              } },
            { "a preset dragged in from the import dialog", [this, shown]
              {
                  // Dropped far from the preset selected in the sidebar, which a drop there would move.
                  dialog = std::make_unique<PresetTreeView_Window> (fileOf (1), ringBank(), undo());
                  const auto selected = ringBank().indexOf (ringBank().getChildWithProperty (ID::id, ringBank()[ID::selected_id]));
                  const auto y = selected < shown() / 2 ? (shown() - 1) * 25 + 20 : 4;
                  tree().getTreeView().itemDropped ({ ID::PRESET.toString(), &dialog->treeView, { 40, y } });
                  step();
                  return juce::String();
              } },
            { "import", [this]
              {
                  // The note says why; the presets left out at OK are named.
                  EXPECT_TRUE (importFile (fileOf (3)).startsWith ("A ring holds 12 presets: only 0 of the 3 ticked fit"));
                  return juce::String ("\"File 0\", \"File 1\" and \"File 2\" are not added");
              } },
            { "undo of a delete after an import filled its place", [this, shown]
              {
                  const auto row = std::min (4, shown() - 1);
                  const auto name = Util::getPresetName (ringBank().getChild (row));
                  deleteRow (row);
                  importFile (fileOf (1));
                  undo().undo();
                  step();
                  return notAdded (name);
              } },
            { "redo of a duplicate after an import filled its place", [this, shown]
              {
                  deleteRow (0);
                  const auto row = std::min (6, shown() - 1);
                  const auto name = Util::getPresetName (ringBank().getChild (row));
                  const auto before = shown();
                  duplicateRow (row);
                  EXPECT_EQ (shown(), before + 1) << "a free place takes the copy";
                  undo().undo();
                  step();
                  importFile (fileOf (1));
                  undo().redo();
                  step();
                  return notAdded (name);
              } },
        };
    }

    /** After an add: the refusal naming what is not added was told once ("" for none) and said what it
        gives ("" for nothing) of the presets the ring holds unshown. */
    void expectRefusal (const juce::String& refused, std::size_t warningsBefore, const juce::String& unshown)
    {
        if (refused.isEmpty())
        {
            EXPECT_EQ (alerts->warnings.size(), warningsBefore);
            return;
        }

        ASSERT_EQ (alerts->warnings.size(), warningsBefore + 1);
        const auto& warning = alerts->warnings.back();
        EXPECT_EQ (warning.title, "Ring bank full");
        EXPECT_TRUE (warning.message.startsWith ("A ring holds 12 presets, and the bank of Zerra 1 is full: " + refused + "."))
            << warning.message;
        EXPECT_EQ (warning.message.contains ("The ring also holds"), unshown.isNotEmpty()) << warning.message;
        EXPECT_TRUE (warning.message.contains (unshown)) << warning.message;
        EXPECT_TRUE (warning.message.endsWith (refused.contains (" are not added") ? "Delete some of its presets first."
                                                                                   : "Delete one of its presets first."))
            << warning.message;
    }

    std::unique_ptr<SidebarView> sidebar;
    std::unique_ptr<PresetTreeView_Window> dialog;
    std::optional<ComponentSnapshot> snapshot;
    ScopedDefaultLookAndFeel<TesselLookAndFeel> look;
};
} // namespace

// Duplicating a preset of a full ring made a thirteenth: the ring dropped its last preset to make room,
// and the presets the tree and the ring held parted from there on.
TEST_F (RingBankPlacesTest, EveryWayOfAddingAPresetStopsAtTheRingsTwelvePlacesAndSaysSo)
{
    for (const auto& c : addingPaths())
    {
        SCOPED_TRACE (c.name);
        ASSERT_EQ (ringBank().getNumChildren(), 12);
        const auto warningsBefore = alerts->warnings.size();
        const auto order = ringBank().createCopy();

        const auto refused = c.add();

        EXPECT_EQ (ringBank().getNumChildren(), 12);
        EXPECT_TRUE (pumpUntil ([this] { return ringHoldsTheTree(); }, 5000));
        EXPECT_EQ (storedPresetsDiffer (ring (1), ringBank()), "");
        expectRefusal (refused, warningsBefore, {});

        if (refused.isEmpty())
        {
            EXPECT_TRUE (ringBank().isEquivalentTo (order)) << "nothing moved";
        }

        undo().clearUndoHistory();
    }

    snapshot->save ("main/ring-bank-full");
}

namespace
{
/** The sidebar over the first ring, its link's timers on a clock the test moves. */
class ManualClockRingBankTest : public RingBankPlacesTest
{
protected:
    void SetUp() override { setUpOnClock (timers); }

    /** Marks the first ring, prepared as given, for connection and moves the clock until the condition
        holds; then the sidebar shows the ring's bank. */
    void connectFirstRing (const std::function<void (SimulatedRing&)>& prepare, const std::function<bool()>& until)
    {
        prepare (ring (1));
        entryOf (1).setProperty (ID::autoconnect, true, nullptr);
        ASSERT_TRUE (timers.runUntil ([&] { return devices().getChild (0).hasType (ID::ZERRA) && until(); }, 60000));
        showSidebar();
    }

    int countRequests() const
    {
        const auto& ids = ring (1).receivedIds;
        return (int) std::count (ids.begin(), ids.end(), std::uint8_t { 0x7c });
    }

    ManualTimers timers;
};

/** The sidebar over a ring whose twelve stored presets are read slowly: the bank shows three of them
    while the rest are still read, the clock standing still while the test adds (or, with the parameter
    true, after the ring stopped answering the fourth read and the reading was given up). */
class UnreadRingBankTest
    : public ManualClockRingBankTest
    , public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        ManualClockRingBankTest::SetUp();

        if (HasFatalFailure())
            return;

        LogCapture log;
        connectFirstRing (
            [this] (SimulatedRing& r)
            {
                r.setStoredPresetCount (12);
                r.answerDelayMs = 50;
                r.fetchAnswersLeft = givenUp() ? 3 : -1;
            },
            [&] { return ringBank().getNumChildren() == 3 && (! givenUp() || log.contains ("Ring bank: reading ends")); });
    }

    bool givenUp() const { return GetParam(); }

    // Each attempt goes through the views as a person makes it, at a person's pace; the model's paths
    // are tried twenty times each in the ring connection's tests.
    static constexpr int attempts = 3;

    /** Lets the edits made go to the ring (a read in progress goes on meanwhile, and one this ring does
        not answer holds them back for its three tries): true once the ring holds the presets the bank
        shows, then its own presets not read, twelve in all. */
    bool ringTakesTheEdits()
    {
        const auto theRest = [this] { return cannedPresets (ringBank().getNumChildren() + 1, 12); };
        const auto kept = timers.runUntil ([&] { return storedPresetsDiffer (ring (1), ringBank(), theRest()).empty(); }, 10000);
        EXPECT_EQ (storedPresetsDiffer (ring (1), ringBank(), theRest()), "");
        return kept;
    }
};
} // namespace

// While a ring's full bank was still read, or after its reading had been given up, the bank counted
// only the presets read: each of these adds was taken, and the ring made room for it by dropping its
// last stored preset, which had not been read. A refusal after the reading was given up asks the ring
// for the rest at once (which then never answers here).
TEST_P (UnreadRingBankTest, EveryWayOfAddingAPresetCountsThePresetsTheRingHoldsUnread)
{
    EXPECT_EQ ((bool) ringBank()[ID::is_being_read], ! givenUp());

    for (const auto& c : addingPaths())
    {
        for (int attempt = 1; attempt <= attempts; ++attempt)
        {
            SCOPED_TRACE (std::string (c.name) + ", attempt " + std::to_string (attempt));
            EXPECT_EQ (Model::Bank (ringBank()).getFreePlaces(), 0);
            const auto shown = ringBank().getNumChildren();
            const auto warningsBefore = alerts->warnings.size();
            // Still being read, or not read yet (the import dialog asks the ring again as it opens).
            const auto unread = (int) ringBank()[ID::unread_presets];
            const auto unshown = "The ring also holds " + juce::String (unread) + (unread == 1 ? " preset that " : " presets that ");

            const auto refused = c.add();

            EXPECT_EQ (ringBank().getNumChildren(), shown);
            expectRefusal (refused, warningsBefore, unshown);

            if (refused.isNotEmpty())
            {
                EXPECT_TRUE ((bool) ringBank()[ID::is_being_read]) << "the ring is read";
            }

            undo().clearUndoHistory();
        }

        ringTakesTheEdits();
    }

    snapshot->save (givenUp() ? "main/ring-bank-unread" : "main/ring-bank-being-read");

    if (! givenUp())
    {
        // The rest is read: the ring's last preset is there.
        EXPECT_TRUE (timers.runUntil ([this] { return ringBank().getNumChildren() == 12 && ringHoldsTheTree(); }));
        EXPECT_EQ (Util::getPresetName (ringBank().getChild (11)), "Stored 12");
    }
}

INSTANTIATE_TEST_SUITE_P (Reading, UnreadRingBankTest, ::testing::Bool(),
                          [] (const auto& param) { return param.param ? "GivenUp" : "InProgress"; });

namespace
{
/** The sidebar over a ring of twelve stored presets whose fourth is too short to read. */
class UnreadableRingPresetTest : public RingBankPlacesTest
{
protected:
    void SetUp() override
    {
        RingEndToEndTest::SetUp();
        ring (1).setStoredPresetCount (12);
        unreadable.assign (ring (1).storedPresets[3].begin(), ring (1).storedPresets[3].begin() + 20);
        ring (1).storedPresets[3] = unreadable;
        connect (1);
        ASSERT_TRUE (pumpUntil ([this] { return ringBank().getNumChildren() == 12 && ringKeepsItsPresets(); }, 10000));
        showSidebar();
    }

    bool ringKeepsItsPresets() const { return storedPresetsDiffer (ring (1), ringBank(), {}, { unreadable }).empty(); }

    SimulatedRing::Bytes unreadable;
};
} // namespace

// A stored preset too short to read was left out of the list but counted as read: the list showed a
// free place the ring did not have, "+" was taken, and the ring pushed its last preset off to make room.
TEST_F (UnreadableRingPresetTest, ItsRowKeepsItsPlaceOffersOnlyItsDeletionAndNoAddTakesIt)
{
    auto placeholder = ringBank().getChild (3);
    ASSERT_TRUE ((bool) placeholder[ID::unreadable]);
    EXPECT_EQ (row (3).nameLabel.getText(), "Unreadable preset");
    EXPECT_EQ (row (3).getNumberText(), "4. ");
    EXPECT_EQ (row (4).getNumberText(), "5. ");
    EXPECT_FALSE (row (3).nameLabel.isEditableOnSingleClick() || row (3).nameLabel.isEditableOnDoubleClick());
    EXPECT_NE (ringBank()[ID::selected_id].toString(), placeholder[ID::id].toString()) << "the loading left the selection elsewhere";

    // At a person's pace; the edits around it are made twenty times in the ring connection's tests.
    constexpr int attempts = 3;

    for (int attempt = 1; attempt <= attempts; ++attempt)
    {
        SCOPED_TRACE ("attempt " + std::to_string (attempt));
        const auto selected = ringBank()[ID::selected_id].toString();

        // A click selects nothing there, nor does a double-click rename it.
        snapshot->click (row (3), juce::Point<int> { 60, 12 });
        snapshot->click (row (3), juce::Point<int> { 60, 12 });
        step();
        EXPECT_EQ (ringBank()[ID::selected_id].toString(), selected);
        EXPECT_FALSE (row (3).nameLabel.isBeingEdited());

        // The ring's twelve places are taken: "+" and a duplicate are refused, saying so.
        auto warningsBefore = alerts->warnings.size();
        snapshot->click (sidebar->getNewPresetButton());
        step();
        expectRefusal (notAdded (Schema::newPresetDisplayName), warningsBefore, {});

        warningsBefore = alerts->warnings.size();
        const auto name = Util::getPresetName (ringBank().getChild (5));
        duplicateRow (5);
        expectRefusal (notAdded (name), warningsBefore, {});

        EXPECT_EQ (ringBank().getNumChildren(), 12);
        EXPECT_TRUE (ringKeepsItsPresets()) << storedPresetsDiffer (ring (1), ringBank(), {}, { unreadable });
    }

    snapshot->hover (row (3));
    snapshot->save ("main/ring-bank-unreadable-preset");

    // Its delete button takes it off the ring; an undo cannot bring it back, and says so.
    ASSERT_TRUE (pumpUntil ([this] { return row (3).deleteButton.isVisible(); }));
    snapshot->click (row (3).deleteButton);
    step();
    ASSERT_EQ (ringBank().getNumChildren(), 11);
    EXPECT_TRUE (pumpUntil ([this] { return ringHoldsTheTree(); }, 5000)) << storedPresetsDiffer (ring (1), ringBank());

    const auto warningsBefore = alerts->warnings.size();
    undo().undo();
    step();
    EXPECT_EQ (ringBank().getNumChildren(), 11);
    ASSERT_EQ (alerts->warnings.size(), warningsBefore + 1);
    EXPECT_EQ (alerts->warnings.back().title, "Preset not restored");

    // Its place takes a new preset.
    snapshot->click (sidebar->getNewPresetButton());
    step();
    EXPECT_EQ (ringBank().getNumChildren(), 12);
    EXPECT_TRUE (pumpUntil ([this] { return ringHoldsTheTree(); }, 5000)) << storedPresetsDiffer (ring (1), ringBank());
}

// A ring whose count answers were lost kept an empty list with every place taken, and "+" was refused
// with "Delete one of its presets first." with none shown, until the ring was connected again. Each "+"
// now asks the ring at once and says that its presets are not read yet; they show once it answers.
TEST_F (ManualClockRingBankTest, PlusOnARingThatHasNotToldItsCountAsksItAgainAndItsPresetsShowOnceItAnswers)
{
    constexpr int rounds = 3;
    connectFirstRing (
        [] (SimulatedRing& r)
        {
            r.setStoredPresetCount (4);
            r.answersToDrop[0x7c] = 3 * (rounds + 1); // the first round's and each round's after a "+"
        },
        [this] { return countRequests() == 3 && ! (bool) ringBank()[ID::is_being_read]; });

    for (int round = 1; round <= rounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        EXPECT_EQ (ringBank().getNumChildren(), 0);
        EXPECT_TRUE ((bool) ringBank()[ID::preset_count_unknown]);

        const auto warningsBefore = alerts->warnings.size();
        snapshot->click (sidebar->getNewPresetButton());
        step();
        ASSERT_EQ (alerts->warnings.size(), warningsBefore + 1);
        EXPECT_EQ (alerts->warnings.back().title, "Ring bank not read yet");
        EXPECT_EQ (alerts->warnings.back().message,
                   "\"New Preset\" is not added: Zerra 1 has not said yet how many presets it holds, and a ring holds "
                   "12. Tessel keeps asking it; add the preset once the ring's presets show.");
        EXPECT_EQ (ringBank().getNumChildren(), 0);
        EXPECT_TRUE (timers.runUntil ([&] { return countRequests() == 3 * round + 1; }, 100)) << "asked at once";

        if (round == 1)
            snapshot->save ("main/ring-bank-count-not-told");

        // This round's answers are lost too: given up again.
        ASSERT_TRUE (timers.runUntil ([&] { return countRequests() == 3 * (round + 1) && ! (bool) ringBank()[ID::is_being_read]; },
                                      10000));
    }

    // The next request is answered: the ring's presets show, and "+" adds one.
    ASSERT_TRUE (timers.runUntil ([this] { return ringBank().getNumChildren() == 4 && ringHoldsTheTree(); }, 60000));
    snapshot->click (sidebar->getNewPresetButton());
    step();
    EXPECT_EQ (ringBank().getNumChildren(), 5);
    EXPECT_TRUE (timers.runUntil ([this] { return ringHoldsTheTree(); }, 5000)) << storedPresetsDiffer (ring (1), ringBank());
    snapshot->save ("main/ring-bank-count-told");
}

// The import dialog's note was made when it opened and when its ticks changed: opened while the ring
// was read it said "only 0 fit" after the presets had all been read, never said why, and the presets
// left out at OK were only logged. The note follows the read and says why; OK names what it leaves out.
TEST_F (ManualClockRingBankTest, TheImportNoteFollowsTheRingsReadAndOkNamesThePresetsLeftOut)
{
    constexpr int lostRounds = 4; // the ring's loader asks for the count in five rounds: answered in the last
    connectFirstRing (
        [] (SimulatedRing& r)
        {
            r.setStoredPresetCount (11);
            r.answerDelayMs = 50;
            r.answersToDrop[0x7c] = 3 * lostRounds;
        },
        [this] { return countRequests() == 1; });

    dialog = std::make_unique<PresetTreeView_Window> (fileOf (4), ringBank(), undo());
    ComponentSnapshot shown (*dialog, 350, 550);
    const auto note = [this] { return dialog->note.isVisible() ? dialog->note.getText() : juce::String(); };
    const juce::String fits = "A ring holds 12 presets: only ";

    // The ring does not tell its count, round after round: no place is known to be free.
    for (int round = 1; round <= lostRounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        ASSERT_TRUE (timers.runUntil ([&] { return countRequests() == 3 * round; }, 60000));
        runPendingMessages();
        EXPECT_EQ (note(), fits + "0 of the 4 ticked fit, as Zerra 1 has not said yet how many it holds");

        if (round == 1)
            shown.save ("main/import-note-count-not-told");
    }

    // Then it does: one place is free, and the note follows each preset read.
    juce::StringArray notes;
    ASSERT_TRUE (timers.runUntil (
        [&]
        {
            if (notes.isEmpty() || notes[notes.size() - 1] != note())
                notes.add (note());

            if (notes.size() == 3)
                shown.save ("main/import-note-being-read");

            return ringBank().getNumChildren() == 11 && ! (bool) ringBank()[ID::is_being_read] && notes.size() > 1
                   && ! notes[notes.size() - 1].contains (", as");
        },
        60000));

    juce::StringArray expected { fits + "0 of the 4 ticked fit, as Zerra 1 has not said yet how many it holds" };
    for (int unread = 11; unread >= 1; --unread)
        expected.add (fits + "1 of the 4 ticked fit, as " + juce::String (unread)
                      + (unread == 1 ? " place holds a preset" : " places hold presets") + " still being read");
    expected.add (fits + "1 of the 4 ticked fit");
    EXPECT_EQ (notes.joinIntoString ("\n"), expected.joinIntoString ("\n"));

    // OK takes the first and names the three left out.
    const auto warningsBefore = alerts->warnings.size();
    shown.click (dialog->okButton);
    runPendingMessages();
    EXPECT_EQ (ringBank().getNumChildren(), 12);
    expectRefusal ("\"File 1\", \"File 2\" and \"File 3\" are not added", warningsBefore, {});
    EXPECT_TRUE (timers.runUntil ([this] { return ringHoldsTheTree(); }, 5000)) << storedPresetsDiffer (ring (1), ringBank());
}
