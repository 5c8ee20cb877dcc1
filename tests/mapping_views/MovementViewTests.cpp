#include "views/mapping/MappingView.h"

#include "DragSupport.h"
#include "GridTest.h"

#include <gtest/gtest.h>

namespace
{
using namespace mapping_test;
using tessel::test::ComponentSnapshot;
using tessel::test::runPendingMessages;

constexpr auto pi = juce::MathConstants<float>::pi;

class MovementViewTest : public GridTest
{
protected:
    MappingView& makeMovement (const juce::ValueTree& mapping, std::optional<juce::StringArray> names = {})
    {
        return makeView<MappingView> (mapping, undo(), names);
    }

    static juce::String pointsOf (const juce::ValueTree& mapping) { return mapping[ID::points].toString(); }
};
} // namespace

TEST_F (MovementViewTest, LaysItsControlsOutInA250Square)
{
    auto functions = fillPreset ({ roll });
    auto& view = makeMovement (functions[0]);
    view.setBounds (0, 0, 250, 250);

    EXPECT_EQ (view.typeSelector.getBounds(), juce::Rectangle<int> (0, 0, 30, 250));
    EXPECT_EQ (view.zerraSelector.getBounds(), juce::Rectangle<int> (0, 220, 30, 30));
    EXPECT_EQ (view.deleteButton.getBounds(), juce::Rectangle<int> (226, 6, 18, 18));
    EXPECT_EQ (view.parameterSelector.getBounds(), juce::Rectangle<int> (34, 4, 182, 22));
    EXPECT_EQ (view.nameLabel.getBounds(), juce::Rectangle<int> (34, 4, 182, 22));

    const juce::Component* cells[] = { &view.auxMidiSelection, &view.soloButton, &view.muteButton, &view.curveButton,
                                       &view.directionButton };
    const int xs[] = { 220, 194, 168, 142, 116 };

    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ (cells[i]->getBounds(), juce::Rectangle<int> (xs[i], 224, 22, 22)) << i;

    EXPECT_EQ (view.curveTypeSelector.getBounds(), juce::Rectangle<int> (36, 224, 78, 22));
    EXPECT_EQ (view.curve.getBounds(), juce::Rectangle<int> (34, 34, 182, 182));
    EXPECT_EQ (view.movementSlider.getBounds(), juce::Rectangle<int> (49, 49, 152, 152)) << "roll: room for the half circle";
}

TEST_F (MovementViewTest, BuildingWritesNothingAndShowsTheStoredCurve)
{
    auto functions = fillPreset ({ tilt });
    functions[0].removeProperty (ID::curve_type, nullptr);
    functions[0].setProperty (ID::zerra_id, 0, nullptr);
    undo().clearUndoHistory();
    const auto before = functions[0].createCopy();

    auto& view = makeMovement (functions[0]);
    auto snapshot = show (view, 260, 260);

    EXPECT_EQ (view.curve.type, Zerra::CurveType::line) << "no curve type reads as a line";
    EXPECT_EQ (view.curveTypeSelector.getSelectedId(), 0);
    EXPECT_FALSE (undo().canUndo());
    EXPECT_TRUE (functions[0].isEquivalentTo (before));
    EXPECT_TRUE (view.movementSlider.isVisible());
    EXPECT_FALSE (view.curve.isVisible());
    snapshot.save ("mapping/movement-slider");
}

TEST_F (MovementViewTest, TheCurveButtonSwitchesToTheCurveEditorInOneUndoStep)
{
    auto functions = fillPreset ({ pan });
    auto& view = makeMovement (functions[0]);
    auto snapshot = show (view, 260, 260);

    snapshot.click (view.curveButton);
    EXPECT_TRUE (static_cast<bool> (functions[0][ID::curve_view_visible]));
    EXPECT_TRUE (view.curve.isVisible());
    EXPECT_TRUE (view.curveTypeSelector.isVisible());
    EXPECT_FALSE (view.movementSlider.isVisible());
    snapshot.save ("mapping/movement-curve");

    EXPECT_EQ (undoAll(), 1);
    EXPECT_FALSE (view.curve.isVisible());
    EXPECT_FALSE (view.curveButton.getToggleState());
}

TEST_F (MovementViewTest, CurveTypesReshapeThePointsAndUndoBringsTheCurveBack)
{
    auto functions = fillPreset ({ tilt });
    auto mapping = functions[0];
    mapping.setProperty (ID::points, "0|0|0.5|0.5|0.5|0.5|1|1", nullptr);
    mapping.setProperty (ID::curve_view_visible, true, nullptr);
    undo().clearUndoHistory();
    auto& view = makeMovement (mapping);
    auto snapshot = show (view, 260, 260);

    struct Case
    {
        const char* choice;
        int id;
        const char* points;
    };

    const Case cases[] = {
        { "Cubic", 2, "0|0|0|1|1|0|1|1" },
        { "Quadratic", 3, "0|0|0|1|0|1|1|1" },
        { "Linear", 1, "0|0|0.5|0.5|0.5|0.5|1|1" },
    };

    std::vector<juce::String> history { pointsOf (mapping) };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.choice);
        nextStep();
        snapshot.click (view.curveTypeSelector);
        ASSERT_TRUE (chooseMenuRows ({ view.curveTypeSelector.indexOfItemId (c.id) }));
        runPendingMessages();
        EXPECT_EQ (static_cast<int> (mapping[ID::curve_type]), c.id);
        EXPECT_EQ (pointsOf (mapping), c.points);
        history.push_back (pointsOf (mapping));

        if (c.id == 2)
            snapshot.save ("mapping/movement-cubic");
    }

    // Each choice is one step, and its undo restores the curve that went with the type before, not the
    // type's starting shape.
    for (auto i = (int) history.size() - 1; i > 0; --i)
    {
        ASSERT_TRUE (undo().undo());
        EXPECT_EQ (pointsOf (mapping), history[(size_t) i - 1]) << "after undo " << i;
    }

    EXPECT_FALSE (undo().canUndo());
    ASSERT_TRUE (undo().redo());
    EXPECT_EQ (pointsOf (mapping), history[1]);
    EXPECT_EQ (view.curveTypeSelector.getSelectedId(), 2);
}

TEST_F (MovementViewTest, TheDirectionButtonInvertsTheCurveAndTurnsItsIcon)
{
    struct Case
    {
        int type;
        const char* points;
        const char* inverted;
        float angleBefore, angleAfter;
    };

    const Case cases[] = {
        { tilt, "0|0|0.5|0.5|0.5|0.5|1|1", "0|1|0.5|0.5|0.5|0.5|1|0", 0.0f, pi },
        { pan, "0.2|0.1|0.3|0.4|0.6|0.7|0.9|0.8", "0.2|0.8|0.3|0.5|0.6|0.2|0.9|0.1", pi / 2, 3 * pi / 2 },
        { roll, "0|0|0.5|0.5|0.5|0.5|1|1", "0|1|0.5|0.5|0.5|0.5|1|0", pi / 4, 7 * pi / 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        auto functions = fillPreset ({ c.type });
        functions[0].setProperty (ID::points, c.points, nullptr);
        undo().clearUndoHistory();
        auto& view = makeMovement (functions[0]);
        auto snapshot = show (view, 250, 250);

        const auto rotation = [&view]
        {
            const auto t = view.directionButton.getTransform();
            return std::atan2 (t.mat10, t.mat00);
        };
        const auto sameAngle = [] (float a, float b) { return std::abs (std::remainder (a - b, 2 * pi)) < 1.0e-4f; };

        EXPECT_TRUE (sameAngle (rotation(), c.angleBefore));
        snapshot.click (view.directionButton);
        EXPECT_EQ (pointsOf (functions[0]), c.inverted);
        EXPECT_TRUE (sameAngle (rotation(), c.angleAfter));

        nextStep();
        snapshot.click (view.directionButton);
        EXPECT_EQ (pointsOf (functions[0]), c.points) << "twice gives the curve back";
        EXPECT_EQ (undoAll(), 2);
    }
}

TEST_F (MovementViewTest, MutingDisablesTheCurveEditor)
{
    auto functions = fillPreset ({ tilt });
    functions[0].setProperty (ID::curve_view_visible, true, nullptr);
    undo().clearUndoHistory();
    auto& view = makeMovement (functions[0]);
    auto snapshot = show (view, 260, 260);

    snapshot.click (view.muteButton);
    EXPECT_TRUE (static_cast<bool> (functions[0][ID::mute]));
    EXPECT_FALSE (undo().canUndo()) << "mute is written without undo";
    EXPECT_FALSE (view.curve.isEnabled());
    EXPECT_TRUE (view.soloButton.isEnabled());
    EXPECT_TRUE (view.curveTypeSelector.isEnabled());
    EXPECT_NEAR (view.getAlpha(), 0.5f, 0.01f);

    const auto before = pointsOf (functions[0]);
    snapshot.press (view.curve, juce::Point<int> (view.curve.getWidth() - 1, 1));
    mapping_test::dragStep (view.curve, { 20, 100 }, { view.curve.getWidth() - 1, 1 });
    snapshot.release();
    EXPECT_EQ (pointsOf (functions[0]), before);
    snapshot.save ("mapping/movement-muted");

    snapshot.click (view.muteButton);
    EXPECT_TRUE (view.curve.isEnabled());
    EXPECT_EQ (view.getAlpha(), 1.0f);
}

TEST_F (MovementViewTest, TheLiveValueMovesTheMarkerAndTheDisplaySlider)
{
    auto functions = fillPreset ({ pan });
    auto mapping = functions[0];
    mapping.setProperty (ID::points, "0.2|0|0.5|0.5|0.5|0.5|0.8|1", nullptr);
    undo().clearUndoHistory();
    auto& view = makeMovement (mapping);
    auto snapshot = show (view, 260, 260);

    struct Case
    {
        double value;
        double slider;
    };

    // Below x0 the rising curve is at its start, above x3 at its end; inside, a line maps to itself.
    const Case cases[] = { { 0.1, 0.2 }, { 0.5, 0.5 }, { 0.65, 0.65 }, { 0.95, 0.8 } };

    for (const auto& c : cases)
    {
        Model::Mapping (mapping).setDisplayValue (c.value);
        runPendingMessages();
        EXPECT_FLOAT_EQ (view.curve.displayValue, (float) c.value);
        EXPECT_NEAR (view.movementSlider.displaySlider.getValue(), c.slider, 0.002) << c.value;
    }

    EXPECT_FALSE (undo().canUndo()) << "live values make no undo step";

    // A falling curve shows an input below its range at its far end.
    mapping.setProperty (ID::points, "0.2|1|0.5|0.5|0.5|0.5|0.8|0", nullptr);
    Model::Mapping (mapping).setDisplayValue (0.0);
    runPendingMessages();
    EXPECT_NEAR (view.movementSlider.displaySlider.getValue(), 0.8, 0.002);
}
