#include "views/main/DeviceTreeView.h"
#include "views/main/SettingsPanel.h"

#include "MainViewTest.h"

namespace
{
using namespace main_views_test;
using Row = SettingsPanel::ContentComponent::ButtonRow;

/** What a menu shows: its item's text, or its text for no item. */
juce::String shown (const juce::ComboBox& menu)
{
    return menu.getSelectedId() > 0 ? menu.getText() : menu.getTextWhenNothingSelected();
}

/** The settings panel as a person reaches it: ring A's row in the slot tree, its settings open. */
class SettingsPanelTest : public MainViewTest
{
protected:
    SettingsPanel::ContentComponent& openPanel (std::function<void (juce::ValueTree&)> prepareRing = {})
    {
        ring = connectRing (0, "Zerra");

        if (prepareRing)
            prepareRing (ring);

        ring.setProperty (ID::settings_visible, true, nullptr);
        runPendingMessages();
        undo().clearUndoHistory();
        face = std::make_unique<RecordingFace> (*processor);
        auto& tree = makeView<DeviceTreeView> (devices(), undo(), *face);
        snapshot = std::make_unique<ComponentSnapshot> (tree, 240, 190);
        runPendingMessages();

        auto* item = dynamic_cast<SettingsPanel*> (tree.getSlotItem (ring)->getSubItem (0));
        auto* panel = item != nullptr ? item->getPanel() : nullptr;

        if (panel == nullptr)
            throw std::runtime_error ("no settings panel");

        return *panel;
    }

    void TearDown() override
    {
        snapshot.reset();
        MainViewTest::TearDown();
    }

    /** Opens a menu by clicking it and picks the item with the id, as a person does. */
    void choose (juce::ComboBox& menu, int itemId)
    {
        snapshot->click (menu);
        ASSERT_TRUE (chooseMenuRow (menu.indexOfItemId (itemId)));
        runPendingMessages();
    }

    juce::ValueTree button (int id) const { return ring.getChild (id); }

    juce::ValueTree ring;
    std::unique_ptr<RecordingFace> face;
    std::unique_ptr<ComponentSnapshot> snapshot;
};
} // namespace

TEST_F (SettingsPanelTest, AFreshMenuOffersTheCommandsInOrder)
{
    auto& panel = openPanel();
    const int ids[] = { 2147483647, 8, 12, 16, 24, 28, 284, 32 };
    const char* texts[] = { "None", "Next Preset", "Previous Preset", "Reset Movements", "Edit Mode", "Activate",
                            "Momentary Activate", "Show Battery" };

    for (auto* menu : { &panel.getRows()[0]->clickMenu, &panel.getRows()[0]->holdMenu })
    {
        ASSERT_EQ (menu->getNumItems(), 8);

        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ (menu->getItemId (i), ids[i]);
            EXPECT_EQ (menu->getItemText (i), texts[i]);
        }
    }

    // The default commands: up click Previous Preset, hold Edit Mode; down click Next Preset, no hold.
    EXPECT_EQ (panel.getRows()[0]->clickMenu.getSelectedId(), 12);
    EXPECT_EQ (panel.getRows()[0]->holdMenu.getSelectedId(), 24);
    EXPECT_EQ (panel.getRows()[2]->holdMenu.getSelectedId(), 0);
    EXPECT_EQ (shown (panel.getRows()[2]->holdMenu), "None");
    EXPECT_FALSE (panel.getRows()[2]->holdMenu.isItemEnabled (2147483647)) << "None is offered only to clear";
    EXPECT_EQ (panel.getRows()[1]->getTooltip(), "Middle button");
}

// Showing a momentary button selects "Momentary Activate" in both menus; that must not write the
// ring's commands (nor make an undo step) while nobody chose anything.
TEST_F (SettingsPanelTest, BuildingThePanelOfAMomentaryButtonWritesNothing)
{
    auto& panel = openPanel ([] (juce::ValueTree& r)
                             {
                                 auto middle = r.getChild (1);
                                 middle.setProperty (ID::is_momentary, true, nullptr);
                                 middle.setProperty (ID::click, 1, nullptr);
                                 middle.setProperty (ID::hold, 6, nullptr);
                             });
    const auto before = ring.createCopy();
    runPendingMessages();

    auto& row = *panel.getRows()[1];
    EXPECT_EQ (row.clickMenu.getSelectedId(), 284);
    EXPECT_EQ (row.holdMenu.getSelectedId(), 284);
    EXPECT_EQ (row.holdMenu.getWidth(), row.getWidth() - row.getHeight()) << "the hold menu takes the row";
    EXPECT_EQ (row.holdMenu.getTooltip(), "Momentoggle");
    EXPECT_FALSE (undo().canUndo());
    EXPECT_TRUE (ring.isEquivalentTo (before));
}

TEST_F (SettingsPanelTest, MomentaryActivateTakesBothMenusAndNoneInTheHoldMenuEndsIt)
{
    auto& panel = openPanel();
    auto& row = *panel.getRows()[1];

    choose (row.clickMenu, 284);

    EXPECT_EQ ((int) button (1)[ID::click], 6);
    EXPECT_EQ ((int) button (1)[ID::hold], 6);
    EXPECT_TRUE ((bool) button (1)[ID::is_momentary]);
    EXPECT_EQ (row.clickMenu.getSelectedId(), 284);
    EXPECT_EQ (row.holdMenu.getSelectedId(), 284);
    EXPECT_EQ (row.clickMenu.getWidth(), 0);
    EXPECT_EQ (row.holdMenu.getTooltip(), "Momentoggle");
    snapshot->save ("main/settings-panel-momentary");

    undo().beginNewTransaction();
    choose (row.holdMenu, 2147483647);

    EXPECT_FALSE (button (1).hasProperty (ID::is_momentary));
    EXPECT_FALSE (button (1).hasProperty (ID::hold));
    EXPECT_EQ (shown (row.clickMenu), "Activate") << "the stored 6 without the momentary flag";
    EXPECT_EQ (shown (row.holdMenu), "None");
    EXPECT_EQ (row.holdMenu.getTooltip(), "Hold");

    undo().undo();
    undo().undo();
    runPendingMessages();
    EXPECT_EQ ((int) button (1)[ID::click], 6);
    EXPECT_EQ ((int) button (1)[ID::hold], 3);
    EXPECT_FALSE ((bool) button (1)[ID::is_momentary]);
}

TEST_F (SettingsPanelTest, ResetPutsTheDefaultCommandsBack)
{
    auto& panel = openPanel ([] (juce::ValueTree& r)
                             {
                                 for (int i = 0; i < 3; ++i)
                                     Model::RingButton (r.getChild (i)).choose (ID::click, 284, nullptr);
                             });

    snapshot->click (panel.resetButton);
    runPendingMessages();

    const std::pair<juce::String, juce::String> expected[] = { { "Previous Preset", "Edit Mode" },
                                                            { "Activate", "Reset Movements" },
                                                            { "Next Preset", "None" } };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (shown (panel.getRows()[(size_t) i]->clickMenu), expected[i].first);
        EXPECT_EQ (shown (panel.getRows()[(size_t) i]->holdMenu), expected[i].second);
        EXPECT_FALSE (button (i).hasProperty (ID::is_momentary));
    }

    while (undo().canUndo())
        undo().undo();

    runPendingMessages();

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (panel.getRows()[(size_t) i]->clickMenu.getSelectedId(), 284);
}

TEST_F (SettingsPanelTest, OrientationActivateAndRecentre)
{
    auto& panel = openPanel();
    EXPECT_EQ (panel.orientationButton.getButtonText(), "R");

    snapshot->click (panel.orientationButton);
    EXPECT_EQ ((int) ring[ID::orientation], 0);
    EXPECT_EQ (panel.orientationButton.getButtonText(), "L");
    undo().beginNewTransaction(); // a second click, a moment later
    snapshot->click (panel.orientationButton);
    EXPECT_EQ ((int) ring[ID::orientation], 1);
    EXPECT_EQ (panel.orientationButton.getButtonText(), "R");
    undo().undo();
    EXPECT_EQ ((int) ring[ID::orientation], 0);
    undo().clearUndoHistory();

    const auto wasActive = (bool) ring[ID::active];
    snapshot->click (panel.activateButton);
    EXPECT_EQ ((bool) ring[ID::active], ! wasActive);
    EXPECT_FALSE (undo().canUndo()) << "activation is not an edit";

    snapshot->click (panel.recenterButton);
    const auto requests = face->postedOf<RecenterZerra>();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0]->address, ring[ID::address].toString());
}
