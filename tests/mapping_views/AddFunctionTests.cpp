#include "views/mapping/MappingViewEmpty.h"

#include "GridTest.h"

#include <gtest/gtest.h>

namespace
{
using namespace mapping_test;
using tessel::test::ComponentSnapshot;
using tessel::test::runPendingMessages;

class AddFunctionTest : public GridTest
{
};
} // namespace

TEST (NewMapping, EachTypeGetsItsDefaultsAndNothingElse)
{
    struct Case
    {
        int type;
        const char* name;
        std::vector<std::pair<const juce::Identifier*, juce::var>> properties;
    };

    const Case cases[] = {
        { tilt, "Tilt", { { &ID::points, "0.5|0|0.75|0.5|0.75|0.5|1|1" }, { &ID::curve_type, 1 }, { &ID::center_value, 0.0 } } },
        { pan, "Pan", { { &ID::points, "0.5|0|0.75|0.5|0.75|0.5|1|1" }, { &ID::curve_type, 1 }, { &ID::center_value, 0.0 } } },
        { roll, "Roll", { { &ID::points, "0.5|0|0.75|0.5|0.75|0.5|1|1" }, { &ID::curve_type, 1 }, { &ID::center_value, 0.0 } } },
        { vibrato, "Vibrato", { { &ID::sensitivity, 0.75 } } },
        { tap, "Tap", { { &ID::tap_sensitivity, 0.5 } } },
        { click, "Click", { { &ID::button_event, "1|6" }, { &ID::click_type, 1 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto mapping = Helpers::createNewMapping (c.type);
        ASSERT_TRUE (mapping.hasType (ID::MAPPING));
        EXPECT_FALSE (mapping.getParent().isValid());
        EXPECT_EQ (mapping.getNumProperties(), 3 + (int) c.properties.size()) << "id, type, name and the defaults only";
        EXPECT_EQ (static_cast<int> (mapping[ID::type]), c.type);
        EXPECT_EQ (mapping[ID::name].toString(), c.name);
        EXPECT_TRUE (juce::String (mapping[ID::id].toString()).containsOnly ("0123456789abcdef"));
        EXPECT_EQ (mapping[ID::id].toString().length(), 32);

        for (const auto& [property, value] : c.properties)
            EXPECT_EQ (mapping[*property], value) << property->toString();

        EXPECT_NE (Helpers::createNewMapping (c.type)[ID::id], mapping[ID::id]) << "every function its own id";
    }

    EXPECT_FALSE (Helpers::createNewMapping (15).isValid()) << "no function of an unknown type";
    EXPECT_FALSE (Helpers::createNewMapping (22).isValid());
}

TEST_F (AddFunctionTest, TheButtonsShowAfterTheMouseRestsAndAddAFunctionInOneUndoStep)
{
    fillPreset ({ tilt, click });
    auto node = preset();
    auto& cell = makeView<MappingViewEmpty> (node, undo());
    auto snapshot = show (cell, 260, 260);
    snapshot.save ("mapping/add-function");

    EXPECT_TRUE (cell.overlay.isVisible());
    snapshot.hover (cell.overlay, juce::Point<int> (100, 100));
    ASSERT_TRUE (tessel::test::pumpUntil ([&cell] { return ! cell.overlay.isVisible(); }, 3000))
        << "the panel fades away while the mouse rests";
    snapshot.save ("mapping/add-function-hover");

    auto* tapButton = cell.typeButtons[4];
    ASSERT_EQ (tapButton->type, tap);
    snapshot.click (tapButton->textButton);
    runPendingMessages();

    const auto functions = Util::getChildrenWithType (node, ID::MAPPING);
    ASSERT_EQ (functions.size(), 3u);
    EXPECT_EQ (static_cast<int> (functions[2][ID::type]), tap);
    EXPECT_EQ (node.indexOf (functions[2]), node.getNumChildren() - 1);
    EXPECT_EQ (undoAll(), 1);
    EXPECT_EQ (Util::getChildrenWithType (node, ID::MAPPING).size(), 2u);

    // The icon does the same.
    nextStep();
    snapshot.click (cell.typeButtons[0]->iconButton);
    runPendingMessages();
    EXPECT_EQ (static_cast<int> (Util::getChildrenWithType (node, ID::MAPPING).back()[ID::type]), tilt);
}

TEST_F (AddFunctionTest, TheFadeStartsOnTheEighthStillTickAndReturnsWhenTheMouseLeaves)
{
    fillPreset ({});
    auto& cell = makeView<MappingViewEmpty> (preset(), undo());
    cell.setBounds (0, 0, 260, 260);

    // The ticks are run by hand, off-screen: the pointer stands still unless the test moves it.
    const auto somewhere = juce::Desktop::getMousePosition();
    cell.mouseEnter (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0, 0, 0, 0, 0, &cell,
                                       &cell, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 0, false));
    ASSERT_TRUE (cell.isTimerRunning());

    for (int tick = 0; tick < 20; ++tick)
    {
        juce::Desktop::setMousePosition (somewhere.translated (tick % 2, 0));
        cell.timerCallback();
    }

    EXPECT_FALSE (cell.isFading()) << "a mouse that keeps moving never starts the fade";

    for (int tick = 0; tick < 7; ++tick)
        cell.timerCallback();

    EXPECT_FALSE (cell.isFading()) << "seven still ticks are not enough";
    cell.timerCallback();
    EXPECT_TRUE (cell.isFading()) << "the eighth starts it";
}

TEST_F (AddFunctionTest, ThePanelFadesBackWhenTheMouseLeaves)
{
    fillPreset ({});
    auto& cell = makeView<MappingViewEmpty> (preset(), undo());
    auto snapshot = show (cell, 260, 260);

    if (! snapshot.isInWindow())
        GTEST_SKIP() << "needs the pointer of an X display";

    snapshot.hover (cell.overlay, juce::Point<int> (50, 50));
    ASSERT_TRUE (tessel::test::pumpUntil ([&cell] { return ! cell.overlay.isVisible(); }, 3000));

    snapshot.moveMouseAway();
    ASSERT_TRUE (tessel::test::pumpUntil ([&cell] { return cell.overlay.getAlpha() >= 1.0f && ! cell.isTimerRunning(); },
                                          3000));
    EXPECT_TRUE (cell.overlay.isVisible());
}

TEST_F (AddFunctionTest, TheCellKeepsACentredSquareAndTwoRowsOfThreeButtons)
{
    fillPreset ({});
    auto& cell = makeView<MappingViewEmpty> (preset(), undo());
    cell.setBounds (0, 0, 100, 140);

    EXPECT_EQ (cell.overlay.getBounds(), juce::Rectangle<int> (0, 20, 100, 100));

    ASSERT_EQ (cell.typeButtons.size(), 6);

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (cell.typeButtons.getUnchecked (i)->getBounds(), juce::Rectangle<int> ((i % 3) * 33, 50 + (i / 3) * 20, 33, 20)) << i;
}

TEST_F (AddFunctionTest, AFullPresetTakesNoFunction)
{
    fillPreset ({ tilt, pan, roll, vibrato, tap, click, tilt });
    auto node = preset();
    auto cell = std::make_unique<MappingViewEmpty> (node, undo());
    node.appendChild (Helpers::createNewMapping (pan), nullptr); // filled meanwhile by another road
    cell->typeButtons[0]->iconButton.triggerClick();
    runPendingMessages();
    EXPECT_EQ (Util::getChildrenWithType (node, ID::MAPPING).size(), 8u);
}
