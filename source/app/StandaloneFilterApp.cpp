#include "app/StandaloneFilterApp.h"

#include "app/SettingsFile.h"
#include "app/XErrorReporting.h"
#include "platform/Logging.h"
#include "processor/TesselAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

StandaloneFilterApp::StandaloneFilterApp()
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;

    // From the first moment on, a quit signal ends the program through the normal quit path.
    quitSignalWatcher = std::make_unique<QuitSignalWatcher> ([this] { systemRequestedQuit(); });

    const auto options = SettingsFile::makeOptions();
    appProperties.setStorageParameters (options);

    const auto settingsFile = options.getDefaultFile();

    // Taken before the settings file is touched: when a Tessel already runs with these settings, this
    // start leaves its file alone and ends in initialise.
    instanceLock = std::make_unique<InstanceLock> (InstanceLock::besideSettingsFile (settingsFile));

    if (instanceLock->isHeldByAnotherProcess())
        return;

    if (const auto older = SettingsFile::migrateOlderFile (settingsFile); older != juce::File())
        startUpNotes.add ("Copied the settings of an earlier version from " + older.getFullPathName());

    if (const auto keptCopy = SettingsFile::setAsideIfUnreadable (settingsFile); keptCopy != juce::File())
    {
        const auto note = "The settings file " + settingsFile.getFullPathName() + " could not be read; it was kept as "
                          + keptCopy.getFullPathName() + " and Tessel started with default settings";
        std::cerr << note << std::endl;
        startUpNotes.add (note);
    }
}

StandaloneFilterApp::~StandaloneFilterApp()
{
    quitSignalWatcher = nullptr;
    mainWindow = nullptr;
}

void StandaloneFilterApp::initialise (const juce::String&)
{
    if (anotherInstanceRuns())
    {
        std::cerr << "Tessel already runs with the settings in "
                  << instanceLock->getFile().getParentDirectory().getFullPathName() << "; this start ends"
                  << std::endl;
        quit();
        return;
    }

    if (instanceLock->getProblem().isNotEmpty())
        startUpNotes.add ("Starting without the one-instance lock (" + instanceLock->getProblem() + ")");

    // Before the first window: from its first request on, an X error goes to the log and a lost
    // display connection ends the program through the quit below, not inside Xlib.
    XErrorReporting::install();

    mainWindow.reset (createWindow());

    for (const auto& note : startUpNotes)
        Logging::logMessage (note);

    startUpNotes.clear();
    mainWindow->setVisible (true);
}

StandaloneFilterWindow* StandaloneFilterApp::createWindow()
{
    auto* settings = appProperties.getUserSettings();

    return new StandaloneFilterWindow (
        getApplicationName(),
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId), settings);
}

void StandaloneFilterApp::shutdown()
{
    quitSignalWatcher = nullptr;

    if (anotherInstanceRuns())
        return; // the settings belong to the Tessel that runs

    mainWindow = nullptr;

    if (auto* user = appProperties.getUserSettings(); user != nullptr && user->saveIfNeeded())
        if (auto* common = appProperties.getCommonSettings (false))
            common->saveIfNeeded();
}

void StandaloneFilterApp::systemRequestedQuit()
{
    // Asked again while the rings take their last edits (Ctrl+Q, the close button, a signal): it is the
    // quit under way, which ends within its bound; the window, which says what it waits for, comes to
    // the front. Nothing is cancelled: the window's notice is modal.
    if (closingRings)
    {
        Logging::logMessage ("Quit asked again: the quit under way waits for the rings");

        if (mainWindow != nullptr)
            mainWindow->toFront (true);

        return;
    }

    if (mainWindow != nullptr)
    {
        // A name still being edited is kept first, as a click elsewhere keeps it: it is saved below,
        // and a ring preset's new name is queued for its ring before the rings close.
        mainWindow->keepNamesBeingEdited();

        if (auto* holder = mainWindow->getPluginHolder())
            holder->savePluginState();
    }

    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        // Dialogs close asynchronously; ask again once they are gone.
        juce::Timer::callAfterDelay (100,
                                     []
                                     {
                                         if (auto* app = juce::JUCEApplicationBase::getInstance())
                                             app->systemRequestedQuit();
                                     });
        return;
    }

    // Every ring takes the edits still queued for it, then gets its standalone mode and its
    // disconnection before the program ends, which takes at most PotentialZerra::editsBoundMs +
    // PotentialZerra::closeBoundMs.
    if (auto* processor = mainWindow != nullptr ? mainWindow->getTesselProcessor() : nullptr)
    {
        closingRings = true;
        processor->closeRingsForQuit ([] { quit(); });
        return;
    }

    quit();
}

juce::String StandaloneFilterApp::describeUnhandledException (const std::exception* exception,
                                                              const juce::String& sourceFilename, int lineNumber)
{
    return "Unhandled exception: " + (exception != nullptr ? juce::String (exception->what()) : juce::String ("()"))
           + ", file: " + sourceFilename + ", line: " + juce::String (lineNumber);
}

void StandaloneFilterApp::unhandledException (const std::exception* exception, const juce::String& sourceFilename,
                                              int lineNumber)
{
    const auto text = describeUnhandledException (exception, sourceFilename, lineNumber);

    if (auto* logger = juce::Logger::getCurrentLogger())
    {
        logger->writeToLog (text);
    }
    else
    {
        std::cerr << text << std::endl;
        std::cerr.flush();
    }
}
