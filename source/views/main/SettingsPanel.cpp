#include "views/main/SettingsPanel.h"

#include "platform/EmbeddedResources.h"
#include "platform/ThreadChecks.h"
#include "processor/ProcessorMessages.h"
#include "views/mapping/RecolouredIcon.h"
#include "vocabulary/Constants.h"
#include "vocabulary/Identifiers.h"
#include "vocabulary/TreeHelpers.h"

namespace
{
struct CommandItem
{
    const char* text;
    int command;
    bool momentary;
};

// The items of both command menus, in menu order ("None" first, with its own id).
constexpr CommandItem commandItems[] = {
    { "Next Preset", 1, false },    { "Previous Preset", 2, false }, { "Reset Movements", 3, false },
    { "Edit Mode", 5, false },      { "Activate", 6, false },        { "Momentary Activate", 6, true },
    { "Show Battery", 7, false },
};

void setImages (juce::DrawableButton& button, const char* fileName)
{
    Util::setIconImages (button, EmbeddedResources::find (fileName).asText(), TesselLookAndFeel::white,
                         TesselLookAndFeel::lightgrey);
}

/** A slot of the bottom strip trimmed to a square and inset by a pixel. */
juce::Rectangle<int> squareIn (juce::Rectangle<int> slot)
{
    if (slot.getWidth() > slot.getHeight())
        slot = slot.reduced ((slot.getWidth() - slot.getHeight()) / 2, 0);
    else
        slot = slot.reduced (0, (slot.getHeight() - slot.getWidth()) / 2);

    return slot.reduced (1);
}
} // namespace

//==============================================================================
SettingsPanel::SettingsPanel (juce::ValueTree ringNode, juce::UndoManager& um, ProcessorFace& processorFace)
    : ring (std::move (ringNode)),
      undoManager (um),
      processor (processorFace)
{
}

std::unique_ptr<juce::Component> SettingsPanel::createItemComponent()
{
    auto component = std::make_unique<ContentComponent> (ring, undoManager, processor);
    panel = component.get();
    return component;
}

SettingsPanel::ContentComponent* SettingsPanel::getPanel() const
{
    return dynamic_cast<ContentComponent*> (panel.getComponent());
}

//==============================================================================
SettingsPanel::ContentComponent::LookAndFeel::LookAndFeel()
{
    setColour (juce::Label::textColourId, TesselLookAndFeel::brown);
    setColour (juce::ComboBox::textColourId, TesselLookAndFeel::white);
}

void SettingsPanel::ContentComponent::LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                         const juce::Colour& colour,
                                                                         bool highlighted, bool down)
{
    if (! button.getToggleState())
        return;

    auto fill = colour;

    if (highlighted)
        fill = fill.contrasting (0.2f);
    else if (down)
        fill = fill.contrasting (0.05f);

    g.setColour (fill);
    g.fillRect (button.getLocalBounds().toFloat().reduced (0.5f));
}

void SettingsPanel::ContentComponent::LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                                   bool highlighted, bool)
{
    const auto on = button.getToggleState();
    auto colour = button.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);

    if (highlighted)
        colour = on ? button.findColour (juce::TextButton::textColourOnId) : TesselLookAndFeel::lightergrey;

    TesselLookAndFeel::drawButtonText (g, button, colour, juce::Justification::centred, false, false);
}

void SettingsPanel::ContentComponent::LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                                                 int, int, int, int, juce::ComboBox& box)
{
    box.setColour (juce::ComboBox::textColourId,
                   box.isMouseOver (true) ? TesselLookAndFeel::lightergrey : findColour (juce::ComboBox::textColourId));
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (0.5f), 1.0f);
}

juce::Font SettingsPanel::ContentComponent::LookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return juce::Font (juce::jmin (0.85f * (float) box.getHeight(), 14.0f));
}

void SettingsPanel::ContentComponent::LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (box.getLocalBounds());
    label.setFont (getComboBoxFont (box));
}

SettingsPanel::ContentComponent::ResetButtonLookAndFeel::ResetButtonLookAndFeel()
{
    setColour (juce::TextButton::textColourOffId, TesselLookAndFeel::white);
    setColour (juce::TextButton::textColourOnId, TesselLookAndFeel::lightgrey);
    setColour (juce::TextButton::buttonOnColourId, TesselLookAndFeel::presetView);
    setColour (juce::Label::textColourId, TesselLookAndFeel::lightergrey);
}

juce::Font SettingsPanel::ContentComponent::ResetButtonLookAndFeel::getTextButtonFont (juce::TextButton&,
                                                                                       int buttonHeight)
{
    return juce::Font (juce::jmin (0.85f * (float) buttonHeight, 14.0f));
}

void SettingsPanel::ContentComponent::ResetButtonLookAndFeel::drawButtonText (juce::Graphics& g,
                                                                              juce::TextButton& button,
                                                                              bool highlighted, bool)
{
    const auto on = button.getToggleState();
    auto colour = button.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);

    if (highlighted)
        colour = on ? button.findColour (juce::TextButton::textColourOnId) : findColour (juce::Label::textColourId);

    g.setColour (colour);
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centredLeft, 1);
}

//==============================================================================
SettingsPanel::ContentComponent::ContentComponent (juce::ValueTree ringNode, juce::UndoManager& um,
                                                   ProcessorFace& processorFace)
    : ring (std::move (ringNode)),
      undoManager (um),
      processor (processorFace)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    setLookAndFeel (&lookAndFeel);

    for (auto* label : { &clickLabel, &holdLabel })
        label->setFont (juce::Font (14.0f));

    addAndMakeVisible (orientationButton);
    addAndMakeVisible (activateButton);
    addAndMakeVisible (recenterButton);
    addAndMakeVisible (resetButton);
    addAndMakeVisible (clickLabel);
    addAndMakeVisible (holdLabel);

    for (const auto& button : Model::Ring (ring).getButtons())
    {
        rows.push_back (std::make_unique<ButtonRow> (button.getTree(), undoManager));
        addAndMakeVisible (*rows.back());
    }

    orientationButton.onClick = [this] { Model::Ring (ring).toggleOrientation (&undoManager); };
    showOrientation();

    setImages (activateButton, "ActivatePreset.svg");
    activateButton.setClickingTogglesState (true);
    activateButton.setToggleState (Model::Ring (ring).isActive(), juce::dontSendNotification);
    activateButton.onClick = [this] { Model::Ring (ring).setActive (activateButton.getToggleState()); };

    setImages (recenterButton, "Recenter.svg");
    recenterButton.onClick = [this] { processor.post (new RecenterZerra (Model::Ring (ring).getAddress())); };

    resetButton.setLookAndFeel (&resetLookAndFeel);
    resetButton.onClick = [this] { Model::Ring (ring).resetButtonsToDefaults (&undoManager); };

    orientationButton.setTooltip ("Change device orientation (Left/Right)");
    activateButton.setTooltip ("Activate Zerra");
    recenterButton.setTooltip ("Recenter Ring in current position");
    resetButton.setTooltip ("Reset button configuration to defaults");
    clickLabel.setTooltip ("Choose actions that are triggered on a single-click of a button");
    holdLabel.setTooltip ("Choose actions that are triggered on a long/momentary press of a button");

    ring.addListener (this);
}

SettingsPanel::ContentComponent::~ContentComponent()
{
    ring.removeListener (this);
    resetButton.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void SettingsPanel::ContentComponent::showOrientation()
{
    const auto orientation = Model::Ring (ring).getOrientation();
    const juce::String text = ! orientation.has_value() ? "" : (*orientation == 1 ? "R" : "L");

    if (orientationButton.getButtonText() != text)
    {
        orientationButton.setButtonText (text);
        orientationButton.repaint();
    }
}

void SettingsPanel::ContentComponent::valueTreePropertyChanged (juce::ValueTree& changed,
                                                                const juce::Identifier& property)
{
    if (changed != ring)
        return;

    if (property == ID::orientation)
        showOrientation();
    else if (property == ID::active)
        activateButton.setToggleState (Model::Ring (ring).isActive(), juce::dontSendNotification);
}

void SettingsPanel::ContentComponent::paint (juce::Graphics& g) { g.fillAll (TesselLookAndFeel::functionBox); }

void SettingsPanel::ContentComponent::resized()
{
    auto area = juce::Rectangle<int> (3, 5, juce::jmax (0, getWidth() - 3), juce::jmax (0, getHeight() - 5));

    auto header = area.removeFromTop (17);
    header.removeFromLeft (24);
    const auto half = header.getWidth() / 2;
    clickLabel.setBounds (header.removeFromLeft (juce::jmin (header.getWidth(), half)));
    holdLabel.setBounds (header.removeFromLeft (half));

    for (auto& row : rows)
        row->setBounds (area.removeFromTop (30).reduced (2, 4));

    auto strip = area.removeFromTop (30);
    const auto stripLeft = strip.getX();
    strip.removeFromRight (10);
    orientationButton.setBounds (squareIn (strip.removeFromRight (25)));
    recenterButton.setBounds (squareIn (strip.removeFromRight (25)));
    activateButton.setBounds (squareIn (strip.removeFromRight (25)));
    resetButton.setBounds (strip.withLeft (juce::jmax (stripLeft, 9)));
}

//==============================================================================
SettingsPanel::ContentComponent::ButtonRow::ButtonRow (juce::ValueTree buttonNode, juce::UndoManager& um)
    : button (std::move (buttonNode)),
      undoManager (um)
{
    const auto id = Model::RingButton (button).getButtonId();

    if (const auto found = button_icons.find (static_cast<Zerra::ButtonId> (id));
        juce::isPositiveAndBelow (id, 3) && found != button_icons.end())
    {
        icon = Util::loadSVG (found->second);
        icon->replaceColour (juce::Colours::white, TesselLookAndFeel::brown);
    }

    for (auto* menu : { &clickMenu, &holdMenu })
    {
        addAndMakeVisible (*menu);
        menu->setTextWhenNothingSelected ("None");
        menu->setJustificationType (juce::Justification::centredLeft);
    }

    clickMenu.onChange = [this] { chosen (clickMenu, ID::click); };
    holdMenu.onChange = [this] { chosen (holdMenu, ID::hold); };

    updateAvailableCommands();

    static const char* const tooltips[] = { "Up button", "Middle button", "Down button" };

    if (juce::isPositiveAndBelow (id, 3))
        setTooltip (tooltips[id]);

    button.addListener (this);
}

SettingsPanel::ContentComponent::ButtonRow::~ButtonRow()
{
    button.removeListener (this);
    cancelPendingUpdate();
}

void SettingsPanel::ContentComponent::ButtonRow::fill (CommandMenu& menu, const juce::Identifier& property)
{
    menu.clear (juce::dontSendNotification);
    menu.addItem ("None", Model::RingButton::noneItemId);

    for (const auto& item : commandItems)
        menu.addItem (item.text, Model::RingButton::encodeMenuItem (item.command, item.momentary));

    const Model::RingButton model (button);

    // A momentary button shows "Momentary Activate" in both menus. Showing is all this does: it writes
    // nothing, so building or refreshing the panel never changes the ring's commands.
    const auto shown = model.isMomentary() ? Model::RingButton::encodeMenuItem (6, true) : model.getMenuItemId (property);

    if (shown > 0 && menu.indexOfItemId (shown) >= 0)
        menu.setSelectedId (shown, juce::dontSendNotification);

    menu.setItemEnabled (Model::RingButton::noneItemId, menu.getSelectedId() > 0);
}

void SettingsPanel::ContentComponent::ButtonRow::updateAvailableCommands()
{
    fill (clickMenu, ID::click);
    fill (holdMenu, ID::hold);

    const auto momentary = Model::RingButton (button).isMomentary();
    clickMenu.setTooltip ("Toggle");
    holdMenu.setTooltip (momentary ? "Momentoggle" : "Hold");
    resized();
}

void SettingsPanel::ContentComponent::ButtonRow::chosen (CommandMenu& menu, const juce::Identifier& property)
{
    const auto id = menu.getSelectedId();

    if (id == Model::RingButton::noneItemId)
    {
        Model::RingButton (button).choose (property, id, &undoManager);
        menu.setSelectedId (0, juce::dontSendNotification);
    }
    else if (id > 0)
    {
        Model::RingButton (button).choose (property, id, &undoManager);
    }

    menu.setItemEnabled (Model::RingButton::noneItemId, menu.getSelectedId() > 0);
}

void SettingsPanel::ContentComponent::ButtonRow::valueTreePropertyChanged (juce::ValueTree& changed,
                                                                           const juce::Identifier&)
{
    if (changed == button)
        triggerAsyncUpdate();
}

void SettingsPanel::ContentComponent::ButtonRow::paint (juce::Graphics& g)
{
    if (icon == nullptr)
        return;

    const auto side = juce::jmin (getWidth(), getHeight());
    const auto box = juce::Rectangle<int> (5, 5, juce::jmax (0, side - 10), juce::jmax (0, getHeight() - 10));
    icon->drawWithin (g, box.toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

void SettingsPanel::ContentComponent::ButtonRow::resized()
{
    const auto side = juce::jmin (getWidth(), getHeight());
    const auto rest = getWidth() - side;
    const auto holdWidth = Model::RingButton (button).isMomentary() ? rest : rest / 2;

    holdMenu.setBounds (getWidth() - holdWidth, 0, holdWidth, getHeight());
    clickMenu.setBounds (side, 0, rest - holdWidth, getHeight());
}
