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

/** What a control of the framework's device selector is to the settings. */
enum class SelectorControl
{
    other,
    deviceChoice,   // the lists of device types and of devices
    needsOpenDevice // filled from the open device: sample rate, buffer size, active channels, test tone
};

SelectorControl kindOfControlLabelled (const juce::String& labelText)
{
    for (const auto* text : { "Audio device type:", "Output:", "Input:", "Device:" })
        if (labelText == TRANS (text))
            return SelectorControl::deviceChoice;

    for (const auto* text :
         { "Sample rate:", "Audio buffer size:", "Active output channels:", "Active input channels:" })
        if (labelText == TRANS (text))
            return SelectorControl::needsOpenDevice;

    return SelectorControl::other;
}

/** Calls visit (control, kind) for the selector's labelled controls and its test button: the selector
    keeps them to itself, and knows them by the labels it attaches to them. */
template <typename Visit>
void forEachSelectorControl (juce::Component& parent, Visit&& visit)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            if (auto* control = label->getAttachedComponent())
                visit (*control, kindOfControlLabelled (label->getText()));
        }
        else if (auto* button = dynamic_cast<juce::TextButton*> (child);
                 button != nullptr && button->getButtonText() == TRANS ("Test"))
        {
            visit (*button, SelectorControl::needsOpenDevice);
        }

        forEachSelectorControl (*child, visit);
    }
}
} // namespace

/** Told by an item of the selector's type or device list as the user chooses it, before the list takes
    the choice: when the item is the list's choice already, the list and the device manager see no
    change, and the holder opens the chosen device again (which does nothing while one runs). A device
    type chosen anew first looks for its devices, which the device manager then opens from its lists. */
struct StandalonePluginHolder::SettingsComponent::ChosenAgain final : juce::PopupMenu::CustomCallback
{
    ChosenAgain (SettingsComponent& ownerToTell, juce::ComboBox& listOfItem, int id)
        : owner (&ownerToTell)
        , list (&listOfItem)
        , itemId (id)
    {
    }

    bool menuItemTriggered() override
    {
        // The menu is going away; the device opens on the next turn of the message loop.
        if (list != nullptr && list->getSelectedId() == itemId)
            juce::MessageManager::callAsync ([target = owner]
            {
                if (target != nullptr)
                    target->holder.openChosenAudioDeviceAgain();
            });
        else if (list != nullptr && owner != nullptr)
            owner->holder.lookAtDevicesOfType (list->getItemText (list->indexOfItemId (itemId)));

        return true;
    }

    juce::Component::SafePointer<SettingsComponent> owner;
    juce::Component::SafePointer<juce::ComboBox> list;
    const int itemId;
};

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
    updateDeviceControls();

    setSize (500, deviceSelector.getHeight() + getRowsHeight());
    startTimer (deviceListsIntervalMs);
}

StandalonePluginHolder::SettingsComponent::~SettingsComponent()
{
    stopTimer();
    holder.getDeviceManager().removeChangeListener (&deviceWatcher);
    deviceSelector.removeComponentListener (this);
    cancelPendingUpdate();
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

void StandalonePluginHolder::SettingsComponent::followDevices()
{
    updateDeviceProblem();

    // The selector rebuilds its controls as it hears of the same change, and the holder follows it then
    // too, in an order of their own: both have once the next turn of the message loop comes.
    triggerAsyncUpdate();
}

void StandalonePluginHolder::SettingsComponent::handleAsyncUpdate()
{
    updateDeviceProblem();
    updateDeviceControls();
}

void StandalonePluginHolder::SettingsComponent::timerCallback()
{
    // The device manager tells its listeners when the lists changed: the selector and this follow.
    holder.followDeviceLists();
}

void StandalonePluginHolder::SettingsComponent::updateDeviceControls()
{
    const auto running = holder.getOpenAudioDevice() != nullptr;

    forEachSelectorControl (deviceSelector, [this, running] (juce::Component& control, SelectorControl kind)
    {
        auto* list = dynamic_cast<juce::ComboBox*> (&control);

        if (kind == SelectorControl::deviceChoice && list != nullptr)
        {
            for (juce::PopupMenu::MenuItemIterator items (*list->getRootMenu(), true); items.next();)
            {
                // "<< none >>" (a negative id) chosen again opens nothing.
                auto& item = items.getItem();

                if (item.itemID > 0 && dynamic_cast<ChosenAgain*> (item.customCallback.get()) == nullptr)
                    item.customCallback = new ChosenAgain (*this, *list, item.itemID);
            }
        }
        else if (kind == SelectorControl::needsOpenDevice)
        {
            if (list != nullptr && ! running)
            {
                list->clear (juce::dontSendNotification);
                list->setTextWhenNothingSelected (juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94")));
            }

            // The selector enables its test button itself whenever it shows a device that can play it.
            if (! running || dynamic_cast<juce::Button*> (&control) == nullptr)
                control.setEnabled (running);
        }
    });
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
