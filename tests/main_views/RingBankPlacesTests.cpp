// A ring's own bank shown in the sidebar over the real processor, with a simulated ring in slot A that
// stores twelve presets: every way of adding a preset stops at the ring's twelve places, says so, and
// the ring keeps the tree's presets, byte for byte.

#include "views/main/PresetImportDialog.h"
#include "views/main/PresetTreeView.h"
#include "views/main/SidebarView.h"

#include "MainViewTest.h"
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
    struct Case
    {
        const char* name;
        std::function<juce::String()> add; // returns the preset refused ("" for none)
    };

    const Case cases[] {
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
        { "a preset dragged in from the import dialog", [this]
          {
              // Dropped far from the preset selected in the sidebar, which a drop there would move.
              dialog = std::make_unique<PresetTreeView_Window> (fileOf (1), ringBank());
              const auto selected = ringBank().indexOf (ringBank().getChildWithProperty (ID::id, ringBank()[ID::selected_id]));
              const auto y = selected < 6 ? 11 * 25 + 20 : 4;
              tree().getTreeView().itemDropped ({ ID::PRESET.toString(), &dialog->treeView, { 40, y } });
              step();
              return juce::String();
          } },
        { "import", [this]
          {
              EXPECT_EQ (importFile (fileOf (3)), "A ring holds 12 presets: only 0 of the 3 ticked fit");
              return juce::String();
          } },
        { "undo of a delete after an import filled its place", [this]
          {
              const auto name = Util::getPresetName (ringBank().getChild (4));
              deleteRow (4);
              importFile (fileOf (1));
              undo().undo();
              step();
              return name;
          } },
        { "redo of a duplicate after an import filled its place", [this]
          {
              deleteRow (0);
              const auto name = Util::getPresetName (ringBank().getChild (6));
              duplicateRow (6);
              EXPECT_EQ (ringBank().getNumChildren(), 12) << "a free place takes the copy";
              undo().undo();
              step();
              importFile (fileOf (1));
              undo().redo();
              step();
              return name;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_EQ (ringBank().getNumChildren(), 12);
        const auto warningsBefore = alerts->warnings.size();
        const auto order = ringBank().createCopy();

        const auto refused = c.add();

        EXPECT_EQ (ringBank().getNumChildren(), 12);
        EXPECT_TRUE (pumpUntil ([this] { return ringHoldsTheTree(); }, 5000));
        EXPECT_EQ (storedPresetsDiffer (ring (1), ringBank()), "");

        if (refused.isEmpty())
        {
            EXPECT_EQ (alerts->warnings.size(), warningsBefore);
            EXPECT_TRUE (ringBank().isEquivalentTo (order)) << "nothing moved";
        }
        else
        {
            ASSERT_EQ (alerts->warnings.size(), warningsBefore + 1);
            EXPECT_EQ (alerts->warnings.back().title, "Ring bank full");
            EXPECT_TRUE (alerts->warnings.back().message.contains ("A ring holds 12 presets"));
            EXPECT_TRUE (alerts->warnings.back().message.contains ("\"" + refused + "\" is not added"))
                << alerts->warnings.back().message;
        }

        undo().clearUndoHistory();
    }

    snapshot->save ("main/ring-bank-full");
}
