// The GUI test harness that every view's tests use: driving and capturing, in a window and off-screen.

#include "look/TesselLookAndFeel.h"

#include "ComponentSnapshot.h"

#include <gtest/gtest.h>

using tessel::test::ComponentSnapshot;
using tessel::test::ScopedDefaultLookAndFeel;

namespace
{
struct TwoButtons : juce::Component
{
    TwoButtons()
    {
        for (auto* b : { &left, &right })
            addAndMakeVisible (b);

        left.onClick = [this] { ++leftClicks; };
    }

    void resized() override
    {
        auto area = getLocalBounds().reduced (5);
        left.setBounds (area.removeFromLeft (area.getWidth() / 2).reduced (5));
        right.setBounds (area.reduced (5));
    }

    juce::TextButton left { "Left" }, right { "Right" };
    int leftClicks = 0;
};

const ComponentSnapshot::Mode modes[] = { ComponentSnapshot::Mode::windowIfPossible, ComponentSnapshot::Mode::offScreen };
} // namespace

TEST (ComponentSnapshot, HoversAndClicksChildrenInAWindowAndOffScreen)
{
    ScopedDefaultLookAndFeel<TesselLookAndFeel> look;

    for (const auto mode : modes)
    {
        TwoButtons view;
        ComponentSnapshot snapshot (view, 240, 50, mode);
        EXPECT_EQ (view.left.getWidth(), 105);

        snapshot.hover (view.left);
        EXPECT_TRUE (view.left.isOver());
        EXPECT_FALSE (view.right.isOver());

        snapshot.moveMouseAway();
        EXPECT_FALSE (view.left.isOver());

        snapshot.click (view.left);
        snapshot.click (view.right);
        EXPECT_EQ (view.leftClicks, 1);
    }
}

TEST (ComponentSnapshot, KeepsAButtonDownUntilReleased)
{
    if (! tessel::test::hasDisplay())
        GTEST_SKIP() << "needs an X display";

    ScopedDefaultLookAndFeel<TesselLookAndFeel> look;
    TwoButtons view;
    ComponentSnapshot snapshot (view, 240, 50);
    ASSERT_TRUE (snapshot.isInWindow());

    snapshot.press (view.left);
    EXPECT_TRUE (view.left.isDown());
    EXPECT_EQ (view.leftClicks, 0);

    snapshot.release();
    EXPECT_FALSE (view.left.isDown());
    EXPECT_EQ (view.leftClicks, 1);
}

TEST (ComponentSnapshot, CapturesTheMenuAComboBoxOpensBelowItAtItsWidth)
{
    if (! tessel::test::hasDisplay())
        GTEST_SKIP() << "needs an X display";

    ScopedDefaultLookAndFeel<TesselLookAndFeel> look;
    juce::ComboBox box;
    box.addItemList ({ "One", "Two", "Three" }, 1);
    box.setSelectedId (2, juce::dontSendNotification);
    ComponentSnapshot snapshot (box, 200, 30);

    snapshot.click (box);
    auto* menu = ComponentSnapshot::findOpenPopupMenu();
    ASSERT_NE (menu, nullptr);
    EXPECT_GE (menu->getScreenY(), box.getScreenBounds().getBottom() - 1); // downwards
    const auto image = snapshot.capturePopupMenu();
    ASSERT_TRUE (image.isValid());
    EXPECT_GE (image.getWidth(), 200);
    tessel::test::writePng (image, "look/combo-box-menu");

    ComponentSnapshot::dismissPopupMenus();
    EXPECT_EQ (ComponentSnapshot::findOpenPopupMenu(), nullptr);
    EXPECT_EQ (box.getSelectedId(), 2);
}

TEST (ComponentSnapshot, DrawsAMenuOffScreenWithTheLookAndFeel)
{
    TesselLookAndFeel look;
    juce::PopupMenu menu;
    menu.addItem (1, "First");
    menu.addSeparator();
    menu.addItem (2, "Second", true, true);

    const auto image = tessel::test::renderPopupMenu (menu, look, 150, 2);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 150);
    EXPECT_EQ (image.getPixelAt (1, 1), TesselLookAndFeel::sideBar);

    // The highlighted row carries the highlight colour.
    EXPECT_EQ (image.getPixelAt (10, image.getHeight() - 6), TesselLookAndFeel::darkgrey);
    EXPECT_EQ (image.getPixelAt (10, 6), TesselLookAndFeel::sideBar);
}
