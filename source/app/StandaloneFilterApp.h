#pragma once

#include "TesselVersion.h"
#include "app/InstanceLock.h"
#include "app/QuitSignalWatcher.h"
#include "app/StandaloneFilterWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The application object: names the program, fixes where the settings file lives, keeps a second
    start with the same settings from running, prepares the settings file (one-time copy of the older
    file, setting aside a file that cannot be read), creates and shows the main window, and answers
    quit requests so that the processor state is saved on every way out. Everything else hangs off
    the main window. */
class StandaloneFilterApp : public juce::JUCEApplication
{
public:
    StandaloneFilterApp();
    ~StandaloneFilterApp() override;

    const juce::String getApplicationName() override { return "Tessel"; }
    const juce::String getApplicationVersion() override { return Tessel::versionString; }
    /** One Tessel runs per settings file (InstanceLock), not per machine: the framework's own check,
        one lock for every user of the machine, is replaced by that lock, taken in the constructor. A
        second start with the same settings ends in initialise without a window. */
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override;
    void unhandledException (const std::exception* exception, const juce::String& sourceFilename,
                             int lineNumber) override;

    /** Builds the main window with the user settings. */
    virtual StandaloneFilterWindow* createWindow();

    StandaloneFilterWindow* getMainWindow() const noexcept { return mainWindow.get(); }
    bool anotherInstanceRuns() const noexcept { return instanceLock != nullptr && instanceLock->isHeldByAnotherProcess(); }
    juce::ApplicationProperties& getApplicationProperties() noexcept { return appProperties; }

    /** The text of the line unhandledException writes. */
    static juce::String describeUnhandledException (const std::exception* exception, const juce::String& sourceFilename,
                                                    int lineNumber);

private:
    // Declared first, so it is let go last, after the settings were saved.
    std::unique_ptr<InstanceLock> instanceLock;
    juce::ApplicationProperties appProperties;
    std::unique_ptr<StandaloneFilterWindow> mainWindow;
    std::unique_ptr<QuitSignalWatcher> quitSignalWatcher;

    // What happened to the settings file before the log was open; logged once the window stands.
    juce::StringArray startUpNotes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneFilterApp)
};
