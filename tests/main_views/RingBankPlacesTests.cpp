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
        dialog = std::make_unique<PresetTreeView_Window> (file, ringBank());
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
        std::function<juce::String()> add; // returns the preset refused ("" for none)
    };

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
                  return name;
              } },
            { "new preset", [this]
              {
                  snapshot->click (sidebar->getNewPresetButton());
                  step();
                  return juce::String (Schema::newPresetDisplayName);
              } },
            { "a preset dragged in from the import dialog", [this, shown]
              {
                  // Dropped far from the preset selected in the sidebar, which a drop there would move.
                  dialog = std::make_unique<PresetTreeView_Window> (fileOf (1), ringBank());
                  const auto selected = ringBank().indexOf (ringBank().getChildWithProperty (ID::id, ringBank()[ID::selected_id]));
                  const auto y = selected < shown() / 2 ? (shown() - 1) * 25 + 20 : 4;
                  tree().getTreeView().itemDropped ({ ID::PRESET.toString(), &dialog->treeView, { 40, y } });
                  step();
                  return juce::String();
              } },
            { "import", [this]
              {
                  EXPECT_EQ (importFile (fileOf (3)), "A ring holds 12 presets: only 0 of the 3 ticked fit");
                  return juce::String();
              } },
            { "undo of a delete after an import filled its place", [this, shown]
              {
                  const auto row = std::min (4, shown() - 1);
                  const auto name = Util::getPresetName (ringBank().getChild (row));
                  deleteRow (row);
                  importFile (fileOf (1));
                  undo().undo();
                  step();
                  return name;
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
                  return name;
              } },
        };
    }

    /** After an add: the refusal of the preset named was told once ("" for none) and said what it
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
        EXPECT_TRUE (warning.message.startsWith ("A ring holds 12 presets, and the bank of Zerra 1 is full: \"" + refused
                                                 + "\" is not added."))
            << warning.message;
        EXPECT_EQ (warning.message.contains ("The ring also holds presets"), unshown.isNotEmpty()) << warning.message;
        EXPECT_TRUE (warning.message.contains (unshown)) << warning.message;
        EXPECT_TRUE (warning.message.endsWith ("Delete one of its presets first.")) << warning.message;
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
/** The sidebar over a ring whose twelve stored presets are read slowly, the link's timers on a clock
    the test moves: the bank shows three of them while the rest are still read, the clock standing
    still while the test adds (or, with the parameter true, after the ring stopped answering the fourth
    read and the reading was given up). */
class UnreadRingBankTest
    : public RingBankPlacesTest
    , public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        RingProcessorTest::SetUp();
        remakeProcessor (2, timers);
        installSynthesizerBank();
        ASSERT_TRUE (timers.runUntil ([this] { return remembered().getNumChildren() == 2; }));

        ring (1).setStoredPresetCount (12);
        ring (1).answerDelayMs = 50;
        ring (1).fetchAnswersLeft = givenUp() ? 3 : -1;
        LogCapture log;
        entryOf (1).setProperty (ID::autoconnect, true, nullptr);
        ASSERT_TRUE (timers.runUntil ([&] {
            return ringBank().getNumChildren() == 3 && (! givenUp() || log.contains ("Ring bank: reading ends"));
        }));
        showSidebar();
    }

    bool givenUp() const { return GetParam(); }

    // Each attempt goes through the views as a person makes it, at a person's pace; the model's paths
    // are tried twenty times each in the ring connection's tests.
    static constexpr int attempts = 3;

    /** Lets the edits made go to the ring (a read in progress goes on meanwhile): true once the ring
        holds the presets the bank shows, then its own presets not read, twelve in all. */
    bool ringTakesTheEdits()
    {
        const auto theRest = [this] { return cannedPresets (ringBank().getNumChildren() + 1, 12); };
        const auto kept = timers.runUntil ([&] { return storedPresetsDiffer (ring (1), ringBank(), theRest()).empty(); }, 5000);
        EXPECT_EQ (storedPresetsDiffer (ring (1), ringBank(), theRest()), "");
        return kept;
    }

    ManualTimers timers;
};
} // namespace

// While a ring's full bank was still read, or after its reading had been given up, the bank counted
// only the presets read: each of these adds was taken, and the ring made room for it by dropping its
// last stored preset, which had not been read.
TEST_P (UnreadRingBankTest, EveryWayOfAddingAPresetCountsThePresetsTheRingHoldsUnread)
{
    const juce::String unshown = givenUp() ? "The ring also holds presets that could not be read."
                                           : "The ring also holds presets that are still being read.";

    for (const auto& c : addingPaths())
    {
        for (int attempt = 1; attempt <= attempts; ++attempt)
        {
            SCOPED_TRACE (std::string (c.name) + ", attempt " + std::to_string (attempt));
            EXPECT_EQ ((bool) ringBank()[ID::is_being_read], ! givenUp());
            EXPECT_EQ (Model::Bank (ringBank()).getFreePlaces(), 0);
            const auto shown = ringBank().getNumChildren();
            const auto warningsBefore = alerts->warnings.size();

            const auto refused = c.add();

            EXPECT_EQ (ringBank().getNumChildren(), shown);
            expectRefusal (refused, warningsBefore, unshown);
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
