#pragma once

#include "common/zerra/Query.h"
#include "look/TesselLookAndFeel.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

/** The look of the update dialog's button and progress bar. */
class UpdateDialogLookAndFeel final : public TesselLookAndFeel
{
public:
    UpdateDialogLookAndFeel();
    ~UpdateDialogLookAndFeel() override;

    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

/** A progress bar that draws the value it is bound to as that value stands, with its percentage.
    juce::ProgressBar eases a rising value in on a timer of its own; the update dialog glides its
    value itself, and a second easing on top of that would leave the bar trailing the glide. The
    owner repaints the bar when the value changes. */
class GlidingProgressBar final : public juce::ProgressBar
{
public:
    explicit GlidingProgressBar (double& valueToShow);

private:
    void paint (juce::Graphics&) override;

    const double& value;
};

/** The content of the firmware update dialog: the device's current version, the version to install,
    its serial number, the button that starts the update, a status line and a progress bar that glides
    to offset / firmware_size of the FIRMWARE_UPDATE node over half a second.

    It reads the device node and the FIRMWARE_UPDATE node, and its one output is the START_UPDATE
    command on that node. "Your Zerra is up to date" shows only once the update has finished (the
    device verified the image and UPDATE_FINISHED came), and then over a full bar and with the new
    version as the current one; UPDATE_FAILED shows a failure text, and UPDATE_UNCONFIRMED (the device
    did not tell whether it took the image) says that the update could not be confirmed.

    Message thread only. */
class FirmwareUpdateView final : public juce::Component,
                                 private juce::ValueTree::Listener,
                                 private juce::Timer
{
public:
    FirmwareUpdateView (juce::ValueTree firmwareNode, const juce::ValueTree& device, const Zerra::Version& newVersion);
    ~FirmwareUpdateView() override;

    /** offset / firmware_size of the node (0 without an offset or a size). */
    double getProgress() const;

    /** The progress the bar shows now (it glides towards getProgress). */
    double getDisplayedProgress() const noexcept { return displayedProgress; }

    juce::String getStatusText() const { return status.getText(); }
    juce::String getCurrentVersionText() const { return currentVersion.second.getText(); }
    juce::TextButton& getUpdateButton() noexcept { return updateButton; }
    GlidingProgressBar& getProgressBar() noexcept { return progressBar; }

    void resized() override;

    static constexpr const char* failedText = "The update failed. Close this window and try again.";
    static constexpr const char* unconfirmedText = "The update could not be confirmed. Close this window and reconnect your Zerra to check it.";

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void timerCallback() override;
    void refreshStatus();
    juce::String statusRule() const;

    UpdateDialogLookAndFeel lookAndFeel;
    juce::ValueTree node;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> smoothed;
    double displayedProgress = 0.0;
    GlidingProgressBar progressBar { displayedProgress };
    juce::Label status;
    std::pair<juce::Label, juce::Label> currentVersion, newVersionRow, serialNumber;
    juce::TextButton updateButton;
    bool finished = false, failed = false, unconfirmed = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FirmwareUpdateView)
};
