#include "views/mapping/ClickView.h"
#include "views/mapping/TapView.h"
#include "views/mapping/VibratoView.h"

#include "DragSupport.h"
#include "GridTest.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace mapping_test;
using tessel::test::ComponentSnapshot;
using tessel::test::runPendingMessages;

class GestureViewTest : public GridTest
{
protected:
    juce::ValueTree devices() const { return root().getChildWithName (ID::DEVICES); }

    // A ring in slot `index`, with a tap sensitivity of its own.
    juce::ValueTree ringInSlot (int index, double tapSensitivity)
    {
        juce::ValueTree ring (ID::ZERRA);
        ring.setProperty (ID::tap_sensitivity, tapSensitivity, nullptr);
        auto slots = devices();
        slots.removeChild (index, nullptr);
        slots.addChild (ring, index, nullptr);
        runPendingMessages();
        undo().clearUndoHistory();
        return ring;
    }

    // Drags a component vertically by dy pixels from its centre, as a person does (not so soon after the
    // last press that the two would make a double click).
    static void dragVertically (ComponentSnapshot& snapshot, juce::Component& target, int dy)
    {
        tessel::test::pumpMessages (juce::MouseEvent::getDoubleClickTimeout() + 50);
        const auto centre = target.getLocalBounds().getCentre();
        snapshot.press (target, centre);
        mapping_test::dragStep (target, centre.translated (0, dy), centre);
        snapshot.release();
    }

    static double sensitivityOf (const juce::ValueTree& node, const juce::Identifier& id)
    {
        return static_cast<double> (node[id]);
    }

    /** The angle the direction icon is turned by, in -pi..pi. */
    static float iconAngle (VibratoView& view)
    {
        const auto t = view.directionButton.getTransform();
        return std::atan2 (t.mat10, t.mat00);
    }

    static void doubleClick (juce::Component& target)
    {
        const auto now = juce::Time::getCurrentTime();
        target.mouseDoubleClick ({ juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0, 0, 0, 0, 0, &target,
                                   &target, now, {}, now, 2, false });
    }
};
} // namespace

TEST_F (GestureViewTest, TheVibratoBarSetsTheSensitivity)
{
    auto mapping = fillPreset ({ vibrato })[0];
    auto& view = makeView<VibratoView> (mapping, undo(), std::nullopt);
    auto snapshot = show (view, 260, 260);
    auto& bar = view.vibratoCurve;

    EXPECT_FLOAT_EQ (bar.points.y0, 0.1f);
    EXPECT_FLOAT_EQ (bar.points.y2, 0.9f);
    EXPECT_FALSE (undo().canUndo());
    snapshot.save ("mapping/vibrato");

    struct Case
    {
        int dy;
        double sensitivity;
    };

    // Up lengthens the bar to its longest, down shortens it to its shortest.
    const Case cases[] = { { -bar.getHeight(), 1.0 }, { 2 * bar.getHeight(), 0.0 } };

    for (const auto& c : cases)
    {
        nextStep();
        dragVertically (snapshot, bar, c.dy);
        EXPECT_NEAR (sensitivityOf (mapping, ID::sensitivity), c.sensitivity, 1.0e-6) << c.dy;
    }

    // The direction button negates; the bar shows the length either way.
    nextStep();
    mapping.setProperty (ID::sensitivity, 0.5, &undo());
    nextStep();
    snapshot.click (view.directionButton);
    EXPECT_DOUBLE_EQ (sensitivityOf (mapping, ID::sensitivity), -0.5);
    EXPECT_NEAR (iconAngle (view), -juce::MathConstants<float>::halfPi, 1.0e-4) << "turned to 3 pi / 2";

    auto rebuilt = std::make_unique<VibratoView> (mapping, undo(), std::nullopt);
    EXPECT_FLOAT_EQ (rebuilt->vibratoCurve.points.y0, 0.2f) << "a negative sensitivity shows its length";
    rebuilt.reset();

    // A double click writes 0.375, in the direction the function has.
    nextStep();
    doubleClick (bar);
    EXPECT_DOUBLE_EQ (sensitivityOf (mapping, ID::sensitivity), -0.375);
    EXPECT_EQ (undoAll(), 5);
}

// An inverted vibrato (a negative sensitivity) shows its length as a plain one does, and every edit of
// the bar keeps its direction, down to the shortest bar and up again.
TEST_F (GestureViewTest, AnInvertedVibratoKeepsItsDirectionThroughEdits)
{
    auto mapping = fillPreset ({ vibrato })[0];
    mapping.setProperty (ID::sensitivity, -0.75, nullptr);
    undo().clearUndoHistory();

    auto& view = makeView<VibratoView> (mapping, undo(), std::nullopt);
    auto snapshot = show (view, 260, 260);
    auto& bar = view.vibratoCurve;
    const auto inverted = -juce::MathConstants<float>::halfPi;

    EXPECT_FLOAT_EQ (bar.points.y0, 0.1f);
    EXPECT_FLOAT_EQ (bar.points.y2, 0.9f);
    EXPECT_NEAR (iconAngle (view), inverted, 1.0e-4);
    snapshot.save ("mapping/vibrato-inverted");

    struct Case
    {
        int dy;
        double sensitivity;
    };

    const Case cases[] = { { -bar.getHeight(), -1.0 }, { 2 * bar.getHeight(), -0.0 }, { -bar.getHeight() / 2, -0.625 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dy);
        nextStep();
        dragVertically (snapshot, bar, c.dy);
        const auto written = sensitivityOf (mapping, ID::sensitivity);
        EXPECT_NEAR (written, c.sensitivity, 1.0e-6);
        EXPECT_TRUE (std::signbit (written)) << "still inverted";
        EXPECT_NEAR (iconAngle (view), inverted, 1.0e-4);
    }

    nextStep();
    doubleClick (bar);
    EXPECT_DOUBLE_EQ (sensitivityOf (mapping, ID::sensitivity), -0.375);

    // The direction turns only by its button, also at the shortest bar.
    nextStep();
    dragVertically (snapshot, bar, 2 * bar.getHeight());
    nextStep();
    snapshot.click (view.directionButton);
    EXPECT_FALSE (std::signbit (sensitivityOf (mapping, ID::sensitivity)));
    EXPECT_NEAR (iconAngle (view), juce::MathConstants<float>::halfPi, 1.0e-4);
    nextStep();
    dragVertically (snapshot, bar, -bar.getHeight());
    EXPECT_DOUBLE_EQ (sensitivityOf (mapping, ID::sensitivity), 1.0);

    EXPECT_EQ (undoAll(), 7);
    EXPECT_DOUBLE_EQ (sensitivityOf (mapping, ID::sensitivity), -0.75);
}

TEST_F (GestureViewTest, TheVibratoBarBendsWithTheLiveValue)
{
    auto mapping = fillPreset ({ vibrato })[0];
    auto& view = makeView<VibratoView> (mapping, undo(), std::nullopt);
    auto snapshot = show (view, 260, 260);

    const double values[] = { 0.0, 0.5, 1.0, 0.8 };
    const float bends[] = { 0.1f, 0.5f, 0.9f, 0.74f };

    for (size_t i = 0; i < 4; ++i)
    {
        Model::Mapping (mapping).setDisplayValue (values[i]);
        runPendingMessages();
        EXPECT_NEAR (view.vibratoCurve.points.x1, bends[i], 1.0e-5) << values[i];
    }

    snapshot.save ("mapping/vibrato-live");
}

TEST_F (GestureViewTest, TheTapCircleSetsTheSensitivityOfTheFunctionAndItsRingInOneStep)
{
    auto ring = ringInSlot (0, 0.3);
    auto mapping = fillPreset ({ tap })[0];
    mapping.setProperty (ID::zerra_id, 0, nullptr);
    undo().clearUndoHistory();

    auto& view = makeView<TapView> (mapping, undo(), std::nullopt);
    auto snapshot = show (view, 260, 260);

    EXPECT_FLOAT_EQ (view.circle.radius, 0.6f);
    EXPECT_DOUBLE_EQ (sensitivityOf (ring, ID::tap_sensitivity), 0.3) << "building the view changes no ring setting";
    EXPECT_FALSE (undo().canUndo());
    snapshot.save ("mapping/tap");

    nextStep();
    dragVertically (snapshot, view.circle, -view.circle.getHeight() / 2);
    EXPECT_FLOAT_EQ (view.circle.radius, 1.0f);
    EXPECT_DOUBLE_EQ (sensitivityOf (mapping, ID::tap_sensitivity), 1.0);
    EXPECT_DOUBLE_EQ (sensitivityOf (ring, ID::tap_sensitivity), 1.0);

    nextStep();
    dragVertically (snapshot, view.circle, view.circle.getHeight());
    EXPECT_FLOAT_EQ (view.circle.radius, 0.2f);
    EXPECT_DOUBLE_EQ (sensitivityOf (mapping, ID::tap_sensitivity), 0.0);
    EXPECT_DOUBLE_EQ (sensitivityOf (ring, ID::tap_sensitivity), 0.0);

    // Undo and redo keep the ring's mirror and the circle in step with the function.
    ASSERT_TRUE (undo().undo());
    EXPECT_DOUBLE_EQ (sensitivityOf (mapping, ID::tap_sensitivity), 1.0);
    EXPECT_DOUBLE_EQ (sensitivityOf (ring, ID::tap_sensitivity), 1.0);
    EXPECT_FLOAT_EQ (view.circle.radius, 1.0f);
    ASSERT_TRUE (undo().undo());
    EXPECT_DOUBLE_EQ (sensitivityOf (mapping, ID::tap_sensitivity), 0.5);
    EXPECT_DOUBLE_EQ (sensitivityOf (ring, ID::tap_sensitivity), 0.3);
    EXPECT_FALSE (undo().canUndo());
    ASSERT_TRUE (undo().redo());
    EXPECT_DOUBLE_EQ (sensitivityOf (ring, ID::tap_sensitivity), 1.0);
    EXPECT_FLOAT_EQ (view.circle.radius, 1.0f);
}

TEST_F (GestureViewTest, TapFunctionsOfTheSelectedPresetOnOneRingShareTheirSensitivity)
{
    struct Case
    {
        int secondRing;
        bool selected;
        bool shared;
    };

    const Case cases[] = { { 0, true, true }, { 1, true, false }, { 0, false, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.secondRing) + (c.selected ? " selected" : " not selected"));
        auto functions = fillPreset ({ tap, tap });
        functions[0].setProperty (ID::zerra_id, 0, nullptr);
        functions[1].setProperty (ID::zerra_id, c.secondRing, nullptr);

        if (! c.selected)
            bank().setProperty (ID::selected_id, "none", nullptr);

        undo().clearUndoHistory();
        auto& first = makeView<TapView> (functions[0], undo(), std::nullopt);
        auto second = std::make_unique<TapView> (functions[1], undo(), std::nullopt);
        auto snapshot = show (first, 260, 260);

        dragVertically (snapshot, first.circle, -20);
        const auto written = sensitivityOf (functions[0], ID::tap_sensitivity);
        EXPECT_NE (written, 0.5);
        EXPECT_EQ (sensitivityOf (functions[1], ID::tap_sensitivity) == written, c.shared);
        EXPECT_EQ (undoAll(), 1);
        EXPECT_DOUBLE_EQ (sensitivityOf (functions[1], ID::tap_sensitivity), 0.5);
        second.reset();
        bank().setProperty (ID::selected_id, Model::Bank (bank()).getPreset (0).getId(), nullptr);
    }
}

TEST_F (GestureViewTest, TheTapLevelLightsAndFades)
{
    auto mapping = fillPreset ({ tap })[0];
    auto& view = makeView<TapView> (mapping, undo(), std::nullopt);
    auto snapshot = show (view, 260, 260);

    Model::Mapping (mapping).setDisplayValue (1.0);
    runPendingMessages();
    EXPECT_GT (view.circle.level, 0.9f);
    snapshot.save ("mapping/tap-live");
    ASSERT_TRUE (tessel::test::pumpUntil ([&view] { return view.circle.level == 0.0f; }, 2000));
}

TEST_F (GestureViewTest, AnOutputModuleTapPlacesItsTwoOutputs)
{
    juce::ValueTree quintor (ID::QUINTOR);
    auto mapping = Helpers::createNewMapping (tap);
    quintor.appendChild (mapping, nullptr);
    auto& view = makeView<TapView> (mapping, undo(), std::nullopt);
    view.setBounds (0, 0, 260, 260);

    EXPECT_TRUE (view.tapVelocityOutput.isVisible());
    EXPECT_TRUE (view.quintorOutput.isVisible());
    EXPECT_FALSE (view.auxMidiSelection.isVisible());
    EXPECT_FALSE (view.tapVelocityOutput.getBounds().isEmpty());
    EXPECT_TRUE (view.muteButton.getBounds().isEmpty());
    EXPECT_LT (view.quintorOutput.getX(), view.tapVelocityOutput.getX());

    view.tapVelocityOutput.applyMenuResult (19);
    EXPECT_EQ (static_cast<int> (mapping[ID::tap_velocity_output_id]), 19);
    nextStep();
    view.tapVelocityOutput.applyMenuResult (1);
    EXPECT_FALSE (mapping.hasProperty (ID::tap_velocity_output_id));
    EXPECT_EQ (undoAll(), 2);
}

TEST_F (GestureViewTest, TheClickArrowsStepTheButtonAndTheKindAndWrap)
{
    auto mapping = fillPreset ({ click })[0];
    auto& view = makeView<ClickView> (mapping, undo(), std::nullopt);
    auto snapshot = show (view, 260, 260);

    EXPECT_EQ (view.kindLabel.getText(), "Click");
    EXPECT_TRUE (view.clickTypeSelector.isVisible());
    snapshot.save ("mapping/click");

    struct Case
    {
        const char* from;
        juce::DrawableButton ClickView::*arrow;
        const char* to;
        const char* name;
        bool clickType;
    };

    const Case cases[] = {
        { "0|6", &ClickView::buttonPrevious, "2|6", "Click", true },
        { "2|6", &ClickView::buttonNext, "0|6", "Click", true },
        { "1|1", &ClickView::kindNext, "1|6", "Click", true },
        { "1|6", &ClickView::kindPrevious, "1|1", "Momentoggle", false },
        { "1|6", &ClickView::kindNext, "1|2", "Long Press", true },
        { "1|2", &ClickView::kindNext, "1|3", "Momentary", false },
        { "7|6", &ClickView::buttonNext, "0|6", "Click", true },
        // A kind the ring does not offer: the arrows always lead back into the list.
        { "1|5", &ClickView::kindNext, "1|6", "Click", true },
        { "1|0", &ClickView::kindPrevious, "1|1", "Momentoggle", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.from);
        mapping.setProperty (ID::button_event, c.from, nullptr);
        undo().clearUndoHistory();
        snapshot.click (view.*(c.arrow));
        EXPECT_EQ (mapping[ID::button_event].toString(), c.to);
        EXPECT_EQ (view.kindLabel.getText(), c.name);
        EXPECT_EQ (view.clickTypeSelector.isVisible(), c.clickType);
        EXPECT_EQ (undoAll(), 1);
    }

    // A malformed event reads as the up button with no kind.
    mapping.setProperty (ID::button_event, "garbage", nullptr);
    EXPECT_EQ (view.kindLabel.getText(), "");
    EXPECT_NE (view.buttonIcon, nullptr);
}

TEST_F (GestureViewTest, TheClickTypeAndTheLiveLight)
{
    auto mapping = fillPreset ({ click })[0];
    auto& view = makeView<ClickView> (mapping, undo(), std::nullopt);
    auto snapshot = show (view, 260, 260);

    snapshot.click (view.clickTypeSelector);
    ASSERT_TRUE (chooseMenuRows ({ 1 })) << "\"Latching\"";
    EXPECT_EQ (static_cast<int> (mapping[ID::click_type]), 2);
    undo().undo();
    EXPECT_EQ (static_cast<int> (mapping[ID::click_type]), 1);
    EXPECT_EQ (view.clickTypeSelector.getSelectedId(), 1) << "the selector follows the undo";

    Model::Mapping (mapping).setDisplayValue (1.0);
    runPendingMessages();
    EXPECT_FLOAT_EQ (view.level, 0.7f);
    const auto lit = snapshot.capture().getPixelAt (view.levelArea.getCentreX(), view.levelArea.getCentreY() + 40);
    EXPECT_GT (lit.getBrightness(), TesselLookAndFeel::functionBox.getBrightness() + 0.2f);
    snapshot.save ("mapping/click-live");

    Model::Mapping (mapping).setDisplayValue (0.0);
    runPendingMessages();
    EXPECT_EQ (view.level, 0.0f);

    snapshot.click (view.muteButton);
    EXPECT_FALSE (view.kindNext.isEnabled());
    EXPECT_FALSE (view.clickTypeSelector.isEnabled());
    EXPECT_TRUE (view.soloButton.isEnabled());
}
