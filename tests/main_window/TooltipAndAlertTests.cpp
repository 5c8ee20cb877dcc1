#include "views/main/BluetoothAlert.h"
#include "views/main/Browser.h"
#include "views/main/TooltipArea.h"

#include "MainWindowTest.h"

namespace
{
using namespace main_window_test;

/** A panel with a tooltip holding a button with one, a button with an empty one, and a plain label
    outside the panel; the strip along the bottom. */
struct TipScene final : juce::Component
{
    struct Panel final : juce::Component, juce::SettableTooltipClient
    {
    };

    explicit TipScene (TooltipArea::Clock clock) : strip (std::move (clock))
    {
        addAndMakeVisible (panel);
        panel.setTooltip ("The panel");
        panel.addAndMakeVisible (withTip);
        panel.addAndMakeVisible (withoutTip);
        addAndMakeVisible (bare);
        addChildComponent (strip);
        withTip.setTooltip ("The button");
    }

    void resized() override
    {
        panel.setBounds (0, 0, 300, 100);
        withTip.setBounds (10, 10, 100, 30);
        withoutTip.setBounds (150, 10, 100, 30);
        bare.setBounds (10, 120, 100, 30);
        strip.setBounds (0, getHeight() - 30, getWidth(), 30);
    }

    Panel panel;
    juce::TextButton withTip { "tip" }, withoutTip { "no tip" };
    juce::Label bare { {}, "bare" };
    TooltipArea strip;
};
} // namespace

// The strip's clock is a 32-bit millisecond counter, which goes round from 2^32 - 1 to 0 after 49.7
// days: the steps run from an ordinary count, and from 20 counts just short of the wrap, so that it
// falls between every two of them. (Across it, a sum that went round made a tip show after 10 ms of
// rest, or wait after a hide it should have followed at once; and a rest of exactly 50 ms was not
// enough.)
TEST_F (MainWindowTest, TooltipStripTimesItsTipsOnTheClock)
{
    if (! tessel::test::hasDisplay())
        GTEST_SKIP() << "the strip reads the component under the real pointer";

    std::vector<juce::uint32> origins { 100000 };

    for (juce::uint32 k = 0; k < 20; ++k)
        origins.push_back (0xffffffffu - 70 * k);

    for (const auto origin : origins)
    {
        SCOPED_TRACE ("the clock from " + juce::String (origin));
        juce::uint32 now = origin;
        auto& scene = makeView<TipScene> ([&now] { return now; });
        ComponentSnapshot snapshot (scene, 400, 220);
        auto& strip = scene.strip;

        struct Step
        {
            const char* what;
            juce::Component* hover; // null: away from the window
            juce::uint32 advance;
            juce::String shown; // empty: hidden
        };

        const Step steps[] = {
            { "the mouse arrives on the button", &scene.withTip, 0, {} },
            { "not yet settled for 50 ms", nullptr, 40, {} },
            { "settled", nullptr, 123, "The button" },
            { "another control with its own tip: at once", &scene.withoutTip, 0, "The panel" },
            { "over nothing with a tip: hidden", &scene.bare, 123, {} },
            { "within 500 ms after hiding: at once", &scene.withTip, 123, "The button" },
            { "hidden again", &scene.bare, 123, {} },
            { "after 500 ms: waits for the mouse to settle", nullptr, 600, {} },
            { "arrives", &scene.withTip, 0, {} },
            { "settled again", nullptr, 123, "The button" },
            { "hidden once more", &scene.bare, 123, {} },
            { "exactly 500 ms after hiding: waits", &scene.withTip, 500, {} },
            { "rested exactly 50 ms: shown", nullptr, 50, "The button" },
        };

        for (const auto& step : steps)
        {
            SCOPED_TRACE (step.what);

            if (step.hover != nullptr)
                snapshot.hover (*step.hover);

            now += step.advance;
            strip.timerCallback();
            EXPECT_EQ (strip.isVisible(), step.shown.isNotEmpty());
            EXPECT_EQ (strip.getDisplayedText(), step.shown);
        }

        if (origin == origins.front())
            snapshot.save ("main/tooltip-strip");

        // Quick moves (more than 12 pixels a tick) keep postponing a tip while the strip is hidden.
        snapshot.hover (scene.bare);
        strip.timerCallback();
        now += 600;
        strip.timerCallback();
        ASSERT_FALSE (strip.isVisible());

        for (int x = 10; x <= 90; x += 20)
        {
            snapshot.hover (scene.withTip, juce::Point<int> (x, 15));
            now += 123;
            strip.timerCallback();
            EXPECT_FALSE (strip.isVisible()) << x;
        }

        now += 123;
        strip.timerCallback();
        EXPECT_EQ (strip.getDisplayedText(), "The button");
    }
}

TEST_F (MainWindowTest, BluetoothAlertOpensOnceAndOffersHelpWhenNoAdapterIsFound)
{
    if (! tessel::test::hasDisplay())
        GTEST_SKIP() << "the alert is a window";

    std::vector<juce::URL> opened;
    const auto previous = Browser::setOpener ([&opened] (const juce::URL& url) { opened.push_back (url); });

    auto& owner = makeView<juce::Component>();
    ComponentSnapshot snapshot (owner, 400, 300);
    BluetoothAlert alert;

    struct Case
    {
        int status;
        bool link;
        const char* message;
    };

    const Case cases[] = {
        { 1, false, "Bluetooth seems to be turned off" },
        { 0, true, "No Bluetooth LE adapter found" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.status);
        alert.show (c.status, &owner);
        auto* window = alert.getWindow();
        ASSERT_NE (window, nullptr);
        EXPECT_TRUE (window->isCurrentlyModal());
        EXPECT_EQ (window->getName(), "Bluetooth Not Enabled");
        EXPECT_TRUE (alert.getMessage().startsWith (c.message));
        EXPECT_EQ (window->getNumCustomComponents(), c.link ? 1 : 0);

        alert.show (c.status, &owner);
        EXPECT_EQ (alert.getWindow(), window) << "one alert at a time";

        if (c.link)
        {
            auto* link = window->getCustomComponent (0);
            EXPECT_EQ (link->getWidth(), 400);
            tessel::test::writePng (tessel::test::renderComponent (*window), "main/bluetooth-alert-no-adapter");
            dynamic_cast<juce::Button*> (link)->triggerClick();
            runPendingMessages();
            ASSERT_EQ (opened.size(), 1u);
            EXPECT_EQ (opened[0], Browser::bluetoothHelpPage);
            EXPECT_TRUE (alert.isOpen()) << "the alert stays open";
        }

        alert.dismiss();
        ASSERT_TRUE (pumpUntil ([&] { return ! alert.isOpen(); }));
    }

    Browser::setOpener (previous);
}
