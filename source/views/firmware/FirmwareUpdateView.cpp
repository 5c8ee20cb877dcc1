#include "views/firmware/FirmwareUpdateView.h"

#include "platform/ThreadChecks.h"
#include "vocabulary/ApplicationIdentifiers.h"
#include "vocabulary/FirmwareAnalyticsIdentifiers.h"
#include "vocabulary/TreeHelpers.h"

namespace
{
constexpr int rampSteps = 50; // 50 ticks of 10 ms: half a second per glide
} // namespace

UpdateDialogLookAndFeel::UpdateDialogLookAndFeel()
{
    setColour (juce::ProgressBar::backgroundColourId, TesselLookAndFeel::presetView);
    setColour (juce::ProgressBar::foregroundColourId, juce::Colours::black.withMultipliedAlpha (0.8f));
}

UpdateDialogLookAndFeel::~UpdateDialogLookAndFeel() = default;

void UpdateDialogLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    const auto colour = button.findColour (highlighted || button.getToggleState() ? juce::TextButton::textColourOnId
                                                                                   : juce::TextButton::textColourOffId);
    TesselLookAndFeel::drawButtonText (g, button, colour, juce::Justification::centred, true, true);
}

//==============================================================================
GlidingProgressBar::GlidingProgressBar (double& valueToShow)
    : juce::ProgressBar (valueToShow)
    , value (valueToShow)
{
}

void GlidingProgressBar::paint (juce::Graphics& g)
{
    juce::String text;

    if (value >= 0.0 && value <= 1.0)
        text << juce::roundToInt (value * 100.0) << '%';

    getLookAndFeel().drawProgressBar (g, *this, getWidth(), getHeight(), value, text);
}

//==============================================================================
FirmwareUpdateView::FirmwareUpdateView (juce::ValueTree firmwareNode, const juce::ValueTree& device, const Zerra::Version& version)
    : node (std::move (firmwareNode))
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    smoothed.setCurrentAndTargetValue (getProgress());
    displayedProgress = getProgress();

    addAndMakeVisible (progressBar);
    addAndMakeVisible (status);
    status.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (updateButton);
    updateButton.setTooltip ("Start update");

    node.addListener (this);

    auto firmwareVersion = device[ID::firmware_version].toString();
    while (firmwareVersion.startsWith ("v"))
        firmwareVersion = firmwareVersion.substring (1);

    const std::pair<std::pair<juce::Label, juce::Label>*, std::pair<const char*, juce::String>> rows[] = {
        { &currentVersion, { "Current Version: ", firmwareVersion } },
        { &newVersionRow, { "New Version: ", juce::String (version.major) + "." + juce::String (version.minor) + "." + juce::String (version.patch) } },
        { &serialNumber, { "Serial Number: ", device[ID::serial_number].toString() } },
    };

    for (const auto& [labels, texts] : rows)
    {
        labels->first.setText (texts.first, juce::dontSendNotification);
        labels->second.setText (texts.second, juce::dontSendNotification);

        for (auto* label : { &labels->first, &labels->second })
        {
            label->setJustificationType (juce::Justification::centredLeft);
            addAndMakeVisible (*label);
        }
    }

    updateButton.setButtonText ("Click to update " + device[ID::name].toString());
    updateButton.onClick = [this]
    {
        updateButton.setVisible (false);
        status.setText (statusRule(), juce::dontSendNotification);
        message (node, ID::START_UPDATE);
    };

    updateButton.setLookAndFeel (&lookAndFeel);
    progressBar.setLookAndFeel (&lookAndFeel);

    smoothed.reset (rampSteps);
    startTimer (10);
    setSize (300, 200);
}

FirmwareUpdateView::~FirmwareUpdateView()
{
    node.removeListener (this);
    updateButton.setLookAndFeel (nullptr);
    progressBar.setLookAndFeel (nullptr);
}

double FirmwareUpdateView::getProgress() const
{
    const auto size = (int) node[ID::firmware_size];
    return size > 0 ? (double) (int) node[ID::offset] / (double) size : 0.0;
}

juce::String FirmwareUpdateView::statusRule() const
{
    if (failed)
        return failedText;

    if (unconfirmed)
        return unconfirmedText;

    if (finished)
        return "Your Zerra is up to date";

    if (! node.hasProperty (ID::offset))
        return "Starting update";

    return "Your Zerra is being updated!";
}

void FirmwareUpdateView::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != node || property != ID::offset)
        return;

    const auto target = getProgress();

    if (smoothed.getCurrentValue() > 0.0)
    {
        if (target != smoothed.getTargetValue())
            smoothed.setTargetValue (target);
    }
    else
    {
        smoothed.setCurrentAndTargetValue (target);
    }

    refreshStatus();
}

void FirmwareUpdateView::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent != node)
        return;

    if (child.hasType (ID::UPDATE_FINISHED))
    {
        // The device runs the new firmware now: the bar stops gliding and stands full, and the new
        // version is the current one, before the status says so.
        finished = true;
        smoothed.setCurrentAndTargetValue (1.0);
        displayedProgress = 1.0;
        progressBar.repaint();
        currentVersion.second.setText (newVersionRow.second.getText(), juce::dontSendNotification);
    }
    else if (child.hasType (ID::UPDATE_FAILED))
        failed = true;
    else if (child.hasType (ID::UPDATE_UNCONFIRMED))
        unconfirmed = true;
    else
        return;

    refreshStatus();
}

void FirmwareUpdateView::refreshStatus()
{
    // Deferred: the node changes inside the update machine's own processing.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<FirmwareUpdateView> (this)]
    {
        if (weak == nullptr)
            return;

        weak->updateButton.setVisible (false);
        weak->progressBar.setVisible (true);
        weak->status.setText (weak->statusRule(), juce::dontSendNotification);
    });
}

void FirmwareUpdateView::timerCallback()
{
    const auto next = smoothed.getNextValue();

    if (next != displayedProgress)
    {
        displayedProgress = next;
        progressBar.repaint();
    }
}

void FirmwareUpdateView::resized()
{
    const auto w = getWidth();
    const auto m = (w - 250) / 2;
    auto area = getLocalBounds();

    area.removeFromBottom (10);
    progressBar.setBounds (area.removeFromBottom (25).reduced (m, 4));
    area.removeFromBottom (10);

    for (auto* row : { &serialNumber, &newVersionRow, &currentVersion })
    {
        auto line = area.removeFromBottom (20);
        row->first.setBounds (line.withX (m).withRight ((int) (w * 0.5)));
        row->second.setBounds (line.withX ((int) (w * 0.5)).withRight (w));
    }

    status.setBounds (area.reduced (4));
    updateButton.setBounds (area.reduced (m, (area.getHeight() - 30) / 2));
}
