#include "views/main/MidiStuff.h"

#include "model/Preset.h"
#include "views/main/Icons.h"
#include "vocabulary/Identifiers.h"

namespace
{
const juce::Identifier& propertyOf (MidiStuff::PopupComponent::Row row)
{
    switch (row)
    {
        case MidiStuff::PopupComponent::bankMsbRow: return ID::midi_bank_msb;
        case MidiStuff::PopupComponent::bankLsbRow: return ID::midi_bank_lsb;
        case MidiStuff::PopupComponent::programRow: return ID::midi_program;
        case MidiStuff::PopupComponent::channelRow:
        case MidiStuff::PopupComponent::numRows: break;
    }

    return ID::midi_channel;
}

constexpr const char* rowCaptions[] = { "Channel", "Bank MSB", "Bank LSB", "Program" };
} // namespace

//==============================================================================
MidiStuff::PopupComponent::LookAndFeel::LookAndFeel()
{
    setColour (juce::TextButton::textColourOffId, white);
    setColour (juce::TextButton::textColourOnId, lightergrey);
}

MidiStuff::PopupComponent::LookAndFeel::~LookAndFeel() = default;

void MidiStuff::PopupComponent::LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& textButton,
                                                              bool shouldDrawButtonAsHighlighted, bool)
{
    const auto colour = findColour (shouldDrawButtonAsHighlighted || textButton.getToggleState()
                                        ? juce::TextButton::textColourOnId
                                        : juce::TextButton::textColourOffId);
    TesselLookAndFeel::drawButtonText (g, textButton, colour, juce::Justification::centred, false, false);
}

//==============================================================================
MidiStuff::PopupComponent::PopupComponent (juce::ValueTree presetNode, juce::UndoManager& undo)
    : preset (std::move (presetNode))
    , undoManager (undo)
{
    const auto background = findColour (juce::PopupMenu::backgroundColourId);

    for (int row = 0; row < numRows; ++row)
    {
        auto& selector = selectors[(size_t) row];
        addAndMakeVisible (selector);
        selector.setLookAndFeel (&selectorLookAndFeel);
        selector.setColour (juce::ComboBox::outlineColourId, background);

        auto& label = labels[(size_t) row];
        label.setText (rowCaptions[row], juce::dontSendNotification);
        addAndMakeVisible (label);
    }

    addAndMakeVisible (learnButton);

    auto& channel = getSelector (channelRow);
    channel.addItemList (makeNumberItems ({}, 1, 16), 1);
    showChannel();

    for (auto row : { bankMsbRow, bankLsbRow, programRow })
    {
        auto& selector = getSelector (row);
        selector.addItem ("None", noneId);
        selector.addItemList (makeNumberItems ({}, 1, 128), 1);
        selector.setTextWhenNothingSelected ("None");
        showMidiByte (row);
    }

    channel.onChange = [this]
    {
        if (const auto id = getSelector (channelRow).getSelectedId(); id > 0)
            Model::Preset (preset).setMidiChannel (id - 1, &undoManager);
    };

    for (auto row : { bankMsbRow, bankLsbRow, programRow })
    {
        getSelector (row).onChange = [this, row]
        {
            auto& selector = getSelector (row);
            const auto id = selector.getSelectedId();

            if (id == noneId)
            {
                selector.setSelectedId (0, juce::dontSendNotification);
                Model::Preset (preset).setMidiByte (propertyOf (row), std::nullopt, &undoManager);
            }
            else if (id > 0)
            {
                Model::Preset (preset).setMidiByte (propertyOf (row), id - 1, &undoManager);
            }
        };
    }

    learnButton.onClick = [this] { Model::Preset (preset).toggleMidiLearn(); };
    learnButton.setLookAndFeel (&learnLookAndFeel);

    preset.addListener (this);

    // A pop-up rebuilt while its preset is learning (the header was rebuilt meanwhile) pulses at once,
    // so the button never looks idle while learning goes on.
    followLearning();

    setSize (150, 120);
    setVisible (false);
    setOpaque (true);
    setWantsKeyboardFocus (true);
    addToDesktop (juce::ComponentPeer::windowIsTemporary);
}

MidiStuff::PopupComponent::~PopupComponent()
{
    preset.removeListener (this);
    pulsing.reset();
    learnButton.setLookAndFeel (nullptr);

    for (auto& selector : selectors)
        selector.setLookAndFeel (nullptr);
}

void MidiStuff::PopupComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}

void MidiStuff::PopupComponent::resized()
{
    auto inner = getLocalBounds().reduced (4);
    const auto rowHeight = (int) (0.2f * (float) inner.getHeight());
    const auto labelWidth = (int) (0.5f * (float) inner.getWidth());

    for (int row = 0; row < numRows; ++row)
    {
        auto band = inner.removeFromTop (juce::jmin (rowHeight, inner.getHeight()));
        labels[(size_t) row].setBounds (band.removeFromLeft (labelWidth));
        selectors[(size_t) row].setBounds (band);
    }

    learnButton.setBounds (inner);
}

void MidiStuff::PopupComponent::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != preset)
        return;

    if (property == ID::midi_learn)
        followLearning();
    else if (property == ID::midi_channel)
        showChannel();
    else if (property == ID::midi_bank_msb)
        showMidiByte (bankMsbRow);
    else if (property == ID::midi_bank_lsb)
        showMidiByte (bankLsbRow);
    else if (property == ID::midi_program)
        showMidiByte (programRow);
}

void MidiStuff::PopupComponent::showChannel()
{
    getSelector (channelRow).setSelectedId (Model::Preset (preset).getMidiChannel() + 1, juce::dontSendNotification);
}

void MidiStuff::PopupComponent::showMidiByte (Row row)
{
    const auto value = Model::Preset (preset).getMidiByte (propertyOf (row));
    getSelector (row).setSelectedId (value.has_value() ? *value + 1 : 0, juce::dontSendNotification);
}

void MidiStuff::PopupComponent::followLearning()
{
    pulsing.reset();

    if (Model::Preset (preset).isLearningMidi())
    {
        pulsing = std::make_unique<PulsingComponent> (learnButton);
    }
}

//==============================================================================
MidiStuff::MidiStuff (juce::ValueTree preset, juce::UndoManager& undoManager)
    : popup (std::move (preset), undoManager)
{
    addAndMakeVisible (button);
    Icons::setImages (button, "MIDI-new.svg", TesselLookAndFeel::white, TesselLookAndFeel::lightgrey);
    button.onClick = [this] { togglePopup(); };
    juce::Desktop::getInstance().addGlobalMouseListener (this);
}

MidiStuff::~MidiStuff() { juce::Desktop::getInstance().removeGlobalMouseListener (this); }

void MidiStuff::mouseDown (const juce::MouseEvent& e)
{
    const auto position = e.getScreenPosition();

    if (button.getScreenBounds().contains (position))
        return; // the button's own click toggles the drop-down

    if (popup.isVisible() && ! popup.getScreenBounds().contains (position))
        popup.setVisible (false);
}

void MidiStuff::resized() { button.setBounds (getLocalBounds()); }

juce::StringArray MidiStuff::makeNumberItems (const juce::String& prefix, int first, int last)
{
    juce::StringArray items;

    for (int number = first; number <= last; ++number)
        items.add (prefix + juce::String (number));

    return items;
}

void MidiStuff::togglePopup()
{
    const auto area = getScreenBounds();
    popup.setTopLeftPosition (area.getRight() - popup.getWidth(), area.getBottom());
    popup.setVisible (! popup.isVisible());

    if (popup.isVisible())
        popup.grabKeyboardFocus();
}
