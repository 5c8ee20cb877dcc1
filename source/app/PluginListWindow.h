#pragma once

#include "app/StandaloneFilterWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** "Available Plugins": the framework's plug-in scanner and list of known plug-ins, on the
    processor's format manager and known-plug-in list. Owned by the main window, which deletes it
    when its close button is pressed. */
class StandaloneFilterWindow::PluginListWindow final : public juce::DocumentWindow
{
public:
    /** The crash-protection file lies beside the properties file that keeps the scanner's settings. */
    PluginListWindow (StandaloneFilterWindow& owner, juce::AudioPluginFormatManager& formatManager,
                      juce::KnownPluginList& knownPlugins, juce::PropertiesFile* scannerSettings);
    ~PluginListWindow() override;

    void closeButtonPressed() override;

private:
    StandaloneFilterWindow& owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginListWindow)
};
