#pragma once

#include "app/StandalonePluginHolder.h"

/** The content of the Audio/MIDI settings dialog: the framework's device selector on the holder's
    device manager, the input-mute switch (when input and output together could feed back) and the
    switch for anonymous usage data, which writes `analytics_enabled` into the processor's state tree.

    When no audio device is open, a line above the switches says so, so that a user without sound
    finds the reason where they would look for it, and the selector's controls that only an open device
    fills (sample rate, buffer size, active channels, test tone) are empty and disabled: a device that
    stopped by itself would show its figures as 0.

    Choosing the device type or the device that is already chosen is no change to the selector and its
    device manager; here it opens the chosen device again while none runs (the holder's
    openChosenAudioDeviceAgain), which brings back a JACK server that went away and came back.

    While no device runs, the lists of devices follow what the chosen type offers, looked at once a
    second (the holder's followDeviceLists): a JACK server that comes back is offered in them at once,
    to be chosen. JACK's lists are looked at only when its server started or ended, so that no client
    comes and goes on it each second. */
class StandalonePluginHolder::SettingsComponent final
    : public juce::Component
    , private juce::ComponentListener
    , private juce::AsyncUpdater
    , private juce::Timer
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
    struct ChosenAgain;

    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;
    void followDevices();
    void updateDeviceProblem();

    /** Fits the selector's controls to whether a device runs, and watches its type and device lists for
        an item chosen again. */
    void updateDeviceControls();
    int getRowsHeight() const;

    static constexpr int deviceListsIntervalMs = 1000;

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
        void changeListenerCallback (juce::ChangeBroadcaster*) override { owner.followDevices(); }
        SettingsComponent& owner;
    } deviceWatcher { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
};
