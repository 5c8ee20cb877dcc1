#include "views/main/AnalyticsOverlay.h"
#include "views/main/BluetoothOverlay.h"

#include "vocabulary/Identifiers.h"

#include "MainWindowTest.h"

#include <stdexcept>
#include <string>

namespace
{
using namespace main_window_test;

class OverlayTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The devices here are written by hand, without the sightings that keep a real one available:
        // the processor's availability sweep would forget them while the test looks at them.
        processor->stopTimer (TesselAudioProcessor::availabilityTimer);
    }

    juce::ValueTree devicesNode()
    {
        auto node = root().getChildWithName (ID::BLUETOOTH_DEVICES);

        if (! node.isValid())
        {
            node = juce::ValueTree (ID::BLUETOOTH_DEVICES);
            root().appendChild (node, nullptr);
        }

        return node;
    }

    juce::ValueTree addDevice (const juce::String& name, bool available, bool connected, bool autoconnect)
    {
        juce::ValueTree device (ID::BLUETOOTH_DEVICE);
        device.setProperty (ID::name, name, nullptr);
        device.setProperty (ID::address, "aa:bb:" + name, nullptr);
        device.setProperty (ID::is_available, available, nullptr);
        device.setProperty (ID::is_connected, connected, nullptr);
        device.setProperty (ID::autoconnect, autoconnect, nullptr);
        devicesNode().appendChild (device, nullptr);
        return device;
    }
};
} // namespace

TEST_F (OverlayTest, AnalyticsAnswerIsStoredWithoutUndo)
{
    for (const bool yes : { true, false })
    {
        SCOPED_TRACE (yes ? "yes" : "no");
        root().removeProperty (ID::analytics_enabled, nullptr);
        undo().clearUndoHistory();

        auto& overlay = makeView<AnalyticsOverlay> (root());
        ComponentSnapshot snapshot (overlay, 830, 670);
        snapshot.hover (overlay.getYesButton());
        snapshot.save (yes ? "main/analytics-overlay" : "main/analytics-overlay-no");

        snapshot.click (yes ? overlay.getYesButton() : overlay.getNoButton());
        ASSERT_TRUE (root().hasProperty (ID::analytics_enabled));
        EXPECT_EQ (static_cast<bool> (root()[ID::analytics_enabled]), yes);
        EXPECT_FALSE (undo().canUndo());
    }
}

// The block of title, text and buttons stays centred, also in a window smaller than itself.
TEST_F (OverlayTest, AnalyticsQuestionIsCentredInAnyWindow)
{
    auto& overlay = makeView<AnalyticsOverlay> (root());

    for (const auto size : { juce::Point<int> (830, 670), juce::Point<int> (300, 150) })
    {
        overlay.setSize (size.x, size.y);
        const auto cx = (size.x - 400) / 2, cy = (size.y - 200) / 2;
        EXPECT_EQ (overlay.getYesButton().getBounds(), juce::Rectangle<int> (cx, cy + 60, 400, 40));
        EXPECT_EQ (overlay.getNoButton().getBounds(), juce::Rectangle<int> (cx, cy + 100, 400, 40));
    }
}

TEST_F (OverlayTest, DevicePickerListsRingsAndMarksThemWithoutUndo)
{
    auto connected = addDevice ("Zerra 1", true, true, true);
    auto seen = addDevice ("Zerra 2", true, false, false);
    auto gone = addDevice ("Zerra 3", false, false, true);
    root().setProperty (ID::bluetooth_overlay_visible, true, nullptr);
    undo().clearUndoHistory();

    auto& overlay = makeView<BluetoothOverlay> (root());
    ComponentSnapshot snapshot (overlay, 830, 670);
    auto& list = overlay.getList();
    ASSERT_EQ (list.getNumRows(), 3);
    EXPECT_EQ (list.getHeight(), 120);
    EXPECT_EQ (list.getWidth(), 830 - 2 * 207);

    struct Row
    {
        juce::String text;
        bool enabled, forgetShown;
        float alpha;
    };

    const Row expected[] = {
        { "Zerra 1 - Connected", true, true, 1.0f },
        { "Zerra 2", true, false, 1.0f },
        { "Zerra 3", false, true, 0.6f },
    };

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        auto* row = list.getRow (i);
        EXPECT_EQ (row->getNameButton().getButtonText(), expected[i].text);
        EXPECT_EQ (row->getNameButton().isEnabled(), expected[i].enabled);
        EXPECT_EQ (row->getForgetButton().isVisible(), expected[i].forgetShown);
        EXPECT_EQ (row->getAlpha(), expected[i].alpha);
        EXPECT_EQ (row->getY(), 40 * i);
    }

    // A row looked up afresh at each use (a click may rebuild the list); a missing row fails the test.
    const auto rowAt = [&list] (int index) -> auto&
    {
        auto* found = list.getRow (index);

        if (found == nullptr)
            throw std::out_of_range ("no device row " + std::to_string (index));

        return *found;
    };

    snapshot.hover (rowAt (1).getNameButton());
    snapshot.save ("main/device-picker");

    snapshot.click (rowAt (1).getNameButton());
    EXPECT_TRUE (static_cast<bool> (seen[ID::autoconnect]));
    EXPECT_TRUE (rowAt (1).getForgetButton().isVisible());

    snapshot.click (rowAt (2).getNameButton());
    EXPECT_TRUE (static_cast<bool> (gone[ID::autoconnect])) << "unchanged: the row is disabled";
    snapshot.click (rowAt (2).getForgetButton());
    EXPECT_FALSE (static_cast<bool> (gone[ID::autoconnect])) << "the X still works";
    EXPECT_FALSE (rowAt (2).getForgetButton().isVisible());
    EXPECT_FALSE (undo().canUndo());

    // Rows follow the processor's reports and the list follows devices coming and going.
    seen.setProperty (ID::is_connected, true, nullptr);
    runPendingMessages();
    EXPECT_EQ (list.getRow (1)->getNameButton().getButtonText(), "Zerra 2 - Connected");

    // A ring whose firmware is too old for this build is no working ring, connected or not.
    seen.setProperty (ID::needs_firmware_update, true, nullptr);
    runPendingMessages();
    EXPECT_EQ (list.getRow (1)->getNameButton().getButtonText(), "Zerra 2 - Needs a firmware update");
    snapshot.save ("main/device-picker-firmware");
    seen.removeProperty (ID::needs_firmware_update, nullptr);
    runPendingMessages();
    EXPECT_EQ (list.getRow (1)->getNameButton().getButtonText(), "Zerra 2 - Connected");

    addDevice ("Zerra 4", true, false, false);
    runPendingMessages();
    ASSERT_EQ (list.getNumRows(), 4);
    EXPECT_EQ (list.getHeight(), 160);
    EXPECT_EQ (list.getRow (3)->getY(), 120);

    devicesNode().removeChild (connected, nullptr);
    runPendingMessages();
    ASSERT_EQ (list.getNumRows(), 3);
    EXPECT_EQ (list.getRow (0)->getDevice(), seen);
    EXPECT_EQ (list.getRow (0)->getY(), 0);

    snapshot.click (overlay.getCloseButton());
    EXPECT_FALSE (static_cast<bool> (root()[ID::bluetooth_overlay_visible]));
    EXPECT_FALSE (undo().canUndo());
}
