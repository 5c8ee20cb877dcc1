// Starts the real program under the test's X server, with its own home and XDG folders, and quits
// it the way a desktop session does (SIGTERM), to check start-up, shut-down and what persists.

#include "XDisplay.h"
#include "PrivateServers.h"

#include "ComponentSnapshot.h"
#include "TestSupport.h"
#include "look/TesselLookAndFeel.h"
#include "vocabulary/Identifiers.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <map>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using tessel::test::TemporaryFolder;

/** The real program, started with its own home and XDG folders (so its settings and its one-instance
    lock are its own, whatever Tessel the person running the tests has open), and otherwise the test
    program's environment: no audio device, plug-in or system bus of the machine's
    (MachineIsolation). The variables given are set on top. */
class RunningApp
{
public:
    explicit RunningApp (const TemporaryFolder& home, const std::map<std::string, std::string>& variables = {})
    {
        const auto homePath = home.get().getFullPathName().toStdString();
        const auto config = home.getChildFile ("config").getFullPathName().toStdString();
        const auto state = home.getChildFile ("state").getFullPathName().toStdString();
        const auto data = home.getChildFile ("data").getFullPathName().toStdString();

        pid = fork();

        if (pid == 0)
        {
            // The program goes with the test, however the test ends: a test process that dies
            // leaves no program holding the one-instance lock and the test's output open.
            prctl (PR_SET_PDEATHSIG, SIGKILL);
            setenv ("HOME", homePath.c_str(), 1);
            setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
            setenv ("XDG_STATE_HOME", state.c_str(), 1);
            setenv ("XDG_DATA_HOME", data.c_str(), 1);
            for (const auto& [name, value] : variables)
                setenv (name.c_str(), value.c_str(), 1);
            execl (TESSEL_APP_BINARY, TESSEL_APP_BINARY, static_cast<char*> (nullptr));
            _exit (127);
        }
    }

    ~RunningApp()
    {
        if (pid > 0 && ! exited)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    /** Sends SIGTERM and waits for the exit; returns the exit status, or -1 on a time-out or crash. */
    int quit (int timeoutMs = 15000)
    {
        kill (pid, SIGTERM);
        return waitForExit (timeoutMs);
    }

    /** Waits for the exit; returns the exit status, or -1 on a time-out or crash. */
    int waitForExit (int timeoutMs = 15000)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

        while (juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            int status = 0;

            if (waitpid (pid, &status, WNOHANG) == pid)
            {
                exited = true;
                endingSignal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
                return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
            }

            juce::Thread::sleep (20);
        }

        return -1;
    }

    /** Waits until a top-level window of this process shows and keeps its geometry for half a
        second (the program is then past its start-up); returns that geometry or an empty one. */
    juce::Rectangle<int> waitForWindow (int timeoutMs = 20000) const
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        juce::Rectangle<int> last;
        int steadyReads = 0;

        while (juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            const auto area = findWindow();
            steadyReads = (! area.isEmpty() && area == last) ? steadyReads + 1 : 0;
            last = area;

            if (steadyReads >= 5)
                return area;

            juce::Thread::sleep (100);
        }

        return {};
    }

    int getPid() const noexcept { return pid; }

    /** True while the program has not ended. */
    bool isRunning()
    {
        if (exited)
            return false;

        int status = 0;
        exited = waitpid (pid, &status, WNOHANG) == pid;
        return ! exited;
    }

    /** The signal that ended the program (after waitForExit saw it end), or 0. */
    int getEndingSignal() const noexcept { return endingSignal; }

private:
    juce::Rectangle<int> findWindow() const { return app_test::findViewableWindowOfProcess (pid); }

    pid_t pid = -1;
    bool exited = false;
    int endingSignal = 0;
};

juce::File settingsFileOf (const TemporaryFolder& home)
{
    return home.getChildFile ("config/Corvel Instruments/Tessel.settings");
}

std::unique_ptr<juce::PropertiesFile> readSettings (const TemporaryFolder& home)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.doNotSave = true;
    return std::make_unique<juce::PropertiesFile> (settingsFileOf (home), options);
}

juce::String userIdIn (const juce::String& filterState)
{
    juce::MemoryBlock data;

    if (! data.fromBase64Encoding (filterState))
        return {};

    return juce::ValueTree::readFromData (data.getData(), data.getSize())[ID::user_id].toString();
}
} // namespace

TEST (ApplicationRun, StartsShowsItsWindowAndKeepsBoundsAndStateAcrossRestarts)
{
    if (! app_test::hasDisplay())
        GTEST_SKIP() << "no X display";

    TemporaryFolder home;

    // First start: empty settings, window of the editor's width.
    {
        RunningApp app (home);
        const auto area = app.waitForWindow();
        ASSERT_FALSE (area.isEmpty()) << "no window showed";
        EXPECT_EQ (area.getWidth(), 830);
        EXPECT_EQ (app.quit(), 0);
    }

    {
        const auto settings = readSettings (home);
        ASSERT_TRUE (settings->isValidFile());
        for (const auto* key :
             { "windowX", "windowY", "windowW", "windowH", "filterState", "audioSetup", "shouldMuteInput" })
            EXPECT_TRUE (settings->containsKey (key)) << key;
        EXPECT_EQ (settings->getIntValue ("windowW"), 830);
    }

    // Second start with chosen bounds and a processor state carrying a recognisable user id.
    {
        juce::PropertiesFile settings (settingsFileOf (home), {});
        settings.setValue (ID::windowX.toString(), 70);
        settings.setValue (ID::windowY.toString(), 80);
        settings.setValue (ID::windowW.toString(), 900);
        settings.setValue (ID::windowH.toString(), 700);

        juce::MemoryBlock saved;
        ASSERT_TRUE (saved.fromBase64Encoding (settings.getValue (ID::filterState.toString())));
        auto tree = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
        ASSERT_TRUE (tree.isValid());
        tree.setProperty (ID::user_id, "0123456789abcdef0123456789abcdef", nullptr);
        juce::MemoryOutputStream stream;
        tree.writeToStream (stream);
        settings.setValue (ID::filterState.toString(), stream.getMemoryBlock().toBase64Encoding());
        ASSERT_TRUE (settings.save());
    }

    {
        RunningApp app (home);
        const auto area = app.waitForWindow();
        ASSERT_FALSE (area.isEmpty());
        EXPECT_EQ (area, juce::Rectangle<int> (70, 80, 900, 700));
        EXPECT_EQ (app.quit(), 0);
    }

    const auto settings = readSettings (home);
    EXPECT_EQ (settings->getIntValue ("windowX"), 70);
    EXPECT_EQ (settings->getIntValue ("windowY"), 80);
    EXPECT_EQ (settings->getIntValue ("windowW"), 900);
    EXPECT_EQ (settings->getIntValue ("windowH"), 700);
    EXPECT_EQ (userIdIn (settings->getValue ("filterState")), "0123456789abcdef0123456789abcdef");
}

TEST (ApplicationRun, CorruptSettingsFileIsKeptAsideAndTheProgramStartsClean)
{
    if (! app_test::hasDisplay())
        GTEST_SKIP() << "no X display";

    TemporaryFolder home;
    const auto settingsFile = settingsFileOf (home);
    settingsFile.getParentDirectory().createDirectory();
    const juce::String garbage ("<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"windowX\" val=\"4");
    ASSERT_TRUE (settingsFile.replaceWithData (garbage.toRawUTF8(), garbage.getNumBytesAsUTF8()));

    {
        RunningApp app (home);
        ASSERT_FALSE (app.waitForWindow().isEmpty());
        EXPECT_EQ (app.quit(), 0);
    }

    const auto kept =
        settingsFile.getParentDirectory().findChildFiles (juce::File::findFiles, false, "Tessel.settings.corrupt-*");
    ASSERT_EQ (kept.size(), 1);
    EXPECT_EQ (kept[0].loadFileAsString(), garbage);

    const auto settings = readSettings (home);
    EXPECT_TRUE (settings->isValidFile());
    EXPECT_EQ (settings->getIntValue ("windowW"), 830);
}

TEST (ApplicationRun, OlderSettingsFileIsTakenOverOnFirstStart)
{
    if (! app_test::hasDisplay())
        GTEST_SKIP() << "no X display";

    TemporaryFolder home;
    home.getChildFile ("config").createDirectory();
    {
        juce::PropertiesFile older (home.getChildFile ("config/Tessel_0-10.settings"), {});
        older.setValue (ID::windowX.toString(), 20);
        older.setValue (ID::windowY.toString(), 30);
        older.setValue (ID::windowW.toString(), 860);
        older.setValue (ID::windowH.toString(), 640);
        ASSERT_TRUE (older.save());
    }

    RunningApp app (home);
    EXPECT_EQ (app.waitForWindow(), juce::Rectangle<int> (20, 30, 860, 640));
    EXPECT_EQ (app.quit(), 0);
    EXPECT_TRUE (home.getChildFile ("config/Tessel_0-10.settings").existsAsFile());
}

TEST (ApplicationRun, QuitWithTheSettingsDialogOpenClosesItFirstAndSavesTheState)
{
    if (! app_test::hasDisplay())
        GTEST_SKIP() << "no X display";

    TemporaryFolder home;
    RunningApp app (home);
    ASSERT_FALSE (app.waitForWindow().isEmpty());

    // Ctrl+, opens the Audio/MIDI settings dialog, a second top-level window.
    ASSERT_TRUE (app_test::typeKeyIntoProcessWindow (app.getPid(), "comma", true));
    auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000;
    while (app_test::countViewableWindowsOfProcess (app.getPid()) < 2 && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::Thread::sleep (50);
    ASSERT_EQ (app_test::countViewableWindowsOfProcess (app.getPid()), 2) << "the settings dialog did not open";

    EXPECT_EQ (app.quit(), 0);

    const auto settings = readSettings (home);
    EXPECT_TRUE (settings->containsKey ("filterState"));
    EXPECT_TRUE (settings->containsKey ("windowW"));
}

TEST (ApplicationRun, CloseButtonSavesStateBoundsAndDeviceSetup)
{
    if (! app_test::hasDisplay())
        GTEST_SKIP() << "no X display";

    TemporaryFolder home;
    RunningApp app (home);
    ASSERT_FALSE (app.waitForWindow().isEmpty());

    ASSERT_TRUE (app_test::requestCloseOfProcessWindow (app.getPid()));
    EXPECT_EQ (app.waitForExit(), 0);

    const auto settings = readSettings (home);
    for (const auto* key : { "filterState", "windowX", "windowW", "audioSetup", "shouldMuteInput" })
        EXPECT_TRUE (settings->containsKey (key)) << key;
}

namespace
{
/** The program's window as a person sees it: pictures of it and clicks into it, in the editor's own
    coordinates (the editor fills the window below the menu bar), and waits for what it shows. The
    other process paints in its own time on a loaded machine: every step waits for a condition on
    the screen or in the log, within a bound, and never for a fixed time alone. */
class Screen
{
public:
    explicit Screen (const RunningApp& appToWatch, juce::Rectangle<int> windowArea)
        : app (appToWatch), top (windowArea.getHeight() - 670)
    {
    }

    juce::Image shot() const { return app_test::captureProcessWindow (app.getPid()); }

    /** The pixel at a point of the editor in the latest picture. */
    static juce::Colour at (const juce::Image& image, int x, int y, int menuBar) { return image.getPixelAt (x, menuBar + y); }
    juce::Colour pixel (const juce::Image& image, int x, int y) const { return at (image, x, y, top); }

    bool click (int x, int y, int clicks = 1) const
    {
        return app_test::clickInProcessWindow (app.getPid(), { x, top + y }, clicks);
    }

    /** Takes pictures until the condition holds for one (true), or the bound passes (false). */
    bool waitFor (const std::function<bool (const juce::Image&)>& condition, int timeoutMs = 20000) const
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

        do
        {
            if (const auto image = shot(); image.isValid() && condition (image))
                return true;

            juce::Thread::sleep (100);
        } while (juce::Time::getMillisecondCounterHiRes() < deadline);

        return false;
    }

    /** True when the editor's area holds a pixel close to the colour. */
    bool holds (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour) const
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (near (pixel (image, x, y), colour))
                    return true;

        return false;
    }

    void save (const juce::String& name) const { tessel::test::writePng (shot(), "app/" + name); }

    juce::Image area (const juce::Image& image, juce::Rectangle<int> editorArea) const
    {
        return image.getClippedImage (editorArea.translated (0, top)).createCopy();
    }

    static bool near (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                   + std::abs (a.getBlue() - b.getBlue())
               <= 24;
    }

    const RunningApp& app;
    const int top;
};

// Places of the editor (830 x 670) a person looks at and clicks.
const juce::Point<int> selectedPresetRow { 200, 148 };  // "1." of the preset list, brown while selected
const juce::Point<int> selectedPresetName { 75, 148 };  // the name on that row
const juce::Rectangle<int> questionTitle { 215, 185, 400, 50 };
const juce::Point<int> yesButton { 415, 315 };
const juce::Rectangle<int> pickerTitle { 207, 167, 416, 50 };
const juce::Point<int> pickerRow1Forget { 603, 237 };   // the "X" of the first row
const juce::Point<int> pickerRow2Name { 380, 277 };
const juce::Rectangle<int> pickerRow2Text { 230, 262, 340, 30 };
const juce::Rectangle<int> pickerRow2Forget { 588, 262, 30, 30 };
const juce::Point<int> pickerClose { 415, 483 };
const juce::Rectangle<int> slotABattery { 140, 32, 45, 18 }; // a ring's battery figure; empty slots have none
const juce::Rectangle<int> slotBBattery { 140, 57, 45, 18 };
const juce::Point<int> slotAOutputModule { 191, 41 };
const juce::Point<int> sidebarToggle { 241, 15 };
const juce::Point<int> sidebarMiddle { 150, 400 };
const juce::Rectangle<int> headerTitle { 274, 15, 200, 35 };
const juce::Rectangle<int> functionArea { 272, 73, 550, 560 };
const juce::Rectangle<int> firstFunctionTitle { 285, 82, 120, 20 };

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

bool showsRing (const Screen& screen, const juce::Image& image, juce::Rectangle<int> battery)
{
    return screen.holds (image, battery, TesselLookAndFeel::white);
}

/** The lines of this run's log files (the XDG state folder of the home) that contain the text. */
int countLogLines (const TemporaryFolder& home, const juce::String& text)
{
    int count = 0;

    for (const auto& file : home.getChildFile ("state/Corvel Instruments").findChildFiles (juce::File::findFiles, false, "*.log"))
    {
        juce::StringArray lines;
        file.readLines (lines);

        for (const auto& line : lines)
            count += line.contains (text) ? 1 : 0;
    }

    return count;
}

bool waitForLogLines (const TemporaryFolder& home, const juce::String& text, int atLeast, int timeoutMs = 20000)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (countLogLines (home, text) < atLeast)
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        juce::Thread::sleep (100);
    }

    return true;
}

/** The bands of rows of an image that hold light pixels (the text lines of a pop-up menu), as
    [first, last] row pairs, leaving out bands thinner than 5 rows (separator lines). */
std::vector<juce::Range<int>> textBands (const juce::Image& image)
{
    std::vector<juce::Range<int>> bands;
    int start = -1;

    for (int y = 0; y <= image.getHeight(); ++y)
    {
        bool light = false;

        for (int x = 0; y < image.getHeight() && x < image.getWidth() && ! light; ++x)
            light = image.getPixelAt (x, y).getPerceivedBrightness() > 0.6f;

        if (light && start < 0)
            start = y;

        if (! light && start >= 0)
        {
            if (y - start >= 5)
                bands.push_back ({ start, y });

            start = -1;
        }
    }

    return bands;
}
} // namespace

// A person's first start, with two rings about: the usage question over the window, answered with a
// click; the rings, which the program marks for connection by itself, come into slots A and B. The
// person opens the device picker from the menu, unmarks the first ring (it leaves slot A) and picks
// it again: it connects into slot A, the free one. The window shows the selected preset in the
// sidebar, the header and the function grid, and the rings' motion moves the live values; then the
// sidebar is collapsed and ring A's output module is edited. Pictures of each step go to
// test-output/app/.
TEST (ApplicationRun, FirstStartAsksAboutUsageDataAndKeepsTheAnswer)
{
    if (! app_test::hasDisplay())
        GTEST_SKIP() << "no X display";

    TemporaryFolder home;
    setenv ("TESSEL_SIMULATED_RINGS", "2", 1);

    {
        RunningApp app (home);
        const auto area = app.waitForWindow();
        unsetenv ("TESSEL_SIMULATED_RINGS");
        ASSERT_FALSE (area.isEmpty()) << "no window showed";
        const Screen screen (app, area);
        const auto presetRowIs = [&screen] (const juce::Image& image, juce::Colour colour)
        { return Screen::near (screen.pixel (image, selectedPresetRow.x, selectedPresetRow.y), colour); };

        // 1. The question covers the window: its title shows and the selected preset's row is dimmed.
        ASSERT_TRUE (screen.waitFor ([&] (const juce::Image& image)
                                     { return screen.holds (image, questionTitle, TesselLookAndFeel::white)
                                              && ! presetRowIs (image, TesselLookAndFeel::brown); }))
            << "the usage question did not show";
        screen.save ("01-usage-question");

        // 2. "Yes, I want to help!": the question goes, the window shows through.
        ASSERT_TRUE (screen.click (yesButton.x, yesButton.y));
        ASSERT_TRUE (screen.waitFor ([&] (const juce::Image& image) { return presetRowIs (image, TesselLookAndFeel::brown); }))
            << "the question stayed";
        screen.save ("02-main-window");

        // 3. The rings come into slots A and B by themselves.
        ASSERT_TRUE (screen.waitFor ([&] (const juce::Image& image)
                                     { return showsRing (screen, image, slotABattery) && showsRing (screen, image, slotBBattery); }))
            << "the simulated rings did not come into the slots";
        screen.save ("03-rings-in-slots");

        // 4. Menu > "Connect Bluetooth Device" (the fourth entry, after a separator) opens the picker.
        ASSERT_TRUE (app_test::clickInProcessWindow (app.getPid(), { 30, screen.top / 2 }));
        std::vector<juce::Rectangle<int>> windows;
        for (int waited = 0; waited < 10000 && windows.size() < 2; waited += 100)
        {
            juce::Thread::sleep (100);
            windows = app_test::viewableWindowAreasOfProcess (app.getPid());
        }
        ASSERT_GE (windows.size(), 2u) << "the menu did not open";
        const auto menu = windows.back(); // the newest, on top
        std::vector<juce::Range<int>> entries;
        for (int waited = 0; waited < 10000 && entries.size() < 3; waited += 100)
        {
            juce::Thread::sleep (100);
            entries = textBands (app_test::captureScreenArea (menu));
        }
        ASSERT_GE (entries.size(), 3u) << "the menu shows no entries";
        tessel::test::writePng (app_test::captureScreenArea (area.getUnion (menu)), "app/04-menu");
        ASSERT_TRUE (app_test::clickOnScreen (menu.getPosition() + juce::Point<int> (40, entries[2].getStart() + entries[2].getLength() / 2)));

        ASSERT_TRUE (screen.waitFor ([&] (const juce::Image& image)
                                     { return screen.holds (image, pickerTitle, TesselLookAndFeel::white)
                                              && ! presetRowIs (image, TesselLookAndFeel::brown); }))
            << "the device picker did not show";
        screen.save ("05-device-picker");

        // 5. Its first row is the first ring, connected and marked: its "X" unmarks it, and it leaves
        //    slot A; found again by the scan, it is listed after the second ring, unmarked.
        ASSERT_TRUE (screen.click (pickerRow1Forget.x, pickerRow1Forget.y));
        ASSERT_TRUE (waitForLogLines (home, "Closing Bluetooth device: Zerra 1", 1)) << "the unmarked ring stayed connected";
        ASSERT_TRUE (waitForLogLines (home, "Device added: Zerra 1", 2)) << "the scan did not find the ring again";
        ASSERT_TRUE (screen.waitFor ([&] (const juce::Image& image)
                                     { return screen.holds (image, pickerRow2Text, TesselLookAndFeel::white)
                                              && ! screen.holds (image, pickerRow2Forget, TesselLookAndFeel::white); }))
            << "the unmarked ring is not listed second without its X";
        screen.save ("06-ring-unmarked");
        EXPECT_EQ (countLogLines (home, "Opening Bluetooth device: Zerra 1"), 1) << "an unmarked ring connected again";

        // 6. Picking it connects it again.
        ASSERT_TRUE (screen.click (pickerRow2Name.x, pickerRow2Name.y));
        ASSERT_TRUE (waitForLogLines (home, "Opening Bluetooth device: Zerra 1", 2)) << "picking the ring did not connect it";
        screen.save ("07-ring-picked");

        // 7. "Close": the ring is in slot A, the free slot, beside the second ring in slot B; the
        //    sidebar, the header and the function grid show the selected preset.
        ASSERT_TRUE (screen.click (pickerClose.x, pickerClose.y));
        ASSERT_TRUE (screen.waitFor ([&] (const juce::Image& image)
                                     { return presetRowIs (image, TesselLookAndFeel::brown)
                                              && showsRing (screen, image, slotABattery)
                                              && showsRing (screen, image, slotBBattery); }))
            << "the picked ring is not in slot A";
        {
            const auto image = screen.shot();
            EXPECT_TRUE (screen.holds (image, headerTitle, TesselLookAndFeel::white)) << "the header shows no preset name";
            EXPECT_TRUE (screen.holds (image, firstFunctionTitle, TesselLookAndFeel::white))
                << "the function grid shows no function";
        }
        screen.save ("08-ring-in-slot-a");

        // 8. The rings' motion moves the live values of the functions.
        const auto functions = screen.area (screen.shot(), functionArea);
        EXPECT_TRUE (screen.waitFor ([&] (const juce::Image& image)
                                     { return ! samePixels (screen.area (image, functionArea), functions); }))
            << "the live values stood still";
        screen.save ("09-motion");

        // 9. The sidebar collapsed, and open again.
        ASSERT_TRUE (screen.click (sidebarToggle.x, sidebarToggle.y));
        EXPECT_TRUE (screen.waitFor ([&] (const juce::Image& image)
                                     { return Screen::near (screen.pixel (image, sidebarMiddle.x, sidebarMiddle.y),
                                                            TesselLookAndFeel::presetView); }))
            << "the sidebar did not collapse";
        screen.save ("10-sidebar-collapsed");
        ASSERT_TRUE (screen.click (45 / 2, sidebarToggle.y));
        ASSERT_TRUE (screen.waitFor ([&] (const juce::Image& image) { return presetRowIs (image, TesselLookAndFeel::brown); }))
            << "the sidebar did not open again";

        // 10. Ring A's output module edited: the bank's presets are dimmed while it is.
        ASSERT_TRUE (screen.click (slotAOutputModule.x, slotAOutputModule.y));
        EXPECT_TRUE (screen.waitFor ([&] (const juce::Image& image)
                                     { return ! presetRowIs (image, TesselLookAndFeel::brown)
                                              && ! presetRowIs (image, TesselLookAndFeel::sideBar); }))
            << "the output module was not put up for editing";
        screen.save ("11-output-module");

        EXPECT_EQ (app.quit(), 0);
    }

    // The quit closed both rings before the program ended, while its log was still open.
    EXPECT_EQ (countLogLines (home, "Closing 2 ring connection(s) before quitting"), 1);
    EXPECT_EQ (countLogLines (home, "Closing Bluetooth device: Zerra 2"), 1);

    const auto settings = readSettings (home);
    juce::MemoryBlock saved;
    ASSERT_TRUE (saved.fromBase64Encoding (settings->getValue ("filterState")));
    const auto state = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    EXPECT_TRUE (static_cast<bool> (state[ID::analytics_enabled])) << "the answer is kept";
}

// With the computer's Bluetooth switched off, the window says so a moment after it shows, and no
// ring comes into a slot.
TEST (ApplicationRun, BluetoothSwitchedOffRaisesTheAlertAndNoRingConnects)
{
    if (! app_test::hasDisplay())
        GTEST_SKIP() << "no X display";

    TemporaryFolder home;
    setenv ("TESSEL_SIMULATED_RINGS", "2,off", 1);
    RunningApp app (home);
    const auto area = app.waitForWindow();
    unsetenv ("TESSEL_SIMULATED_RINGS");
    ASSERT_FALSE (area.isEmpty()) << "no window showed";

    std::vector<juce::Rectangle<int>> windows;
    for (int waited = 0; waited < 20000 && windows.size() < 2; waited += 100)
    {
        juce::Thread::sleep (100);
        windows = app_test::viewableWindowAreasOfProcess (app.getPid());
    }
    ASSERT_GE (windows.size(), 2u) << "no alert showed";
    const auto alert = windows.back();
    const auto alertShowsText = [&alert]
    {
        const auto image = app_test::captureScreenArea (alert);

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (Screen::near (image.getPixelAt (x, y), TesselLookAndFeel::white))
                    return true;

        return false;
    };
    for (int waited = 0; waited < 10000 && ! alertShowsText(); waited += 100)
        juce::Thread::sleep (100);
    EXPECT_TRUE (alertShowsText()) << "the alert shows nothing";
    tessel::test::writePng (app_test::captureScreenArea (area.getUnion (alert)), "app/12-bluetooth-off");

    const Screen screen (app, area);
    const auto image = screen.shot();
    EXPECT_FALSE (showsRing (screen, image, slotABattery));
    EXPECT_FALSE (showsRing (screen, image, slotBBattery));
    EXPECT_EQ (countLogLines (home, "Opening Bluetooth device"), 0);
    EXPECT_GE (countLogLines (home, "Ble adapter is powered off"), 1);
    EXPECT_EQ (app.quit(), 0);
}

// The demonstration of the firmware update: of two simulated rings the first has old firmware. Its
// connection refuses it and the update dialog opens; its button runs the update on the generated test
// firmware through the ring's bootloader, and the ring comes back with the new version into the free
// ring slot, beside the other ring, without a second dialog.
TEST (ApplicationRun, SimulatedRingWithOldFirmwareIsUpdatedFromTheDialogAndComesBack)
{
    if (! app_test::hasDisplay())
        GTEST_SKIP() << "no X display";

    TemporaryFolder home;
    setenv ("TESSEL_SIMULATED_RINGS", "2,old", 1);
    RunningApp app (home);
    const auto area = app.waitForWindow();
    unsetenv ("TESSEL_SIMULATED_RINGS");
    ASSERT_FALSE (area.isEmpty()) << "no window showed";

    ASSERT_TRUE (waitForLogLines (home, "Firmware update for device: 5a455252-4100-4000-8000-000000000001", 1))
        << "no update was offered for the old ring";
    EXPECT_EQ (countLogLines (home, "Firmware: v1.6.0"), 1);

    std::vector<juce::Rectangle<int>> windows;
    for (int waited = 0; waited < 20000 && windows.size() < 2; waited += 100)
    {
        juce::Thread::sleep (100);
        windows = app_test::viewableWindowAreasOfProcess (app.getPid());
    }
    ASSERT_GE (windows.size(), 2u) << "no update dialog showed";
    const auto dialog = windows.back();
    juce::Thread::sleep (500); // the dialog paints its button
    tessel::test::writePng (app_test::captureScreenArea (dialog), "app/13-firmware-update-offered");

    // The button fills the middle of the dialog, above the version rows and the progress bar.
    ASSERT_TRUE (app_test::clickOnScreen (dialog.getPosition() + juce::Point<int> (dialog.getWidth() / 2, 60)));

    // The ring comes back with the new version (the other ring reported it already), the dialog closes
    // by itself and both slots hold a ring.
    ASSERT_TRUE (waitForLogLines (home, "Firmware: v1.7.2", 2, 60000)) << "the ring did not come back updated";
    for (int waited = 0; waited < 10000 && windows.size() > 1; waited += 100)
    {
        juce::Thread::sleep (100);
        windows = app_test::viewableWindowAreasOfProcess (app.getPid());
    }
    EXPECT_EQ (windows.size(), 1u) << "the dialog stayed";

    // The usage question of the first start, behind the dialog until now, is answered; the window shows.
    const Screen screen (app, area);
    ASSERT_TRUE (screen.click (yesButton.x, yesButton.y));
    EXPECT_TRUE (screen.waitFor ([&] (const juce::Image& image)
                                 { return showsRing (screen, image, slotABattery) && showsRing (screen, image, slotBBattery); }))
        << "the updated ring did not come into a slot";
    screen.save ("14-updated-ring-in-its-slot");

    juce::Thread::sleep (1500);
    EXPECT_EQ (countLogLines (home, "Firmware update for device:"), 1) << "a second prompt";
    EXPECT_EQ (countLogLines (home, "Firmware update failed"), 0);
    EXPECT_EQ (app.quit(), 0);
}

// One Tessel runs per settings file. A second start with the same home ends at once, without touching
// the running one or its settings; a start under another home (another user, or a test beside a
// Tessel the person has open) runs beside it.
TEST (ApplicationRun, SecondStartWithTheSameSettingsEndsAndOneUnderAnotherHomeRunsBeside)
{
    if (! app_test::hasDisplay())
        GTEST_SKIP() << "no X display";

    TemporaryFolder home, otherHome;
    RunningApp first (home);
    const auto area = first.waitForWindow();
    ASSERT_FALSE (area.isEmpty()) << "no window showed";
    const auto settingsBefore = settingsFileOf (home).loadFileAsString();

    {
        RunningApp second (home);
        EXPECT_EQ (second.waitForExit (15000), 0) << "a second Tessel with the same settings did not end";
    }

    EXPECT_TRUE (first.isRunning()) << "the running Tessel ended";
    EXPECT_EQ (settingsFileOf (home).loadFileAsString(), settingsBefore);

    RunningApp beside (otherHome);
    EXPECT_FALSE (beside.waitForWindow().isEmpty()) << "a Tessel under another home did not run";
    EXPECT_EQ (beside.quit(), 0);
    EXPECT_EQ (first.quit(), 0);
}

// With a sound card (here one of the test's own: ALSA's null device as the default, which takes
// whatever is played), the program opens it at start, runs over it and quits cleanly.
TEST (ApplicationRun, WithASoundCardItOpensItAtStartAndQuitsCleanly)
{
    if (! app_test::hasDisplay())
        GTEST_SKIP() << "no X display";

    TemporaryFolder home;
    const auto alsa = home.getChildFile ("asound.conf");
    ASSERT_TRUE (alsa.replaceWithText ("pcm.!default { type null }\n"));

    RunningApp app (home, { { "ALSA_CONFIG_PATH", alsa.getFullPathName().toStdString() } });
    ASSERT_FALSE (app.waitForWindow().isEmpty()) << "no window showed";
    EXPECT_TRUE (waitForLogLines (home, "Audio device: Default ALSA Output (ALSA)", 1)) << "the sound card was not opened";
    EXPECT_EQ (countLogLines (home, "No audio device is open"), 0);
    EXPECT_EQ (app.quit(), 0);
}

namespace
{
/** Installs the faulty test instruments in the home's ~/.lv2 and makes the crashing one known to the
    program, as a scan the user made would have left it; returns its description. */
juce::PluginDescription installCrashingPlugin (const TemporaryFolder& home)
{
    const auto folder = home.getChildFile (".lv2");
    if (! juce::File (TESSEL_FAULTS_BUNDLE).copyDirectoryTo (folder.getChildFile ("TesselFaults.lv2")))
        return {};

    juce::LV2PluginFormat format;
    juce::KnownPluginList list;
    juce::OwnedArray<juce::PluginDescription> found;

    for (const auto& uri : format.searchPathsForPlugins (juce::FileSearchPath (folder.getFullPathName()), true, false))
        if (uri.endsWith ("#crash-on-instantiate"))
            list.scanAndAddFile (uri, true, found, format);

    const auto* described = found.size() == 1 ? found.getFirst() : nullptr;

    if (described == nullptr)
        return {};

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile properties (home.getChildFile ("config/Corvel Instruments/Tessel"), options);
    const auto xml = list.createXml();
    properties.setValue ("pluginList", xml.get());
    return properties.save() ? *described : juce::PluginDescription();
}

/** The selected preset of the bank in the program's saved processor state. */
juce::ValueTree selectedPresetIn (const TemporaryFolder& home)
{
    juce::MemoryBlock saved;

    if (! saved.fromBase64Encoding (readSettings (home)->getValue ("filterState")))
        return {};

    const auto bank = juce::ValueTree::readFromData (saved.getData(), saved.getSize()).getChildWithName (ID::PRESET_BANK);
    return bank.getChildWithProperty (ID::id, bank[ID::selected_id]);
}

const juce::Point<int> pluginChooser { 600, 32 }; // the header's plug-in chooser, showing the preset's plug-in
} // namespace

// A person chooses for the selected preset an instrument that crashes while it is made: Tessel ends.
// The next start names that instrument (in its log and once to the user), does not make it, and keeps
// the preset as the person left it, naming the instrument: choosing it again is the way to retry it.
TEST (ApplicationRun, APluginThatCrashesWhenChosenIsNamedAndSkippedByTheNextStartAndItsPresetKeepsIt)
{
    if (! app_test::hasDisplay())
        GTEST_SKIP() << "no X display";

    const desktop_test::PrivateJackServer jack;

    if (jack.getName().isEmpty())
        GTEST_SKIP() << "no JACK server could be started: plug-ins are made only while an audio device runs";

    TemporaryFolder home;
    const auto crashing = installCrashingPlugin (home);
    ASSERT_TRUE (crashing.name.isNotEmpty()) << "the faulty instrument was not installed";
    const auto identifier = crashing.createIdentifierString();
    const auto guardFile = home.getChildFile ("state/Corvel Instruments/PluginCreationGuard");
    const auto notLoaded = "Plug-in not loaded: " + crashing.name;

    // The program finds the test's own JACK server, the faulty instruments in the home's ~/.lv2 (the
    // test programs' own LV2_PATH names no folder), and a simulated Bluetooth stack with one ring (a
    // computer without Bluetooth would raise its own alert over the window).
    const std::map<std::string, std::string> environment { { "JACK_DEFAULT_SERVER", jack.getName().toStdString() },
                                                            { "LV2_PATH", home.getChildFile (".lv2").getFullPathName().toStdString() },
                                                            { "TESSEL_SIMULATED_RINGS", "1" } };

    {
        RunningApp app (home, environment);

        // The audio device runs and the bank's plug-ins are made (the window settles only after that).
        ASSERT_TRUE (waitForLogLines (home, "Preset patched successfully", 1, 60000)) << "the audio device did not start";
        const auto area = app.waitForWindow();
        ASSERT_FALSE (area.isEmpty()) << "no window showed";
        const Screen screen (app, area);

        // The usage question of the first start, answered.
        ASSERT_TRUE (screen.waitFor ([&] (const juce::Image& image) { return screen.holds (image, questionTitle, TesselLookAndFeel::white); }));
        ASSERT_TRUE (screen.click (yesButton.x, yesButton.y));
        ASSERT_TRUE (screen.waitFor ([&] (const juce::Image& image)
                                     { return Screen::near (screen.pixel (image, selectedPresetRow.x, selectedPresetRow.y),
                                                            TesselLookAndFeel::brown); }));
        screen.save ("15-before-choosing-a-plugin");

        // The chooser's menu lists "None" and the known instruments by name: the crashing one is the
        // last but one, before "Velora".
        ASSERT_TRUE (screen.click (pluginChooser.x, pluginChooser.y));
        std::vector<juce::Rectangle<int>> windows;
        for (int waited = 0; waited < 10000 && windows.size() < 2; waited += 100)
        {
            juce::Thread::sleep (100);
            windows = app_test::viewableWindowAreasOfProcess (app.getPid());
        }
        ASSERT_GE (windows.size(), 2u) << "the plug-in chooser did not open";
        const auto menu = windows.back();
        std::vector<juce::Range<int>> entries;
        for (int waited = 0; waited < 10000 && entries.size() < 3; waited += 100)
        {
            juce::Thread::sleep (100);
            entries = textBands (app_test::captureScreenArea (menu));
        }
        tessel::test::writePng (app_test::captureScreenArea (area.getUnion (menu)), "app/16-plugin-chooser");
        ASSERT_GE (entries.size(), 3u) << "the chooser shows no instruments";
        const auto entry = entries[entries.size() - 2];
        ASSERT_TRUE (app_test::clickOnScreen (menu.getPosition() + juce::Point<int> (40, entry.getStart() + entry.getLength() / 2)));

        EXPECT_EQ (app.waitForExit (30000), -1);
        EXPECT_EQ (app.getEndingSignal(), SIGSEGV) << "Tessel did not crash while it made the instrument";
    }

    EXPECT_EQ (guardFile.loadFileAsString(), "making " + identifier + "\n");
    EXPECT_EQ (selectedPresetIn (home).getChildWithName (ID::PLUGIN)[ID::id].toString(), identifier)
        << "the choice was saved before the instrument was made";
    EXPECT_EQ (countLogLines (home, notLoaded), 0);

    {
        RunningApp app (home, environment);
        ASSERT_TRUE (waitForLogLines (home, notLoaded, 1, 60000)) << "the start did not name the instrument";
        ASSERT_FALSE (app.waitForWindow().isEmpty()) << "no window showed";

        // The user is told in an alert over the window, which shows text once it is painted.
        std::vector<juce::Rectangle<int>> windows;
        const auto alertShowsText = [&windows]
        {
            const auto image = app_test::captureScreenArea (windows.back());

            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (Screen::near (image.getPixelAt (x, y), TesselLookAndFeel::white))
                        return true;

            return false;
        };
        for (int waited = 0; waited < 20000 && (windows.size() < 2 || ! alertShowsText()); waited += 100)
        {
            juce::Thread::sleep (100);
            windows = app_test::viewableWindowAreasOfProcess (app.getPid());
        }
        ASSERT_EQ (windows.size(), 2u) << "the user was not told";
        EXPECT_TRUE (alertShowsText());
        tessel::test::writePng (app_test::captureScreenArea (windows.front().getUnion (windows.back())), "app/17-crashed-plugin-named");
        EXPECT_EQ (app.quit(), 0);
    }

    EXPECT_EQ (countLogLines (home, notLoaded), 1);
    EXPECT_EQ (countLogLines (home, "Node added: " + crashing.name), 0);
    EXPECT_EQ (guardFile.loadFileAsString(), "crashed " + identifier + "\n");
    EXPECT_EQ (selectedPresetIn (home).getChildWithName (ID::PLUGIN)[ID::id].toString(), identifier)
        << "the preset still names the instrument";
}

// Quitting works whichever of the program's windows has the focus: with the Audio/MIDI settings
// window focused, Ctrl+Q typed there, and the desktop asking the main window to close, each end the
// program as they do from the main window, the state saved.
TEST (ApplicationRun, QuitsWhileTheSettingsWindowHasTheFocus)
{
    if (! app_test::hasDisplay())
        GTEST_SKIP() << "no X display";

    struct Case
    {
        const char* description;
        std::function<bool (int pid)> quit;
    };

    const Case cases[] = {
        { "Ctrl+Q typed into the settings window",
          [] (int pid) { return app_test::typeKeyIntoNewestProcessWindow (pid, "q", true); } },
        { "the main window asked to close", [] (int pid) { return app_test::requestCloseOfProcessWindow (pid); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        TemporaryFolder home;

        // A simulated ring stands in for the computer's Bluetooth, whose absence would raise an alert
        // window of its own.
        RunningApp app (home, { { "TESSEL_SIMULATED_RINGS", "1" } });
        ASSERT_FALSE (app.waitForWindow().isEmpty()) << "no window showed";

        ASSERT_TRUE (app_test::typeKeyIntoProcessWindow (app.getPid(), "comma", true));
        for (int waited = 0; waited < 10000 && app_test::countViewableWindowsOfProcess (app.getPid()) < 2; waited += 50)
            juce::Thread::sleep (50);
        ASSERT_EQ (app_test::countViewableWindowsOfProcess (app.getPid()), 2) << "the settings window did not open";
        ASSERT_TRUE (app_test::focusNewestProcessWindow (app.getPid()));

        ASSERT_TRUE (c.quit (app.getPid()));
        EXPECT_EQ (app.waitForExit(), 0) << "the program did not end";
        EXPECT_TRUE (readSettings (home)->containsKey ("filterState"));
    }
}

// A preset name still being edited when the program quits is kept. The quit first ends the edit as a
// click elsewhere would, then saves the state and closes the ring and the window; the state saved
// last, which the next start restores, holds the name.
TEST (ApplicationRun, ANameLeftBeingEditedAtQuitIsSavedForTheNextStart)
{
    if (! app_test::hasDisplay())
        GTEST_SKIP() << "no X display";

    TemporaryFolder home;

    {
        RunningApp app (home, { { "TESSEL_SIMULATED_RINGS", "1" } });
        const auto area = app.waitForWindow();
        ASSERT_FALSE (area.isEmpty()) << "no window showed";
        const Screen screen (app, area);

        // The usage question of the first start, answered; the ring comes into slot A.
        ASSERT_TRUE (screen.waitFor ([&] (const juce::Image& image)
                                     { return screen.holds (image, questionTitle, TesselLookAndFeel::white); }));
        ASSERT_TRUE (screen.click (yesButton.x, yesButton.y));
        ASSERT_TRUE (screen.waitFor (
            [&] (const juce::Image& image)
            {
                return Screen::near (screen.pixel (image, selectedPresetRow.x, selectedPresetRow.y),
                                     TesselLookAndFeel::brown)
                       && showsRing (screen, image, slotABattery);
            }))
            << "the window or the ring did not show";

        // Two clicks on the selected preset's name open its field; what is typed replaces the name,
        // and the field is left open.
        const auto before = screen.shot();
        ASSERT_TRUE (screen.click (selectedPresetName.x, selectedPresetName.y, 2));
        ASSERT_TRUE (app_test::typeKeyIntoProcessWindow (app.getPid(), "a", true));
        for (const auto* key : { "k", "e", "p", "t" })
            ASSERT_TRUE (app_test::typeKeyIntoProcessWindow (app.getPid(), key, false));
        const juce::Rectangle<int> row { 0, selectedPresetRow.y - 12, 235, 24 };
        EXPECT_TRUE (screen.waitFor ([&] (const juce::Image& image)
                                     { return ! samePixels (screen.area (image, row), screen.area (before, row)); }))
            << "the name field did not change";
        screen.save ("18-name-being-edited-at-quit");

        EXPECT_EQ (app.quit(), 0);
    }

    EXPECT_EQ (countLogLines (home, "Closing 1 ring connection(s) before quitting"), 1);
    EXPECT_EQ (selectedPresetIn (home)[ID::custom_preset_name].toString(), "kept");
}
