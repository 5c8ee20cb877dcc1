#include "app/PluginListWindow.h"

StandaloneFilterWindow::PluginListWindow::PluginListWindow (StandaloneFilterWindow& ownerWindow,
                                                            juce::AudioPluginFormatManager& formatManager,
                                                            juce::KnownPluginList& knownPlugins,
                                                            juce::PropertiesFile* scannerSettings)
    : DocumentWindow ("Available Plugins",
                      juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::minimiseButton | DocumentWindow::closeButton)
    , owner (ownerWindow)
{
    const auto deadMansPedal = scannerSettings != nullptr
                                   ? scannerSettings->getFile().getSiblingFile ("RecentlyCrashedPluginsList")
                                   : juce::File();

    auto list =
        std::make_unique<juce::PluginListComponent> (formatManager, knownPlugins, deadMansPedal, scannerSettings, true);
    list->setSize (400, 600);

    setUsingNativeTitleBar (true);
    setContentOwned (list.release(), true);
    setResizable (true, false);
    setResizeLimits (300, 400, 800, 1500);
    setTopLeftPosition (60, 60);
    setVisible (true);
}

StandaloneFilterWindow::PluginListWindow::~PluginListWindow() { clearContentComponent(); }

void StandaloneFilterWindow::PluginListWindow::closeButtonPressed() { owner.closePluginListWindow(); }
