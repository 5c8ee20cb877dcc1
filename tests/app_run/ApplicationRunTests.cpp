// Starts the real program under the test's X server, with its own home and XDG folders, and quits
// it the way a desktop session does (SIGTERM), to check start-up, shut-down and what persists.

#include "XDisplay.h"

#include "ComponentSnapshot.h"
#include "TestSupport.h"
#include "vocabulary/Identifiers.h"
#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using tessel::test::TemporaryFolder;

/** True when no other instance of the program holds its one-instance lock (waiting a little for
    one that is quitting). */
bool noOtherInstanceRuns()
{
    juce::InterProcessLock lock ("juceAppLock_Tessel");

    if (! lock.enter (10000))
        return false;

    lock.exit();
    return true;
}

class RunningApp
{
public:
    explicit RunningApp (const TemporaryFolder& home)
    {
        const auto homePath = home.get().getFullPathName().toStdString();
        const auto config = home.getChildFile ("config").getFullPathName().toStdString();
        const auto state = home.getChildFile ("state").getFullPathName().toStdString();
        const auto data = home.getChildFile ("data").getFullPathName().toStdString();

        pid = fork();

        if (pid == 0)
        {
            setenv ("HOME", homePath.c_str(), 1);
            setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
            setenv ("XDG_STATE_HOME", state.c_str(), 1);
            setenv ("XDG_DATA_HOME", data.c_str(), 1);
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
        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

        while (juce::Time::getMillisecondCounter() < deadline)
        {
            int status = 0;

            if (waitpid (pid, &status, WNOHANG) == pid)
            {
                exited = true;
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
        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
        juce::Rectangle<int> last;
        int steadyReads = 0;

        while (juce::Time::getMillisecondCounter() < deadline)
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

private:
    juce::Rectangle<int> findWindow() const { return app_test::findViewableWindowOfProcess (pid); }

    pid_t pid = -1;
    bool exited = false;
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

    if (! noOtherInstanceRuns())
        GTEST_SKIP() << "another Tessel runs on this machine; a second instance would not start";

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

    if (! noOtherInstanceRuns())
        GTEST_SKIP() << "another Tessel runs on this machine; a second instance would not start";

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

    if (! noOtherInstanceRuns())
        GTEST_SKIP() << "another Tessel runs on this machine; a second instance would not start";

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

    if (! noOtherInstanceRuns())
        GTEST_SKIP() << "another Tessel runs on this machine; a second instance would not start";

    TemporaryFolder home;
    RunningApp app (home);
    ASSERT_FALSE (app.waitForWindow().isEmpty());

    // Ctrl+, opens the Audio/MIDI settings dialog, a second top-level window.
    ASSERT_TRUE (app_test::typeKeyIntoProcessWindow (app.getPid(), "comma", true));
    auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (app_test::countViewableWindowsOfProcess (app.getPid()) < 2 && juce::Time::getMillisecondCounter() < deadline)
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

    if (! noOtherInstanceRuns())
        GTEST_SKIP() << "another Tessel runs on this machine; a second instance would not start";

    TemporaryFolder home;
    RunningApp app (home);
    ASSERT_FALSE (app.waitForWindow().isEmpty());

    ASSERT_TRUE (app_test::requestCloseOfProcessWindow (app.getPid()));
    EXPECT_EQ (app.waitForExit(), 0);

    const auto settings = readSettings (home);
    for (const auto* key : { "filterState", "windowX", "windowW", "audioSetup", "shouldMuteInput" })
        EXPECT_TRUE (settings->containsKey (key)) << key;
}

// A person's first start: the usage question over the window, answered with a click; then a click on
// the empty ring slot brings up the device picker. Pictures of each step go to test-output/app/.
TEST (ApplicationRun, FirstStartAsksAboutUsageDataAndKeepsTheAnswer)
{
    if (! app_test::hasDisplay())
        GTEST_SKIP() << "no X display";

    if (! noOtherInstanceRuns())
        GTEST_SKIP() << "another Tessel runs on this machine; a second instance would not start";

    TemporaryFolder home;
    setenv ("TESSEL_SIMULATED_RINGS", "2", 1);

    {
        RunningApp app (home);
        const auto area = app.waitForWindow();
        unsetenv ("TESSEL_SIMULATED_RINGS");
        ASSERT_FALSE (area.isEmpty()) << "no window showed";

        // The editor (830 x 670) fills the window below its menu bar.
        const auto top = area.getHeight() - 670;
        const auto at = [top] (int x, int y) { return juce::Point<int> (x, top + y); };
        const auto centreColour = [&app]
        {
            const auto shot = app_test::captureProcessWindow (app.getPid());
            return shot.getPixelAt (shot.getWidth() / 2 + 100, shot.getHeight() / 2 - 150);
        };
        // The other process paints in its own time: wait for the centre to change, within a bound.
        const auto centreChangesFrom = [&centreColour] (juce::Colour before)
        {
            for (int waited = 0; waited < 10000; waited += 100)
            {
                if (centreColour() != before)
                    return true;

                juce::Thread::sleep (100);
            }

            return false;
        };

        juce::Thread::sleep (1500);
        tessel::test::writePng (app_test::captureProcessWindow (app.getPid()), "app/01-usage-question");
        const auto withQuestion = centreColour();

        // "Yes, I want to help!" spans the middle of the question block.
        ASSERT_TRUE (app_test::clickInProcessWindow (app.getPid(), at (415, 315)));
        EXPECT_TRUE (centreChangesFrom (withQuestion)) << "the question left the window";
        juce::Thread::sleep (300);
        tessel::test::writePng (app_test::captureProcessWindow (app.getPid()), "app/02-main-window");


        EXPECT_EQ (app.quit(), 0);
    }

    const auto settings = readSettings (home);
    juce::MemoryBlock saved;
    ASSERT_TRUE (saved.fromBase64Encoding (settings->getValue ("filterState")));
    const auto state = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    EXPECT_TRUE (static_cast<bool> (state[ID::analytics_enabled])) << "the answer is kept";
}
