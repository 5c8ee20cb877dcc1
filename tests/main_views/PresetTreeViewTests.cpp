#include "views/main/HeaderView.h"
#include "views/main/MainView.h"
#include "views/main/PresetTreeView.h"

#include "model/Bank.h"
#include "model/NewPreset.h"
#include "platform/InputClock.h"
#include "vocabulary/TreeHelpers.h"

#include "MainViewTest.h"
#include "RealPointer.h"
#include "WindowManagerAtoms.h"
#include "WrappingDisplay.h"

#include <cmath>
#include <functional>
#include <optional>

namespace
{
using namespace main_views_test;
using Source = juce::MouseInputSource;

class PresetTreeViewTest : public MainViewTest
{
protected:
    PresetTreeView& makeTree (int presets)
    {
        useBankOf (presets);
        return makeView<PresetTreeView> (bank(), undo());
    }

    /** A tree over a bank of n presets without instruments ("Preset 1" and on), the first selected,
        with an empty undo history. */
    PresetTreeView& makePlainTree (int presets)
    {
        auto presetBank = bank();

        while (presetBank.getNumChildren() > 0)
            presetBank.removeChild (0, nullptr);

        for (int i = 0; i < presets; ++i)
        {
            juce::ValueTree preset (ID::PRESET);
            preset.setProperty (ID::id, juce::Uuid().toString().removeCharacters ("-"), nullptr);
            preset.setProperty (ID::custom_preset_name, "Preset " + juce::String (i + 1), nullptr);
            presetBank.appendChild (preset, nullptr);
        }

        presetBank.setProperty (ID::selected_id, idAt (0), nullptr);
        runPendingMessages();
        undo().clearUndoHistory();
        return makeView<PresetTreeView> (presetBank, undo());
    }

    /** Whether the row of the preset at index i lies wholly inside the part of the tree shown. */
    bool rowInView (PresetTreeView& tree, int i)
    {
        auto* item = tree.getItemFor (bank().getChild (i));
        const auto area = item != nullptr ? item->getItemPosition (true) : juce::Rectangle<int>();
        return item != nullptr && area.getY() >= 0
               && area.getBottom() <= tree.getTreeView().getViewport()->getViewHeight();
    }

    /** The row component of the preset at index i (its row must be showing). */
    PresetTreeView::Preset::ContentComponent& row (PresetTreeView& tree, int i)
    {
        auto* item = tree.getItemFor (bank().getChild (i));
        EXPECT_NE (item, nullptr);
        auto* content = item != nullptr ? item->getRow() : nullptr;
        EXPECT_NE (content, nullptr);
        return *content;
    }

    /** Whether a row's name starts after its painted number ("10. " is wider than "9. "). */
    static bool nameClearsNumber (PresetTreeView::Preset::ContentComponent& content)
    {
        const auto number = content.getNumberText();
        const auto width = (int) std::ceil (content.nameLabel.getFont().getStringWidthFloat (number));
        return content.nameLabel.getX() >= 10 + width;
    }

    /** Drops the selected preset at a y position of the tree, as the tree does at the end of a drag. */
    static void dropAt (PresetTreeView& presetTree, int y)
    {
        auto& tree = presetTree.getTreeView();
        tree.itemDropped ({ ID::PRESET.toString(), &tree, { 40, y } });
        runPendingMessages();
    }

    /** A new preset at the top of the bank: every row moves one down. */
    void addPresetAbove()
    {
        juce::ValueTree preset (ID::PRESET);
        preset.setProperty (ID::id, juce::Uuid().toString().removeCharacters ("-"), nullptr);
        preset.setProperty (ID::custom_preset_name, "Arrived", nullptr);
        bank().addChild (preset, 0, nullptr);
        runPendingMessages();
        undo().clearUndoHistory();
    }

    /** Presses and releases the left button over a point of a component, stamped as made at `time`
        (on the clock the mouse events carry, InputClock), and moves the mouse between by `moveBy` in
        steps (a drag when far enough). */
    static void pressAt (juce::Component& target, juce::Point<int> local, juce::int64 time,
                         juce::Point<int> moveBy = {})
    {
        auto* peer = target.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto position = peer->globalToLocal (target.localPointToGlobal (local).toFloat());
        const juce::ModifierKeys down (juce::ModifierKeys::leftButtonModifier);

        peer->handleMouseEvent (Source::InputSourceType::mouse, position, {}, Source::defaultPressure,
                                Source::defaultOrientation, time);
        peer->handleMouseEvent (Source::InputSourceType::mouse, position, down, Source::defaultPressure,
                                Source::defaultOrientation, time + 5);

        for (int i = 1; i <= 10 && moveBy != juce::Point<int>(); ++i)
            peer->handleMouseEvent (Source::InputSourceType::mouse, position + moveBy.toFloat() * ((float) i / 10.0f),
                                    down, Source::defaultPressure, Source::defaultOrientation, time + 5 + 10 * i);

        peer->handleMouseEvent (Source::InputSourceType::mouse, position + moveBy.toFloat(), {},
                                Source::defaultPressure, Source::defaultOrientation, time + 120);
        runPendingMessages();
        pumpUntil ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); });
    }
};
} // namespace

TEST_F (PresetTreeViewTest, SelectingARowWritesSelectedIdOnceAndUndoMovesTheSelectionBack)
{
    auto& tree = makeTree (4);
    auto snapshot = show (tree, 240, 200);
    PropertyWrites writes (bank(), ID::selected_id);

    snapshot.click (row (tree, 2), juce::Point<int> { 20, 12 });

    EXPECT_EQ (selectedId(), idAt (2));
    EXPECT_EQ (writes.count, 1) << "only the newly selected row writes";
    EXPECT_TRUE (tree.getItemFor (bank().getChild (2))->isSelected());
    EXPECT_EQ (tree.getTreeView().getNumSelectedItems(), 1);
    EXPECT_TRUE (undo().canUndo());

    undo().undo();
    runPendingMessages();
    EXPECT_EQ (selectedId(), idAt (0));
    EXPECT_TRUE (tree.getItemFor (bank().getChild (0))->isSelected());
    EXPECT_EQ (tree.getTreeView().getNumSelectedItems(), 1);
}

TEST_F (PresetTreeViewTest, ASelectionMadeElsewhereMovesTheRowWithoutWritingBack)
{
    auto& tree = makeTree (4);
    auto snapshot = show (tree, 240, 200);
    PropertyWrites writes (bank(), ID::selected_id);

    bank().setProperty (ID::selected_id, idAt (3), nullptr); // a ring's next-preset button, say
    runPendingMessages();

    EXPECT_EQ (writes.count, 1);
    EXPECT_TRUE (tree.getItemFor (bank().getChild (3))->isSelected());
    EXPECT_FALSE (tree.getItemFor (bank().getChild (0))->isSelected());
    EXPECT_FALSE (undo().canUndo());
}

TEST_F (PresetTreeViewTest, BuildingTheTreeWritesNothing)
{
    useBankOf (5);
    bank().getChild (1).setProperty (ID::mappings_visible_in_sidebar, true, nullptr);
    undo().clearUndoHistory();
    PropertyWrites writes (bank(), ID::mappings_visible_in_sidebar);

    auto& tree = makeView<PresetTreeView> (bank(), undo());
    auto snapshot = show (tree, 240, 300);

    EXPECT_EQ (writes.count, 0);
    EXPECT_FALSE (undo().canUndo());
    EXPECT_TRUE (tree.getItemFor (bank().getChild (1))->isOpen());
    EXPECT_FALSE (tree.getItemFor (bank().getChild (0))->isOpen());
}

// The insert index is the drop position among the rows, counting the dragged preset's own row.
TEST_F (PresetTreeViewTest, ReorderingByDragFollowsTheInsertIndexAndIsOneUndoStep)
{
    struct Case
    {
        int from, insertIndex;
        std::vector<int> order;
    };

    const Case cases[] = {
        { 0, 2, { 1, 0, 2 } }, // between P1 and P2
        { 0, 3, { 1, 2, 0 } }, // below P2
        { 2, 0, { 2, 0, 1 } }, // above P0
        { 1, 1, { 0, 1, 2 } }, // own top edge
        { 1, 2, { 0, 1, 2 } }, // own bottom edge
        { 2, 1, { 0, 2, 1 } }, // up between P0 and P1
        { 1, 3, { 0, 2, 1 } }, // down to the end
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + juce::String (c.insertIndex));
        auto& tree = makeTree (3);
        auto snapshot = show (tree, 240, 150);
        const auto before = presetIds();

        // The mouse goes down on the dragged row (which selects it), then the row is dropped: y in the
        // upper part of row i drops at index i, below the last row at the end.
        snapshot.click (row (tree, c.from), juce::Point<int> { 20, 12 });
        undo().clearUndoHistory();
        dropAt (tree, c.insertIndex < 3 ? c.insertIndex * 25 + 4 : 3 * 25 + 20);

        juce::StringArray expected;
        for (auto i : c.order)
            expected.add (before[i]);

        EXPECT_EQ (presetIds().joinIntoString (" "), expected.joinIntoString (" "));

        for (int i = 0; i < 3; ++i)
        {
            auto* shown = dynamic_cast<PresetTreeView::Preset*> (tree.getTreeView().getItemOnRow (i));
            ASSERT_NE (shown, nullptr);
            EXPECT_EQ (shown->getNode(), bank().getChild (i)) << "the rows follow the order";
            EXPECT_EQ (row (tree, i).getNumberText(), juce::String (i + 1) + ". ");
            EXPECT_EQ (row (tree, i).getParentComponent()->getY(), i * 25);
        }

        const auto moved = expected != before;
        EXPECT_EQ (undo().canUndo(), moved);

        if (moved)
        {
            undo().undo();
            runPendingMessages();
            EXPECT_EQ (presetIds().joinIntoString (" "), before.joinIntoString (" "));
            EXPECT_FALSE (undo().canUndo()) << "one step";
        }
    }
}

TEST_F (PresetTreeViewTest, APresetDraggedWithTheMouseMovesDown)
{
    auto& tree = makeTree (3);
    auto snapshot = show (tree, 240, 150);
    const auto before = presetIds();

    // From the first row's name to the upper part of the third row: between P1 and P2.
    dragThroughWindow (row (tree, 0), { 40, 12 }, tree.getTreeView(), { 40, 2 * 25 + 4 });

    const juce::StringArray expected { before[1], before[0], before[2] };
    EXPECT_EQ (presetIds().joinIntoString (" "), expected.joinIntoString (" "));
    EXPECT_EQ (selectedId(), before[0]) << "the dragged preset is the selected one";
}

// A reorder that the undo history does not know of would make the undo of an earlier duplicate remove
// the preset that now sits where the copy was put.
TEST_F (PresetTreeViewTest, UndoAfterAReorderRemovesTheDuplicateNotItsNeighbour)
{
    auto& tree = makeTree (3);
    auto snapshot = show (tree, 240, 150);
    const auto before = presetIds();

    tree.getItemFor (bank().getChild (0))->duplicate(); // copy of P0 at index 1
    undo().beginNewTransaction();
    runPendingMessages();
    ASSERT_EQ (bank().getNumChildren(), 4);
    const auto copyId = idAt (1);

    snapshot.click (row (tree, 3), juce::Point<int> { 20, 12 });
    dropAt (tree, 4); // P2 to the top
    ASSERT_EQ (idAt (0), before[2]);

    while (undo().canUndo())
        undo().undo();

    runPendingMessages();
    EXPECT_EQ (presetIds().joinIntoString (" "), before.joinIntoString (" "));
    EXPECT_FALSE (presetIds().contains (copyId));
}

TEST_F (PresetTreeViewTest, DuplicateFromThePopUpMenuInsertsACopyAfterTheRow)
{
    auto& tree = makeTree (4);
    auto snapshot = show (tree, 240, 200);
    const auto original = bank().getChild (1);
    const auto before = presetIds();

    rightClick (row (tree, 1), { 30, 12 });
    ASSERT_TRUE (chooseMenuRow (0));

    ASSERT_EQ (bank().getNumChildren(), 5);
    const auto copy = bank().getChild (2);
    EXPECT_NE (copy[ID::id].toString(), original[ID::id].toString());
    EXPECT_EQ (copy[ID::id].toString().length(), 32);
    EXPECT_TRUE (copy[ID::id].toString().containsOnly ("0123456789abcdef"));
    EXPECT_EQ (Util::getPresetName (copy), Util::getPresetName (original));
    EXPECT_EQ (copy.getNumChildren(), original.getNumChildren());
    EXPECT_TRUE (copy.getChildWithName (ID::MAPPING).isEquivalentTo (original.getChildWithName (ID::MAPPING)));
    EXPECT_TRUE (tree.getItemFor (copy) != nullptr);

    undo().undo();
    runPendingMessages();
    EXPECT_EQ (presetIds().joinIntoString (" "), before.joinIntoString (" "));
}

// The menu answers after its row may have gone (the preset deleted meanwhile, by a ring's button or an
// undo): the answer then does nothing, and never reaches the deleted row.
TEST_F (PresetTreeViewTest, ADuplicateChosenAfterThePresetWentAwayDoesNothing)
{
    auto& tree = makeTree (4);
    auto snapshot = show (tree, 240, 200);

    rightClick (row (tree, 1), { 30, 12 });
    ASSERT_TRUE (pumpUntil ([] { return ComponentSnapshot::findOpenPopupMenu() != nullptr; }));
    bank().removeChild (1, nullptr);
    runPendingMessages();
    const auto after = presetIds();

    ASSERT_TRUE (chooseMenuRow (0));
    EXPECT_EQ (presetIds().joinIntoString (" "), after.joinIntoString (" "));
}

TEST_F (PresetTreeViewTest, DeleteButtonRemovesThePresetAndUndoBringsItBack)
{
    auto& tree = makeTree (4);
    auto snapshot = show (tree, 240, 200);
    const auto before = presetIds();

    snapshot.click (row (tree, 2), juce::Point<int> { 20, 12 });
    snapshot.click (row (tree, 2).deleteButton);

    EXPECT_EQ (bank().getNumChildren(), 3);
    EXPECT_FALSE (presetIds().contains (before[2]));

    undo().undo();
    runPendingMessages();
    EXPECT_EQ (presetIds().joinIntoString (" "), before.joinIntoString (" "));
    EXPECT_NE (tree.getItemFor (bank().getChild (2)), nullptr);
}

TEST_F (PresetTreeViewTest, RenamingTypesIntoTheSelectedRowAndAnEmptyNameFallsBack)
{
    struct Case
    {
        bool ringHeld;
        juce::String typed, stored;
    };

    const Case cases[] = {
        { false, "Seventeen letters", "Seventeen letters" },
        { true, "Seventeen letters", "Seventeen letter" },
        { true, juce::String::fromUTF8 ("Caf\xc3\xa9 \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"), juce::String::fromUTF8 ("Caf\xc3\xa9 \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9") },
        { false, "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed + (c.ringHeld ? " (ring)" : ""));
        useBankOf (3);
        auto presets = bank();

        if (c.ringHeld)
        {
            auto ring = connectRing (0, "Ring");
            auto ringBank = ring.getChildWithName (ID::PRESET_BANK);
            ringBank.appendChild (bank().getChild (0).createCopy(), nullptr);
            ringBank.setProperty (ID::selected_id, ringBank.getChild (0)[ID::id], nullptr);
            runPendingMessages();
            undo().clearUndoHistory();
            presets = ringBank;
        }

        auto& tree = makeView<PresetTreeView> (presets, undo());
        auto snapshot = show (tree, 240, 150);
        auto* item = tree.getItemFor (presets.getChild (0));
        ASSERT_NE (item, nullptr);
        auto& content = *item->getRow();

        // Two clicks on the selected row's name start its editor.
        snapshot.click (content.nameLabel, juce::Point<int> { 10, 12 });
        snapshot.click (content.nameLabel, juce::Point<int> { 10, 12 });
        auto* editor = content.nameLabel.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);

        editor->selectAll();
        editor->insertTextAtCaret (c.typed);
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        runPendingMessages();

        const auto preset = presets.getChild (0);

        if (c.stored.isEmpty())
        {
            EXPECT_FALSE (preset.hasProperty (ID::custom_preset_name));
            EXPECT_EQ (content.nameLabel.getText(), Util::getPresetName (preset));
        }
        else
        {
            EXPECT_EQ (preset[ID::custom_preset_name].toString(), c.stored);
            EXPECT_EQ (content.nameLabel.getText(), c.stored);
        }

        EXPECT_TRUE (undo().canUndo());
        snapshot.moveMouseAway();
    }
}

TEST_F (PresetTreeViewTest, ExpandingShowsAFunctionLinePerMappingAndCollapsingRemovesThem)
{
    auto& tree = makeTree (5);
    auto snapshot = show (tree, 240, 400);
    const auto preset = bank().getChild (1);
    const auto mappings = Model::Preset (preset).getNumMappings();
    ASSERT_GT (mappings, 0);
    auto* item = tree.getItemFor (preset);
    const auto rowsBefore = tree.getTreeView().getNumRowsInTree();

    item->setOpen (true); // the tree opens the row

    EXPECT_TRUE (static_cast<bool> (preset[ID::mappings_visible_in_sidebar]));
    EXPECT_EQ (item->getNumSubItems(), mappings);
    EXPECT_EQ (tree.getTreeView().getNumRowsInTree(), rowsBefore + mappings);
    EXPECT_EQ (item->getSubItem (0)->getItemHeight(), 25);
    EXPECT_TRUE (undo().canUndo());

    // A click on a function line selects its preset, once the opened row has been painted: a press
    // before that is one the user made without seeing the new rows, which the tree ignores.
    snapshot.pump (100);
    auto position = item->getSubItem (0)->getItemPosition (true);
    snapshot.click (tree.getTreeView(), position.getCentre());
    EXPECT_EQ (selectedId(), preset[ID::id].toString());
    snapshot.moveMouseAway();
    snapshot.save ("main/preset-tree");

    // Undo folds the row again (the row follows its stored state).
    undo().undo(); // the selection
    undo().undo(); // the expansion
    runPendingMessages();
    EXPECT_FALSE (static_cast<bool> (preset[ID::mappings_visible_in_sidebar]));
    EXPECT_FALSE (item->isOpen());
    EXPECT_EQ (tree.getTreeView().getNumRowsInTree(), rowsBefore);
}

TEST_F (PresetTreeViewTest, FunctionLinesShowTheParameterElseTheCustomName)
{
    struct Case
    {
        juce::NamedValueSet properties;
        juce::String text;
    };

    const Case cases[] = {
        { { { ID::parameter_name, "Cutoff" }, { ID::custom_mapping_name, "Mine" } }, "Cutoff" },
        { { { ID::custom_mapping_name, "Mine" } }, "Mine" },
        { {}, "" },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree node (ID::MAPPING);
        node.setProperty (ID::type, 16, nullptr);

        for (const auto& property : c.properties)
            node.setProperty (property.name, property.value, nullptr);

        PresetTreeView::Mapping line (node, undo());
        EXPECT_EQ (line.getLineText(), c.text);
    }
}

TEST_F (PresetTreeViewTest, ArrowKeysAreLeftToTheWindowAndNarrowRowsShowOnlyTheirNumber)
{
    auto& tree = makeTree (3);
    auto snapshot = show (tree, 240, 150);

    EXPECT_FALSE (tree.getTreeView().keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (selectedId(), idAt (0));

    snapshot.setSize (40, 150);
    EXPECT_FALSE (row (tree, 0).nameLabel.isVisible());
    EXPECT_FALSE (row (tree, 0).deleteButton.isVisible());
}

// The periodic save writes each hosted instrument's state into its PLUGIN node, every few seconds while
// a ring moves a parameter. An open name field stays open through that, and a click elsewhere keeps
// what was typed, as an undo step of its own.
TEST_F (PresetTreeViewTest, ARenameSurvivesTheInstrumentStateBeingSavedAndCommitsWhenTheFocusMoves)
{
    auto& tree = makeTree (3);
    auto snapshot = show (tree, 240, 150);
    auto preset = bank().getChild (0);
    auto plugin = preset.getChildWithName (ID::PLUGIN);
    ASSERT_TRUE (plugin.isValid()) << "the default bank's presets host an instrument";
    const auto before = Util::getPresetName (preset);
    auto& content = row (tree, 0);

    snapshot.click (content.nameLabel, juce::Point<int> { 10, 12 });
    snapshot.click (content.nameLabel, juce::Point<int> { 10, 12 });
    auto* editor = content.nameLabel.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->selectAll();
    editor->insertTextAtCaret ("My Lead");

    for (const auto* saved : { "c2F2ZWQgb25jZQ==", "c2F2ZWQgdHdpY2U=" })
    {
        plugin.setProperty (ID::state, saved, nullptr);
        runPendingMessages();
        ASSERT_EQ (content.nameLabel.getCurrentTextEditor(), editor) << "the field stays open";
        EXPECT_EQ (editor->getText(), "My Lead");
    }

    snapshot.save ("main/preset-tree-renaming");
    snapshot.click (row (tree, 2), juce::Point<int> { 20, 12 });

    EXPECT_EQ (content.nameLabel.getCurrentTextEditor(), nullptr);
    EXPECT_EQ (preset[ID::custom_preset_name].toString(), "My Lead");
    EXPECT_EQ (content.nameLabel.getText(), "My Lead");
    EXPECT_EQ (selectedId(), idAt (2)) << "the click went on to select its row";

    ASSERT_TRUE (undo().undo());
    EXPECT_EQ (selectedId(), idAt (0));
    EXPECT_EQ (preset[ID::custom_preset_name].toString(), "My Lead");
    ASSERT_TRUE (undo().undo());
    EXPECT_EQ (Util::getPresetName (preset), before);
    EXPECT_FALSE (undo().canUndo());
    runPendingMessages();
    EXPECT_EQ (content.nameLabel.getText(), before);
}

// Numbers grow from one digit to two as presets are duplicated or dragged: every row keeps its name
// clear of its number, and the header bar follows the place of the preset it shows.
TEST_F (PresetTreeViewTest, RowsAndTheHeaderFollowThePresetsPlacesAfterADuplicateAndADrag)
{
    useBankOf (10);
    root().setProperty (ID::analytics_enabled, false, nullptr);
    root().setProperty (ID::sidebar_visible, true, nullptr);
    root().removeProperty (ID::bluetooth_overlay_visible, nullptr);
    root().removeProperty (ID::bluetooth_status, nullptr);
    auto myLead = bank().getChild (1);
    myLead.setProperty (ID::custom_preset_name, "My Lead", nullptr);
    runPendingMessages();
    undo().clearUndoHistory();

    auto& main = makeView<MainView> (*processor, root(), undo());
    ComponentSnapshot snapshot (main, 830, 670);
    auto& tree = main.getSidebar().getPresetTree();

    const auto expectPlaces = [&] (const char* when, const juce::ValueTree& current, const juce::String& name)
    {
        SCOPED_TRACE (when);
        snapshot.pump();

        for (int i = 0; i < bank().getNumChildren(); ++i)
        {
            EXPECT_EQ (row (tree, i).getNumberText(), juce::String (i + 1) + ". ");
            EXPECT_TRUE (nameClearsNumber (row (tree, i))) << "row " << i + 1;
        }

        auto& header = main.getHeader();
        const auto number = juce::String (bank().indexOf (current) + 1) + ". ";
        EXPECT_EQ (header.getNode(), current);
        EXPECT_EQ (header.getNumberText(), number);
        EXPECT_EQ (header.getNameLabel().getText(), name);
        const auto font = header.getNameLabel().getFont();
        EXPECT_GE (header.getNameLabel().getX(), 18 + (int) std::ceil (font.getStringWidthFloat (number)));
    };

    // The first preset duplicated from its pop-up menu: the copy comes second and is the current preset,
    // and the ninth becomes the tenth.
    const auto first = Util::getPresetName (bank().getChild (0));
    rightClick (row (tree, 0), { 30, 12 });
    ASSERT_TRUE (chooseMenuRow (0));
    ASSERT_EQ (bank().getNumChildren(), 11);
    expectPlaces ("after the duplicate", bank().getChild (1), first);
    snapshot.save ("main/rows-after-duplicate");

    // "My Lead", third now, dragged down to the fifth place (the press selects it), then to the end.
    pumpMessages (juce::MouseEvent::getDoubleClickTimeout() + 50);
    dragThroughWindow (row (tree, 2), { 40, 12 }, tree.getTreeView(), { 40, 5 * 25 + 4 });
    ASSERT_EQ (bank().indexOf (myLead), 4);
    expectPlaces ("after a drag", myLead, "My Lead");

    pumpMessages (juce::MouseEvent::getDoubleClickTimeout() + 50);
    dragThroughWindow (row (tree, 4), { 40, 12 }, tree.getTreeView(), { 40, 11 * 25 + 10 });
    ASSERT_EQ (bank().indexOf (myLead), 10);
    expectPlaces ("after a drag to the end", myLead, "My Lead");
    snapshot.save ("main/rows-after-drag");
}

// A press of the mouse that waited in the window system's queue while the rows moved (a bank put in
// place, a preset added above) was aimed at what the tree showed before; applied to whatever row lay
// there then, it selected, deleted or dragged another preset.
TEST_F (PresetTreeViewTest, APressMadeBeforeTheRowsMovedSelectsDeletesAndDragsNothing)
{
    if (! tessel::test::hasDisplay())
        GTEST_SKIP() << "needs an X display";

    auto& tree = makeTree (4);
    auto snapshot = show (tree, 240, 200);

    // The press is made while the third row shows the third preset; the rows move before it is handled.
    // (A press stamped a fifth of a second before the rows move, on the clock the mouse events carry:
    // the clock's millisecond steps leave no doubt about which came first.)
    const auto aimed = InputClock::now().toMilliseconds() - 200;
    const auto aimedAt = idAt (2);
    addPresetAbove();
    const auto selected = selectedId();
    const auto order = presetIds();
    ASSERT_NE (idAt (2), aimedAt);

    // The delete button now shown there (on the selected row, moved down from the top).
    auto& selectedRow = row (tree, bank().indexOf (bank().getChildWithProperty (ID::id, selected)));
    ASSERT_TRUE (selectedRow.deleteButton.isVisible());
    pressAt (selectedRow.deleteButton, selectedRow.deleteButton.getLocalBounds().getCentre(), aimed);
    EXPECT_EQ (presetIds(), order) << "nothing deleted";

    pressAt (row (tree, 2), { 20, 12 }, aimed);
    EXPECT_EQ (selectedId(), selected) << "the row now there is not selected";
    EXPECT_FALSE (undo().canUndo());
    EXPECT_EQ (tree.getTreeView().getNumSelectedItems(), 1);
    EXPECT_TRUE (tree.getItemFor (bank().getChildWithProperty (ID::id, selected))->isSelected());

    // A drag from the third row to the bottom.
    pressAt (row (tree, 2), { 20, 12 }, aimed, { 0, 60 });
    EXPECT_EQ (presetIds(), order) << "nothing moved";
    EXPECT_FALSE (undo().canUndo());

    // A press made now is the user's own, at what is shown now.
    pressAt (row (tree, 2), { 20, 12 }, tessel::test::pressTimeNow());
    EXPECT_EQ (selectedId(), idAt (2));
    EXPECT_TRUE (undo().canUndo());
    snapshot.save ("main/preset-tree-after-a-stale-press");
}

// The rule a press is weighed by, on the display's clock: whole milliseconds in 32 bits, which the
// framework moves by an offset fixed at the first event. A press stamped in the millisecond of the
// rows' move was made as they moved, at the rows as they were; it counted as made after the move, so
// on a fast machine a press that waited while a preset came in above selected the row that came
// under it.
TEST (PresetTreePressRule, APressStampedAtTheMovesMillisecondOrEarlierWasAimedAtTheRowsAsTheyWere)
{
    constexpr juce::int64 wrap = 0x100000000; // the display's clock goes round from 2^32 - 1 ms to 0
    constexpr juce::int64 offset = 1700000000000; // the framework's offset, fixed at the first event
    constexpr double day = 24.0 * 60 * 60 * 1000;

    struct Case
    {
        const char* what;
        juce::int64 press, move; // on the display's clock
        double sinceMove;        // ms from the move to the press's weighing, on the monotonic counter
        bool beforeMove;         // the press was aimed at the rows as they were
        bool clockBefore;        // InputClock::isBefore (press, move)
    };

    const Case cases[] = {
        { "a millisecond before", 5000, 5001, 0.5, true, true },
        { "seconds before (a press that waited in the queue)", 1000, 9000, 0.5, true, true },
        { "the same millisecond", 5000, 5000, 0.0, true, false },
        { "the same millisecond, weighed later", 5000, 5000, 900.0, true, false },
        { "a millisecond after", 5001, 5000, 1.0, false, false },
        { "seconds after", 9000, 1000, 8000.0, false, false },
        { "before the clock went round, the move after", wrap - 3, 2, 0.5, true, true },
        { "the last millisecond before the wrap, the move at 0", wrap - 1, 0, 0.5, true, true },
        { "the same millisecond, just before the wrap", wrap - 1, wrap - 1, 0.0, true, false },
        { "the same millisecond, 0 after the wrap", 0, 0, 0.0, true, false },
        { "at 0 after the wrap, the move in the millisecond before it", 0, wrap - 1, 1.0, false, false },
        { "after the clock went round, the move before", 2, wrap - 3, 5.0, false, false },
        { "a move 12 days ago that the clock, gone round, reads as after the press", 1000, 2000, 12 * day, false, true },
        { "a move 12 days ago, in the press's millisecond of the clock gone round", 1000, 1000, 12 * day, false, false },
        { "a move just under 12 days ago, the press 11.9 days after it", 5000 + (juce::int64) (11.9 * day), 5000,
          11.9 * day, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const juce::Time pressedAt (offset + c.press), movedAt (offset + c.move);
        EXPECT_EQ (PresetTreeView::isPressBeforeMove (pressedAt, movedAt, c.sinceMove), c.beforeMove);
        EXPECT_EQ (InputClock::isBefore (pressedAt, movedAt), c.clockBefore) << "strictly before";
        EXPECT_EQ (InputClock::isAtOrBefore (pressedAt, movedAt), c.clockBefore || c.press == c.move);
    }
}

// The same on a real tree: the display, a press, a preset added above and the paint that shows the
// rows where they went can all fall in one millisecond. A press stamped in the millisecond the rows
// moved selects nothing; one stamped a millisecond later is aimed at the rows as they are.
TEST_F (PresetTreeViewTest, APressInTheMillisecondTheRowsMovedSelectsNothingAndOneAMillisecondLaterSelects)
{
    if (! tessel::test::hasDisplay())
        GTEST_SKIP() << "needs an X display";

    auto& tree = makePlainTree (4);
    auto snapshot = show (tree, 240, 200);

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round + 1));
        addPresetAbove();
        pumpMessages (30); // the rows painted where they went, and nothing more to move them
        const auto movedAt = tree.whenRowsMoved().toMilliseconds();
        const auto selected = selectedId();
        const auto aimedAt = idAt (2);

        // pressAt stamps the press 5 ms after the pointer's move there.
        pressAt (row (tree, 2), { 20, 12 }, movedAt - 5);
        EXPECT_EQ (selectedId(), selected) << "the press in the move's millisecond was aimed at the rows as they were";
        ASSERT_EQ (idAt (2), aimedAt);

        pressAt (row (tree, 3), { 20, 12 }, movedAt - 5 + 1);
        EXPECT_EQ (selectedId(), idAt (3)) << "a press a millisecond after the move is aimed at the rows as they are";
    }
}

namespace
{
/** Sets the clock that this process's mouse events are stamped by `behindWall` ms behind the wall
    clock, as it is after the machine slept that long, or ahead of it for a negative time, as after
    the wall clock was set back (by no more than the display's clock has run: it starts at 0 when the
    machine starts). The framework fixes that clock at the first mouse event it handles: this hands
    it a first event stamped so, in a small window away from the pointer, and then reads the time of
    a real click there. Gives how far behind the wall clock the events are then, or nothing when the
    clock could not be set (an earlier event of this process fixed it). */
std::optional<juce::int64> skewEventClock (RealPointer& pointer, juce::int64 behindWall)
{
    struct Probe final : juce::Component
    {
        void mouseMove (const juce::MouseEvent&) override { ++moves; }
        void mouseDown (const juce::MouseEvent& e) override { pressedAt = e.eventTime; }

        int moves = 0;
        std::optional<juce::Time> pressedAt;
    } probe;

    // Away from the pointer, so that showing the window makes no event of the server's own first.
    const auto pointerAt = juce::Desktop::getMousePosition();
    probe.setBounds (pointerAt.x < 300 && pointerAt.y < 300 ? 400 : 0, 0, 40, 40);
    probe.addToDesktop (0);
    probe.setVisible (true);

    if (! pumpUntil ([&] { return probe.getPeer() != nullptr && probe.isShowing(); }))
        return {};

    const auto serverNow = (juce::int64) pointer.serverTime();
    behindWall = juce::jlimit (1000 - serverNow, (juce::int64) 0xffffffff - serverNow - 1000, behindWall);
    pointer.sendMotion (probe.getPeer()->getNativeHandle(), { 5, 5 }, (juce::uint32) (serverNow + behindWall));

    if (! pumpUntil ([&] { return probe.moves > 0; }))
        return {};

    pointer.moveTo (probe.localPointToGlobal (juce::Point<int> { 20, 20 }));
    pointer.pressLeft();
    pointer.releaseLeft();
    pumpUntil ([&] { return probe.pressedAt.has_value(); });
    const auto behind = (juce::Time::getCurrentTime() - probe.pressedAt.value_or (juce::Time())).inMilliseconds();
    pointer.moveTo (probe.localPointToGlobal (juce::Point<int> { 500, 500 }));
    probe.removeFromDesktop();
    runPendingMessages();

    if (std::abs (behind - behindWall) > 60 * 1000)
        return {};

    return behind;
}

/** Moves the real pointer over a point of a component and clicks there (twice for a double-click),
    as a person does at what the tree shows: in a later millisecond of the display's clock than the
    rows' last move (a press in that millisecond, or one made before the moved rows were painted,
    counts as aimed at the rows as they were). */
void realClick (RealPointer& pointer, juce::Component& target, juce::Point<int> local, int clicks = 1)
{
    pointer.moveTo (target.localPointToGlobal (local));

    if (auto* tree = target.findParentComponentOfClass<PresetTreeView>())
    {
        runPendingMessages();
        const auto movedAt = tree->whenRowsMoved();
        pumpUntil ([&] { return ! InputClock::isAtOrBefore (InputClock::now(), movedAt); }, 1000);
    }

    for (int i = 0; i < clicks; ++i)
    {
        pointer.pressLeft();
        pointer.releaseLeft();
    }
}

constexpr juce::int64 threeHours = 3 * 60 * 60 * 1000;

class PresetTreeClockTest
    : public PresetTreeViewTest
    , public ::testing::WithParamInterface<juce::int64>
{
};
} // namespace

// The mouse events carry the display's time, whose clock stops while the machine sleeps and is not
// set back with the wall clock. The rows' moves were timed by the wall clock: after a sleep, every
// press for as long as the sleep had lasted counted as made before the rows moved (nothing could be
// selected, renamed or deleted), and with the wall clock set back, a press that waited behind a move
// counted as made after it and selected the row that had come under it.
TEST_P (PresetTreeClockTest, APressIsTimedByTheClockOfTheMouseEventsWhateverTheWallClockSays)
{
    if (! tessel::test::hasDisplay())
        GTEST_SKIP() << "needs an X display";

    RealPointer pointer;
    ASSERT_TRUE (pointer) << "needs the XTEST extension";

    const auto behindWall = skewEventClock (pointer, GetParam());

    if (! behindWall.has_value())
    {
        // Each test runs in a process of its own under ctest; run with others, an earlier one fixed
        // the clock.
        ASSERT_GT (::testing::UnitTest::GetInstance()->test_to_run_count(), 1) << "the events' clock could not be set";
        GTEST_SKIP() << "needs a process of its own: the events' clock is fixed by the first mouse event";
    }

    // Far more than the few milliseconds between the press below and the move it waits behind.
    ASSERT_GT (std::abs (*behindWall), 500);

    auto& tree = makeTree (4);
    auto snapshot = show (tree, 240, 200);

    // A click made now, at what is shown now, selects.
    realClick (pointer, row (tree, 1), { 20, 12 });
    ASSERT_TRUE (pumpUntil ([&] { return selectedId() == idAt (1); }, 3000)) << "a click made now selects";

    // A press on the third row that is read only after a preset came in above (and was selected, as
    // a new preset is) selects nothing.
    pointer.moveTo (row (tree, 2).localPointToGlobal (juce::Point<int> { 20, 12 }));
    pointer.pressLeft();
    addPresetAbove(); // runs the loop, which reads the press now
    pointer.releaseLeft();
    pumpMessages (100);
    const auto selected = idAt (0);
    EXPECT_EQ (selectedId(), selected) << "the press was aimed at the rows as they were before the move";

    // After the move, a double-click on the selected preset's name renames it, its button deletes it.
    pumpMessages (juce::MouseEvent::getDoubleClickTimeout() + 50);
    auto& selectedRow = row (tree, bank().indexOf (bank().getChildWithProperty (ID::id, selected)));
    realClick (pointer, selectedRow.nameLabel, selectedRow.nameLabel.getLocalBounds().getCentre(), 2);
    EXPECT_TRUE (pumpUntil ([&] { return selectedRow.nameLabel.isBeingEdited(); }, 3000)) << "a double-click renames";
    selectedRow.nameLabel.hideEditor (true);
    snapshot.save ("main/preset-tree-on-a-skewed-clock");

    realClick (pointer, selectedRow.deleteButton, selectedRow.deleteButton.getLocalBounds().getCentre());
    EXPECT_TRUE (pumpUntil ([&] { return ! bank().getChildWithProperty (ID::id, selected).isValid(); }, 3000))
        << "a click on the delete button deletes";
}

INSTANTIATE_TEST_SUITE_P (Clock, PresetTreeClockTest, ::testing::Values (threeHours, -threeHours),
                          [] (const auto& param) {
                              return param.param > 0 ? "AfterTheMachineSleptThreeHours" : "AfterTheWallClockWasSetBack";
                          });

// A selection made elsewhere scrolls the list to the selected row, and that scroll did not count as a
// move of the rows: a press aimed at the third row shown, which waited in the window system's queue
// while a ring chose a preset far down the bank, landed on the row scrolled under it and selected it,
// or on that row's delete button deleted its preset.
TEST_F (PresetTreeViewTest, APressThatWaitedWhileASelectionScrolledTheListSelectsAndDeletesNothing)
{
    if (! tessel::test::hasDisplay())
        GTEST_SKIP() << "needs an X display";

    RealPointer pointer;
    ASSERT_TRUE (pointer) << "needs the XTEST extension";

    auto& tree = makePlainTree (30);
    auto snapshot = show (tree, 240, 200); // eight rows in view
    const auto order = presetIds();
    auto* viewport = tree.getTreeView().getViewport();

    for (int round = 0; round < 20; ++round)
    {
        const auto onDeleteButton = round % 2 == 1;
        SCOPED_TRACE ("round " + juce::String (round + 1)
                      + (onDeleteButton ? ", on the delete button" : ", on the row"));

        // The list is at its top with the first preset selected, or at the 26th near its end.
        const auto atTop = selectedId() == idAt (0);
        const auto shownFirst = viewport->getViewPositionY() / 25;
        auto& aimedAt = row (tree, shownFirst + 2);
        const auto aimedId = idAt (shownFirst + 2);
        pointer.moveTo (aimedAt.localPointToGlobal (onDeleteButton ? aimedAt.deleteButton.getBounds().getCentre()
                                                                   : juce::Point<int> { 20, 12 }));

        if (onDeleteButton)
        {
            ASSERT_TRUE (pumpUntil ([&] { return aimedAt.deleteButton.isVisible(); }, 3000))
                << "its delete button shows";
        }

        pumpMessages (50);
        pointer.pressLeft(); // waits in the queue until the loop runs again
        juce::Thread::sleep (20); // a moment later (the server's clock steps a few ms at a time)

        // The selection jumps 25 presets on, or back, as a ring's buttons write it on a turn of the
        // loop that comes before the press is read: the list scrolls to its row.
        const auto chosen = atTop ? idAt (25) : idAt (0);
        bank().setProperty (ID::selected_id, chosen, nullptr);
        ASSERT_NE (viewport->getViewPositionY() / 25, shownFirst) << "the list scrolled";

        pointer.releaseLeft();
        pumpMessages (150);

        EXPECT_EQ (selectedId(), chosen) << "the press was aimed at " << aimedId;
        EXPECT_EQ (presetIds(), order) << "nothing deleted";
        EXPECT_FALSE (undo().canUndo());
        EXPECT_TRUE (rowInView (tree, bank().indexOf (bank().getChildWithProperty (ID::id, chosen))));
    }

    snapshot.save ("main/preset-tree-after-presses-that-waited-while-it-scrolled");

    // A click made after the list scrolled, at what it shows, selects.
    const auto shownFirst = viewport->getViewPositionY() / 25;
    pumpMessages (juce::MouseEvent::getDoubleClickTimeout() + 50);
    realClick (pointer, row (tree, shownFirst + 2), { 20, 12 });
    EXPECT_TRUE (pumpUntil ([&] { return selectedId() == idAt (shownFirst + 2); }, 3000));
    EXPECT_TRUE (undo().canUndo());
}

// Whatever else moves the rows under the pointer counts as well: a press made after the wheel turned
// but before the list was shown where the wheel took it, or one that waited while the tree moved down
// in its window (the device list above it grew by a ring's row), selects nothing.
TEST_F (PresetTreeViewTest, APressMadeBeforeTheWheelOrTheLayoutMovedTheRowsInSightSelectsNothing)
{
    if (! tessel::test::hasDisplay())
        GTEST_SKIP() << "needs an X display";

    RealPointer pointer;
    ASSERT_TRUE (pointer) << "needs the XTEST extension";

    struct Case
    {
        const char* how;
        std::function<void (PresetTreeView&, int round)> pressWhileTheRowsMove;
    };

    const Case cases[] = {
        { "the wheel turned just before", [&] (PresetTreeView&, int round)
          {
              for (int i = 0; i < 3; ++i)
                  round % 2 == 0 ? pointer.wheelDown() : pointer.wheelUp();

              pointer.pressLeft(); // the steps and the press wait in the queue until the loop runs again
          } },
        { "the tree moved in its window meanwhile", [&] (PresetTreeView& tree, int round)
          {
              pointer.pressLeft(); // waits in the queue until the loop runs again
              juce::Thread::sleep (20); // a moment later (the server's clock steps a few ms at a time)
              tree.setTopLeftPosition (0, round % 2 == 0 ? 25 : 0);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        auto& tree = makePlainTree (30);
        auto snapshot = show (tree, 240, 250);
        tree.setSize (240, 200);
        auto* viewport = tree.getTreeView().getViewport();

        for (int round = 0; round < 20; ++round)
        {
            SCOPED_TRACE ("round " + juce::String (round + 1));
            pointer.moveTo (tree.localPointToGlobal (juce::Point<int> { 20, 2 * 25 + 12 }));
            pumpMessages (50);
            const auto shownFirst = viewport->getViewPositionY();
            const auto top = tree.getY();

            c.pressWhileTheRowsMove (tree, round);
            pointer.releaseLeft();
            pumpMessages (150);

            ASSERT_TRUE (viewport->getViewPositionY() != shownFirst || tree.getY() != top) << "the rows moved";
            EXPECT_EQ (selectedId(), idAt (0));
            EXPECT_FALSE (undo().canUndo());
        }

        // A click made once the rows are shown where they went selects.
        pumpMessages (juce::MouseEvent::getDoubleClickTimeout() + 50);
        const auto shownFirst = viewport->getViewPositionY() / 25;
        realClick (pointer, row (tree, shownFirst + 1), { 20, 12 });
        EXPECT_TRUE (pumpUntil ([&] { return selectedId() == idAt (shownFirst + 1); }, 3000));
        snapshot.moveMouseAway();
    }
}

// Every change of the rows brought the selected row back into view: in a long bank scrolled to its
// end, deleting the last preset sent the list back to its top, where the selected first preset is, so
// deleting presets one after another at the end meant scrolling down again before each.
TEST_F (PresetTreeViewTest, DeletingTheLastPresetsOneAfterAnotherKeepsTheListAtItsEnd)
{
    if (! tessel::test::hasDisplay())
        GTEST_SKIP() << "needs an X display";

    RealPointer pointer;
    ASSERT_TRUE (pointer) << "needs the XTEST extension";

    auto& tree = makePlainTree (30);
    auto snapshot = show (tree, 240, 200); // eight rows in view
    const auto order = presetIds();
    auto* viewport = tree.getTreeView().getViewport();
    const auto atEnd = [&]
    { return viewport->getViewPositionY() == bank().getNumChildren() * 25 - viewport->getViewHeight(); };

    // Scrolled to the end with the mouse wheel; the first preset stays selected, out of view.
    pointer.moveTo (tree.localPointToGlobal (juce::Point<int> { 60, 100 }));

    for (int i = 0; i < 100 && ! atEnd(); ++i)
    {
        pointer.wheelDown();
        pumpMessages (20);
    }

    ASSERT_TRUE (atEnd());
    ASSERT_FALSE (rowInView (tree, 0));

    for (int i = 0; i < 20; ++i)
    {
        const auto last = bank().getNumChildren() - 1;
        SCOPED_TRACE ("delete " + juce::String (i + 1) + ", of preset " + juce::String (last + 1));

        // The last row's delete button shows under the pointer; a click on it deletes its preset.
        auto& lastRow = row (tree, last);
        pointer.moveTo (lastRow.localPointToGlobal (lastRow.deleteButton.getBounds().getCentre()));
        ASSERT_TRUE (pumpUntil ([&] { return lastRow.deleteButton.isVisible(); }, 3000));
        pumpMessages (50);
        pointer.pressLeft();
        pointer.releaseLeft();
        ASSERT_TRUE (pumpUntil ([&] { return bank().getNumChildren() == last; }, 3000));
        pumpMessages (50);

        EXPECT_EQ (presetIds(), juce::StringArray (order.strings.getRawDataPointer(), last));
        ASSERT_TRUE (atEnd()) << "at " << viewport->getViewPositionY();
        EXPECT_TRUE (rowInView (tree, last - 1)) << "the row now last shows";
        EXPECT_FALSE (rowInView (tree, 0)) << "the list stays where it was";
        EXPECT_EQ (selectedId(), order[0]);
    }

    snapshot.save ("main/preset-tree-after-deleting-at-its-end");

    while (undo().canUndo())
        undo().undo();

    runPendingMessages();
    EXPECT_EQ (presetIds(), order) << "undo brings them back in their places";

    // Each preset brought back is selected, and the last one's row (the 30th) is shown, once the rows
    // have their places.
    EXPECT_EQ (selectedId(), order[29]);
    EXPECT_TRUE (rowInView (tree, 29));
}

// The view brought the selected row into view on its own update, by the places the tree view had last
// given the rows. The two updates come in the order they were asked for, which is the order in which
// the framework calls the bank's listeners: the order of where their trees lie in memory, so it changed
// with the folder the tests ran from. With the view's update first, a preset brought back by an undo,
// or a new or duplicated one, at the end of a long list had no place yet (the top), and the list went
// to its top and stayed there; the header showed the preset, the list rows 1 to 8.
TEST_F (PresetTreeViewTest, TheSelectedRowShowsAfterAnUndoANewOrADuplicatedPresetWhicheverUpdateComesFirst)
{
    struct Order
    {
        const char* name;
        const char* shortName;
        std::function<void (PresetTreeView&)> askFirst; // asks for one update, in the turn of the change
    };

    const Order orders[] = {
        { "the view's update first", "view-first",
          [this] (PresetTreeView&)
          {
              // A function added to the first preset and taken away again: its lines are hidden, so
              // only the view follows it.
              auto first = bank().getChild (0);
              juce::ValueTree function (ID::MAPPING);
              first.appendChild (function, nullptr);
              first.removeChild (function, nullptr);
          } },
        { "the tree view's update first", "tree-first",
          [] (PresetTreeView& tree) { tree.getTreeView().getRootItem()->treeHasChanged(); } },
    };

    struct Action
    {
        const char* name;
        std::function<void (PresetTreeView&)> act; // one change that adds a preset at the end, selected
    };

    const Action actions[] = {
        { "an undo of a delete", [this] (PresetTreeView&) { undo().undo(); } },
        { "a new preset", [this] (PresetTreeView&) { Model::appendNewPreset (bank(), &undo()); } },
        { "a duplicated preset",
          [this] (PresetTreeView& tree) { tree.getItemFor (bank().getChild (bank().getNumChildren() - 1))->duplicate(); } },
    };

    for (const auto& order : orders)
    {
        for (const auto& action : actions)
        {
            SCOPED_TRACE (juce::String (action.name) + ", " + order.name);
            auto& tree = makePlainTree (30);
            auto snapshot = show (tree, 240, 200); // eight rows in view
            auto* viewport = tree.getTreeView().getViewport();
            const auto last = [this] { return bank().getNumChildren() - 1; };
            const auto atEnd = [&]
            { return viewport->getViewPositionY() == bank().getNumChildren() * 25 - viewport->getViewHeight(); };

            // The last preset selected: the list goes to its end.
            bank().setProperty (ID::selected_id, idAt (last()), nullptr);
            runPendingMessages();
            ASSERT_TRUE (atEnd());

            // For the undos: the last twenty presets deleted one after another, as their delete buttons
            // do, one step each.
            if (juce::String (action.name) == "an undo of a delete")
            {
                for (int i = 0; i < 20; ++i)
                {
                    undo().beginNewTransaction();
                    Model::Bank (bank()).removePreset (Model::Preset (bank().getChild (last())), &undo());
                    runPendingMessages();
                    ASSERT_EQ (bank().getNumChildren(), 29 - i);
                    ASSERT_EQ (selectedId(), idAt (last())) << "the preset now last is selected";
                }

                ASSERT_TRUE (atEnd());
            }

            for (int i = 0; i < 20; ++i)
            {
                SCOPED_TRACE (juce::String (action.name) + " " + juce::String (i + 1));
                const auto before = bank().getNumChildren();
                undo().beginNewTransaction();
                order.askFirst (tree);
                action.act (tree);
                ASSERT_EQ (bank().getNumChildren(), before + 1);
                ASSERT_EQ (selectedId(), idAt (last())) << "the preset added at the end is selected";

                runPendingMessages();
                EXPECT_TRUE (rowInView (tree, last())) << "list at " << viewport->getViewPositionY();
                EXPECT_TRUE (atEnd());
                EXPECT_TRUE (tree.getItemFor (bank().getChild (last()))->isSelected());
            }

            snapshot.save ("main/preset-tree-after-" + juce::String (action.name).replaceCharacter (' ', '-') + "-"
                           + order.shortName);
        }
    }
}

namespace
{
constexpr juce::int64 wrapMs = 0x100000000; // the display's clock goes round from 2^32 - 1 ms to 0

/** The tree on an X server of its own whose clock goes round to 0 a few seconds after the test
    starts (WrappingDisplay.h). The server is started before the fixture opens the framework's display,
    which then stays with it: each test needs a process of its own, as ctest runs them. */
class PresetTreeWrapTest : public PresetTreeViewTest
{
protected:
    static constexpr juce::uint32 startsBeforeWrapMs = 10000;

    static void SetUpTestSuite()
    {
        if (::testing::UnitTest::GetInstance()->test_to_run_count() > 1)
        {
            whyNot() = "needs a process of its own: the framework keeps the display it opens first";
            return;
        }

        juce::String name;

        if (const auto started = startWrappingDisplay (startsBeforeWrapMs, name); started.failed())
        {
            whyNot() = started.getErrorMessage();
            return;
        }

        // As every test program does for its display before the framework opens it.
        static tessel::test::WindowManagerAtoms atoms;
    }

    static juce::String& whyNot()
    {
        static juce::String reason;
        return reason;
    }

    /** Runs the loop until the display's clock reads at least `ms` from the wrap (negative: before
        it). */
    static bool runUntilClockReads (RealPointer& pointer, juce::int64 ms)
    {
        return pumpUntil ([&] { return fromWrap (pointer) >= ms; }, (int) startsBeforeWrapMs + 5000);
    }

    /** Where the display's clock is, in ms from the wrap (negative: before it). */
    static juce::int64 fromWrap (RealPointer& pointer)
    {
        const auto time = (juce::int64) pointer.serverTime();
        return time >= wrapMs / 2 ? time - wrapMs : time;
    }
};
} // namespace

// The display's clock counts milliseconds in 32 bits and goes round to 0 every 49.7 days; the times of
// the mouse events go down with it by 2^32 ms. A press after the wrap then seemed made long before the
// rows' last move (timed before the wrap), and every click was ignored until the rows moved again.
TEST_F (PresetTreeWrapTest, ClicksAcrossTheWrapOfTheDisplaysClockSelect)
{
    if (whyNot().isNotEmpty())
        GTEST_SKIP() << whyNot();

    RealPointer pointer;
    ASSERT_TRUE (pointer) << "needs the XTEST extension";

    auto& tree = makePlainTree (5);
    auto snapshot = show (tree, 240, 200); // every row in view

    // The rows move a few seconds before the wrap (a preset comes in at the top, and is selected).
    ASSERT_LT (fromWrap (pointer), -3000) << "the set-up took too long";
    ASSERT_TRUE (runUntilClockReads (pointer, -3000));
    addPresetAbove();
    pumpMessages (100);
    ASSERT_LT (fromWrap (pointer), -2000);

    // Twenty clicks a fifth of a second apart (or as fast as the machine takes them), about half before
    // the wrap and half after it, each on another row.
    int afterWrap = 0;

    for (int i = 0; i < 20; ++i)
    {
        ASSERT_TRUE (runUntilClockReads (pointer, -2000 + 200 * i));
        const auto at = fromWrap (pointer);
        const auto selected = bank().indexOf (bank().getChildWithProperty (ID::id, selectedId()));
        const auto target = (selected + 1) % bank().getNumChildren();
        SCOPED_TRACE ("click " + juce::String (i + 1) + " at " + juce::String (at) + " ms from the wrap, on row "
                      + juce::String (target + 1));

        realClick (pointer, row (tree, target), { 20, 12 });
        EXPECT_TRUE (pumpUntil ([&] { return selectedId() == idAt (target); }, 2000)) << "a click selects";
        afterWrap += at >= 0 ? 1 : 0;
    }

    EXPECT_GE (afterWrap, 5) << "the clock went round meanwhile";
    EXPECT_EQ (bank().getNumChildren(), 6);
    snapshot.save ("main/preset-tree-across-the-wrap-of-the-display-clock");
}

// The same wrap the other way round: a press made just before the wrap, which waited in the queue
// while the rows moved just after it, seemed made after the move and selected the row that had come
// under it.
TEST_F (PresetTreeWrapTest, APressMadeBeforeTheWrapIsNotAppliedToRowsThatMovedAfterIt)
{
    if (whyNot().isNotEmpty())
        GTEST_SKIP() << whyNot();

    RealPointer pointer;
    ASSERT_TRUE (pointer) << "needs the XTEST extension";

    auto& tree = makePlainTree (5);
    auto snapshot = show (tree, 240, 200);
    const auto aimedAt = idAt (2);
    pointer.moveTo (row (tree, 2).localPointToGlobal (juce::Point<int> { 20, 12 }));

    // The press a moment before the wrap; the loop does not run until the clock has gone round.
    ASSERT_LT (fromWrap (pointer), -500) << "the set-up took too long";
    ASSERT_TRUE (runUntilClockReads (pointer, -500));
    pointer.pressLeft();
    ASSERT_LT (fromWrap (pointer), 0) << "the press was to come before the wrap";

    while (fromWrap (pointer) < 20)
        juce::Thread::sleep (5);

    addPresetAbove(); // the rows move, then the loop reads the press
    pointer.releaseLeft();
    pumpMessages (150);

    const auto selected = idAt (0);
    EXPECT_EQ (selectedId(), selected) << "the press was aimed at the rows as they were before the move";
    EXPECT_NE (idAt (2), aimedAt);
    EXPECT_FALSE (undo().canUndo());

    // Clicks made now, after the wrap and the move, select.
    for (int i = 0; i < 20; ++i)
    {
        const auto target = 1 + i % 5;
        SCOPED_TRACE ("click " + juce::String (i + 1) + " on row " + juce::String (target + 1));
        realClick (pointer, row (tree, target), { 20, 12 });
        EXPECT_TRUE (pumpUntil ([&] { return selectedId() == idAt (target); }, 2000));
    }
}
