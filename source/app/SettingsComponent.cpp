#include "app/SettingsComponent.h"

#include "processor/TesselAudioProcessor.h"
#include "vocabulary/Identifiers.h"

namespace
{
int mainBusChannels (juce::AudioProcessor* processor, bool isInput)
{
    if (processor == nullptr)
        return 0;

    if (auto* bus = processor->getBus (isInput, 0))
        return bus->getDefaultLayout().size();

    return 0;
}
} // namespace

StandalonePluginHolder::SettingsComponent::SettingsComponent (StandalonePluginHolder& owner)
    : SettingsComponent (owner, getStateTree (owner))
{
}

StandalonePluginHolder::SettingsComponent::SettingsComponent (StandalonePluginHolder& owner, juce::ValueTree stateTree)
    : holder (owner)
    , deviceSelector (owner.getDeviceManager(), mainBusChannels (owner.getProcessor(), true),
                      mainBusChannels (owner.getProcessor(), true), mainBusChannels (owner.getProcessor(), false),
                      mainBusChannels (owner.getProcessor(), false), true,
                      owner.getProcessor() != nullptr && owner.getProcessor()->producesMidi(), true, false)
    , state (std::move (stateTree))
{
    setOpaque (true);

    muteToggle.setClickingTogglesState (true);
    muteToggle.getToggleStateValue().referTo (holder.getMuteInputValue());

    // The selector fits its own height to its rows whenever it is laid out.
    deviceSelector.setSize (500, 600);
    addAndMakeVisible (deviceSelector);
    deviceSelector.addComponentListener (this);

    deviceProblem.setJustificationType (juce::Justification::centredLeft);
    deviceProblem.setColour (juce::Label::textColourId, juce::Colours::orange);
    addChildComponent (deviceProblem);

    if (holder.getProcessorHasPotentialFeedbackLoop())
    {
        addAndMakeVisible (muteToggle);
        addAndMakeVisible (feedbackLabel);
        feedbackLabel.attachToComponent (&muteToggle, true);
    }

    analyticsToggle.setClickingTogglesState (true);

    if (state.isValid())
        analyticsToggle.getToggleStateValue().referTo (state.getPropertyAsValue (ID::analytics_enabled, nullptr, true));

    addAndMakeVisible (analyticsToggle);
    addAndMakeVisible (analyticsLabel);
    analyticsLabel.attachToComponent (&analyticsToggle, true);

    holder.getDeviceManager().addChangeListener (&deviceWatcher);
    updateDeviceProblem();

    setSize (500, deviceSelector.getHeight() + getRowsHeight());
}

StandalonePluginHolder::SettingsComponent::~SettingsComponent()
{
    holder.getDeviceManager().removeChangeListener (&deviceWatcher);
    deviceSelector.removeComponentListener (this);
}

juce::ValueTree StandalonePluginHolder::SettingsComponent::getStateTree (StandalonePluginHolder& owner)
{
    if (auto* tessel = dynamic_cast<TesselAudioProcessor*> (owner.getProcessor()))
        return tessel->state;

    return {};
}

void StandalonePluginHolder::SettingsComponent::logPageView (StandalonePluginHolder& owner)
{
    if (auto* tessel = dynamic_cast<TesselAudioProcessor*> (owner.getProcessor()))
        tessel->logAnalyticsEvent (ID::page_view, { { "page", "audio_midi_settings" } }, AnalyticsEventType::pageView);
}

void StandalonePluginHolder::SettingsComponent::updateDeviceProblem()
{
    const auto problem = holder.getAudioDeviceProblem();
    const auto wasVisible = deviceProblem.isVisible();

    deviceProblem.setText (problem, juce::dontSendNotification);
    deviceProblem.setVisible (problem.isNotEmpty());

    if (wasVisible != deviceProblem.isVisible())
        setSize (500, deviceSelector.getHeight() + getRowsHeight());
}

int StandalonePluginHolder::SettingsComponent::getRowsHeight() const
{
    const auto itemHeight = deviceSelector.getItemHeight();
    auto rows = 1 + (holder.getProcessorHasPotentialFeedbackLoop() ? 1 : 0) + (deviceProblem.isVisible() ? 1 : 0);
    return rows * itemHeight + itemHeight / 2;
}

void StandalonePluginHolder::SettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void StandalonePluginHolder::SettingsComponent::resized()
{
    const auto itemHeight = deviceSelector.getItemHeight();
    const auto half = itemHeight / 2;
    auto r = getLocalBounds();

    const auto takeRow = [&]
    {
        auto row = r.removeFromTop (juce::jmin (itemHeight, r.getHeight()));
        return juce::Rectangle<int> (proportionOfWidth (0.35f), row.getY() + half, proportionOfWidth (0.6f),
                                     itemHeight);
    };

    if (deviceProblem.isVisible())
    {
        auto row = r.removeFromTop (juce::jmin (itemHeight, r.getHeight()));
        deviceProblem.setBounds (row.withY (row.getY() + half).reduced (10, 0));
    }

    if (holder.getProcessorHasPotentialFeedbackLoop())
        muteToggle.setBounds (takeRow());

    analyticsToggle.setBounds (takeRow());

    r.removeFromTop (juce::jmin (half, r.getHeight()));
    deviceSelector.setBounds (r.getX(), r.getY(), getWidth(), deviceSelector.getHeight());
}

void StandalonePluginHolder::SettingsComponent::componentMovedOrResized (juce::Component& component, bool,
                                                                         bool wasResized)
{
    if (&component == &deviceSelector && wasResized)
        setSize (500, deviceSelector.getHeight() + getRowsHeight());
}
