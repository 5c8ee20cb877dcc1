#include "views/mapping/ButtonRowLookAndFeel.h"

ButtonRowLookAndFeel::ButtonRowLookAndFeel()
{
    setColour (juce::PopupMenu::highlightedBackgroundColourId, darkgrey);
    setColour (juce::PopupMenu::backgroundColourId, sideBar);
    setColour (juce::ComboBox::textColourId, brown);
    setColour (juce::TextButton::textColourOffId, brown);
    setColour (juce::TextButton::textColourOnId, white);
}

ButtonRowLookAndFeel::~ButtonRowLookAndFeel() = default;

void ButtonRowLookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) {}

juce::Font ButtonRowLookAndFeel::getTextButtonFont (juce::TextButton&, int) { return juce::Font (16.0f); }

void ButtonRowLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    const auto on = highlighted || (button.getClickingTogglesState() && button.getToggleState());
    const auto colour = button.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    drawButtonText (g, button, colour, juce::Justification::centred, false, false);
}

void ButtonRowLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                         juce::ComboBox& box)
{
    const auto hovered = box.isMouseOverOrDragging (true) || box.isMouseOver (true);
    box.setColour (juce::ComboBox::textColourId, hovered ? white : findColour (juce::ComboBox::textColourId));

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRect (juce::Rectangle<float> (0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0)),
                1.0f);
}

void ButtonRowLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (0, 0, box.getWidth(), box.getHeight());
    label.setFont (getComboBoxFont (box));
}
