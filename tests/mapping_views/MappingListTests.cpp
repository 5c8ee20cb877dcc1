#include "views/mapping/ClickView.h"
#include "views/mapping/MappingListView.h"
#include "views/mapping/MappingView.h"
#include "views/mapping/MappingViewEmpty.h"
#include "views/mapping/TapView.h"
#include "views/mapping/VibratoView.h"

#include "model/EditedNode.h"

#include "GridTest.h"

#include <gtest/gtest.h>

namespace
{
using namespace mapping_test;
using tessel::test::ComponentSnapshot;
using tessel::test::runPendingMessages;

class MappingListTest : public GridTest
{
protected:
    MappingListView& makeGrid (const juce::ValueTree& node, std::optional<juce::StringArray> names = {})
    {
        return makeView<MappingListView> (node, undo(), names);
    }

    // The grid's cells, each checked against the node's functions in order: the view of function i is
    // bound to it (component id = its id) and of the class its type asks for; the add-function cell last
    // exactly while there is room.
    static void expectOneToOne (const MappingList& list)
    {
        const auto views = list.getViews();
        const auto functions = Util::getChildrenWithType (list.node, ID::MAPPING);
        const auto room = (int) functions.size() < list.getPlaceholderLimit();
        ASSERT_EQ (views.size(), functions.size() + (room ? 1u : 0u));

        for (size_t i = 0; i < functions.size(); ++i)
        {
            const auto type = static_cast<int> (functions[i][ID::type]);

            if (! Helpers::isGestureType (type))
            {
                EXPECT_EQ (views[i], nullptr) << "cell " << i;
                continue;
            }

            ASSERT_NE (views[i], nullptr) << "cell " << i;
            EXPECT_EQ (views[i]->getComponentID(), functions[i][ID::id].toString()) << "cell " << i;
            const auto isMovement = dynamic_cast<MappingView*> (views[i]) != nullptr;
            EXPECT_EQ (isMovement, type >= tilt && type <= roll) << "cell " << i;
            EXPECT_EQ (dynamic_cast<VibratoView*> (views[i]) != nullptr, type == vibrato) << "cell " << i;
            EXPECT_EQ (dynamic_cast<TapView*> (views[i]) != nullptr, type == tap) << "cell " << i;
            EXPECT_EQ (dynamic_cast<ClickView*> (views[i]) != nullptr, type == click) << "cell " << i;
        }

        if (room)
        {
            EXPECT_NE (dynamic_cast<MappingViewEmpty*> (views.back()), nullptr);
        }

        EXPECT_EQ (list.getAddCell() != nullptr, room);
    }
};
} // namespace

TEST (MappingListHeight, FitsRowsOf270ToTheVisibleArea)
{
    struct Case
    {
        int width, height, cells, expected;
    };

    const Case cases[] = {
        { 830, 300, 1, 540 },   // only the add cell: at least two rows
        { 830, 900, 1, 900 },   // or the visible height when that is more
        { 259, 300, 3, 540 },   // no whole column: two rows
        { 259, 700, 9, 700 },
        { 545, 100, 8, 1080 },  // 7 functions and the add cell in two columns: four rows
        { 545, 100, 9, 1350 },  // ceil (9 / 2) = 5 rows
        { 800, 100, 8, 810 },   // three columns, three rows
        { 0, 321, 8, 321 },     // no width: the visible height
    };

    for (const auto& c : cases)
        EXPECT_EQ (MappingList::heightFor (c.width, c.height, c.cells), c.expected)
            << c.width << " x " << c.height << ", " << c.cells << " cells";
}

TEST_F (MappingListTest, ShowsOneViewPerFunctionThenTheAddCell)
{
    fillPreset ({ tilt, pan, roll, vibrato, tap, click });
    auto& grid = makeGrid (preset());
    auto snapshot = show (grid, 830, 600);

    expectOneToOne (grid.list);
    EXPECT_EQ (grid.list.getHeight(), 810) << "seven cells in three columns";
    EXPECT_EQ (grid.list.getViews()[0]->getBounds(), juce::Rectangle<int> (5, 5, 260, 260));
    EXPECT_EQ (grid.list.getViews()[3]->getBounds(), juce::Rectangle<int> (5, 275, 260, 260));
    EXPECT_FALSE (undo().canUndo()) << "building the grid writes nothing that can be undone";
    snapshot.save ("mapping/grid-six-functions");
}

TEST_F (MappingListTest, AnEmptyNodeShowsOnlyTheAddCell)
{
    fillPreset ({});
    auto& grid = makeGrid (preset());
    auto snapshot = show (grid, 830, 300);

    expectOneToOne (grid.list);
    EXPECT_EQ (grid.list.getViews().size(), 1u);
    EXPECT_EQ (grid.list.getHeight(), 540);
}

TEST_F (MappingListTest, TheViewsFollowAddRemoveReorderUndoAndRedo)
{
    auto functions = fillPreset ({ tilt, pan, roll, vibrato, tap, click, tilt });
    auto node = preset();
    auto& grid = makeGrid (node);
    auto snapshot = show (grid, 830, 600);
    expectOneToOne (grid.list);

    // The eighth function takes the add cell's place and no new cell comes.
    node.appendChild (Helpers::createNewMapping (pan), &undo());
    expectOneToOne (grid.list);
    EXPECT_EQ (grid.list.getAddCell(), nullptr);

    nextStep();
    node.removeChild (functions[2], &undo());
    expectOneToOne (grid.list);
    EXPECT_NE (grid.list.getAddCell(), nullptr) << "room again: the cell is back at the end";

    nextStep();
    node.moveChild (node.indexOf (functions[0]), node.indexOf (functions[5]), &undo());
    expectOneToOne (grid.list);

    // A plug-in before the functions does not shift the views of restored functions.
    nextStep();
    juce::ValueTree plugin (ID::PLUGIN);
    node.addChild (plugin, 0, &undo());
    nextStep();
    node.removeChild (functions[4], &undo());
    expectOneToOne (grid.list);

    while (undo().undo())
        expectOneToOne (grid.list);

    while (undo().redo())
        expectOneToOne (grid.list);
}

TEST_F (MappingListTest, AFunctionOfUnknownTypeKeepsAnEmptyCellAndCountsForTheLimit)
{
    fillPreset ({ tilt, 0, 99, tap, click, pan, roll, vibrato });
    auto& grid = makeGrid (preset());
    auto snapshot = show (grid, 830, 600);

    expectOneToOne (grid.list);
    EXPECT_EQ (grid.list.getAddCell(), nullptr) << "eight functions, two of them without a view";
    snapshot.save ("mapping/grid-unknown-types");

    // Given a known type (a bank edited elsewhere), the function gets its view in its cell.
    Util::getChildrenWithType (preset(), ID::MAPPING)[1].setProperty (ID::type, tap, nullptr);
    runPendingMessages();
    expectOneToOne (grid.list);
    EXPECT_NE (dynamic_cast<TapView*> (grid.list.getViews()[1]), nullptr);
}

TEST_F (MappingListTest, ATypeChangeReplacesTheFunctionKeepingItsChoicesInOneUndoStep)
{
    struct Case
    {
        int from, to;
        bool keepsPoints;
    };

    const Case cases[] = {
        { tilt, pan, true },      // a curve survives among tilt, pan and roll
        { vibrato, tilt, false }, // a vibrato's points are no movement curve
        { click, roll, false },   // a click has none
        { pan, click, false },
        { tap, vibrato, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + juce::String (c.to));
        auto functions = fillPreset ({ tilt, c.from, tap, click, tilt, pan, roll, vibrato });
        auto node = preset();
        auto old = functions[1];
        const auto kept = juce::StringArray { "parameter_id", "quintor_output_id", "parameter_name", "zerra_id",
                                              "custom_mapping_name", "mute", "solo", "aux_midi",
                                              "curve_view_visible", "curve_type" };
        old.setProperty (ID::parameter_id, 4, nullptr);
        old.setProperty (ID::parameter_name, "Cutoff", nullptr);
        old.setProperty (ID::quintor_output_id, 18, nullptr);
        old.setProperty (ID::zerra_id, 1, nullptr);
        old.setProperty (ID::custom_mapping_name, "Mine", nullptr);
        old.setProperty (ID::mute, false, nullptr); // a muted view takes no type change
        old.setProperty (ID::solo, true, nullptr);  // a new function has none: only the copy brings it
        old.setProperty (ID::aux_midi, "b0 07 00", nullptr);
        old.setProperty (ID::curve_view_visible, true, nullptr);
        old.setProperty (ID::curve_type, 3, nullptr);
        old.setProperty (ID::points, "0|0.1|0.2|0.3|0.2|0.3|0.9|1", nullptr);
        old.setProperty (ID::key_command, "ctrl + A", nullptr);
        old.setProperty (ID::sensitivity, -0.5, nullptr);
        undo().clearUndoHistory();

        auto& grid = makeGrid (node);
        auto snapshot = show (grid, 830, 900);
        auto* view = dynamic_cast<ViewBase*> (grid.list.getViews()[1]);
        ASSERT_NE (view, nullptr);

        nextStep();
        tessel::test::pumpMessages (juce::MouseEvent::getDoubleClickTimeout() + 50); // no double click
        snapshot.click (view->typeSelector.currentButton); // unfolds the other types
        ASSERT_TRUE (view->typeSelector.isExpanded());
        auto* choice = [&]() -> juce::Component*
        {
            for (auto* b : view->typeSelector.otherButtons)
                if (b->getComponentID() == juce::String (c.to))
                    return b;
            return nullptr;
        }();
        ASSERT_NE (choice, nullptr);
        EXPECT_TRUE (choice->isShowing());
        snapshot.click (*choice);
        runPendingMessages();

        const auto now = Util::getChildrenWithType (node, ID::MAPPING);
        ASSERT_EQ (now.size(), 8u);
        const auto made = now[1];
        EXPECT_NE (made, old);
        EXPECT_FALSE (old.getParent().isValid());
        EXPECT_EQ (static_cast<int> (made[ID::type]), c.to);
        EXPECT_NE (made[ID::id].toString(), old[ID::id].toString());

        for (const auto& name : kept)
            EXPECT_EQ (made[juce::Identifier (name)], old[juce::Identifier (name)]) << name;

        EXPECT_FALSE (made.hasProperty (ID::key_command)) << "not carried over";
        EXPECT_EQ (made[ID::name].toString(), Helpers::DefaultViewTypes.at (c.to));

        if (c.keepsPoints)
        {
            EXPECT_EQ (made[ID::points].toString(), old[ID::points].toString());
        }
        else if (c.to <= roll)
        {
            EXPECT_EQ (made[ID::points].toString(), "0.5|0|0.75|0.5|0.75|0.5|1|1");
        }

        expectOneToOne (grid.list);
        EXPECT_EQ (grid.list.getAddCell(), nullptr);

        // One undo brings the old function back, in its view; one redo the new one again.
        EXPECT_TRUE (undo().undo());
        runPendingMessages();
        EXPECT_EQ (Util::getChildrenWithType (node, ID::MAPPING)[1], old);
        EXPECT_EQ (static_cast<int> (old[ID::type]), c.from);
        EXPECT_EQ (old[ID::key_command].toString(), "ctrl + A") << "undo brings the function back as it was";
        expectOneToOne (grid.list);
        EXPECT_FALSE (undo().canUndo()) << "one step";

        EXPECT_TRUE (undo().redo());
        runPendingMessages();
        EXPECT_EQ (static_cast<int> (Util::getChildrenWithType (node, ID::MAPPING)[1][ID::type]), c.to);
        expectOneToOne (grid.list);
        EXPECT_FALSE (undo().canRedo());
    }
}

TEST_F (MappingListTest, ATypeChangeInAPresetWithRoomKeepsTheAddCellLast)
{
    auto functions = fillPreset ({ tilt, tap, click });
    auto& grid = makeGrid (preset());
    auto snapshot = show (grid, 830, 600);

    functions[1].setProperty (ID::type, click, &undo());
    runPendingMessages();
    expectOneToOne (grid.list);
    EXPECT_EQ (grid.list.getViews().size(), 4u);
}

TEST_F (MappingListTest, AnOutputOfTheOutputModuleHasOneHolder)
{
    auto functions = fillPreset ({ tilt, pan, tap });
    auto node = preset();
    functions[1].setProperty (ID::quintor_output_id, 17, nullptr);
    functions[2].setProperty (ID::tap_velocity_output_id, 20, nullptr);
    undo().clearUndoHistory();
    makeGrid (node); // the grid is what keeps one holder per output

    struct Case
    {
        int function;
        const juce::Identifier* property;
        int value;
        std::vector<std::tuple<int, const juce::Identifier*, bool>> expected; // function, role, still held
    };

    const Case cases[] = {
        // A takes the output B holds: B loses it.
        { 0, &ID::quintor_output_id, 17, { { 1, &ID::quintor_output_id, false }, { 0, &ID::quintor_output_id, true } } },
        // The tap's own velocity output chosen as its output: the velocity role loses it.
        { 2, &ID::quintor_output_id, 20, { { 2, &ID::tap_velocity_output_id, false }, { 2, &ID::quintor_output_id, true } } },
    };

    for (const auto& c : cases)
    {
        std::vector<juce::ValueTree> before;

        for (const auto& f : functions)
            before.push_back (f.createCopy());

        nextStep();
        functions[(size_t) c.function].setProperty (*c.property, c.value, &undo());

        for (const auto& [function, role, held] : c.expected)
            EXPECT_EQ (functions[(size_t) function].hasProperty (*role), held) << function << " " << role->toString();

        undo().undo();

        for (size_t i = 0; i < functions.size(); ++i)
            EXPECT_TRUE (functions[i].isEquivalentTo (before[i])) << "undo restores both holders: " << i;
    }

    nextStep();
    functions[1].removeProperty (ID::quintor_output_id, &undo());
    EXPECT_EQ (static_cast<int> (functions[2][ID::tap_velocity_output_id]), 20) << "freeing an output takes nothing";
}

TEST_F (MappingListTest, AnOutputModuleNodeHoldsSixFunctions)
{
    juce::ValueTree quintor (ID::QUINTOR);

    for (auto type : { tilt, pan, roll, vibrato, tap, click })
        quintor.appendChild (Helpers::createNewMapping (type), nullptr);

    auto& grid = makeGrid (quintor);
    expectOneToOne (grid.list);
    EXPECT_EQ (grid.list.getAddCell(), nullptr);

    quintor.removeChild (0, &undo());
    expectOneToOne (grid.list);
    EXPECT_NE (grid.list.getAddCell(), nullptr);
}

TEST_F (MappingListTest, SoloIsExclusiveAndEveryViewShowsItsMutedLook)
{
    auto functions = fillPreset ({ tilt, vibrato, tap, click });
    functions[1].setProperty (ID::solo, true, nullptr);
    functions[2].setProperty (ID::solo, true, nullptr);
    undo().clearUndoHistory();
    auto& grid = makeGrid (preset());
    auto snapshot = show (grid, 830, 600);

    auto* first = dynamic_cast<ViewBase*> (grid.list.getViews()[0]);
    snapshot.click (first->soloButton);
    runPendingMessages();

    EXPECT_TRUE (static_cast<bool> (functions[0][ID::solo]));
    EXPECT_FALSE (functions[1].hasProperty (ID::solo));
    EXPECT_FALSE (functions[2].hasProperty (ID::solo));
    EXPECT_FALSE (undo().canUndo()) << "solo is written without undo";

    const auto views = grid.list.getViews();
    EXPECT_EQ (views[0]->getAlpha(), 1.0f);

    for (size_t i = 1; i < 4; ++i)
        EXPECT_NEAR (views[i]->getAlpha(), 0.5f, 0.01f) << "silenced by the other's solo: " << i;

    snapshot.save ("mapping/grid-solo");

    // Command held: the others keep theirs.
    snapshot.click (dynamic_cast<ViewBase*> (views[3])->soloButton, {}, juce::ModifierKeys::commandModifier);
    runPendingMessages();
    EXPECT_TRUE (static_cast<bool> (functions[0][ID::solo]));
    EXPECT_TRUE (static_cast<bool> (functions[3][ID::solo]));

    // Switching solo off leaves false on the node.
    snapshot.click (dynamic_cast<ViewBase*> (grid.list.getViews()[3])->soloButton);
    runPendingMessages();
    EXPECT_TRUE (functions[3].hasProperty (ID::solo));
    EXPECT_FALSE (static_cast<bool> (functions[3][ID::solo]));
}

TEST_F (MappingListTest, TheMovementViewsShowACentreThumbExactlyWhileMovementsAddUp)
{
    // The range slider's style, and so its centre thumb, is fixed when a view is built: a change of the
    // node's setting must build the views again, for a preset and for the output module alike.
    fillPreset ({ tilt, vibrato, pan, tap, roll });
    juce::ValueTree quintor (ID::QUINTOR);

    for (auto type : { roll, click, tilt })
        quintor.appendChild (Helpers::createNewMapping (type), nullptr);

    struct Case
    {
        juce::ValueTree node;
        int movements;
    };

    for (const auto& c : { Case { preset(), 3 }, Case { quintor, 2 } })
    {
        auto node = c.node;
        SCOPED_TRACE (node.getType().toString());
        Model::EditedNode edited (node);
        edited.setRelative (false, nullptr);
        undo().clearUndoHistory();
        auto& grid = makeGrid (node);
        auto snapshot = show (grid, 830, 600);

        const auto expectCentreThumbs = [&grid, expected = c.movements] (bool shown)
        {
            expectOneToOne (grid.list);
            auto found = 0;

            for (auto* cell : grid.list.getViews())
            {
                auto* movement = dynamic_cast<MappingView*> (cell);

                if (movement == nullptr)
                    continue;

                ++found;
                const auto& range = movement->movementSlider.rangeSlider;
                const auto style = range.getSliderStyle();
                const auto vertical = static_cast<int> (movement->state[ID::type]) == tilt;
                EXPECT_EQ (style,
                           shown ? (vertical ? juce::Slider::ThreeValueVertical : juce::Slider::ThreeValueHorizontal)
                                 : (vertical ? juce::Slider::TwoValueVertical : juce::Slider::TwoValueHorizontal))
                    << movement->getComponentID();

                if (shown)
                {
                    EXPECT_GE (range.getValue(), range.getMinValue()) << "the centre lies inside the range";
                    EXPECT_LE (range.getValue(), range.getMaxValue());
                }
            }

            EXPECT_EQ (found, expected);
        };

        expectCentreThumbs (false);
        juce::Component::SafePointer<juce::Component> before (grid.list.getViews().front());

        // Written as the header bar writes it: the grid follows at once, without a turn of the message loop.
        edited.setRelative (true, &undo());
        EXPECT_EQ (before.getComponent(), nullptr) << "built again";
        expectCentreThumbs (true);
        snapshot.save ("mapping/grid-relative-" + node.getType().toString().toLowerCase());

        // The rebuild writes nothing: the setting is the one step, and undo and redo take the thumb along.
        EXPECT_TRUE (undo().undo());
        EXPECT_FALSE (undo().canUndo());
        expectCentreThumbs (false);
        EXPECT_TRUE (undo().redo());
        expectCentreThumbs (true);
        EXPECT_FALSE (undo().canRedo());

        // Another property of the node leaves the views as they are.
        juce::Component::SafePointer<juce::Component> kept (grid.list.getViews().front());
        node.setProperty (ID::active_by_default, true, nullptr);
        runPendingMessages();
        EXPECT_NE (kept.getComponent(), nullptr);
    }
}

TEST_F (MappingListTest, AMenuAnsweredAfterTheGridWasRebuiltTouchesNothing)
{
    auto functions = fillPreset ({ tilt, tap });
    auto& grid = makeGrid (preset());
    auto snapshot = show (grid, 830, 600);

    auto* view = dynamic_cast<ViewBase*> (grid.list.getViews()[0]);
    ASSERT_NE (view, nullptr);
    ASSERT_NE (view->auxMidiSelection.button, nullptr);
    snapshot.click (*view->auxMidiSelection.button);
    ASSERT_TRUE (tessel::test::pumpUntil ([] { return ComponentSnapshot::findOpenPopupMenu() != nullptr; }));

    // A solo elsewhere rebuilds every view while the menu is open.
    functions[1].setProperty (ID::solo, true, nullptr);
    runPendingMessages();
    ComponentSnapshot::dismissPopupMenus();
    runPendingMessages();

    EXPECT_FALSE (functions[0].hasProperty (ID::aux_midi));
    expectOneToOne (grid.list);
}
