#include "views/main/HeaderLookAndFeel.h"

HeaderLookAndFeel::HeaderLookAndFeel()
{
    setColour (juce::TextButton::textColourOnId, white);
    setColour (juce::TextButton::textColourOffId, lightgrey);
    setColour (juce::TextButton::buttonColourId, functionBox);
    setColour (juce::TextButton::buttonOnColourId, brown);
    setColour (juce::Label::textColourId, lightergrey);
    setColour (juce::ComboBox::textColourId, white);
    setColour (juce::ComboBox::backgroundColourId, functionBox);
    setColour (juce::ComboBox::outlineColourId, basic_border);
}

HeaderLookAndFeel::~HeaderLookAndFeel() = default;

void HeaderLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                              const juce::Colour& backgroundColour,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (! button.getToggleState())
        return;

    auto colour = backgroundColour;

    if (shouldDrawButtonAsHighlighted)
        colour = colour.contrasting (0.2f);
    else if (shouldDrawButtonAsDown)
        colour = colour.contrasting (0.05f);

    g.setColour (colour);
    g.fillRect (juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (0.0f, (float) button.getWidth() - 1.0f),
                                        juce::jmax (0.0f, (float) button.getHeight() - 1.0f)));
}

void HeaderLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                        bool shouldDrawButtonAsHighlighted, bool)
{
    // The off and on colours are the button's own (the header gives some buttons white text); the
    // hover colour of a button that is off is this look-and-feel's.
    const auto on = button.getToggleState();
    const auto colour = on                              ? button.findColour (juce::TextButton::textColourOnId)
                        : shouldDrawButtonAsHighlighted ? findColour (juce::Label::textColourId)
                                                        : button.findColour (juce::TextButton::textColourOffId);

    TesselLookAndFeel::drawButtonText (g, button, colour, juce::Justification::centred, false, false);
}

juce::Label* HeaderLookAndFeel::createComboBoxTextBox (juce::ComboBox&)
{
    auto* label = new juce::Label (juce::String(), juce::String());
    label->setMinimumHorizontalScale (1.0f);
    return label;
}

//==============================================================================
NoComboBoxIconLookAndFeel::~NoComboBoxIconLookAndFeel() = default;

void NoComboBoxIconLookAndFeel::drawComboBox (juce::Graphics& g, int, int, bool, int, int, int, int,
                                              juce::ComboBox& box)
{
    TesselLookAndFeel::drawComboBox (g, box, lightergrey, white, false);
}

void NoComboBoxIconLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (0, 0, box.getWidth(), box.getHeight());
    label.setFont (getComboBoxFont (box)); // repaints only when the font changes

    // As in TesselLookAndFeel: the box keeps the mouse, so that its hover state survives the label
    // being replaced on a colour change.
    const auto editable = box.isTextEditable();
    label.setInterceptsMouseClicks (editable, editable);
}
