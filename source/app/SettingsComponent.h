#pragma once

#include "app/StandalonePluginHolder.h"

/** The content of the Audio/MIDI settings dialog: the framework's device selector on the holder's
    device manager, the input-mute switch (when input and output together could feed back) and the
    switch for anonymous usage data, which writes `analytics_enabled` into the processor's state tree.

    When no audio device is open, a line above the switches says so, so that a user without sound
    finds the reason where they would look for it. */
class StandalonePluginHolder::SettingsComponent final
    : public juce::Component
    , private juce::ComponentListener
{
public:
    explicit SettingsComponent (StandalonePluginHolder& owner);
    SettingsComponent (StandalonePluginHolder& owner, juce::ValueTree stateTree);
    ~SettingsComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::ToggleButton& getMuteToggle() noexcept { return muteToggle; }
    juce::ToggleButton& getAnalyticsToggle() noexcept { return analyticsToggle; }
    juce::Label& getDeviceProblemLabel() noexcept { return deviceProblem; }

    /** Logs that the settings page was opened, through the processor (which drops it unless the user
        agreed to analytics). */
    static void logPageView (StandalonePluginHolder& holder);

    /** The processor's state tree, or an invalid tree without a processor of the expected type. */
    static juce::ValueTree getStateTree (StandalonePluginHolder& holder);

private:
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void updateDeviceProblem();
    int getRowsHeight() const;

    StandalonePluginHolder& holder;
    juce::AudioDeviceSelectorComponent deviceSelector;
    juce::ValueTree state;

    juce::Label deviceProblem;
    juce::Label feedbackLabel { {}, "Feedback Loop:" };
    juce::ToggleButton muteToggle { "Mute audio input" };
    juce::Label analyticsLabel { {}, "Analytics:" };
    juce::ToggleButton analyticsToggle { "Send anonymous usage data to Corvel" };

    struct DeviceWatcher final : juce::ChangeListener
    {
        explicit DeviceWatcher (SettingsComponent& ownerToTell)
            : owner (ownerToTell)
        {
        }
        void changeListenerCallback (juce::ChangeBroadcaster*) override { owner.updateDeviceProblem(); }
        SettingsComponent& owner;
    } deviceWatcher { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
};
