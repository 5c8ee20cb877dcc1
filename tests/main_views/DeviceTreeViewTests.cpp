#include "views/main/DeviceTreeView.h"
#include "views/main/SettingsPanel.h"

#include "MainViewTest.h"

namespace
{
using namespace main_views_test;

class DeviceTreeViewTest : public MainViewTest
{
protected:
    DeviceTreeView& makeTree()
    {
        undo().clearUndoHistory();
        face = std::make_unique<RecordingFace> (*processor);
        return makeView<DeviceTreeView> (devices(), undo(), *face);
    }

    static DeviceSlot::ContentComponent& row (DeviceTreeView& tree, const juce::ValueTree& slot)
    {
        auto* item = tree.getSlotItem (slot);
        EXPECT_NE (item, nullptr);
        auto* content = item != nullptr ? item->getRow() : nullptr;
        EXPECT_NE (content, nullptr);
        return *content;
    }

    bool selectedAt (int index) const { return (bool) devices().getChild (index)[ID::selected]; }

    std::unique_ptr<RecordingFace> face;
};
} // namespace

TEST_F (DeviceTreeViewTest, TwoEmptySlotsReadConnectZerraAndAClickOpensTheDevicePicker)
{
    auto& tree = makeTree();
    auto snapshot = show (tree, 240, 50);
    EXPECT_EQ (tree.getRowsHeight(), 50);
    EXPECT_EQ (tree.getHeight(), 50);
    snapshot.save ("main/ring-slots-empty");

    const auto slotB = devices().getChild (1);
    snapshot.click (row (tree, slotB), juce::Point<int> { 100, 12 });

    EXPECT_TRUE (selectedAt (1));
    EXPECT_FALSE (selectedAt (0));
    EXPECT_TRUE ((bool) root()[ID::bluetooth_overlay_visible]);
    EXPECT_TRUE (face->posted.isEmpty()) << "an empty slot identifies nothing";

    undo().undo();
    EXPECT_FALSE (selectedAt (1));
    EXPECT_TRUE ((bool) root()[ID::bluetooth_overlay_visible]) << "the overlay flag is written without undo";
}

TEST_F (DeviceTreeViewTest, ARingRowShowsItsNameAndBatteryAndAClickAsksTheRingToIdentify)
{
    const auto ring = connectRing (0, "Zerra Left", 87.6);
    auto& tree = makeTree();
    auto snapshot = show (tree, 240, 50);
    auto& ringRow = row (tree, ring);

    EXPECT_EQ (ringRow.nameLabel.getText(), "Zerra Left");
    EXPECT_EQ (ringRow.batteryLabel.getText(), "87%");

    // A click beside the buttons reaches the tree: it selects the slot and asks the ring to identify.
    snapshot.click (ringRow, juce::Point<int> { 12, 12 });
    EXPECT_TRUE (selectedAt (0));
    const auto requests = face->postedOf<DeviceSlot::IdentifyZerra>();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0]->address, ring[ID::address].toString());

    // Battery reports follow.
    for (const auto& [level, text] : std::initializer_list<std::pair<double, juce::String>> { { 55.9, "55%" }, { 100.0, "100%" }, { 0.0, "" } })
    {
        devices().getChild (0).setProperty (ID::battery_level, level, nullptr);
        EXPECT_EQ (ringRow.batteryLabel.getText(), text);
    }
}

TEST_F (DeviceTreeViewTest, ModeButtonsSelectTheRingAndWriteItsEditingMode)
{
    const auto ringA = connectRing (0, "A");
    const auto ringB = connectRing (1, "B");
    devices().getChild (1).setProperty (ID::selected, true, nullptr);
    devices().getChild (1).setProperty (ID::editing, ID::QUINTOR.toString(), nullptr);
    auto& tree = makeTree();
    auto snapshot = show (tree, 240, 50);
    auto& rowA = row (tree, ringA);

    snapshot.click (rowA.standaloneButton);

    EXPECT_TRUE (selectedAt (0));
    EXPECT_EQ (ringA[ID::editing].toString(), "STANDALONE");
    EXPECT_FALSE (selectedAt (1));
    EXPECT_FALSE (ringB.hasProperty (ID::editing)) << "a ring that loses the selection stops being edited";
    EXPECT_TRUE (rowA.standaloneButton.getToggleState());

    undo().beginNewTransaction();
    snapshot.click (rowA.quintorButton);
    EXPECT_EQ (ringA[ID::editing].toString(), "QUINTOR");
    EXPECT_FALSE (rowA.standaloneButton.getToggleState());
    EXPECT_TRUE (rowA.quintorButton.getToggleState());

    undo().beginNewTransaction(); // a moment later
    snapshot.click (rowA.quintorButton);
    EXPECT_FALSE (ringA.hasProperty (ID::editing));

    undo().undo();
    EXPECT_EQ (ringA[ID::editing].toString(), "QUINTOR");
}

TEST_F (DeviceTreeViewTest, TheSettingsButtonOpensThePanelWithoutUndoAndTheTreeGrows)
{
    const auto ring = connectRing (0, "A");
    auto& tree = makeTree();
    auto snapshot = show (tree, 240, 50);

    snapshot.click (row (tree, ring).settingsButton);
    runPendingMessages();

    EXPECT_TRUE ((bool) ring[ID::settings_visible]);
    EXPECT_FALSE (undo().canUndo());
    EXPECT_TRUE (tree.getSlotItem (ring)->isOpen());
    EXPECT_EQ (tree.getHeight(), 190);

    snapshot.click (row (tree, ring).settingsButton);
    runPendingMessages();
    EXPECT_FALSE ((bool) ring[ID::settings_visible]);
    EXPECT_EQ (tree.getHeight(), 50);
}

TEST_F (DeviceTreeViewTest, RenameFromTheNameMenuKeepsWhatTheRingStores)
{
    const std::pair<juce::String, juce::String> cases[] = {
        { "Seventeen letters", "Seventeen letter" },
        { "", "Zerra" },
    };

    for (const auto& [typed, stored] : cases)
    {
        SCOPED_TRACE (typed);
        const auto ring = connectRing (0, "Old name");
        auto& tree = makeTree();
        auto snapshot = show (tree, 240, 50);
        auto& ringRow = row (tree, ring);

        rightClick (ringRow.nameLabel, { 10, 12 });
        ASSERT_TRUE (chooseMenuRow (0));
        auto* editor = ringRow.nameLabel.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);

        editor->selectAll();
        editor->insertTextAtCaret (typed);
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        runPendingMessages();

        EXPECT_EQ (ring[ID::name].toString(), stored);
        EXPECT_EQ (ringRow.nameLabel.getText(), stored);
        EXPECT_TRUE (undo().canUndo());
        snapshot.moveMouseAway();
    }
}

TEST_F (DeviceTreeViewTest, DraggingARingSwapsTheSlotsByTheInsertIndex)
{
    struct Case
    {
        int dragged, insertIndex;
        bool swapped;
    };

    const Case cases[] = {
        { 0, 1, true },  // ring A between A and B
        { 0, 2, true },  // ring A below B
        { 0, 0, false }, // ring A at its own top edge
        { 1, 1, false }, // ring B between A and B
        { 1, 0, true },  // ring B above A
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dragged) + " at " + juce::String (c.insertIndex));
        const auto ringA = connectRing (0, "A");
        const auto ringB = connectRing (1, "B");
        auto& tree = makeTree();
        auto snapshot = show (tree, 240, 50);
        const auto dragged = c.dragged == 0 ? ringA : ringB;

        snapshot.click (row (tree, dragged), juce::Point<int> { 12, 12 });
        auto& treeView = tree.getTreeView();
        const auto y = c.insertIndex < 2 ? c.insertIndex * 25 + 4 : 50 - 2;
        treeView.itemDropped ({ ID::ZERRA.toString(), &treeView, { 40, y } });
        runPendingMessages();

        EXPECT_EQ (devices().getChild (0) == ringB, c.swapped);
        EXPECT_EQ (devices().getChild (1) == ringA, c.swapped);
        EXPECT_EQ (tree.getTreeView().getItemOnRow (0), tree.getSlotItem (devices().getChild (0)));
        EXPECT_EQ (tree.getTreeView().getItemOnRow (1), tree.getSlotItem (devices().getChild (1)));
    }
}

TEST_F (DeviceTreeViewTest, RingADraggedWithTheMouseBelowRingBSwapsTheSlots)
{
    const auto ringA = connectRing (0, "A");
    const auto ringB = connectRing (1, "B");
    auto& tree = makeTree();
    auto snapshot = show (tree, 240, 50);

    dragThroughWindow (row (tree, ringA), { 12, 12 }, tree.getTreeView(), { 40, 45 });

    EXPECT_EQ (devices().getChild (0), ringB);
    EXPECT_EQ (devices().getChild (1), ringA);
    EXPECT_EQ (tree.getTreeView().getItemOnRow (0), tree.getSlotItem (ringB)) << "the rows follow the slots";
    runPendingMessages();
    EXPECT_EQ (row (tree, ringB).getParentComponent()->getY(), 0);
    snapshot.save ("main/ring-slots-swapped");
}

TEST_F (DeviceTreeViewTest, ANewRingTakingASlotBecomesTheSelectedSlot)
{
    auto& tree = makeTree();
    auto snapshot = show (tree, 240, 50);
    devices().getChild (0).setProperty (ID::selected, true, nullptr);

    const auto ring = connectRing (1, "New");

    EXPECT_TRUE (selectedAt (1));
    EXPECT_FALSE (selectedAt (0));
    EXPECT_TRUE (tree.getSlotItem (ring)->isSelected());
    EXPECT_EQ (row (tree, ring).nameLabel.getText(), "New");
}

TEST_F (DeviceTreeViewTest, CollapsedRowsShowOnlyTheirLetter)
{
    const auto ring = connectRing (0, "A");
    auto& tree = makeTree();
    auto snapshot = show (tree, 40, 50);
    auto& ringRow = row (tree, ring);

    for (auto* child : std::initializer_list<juce::Component*> { &ringRow.nameLabel, &ringRow.batteryLabel,
                                                                 &ringRow.settingsButton, &ringRow.standaloneButton,
                                                                 &ringRow.quintorButton })
        EXPECT_FALSE (child->isVisible());

    snapshot.save ("main/ring-slots-collapsed");
}

// A battery report arrives every few seconds; it must not take the panel (and an open menu) away.
TEST_F (DeviceTreeViewTest, ABatteryReportLeavesTheOpenSettingsPanelAndItsMenuAlone)
{
    auto ring = connectRing (0, "Zerra", 87.0);
    ring.setProperty (ID::settings_visible, true, nullptr);
    auto& tree = makeTree();
    auto snapshot = show (tree, 240, 190);
    runPendingMessages();

    auto* panelItem = dynamic_cast<SettingsPanel*> (tree.getSlotItem (ring)->getSubItem (0));
    ASSERT_NE (panelItem, nullptr);
    auto* panel = panelItem->getPanel();
    ASSERT_NE (panel, nullptr);
    juce::Component::SafePointer<juce::Component> watched (panel);

    snapshot.click (panel->getRows()[1]->clickMenu);
    ASSERT_TRUE (pumpUntil ([] { return ComponentSnapshot::findOpenPopupMenu() != nullptr; }, 3000));

    ring.setProperty (ID::battery_level, 86.0, nullptr);
    ring.setProperty (ID::active, false, nullptr);
    runPendingMessages();

    EXPECT_NE (watched.getComponent(), nullptr);
    EXPECT_NE (ComponentSnapshot::findOpenPopupMenu(), nullptr);
    ComponentSnapshot::dismissPopupMenus();
}

TEST_F (DeviceTreeViewTest, RingAWithItsSettingsOpenAndAnEmptySlotB)
{
    auto ring = connectRing (0, "Zerra", 87.0);
    ring.setProperty (ID::settings_visible, true, nullptr);
    ring.setProperty (ID::selected, true, nullptr);
    auto& tree = makeTree();
    auto snapshot = show (tree, 240, 190);
    runPendingMessages();

    EXPECT_EQ (tree.getHeight(), 190);
    EXPECT_FALSE (undo().canUndo()) << "showing the slots writes nothing";
    snapshot.save ("main/ring-slots");
}
