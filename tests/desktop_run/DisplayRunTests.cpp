// Tessel on a desktop whose window manager starts after it (or is replaced while it runs): the
// manager closes windows through the close protocol they declared when they were made; a window that
// declared none is closed by killing the program's connection to the display. And a connection to
// the display that goes away ends Tessel the way a quit does, with its state saved.

#include "PrivateServers.h"
#include "XDisplay.h"

#include "TestSupport.h"
#include "look/TesselLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using namespace desktop_test;

// Places of the editor (830 x 670, below the menu bar) a person looks at and clicks.
const juce::Point<int> declineUsageData { 415, 353 }; // "No, don't collect my data"
const juce::Point<int> selectedPresetRow { 200, 148 }; // "1." of the preset list, brown once the question is gone
const juce::Point<int> pluginWindowButton { 687, 32 }; // the header's "Open plugin window"

bool near (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
               + std::abs (a.getBlue() - b.getBlue())
           <= 24;
}

/** The editor's pixel in the program's main window as it shows now. */
juce::Colour editorPixel (int pid, juce::Point<int> at)
{
    const auto image = app_test::captureProcessWindow (pid);
    return image.isValid() ? image.getPixelAt (at.x, image.getHeight() - 670 + at.y) : juce::Colour();
}

bool clickInEditor (int pid, juce::Point<int> at)
{
    const auto window = app_test::findViewableWindowOfProcess (pid);
    return app_test::clickInProcessWindow (pid, { at.x, window.getHeight() - 670 + at.y });
}

struct ProgramRun
{
    ProgramRun (const juce::String& displayName, const juce::String& jackServer)
    {
        auto environment = homeEnvironment (home.get());
        environment["DISPLAY"] = displayName;
        // A simulated adapter without rings: no Bluetooth alert comes between the clicks and the window.
        environment["TESSEL_SIMULATED_RINGS"] = "0";

        if (jackServer.isNotEmpty())
            environment["JACK_DEFAULT_SERVER"] = jackServer;

        tessel = std::make_unique<ChildProcess> (juce::StringArray { TESSEL_APP_BINARY }, environment);
    }

    int pid() const { return tessel->getPid(); }

    tessel::test::TemporaryFolder home;
    std::unique_ptr<ChildProcess> tessel;
};
} // namespace

TEST (DesktopRun, AWindowManagerStartedAfterTesselClosesItsWindowsThroughTheCloseProtocol)
{
    if (const auto reason = reasonNotToRun (true); reason.isNotEmpty())
        GTEST_SKIP() << reason;

    // A display no window manager has run on yet, and an audio device, without which the
    // synthesizer is not loaded and has no window.
    const PrivateXServer x;
    ASSERT_TRUE (x.getName().isNotEmpty()) << "Xvfb did not start";
    const PrivateJackServer jack;
    ASSERT_TRUE (jack.getName().isNotEmpty()) << "jackd did not start";

    ProgramRun run (x.getName(), jack.getName());
    ASSERT_TRUE (waitUntil ([&] { return ! app_test::findViewableWindowOfProcess (run.pid()).isEmpty(); }, 30000))
        << "no window showed";
    ASSERT_TRUE (waitUntil ([&] { return countLogLines (run.home.get(), "Node added: Velora") >= 1; }, 30000))
        << "the synthesizer was not loaded";

    // The usage question of the first start answered, the synthesizer's window opened from the header.
    ASSERT_TRUE (waitUntil ([&] { return clickInEditor (run.pid(), declineUsageData)
                                         && waitUntil ([&] { return near (editorPixel (run.pid(), selectedPresetRow),
                                                                          TesselLookAndFeel::brown); },
                                                       2000); },
                            20000))
        << "the usage question stayed";
    ASSERT_TRUE (waitUntil ([&] { return clickInEditor (run.pid(), pluginWindowButton)
                                         && waitUntil ([&] { return app_test::countViewableWindowsOfProcess (run.pid()) == 2; },
                                                       3000); },
                            20000))
        << "the synthesizer's window did not open";

    // A window manager starts now and closes the synthesizer's window: Tessel goes on.
    EXPECT_EQ (app_test::closeNewestProcessWindowAsWindowManager (run.pid()), app_test::WindowClose::deleteWindowMessage);
    EXPECT_TRUE (waitUntil ([&] { return app_test::countViewableWindowsOfProcess (run.pid()) == 1; }, 10000));
    ASSERT_TRUE (run.tessel->isRunning()) << "closing the synthesizer's window ended Tessel";

    // Then it closes the main window: Tessel quits as by its own close button, saving its state.
    EXPECT_EQ (app_test::closeNewestProcessWindowAsWindowManager (run.pid()), app_test::WindowClose::deleteWindowMessage);
    EXPECT_EQ (run.tessel->waitForExit (20000), 0);
    EXPECT_TRUE (readSettings (run.home.get())->containsKey ("filterState"));
}

TEST (DesktopRun, ALostDisplayConnectionIsLoggedAndTesselQuitsSavingItsState)
{
    if (const auto reason = reasonNotToRun (false); reason.isNotEmpty())
        GTEST_SKIP() << reason;

    const PrivateXServer x;
    ASSERT_TRUE (x.getName().isNotEmpty()) << "Xvfb did not start";

    // Without an audio device: the test program's environment names no JACK server that runs.
    ProgramRun run (x.getName(), {});
    ASSERT_TRUE (waitUntil ([&] { return ! app_test::findViewableWindowOfProcess (run.pid()).isEmpty(); }, 30000))
        << "no window showed";
    ASSERT_TRUE (waitUntil ([&] { return countLogLines (run.home.get(), "Tessel v") >= 1; }, 10000));

    ASSERT_TRUE (app_test::killConnectionOfProcessWindow (run.pid()));
    EXPECT_EQ (run.tessel->waitForExit (20000), 0);
    EXPECT_EQ (countLogLines (run.home.get(), "The connection to the X display was lost"), 1);
    EXPECT_TRUE (readSettings (run.home.get())->containsKey ("filterState"));
}
