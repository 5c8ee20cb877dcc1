#include "views/mapping/ExtendedComboBox.h"

#include "look/TesselLookAndFeel.h"

ExtendedComboBox::ExtendedComboBox()
    : juce::ComboBox (juce::String())
{
    addMouseListener (this, true);
    setColour (juce::ComboBox::textColourId, TesselLookAndFeel::white);
}

ExtendedComboBox::~ExtendedComboBox() { removeMouseListener (this); }

void ExtendedComboBox::mouseEnter (const juce::MouseEvent& e)
{
    juce::ComboBox::mouseEnter (e);

    if (isEnabled())
        repaint();
}

void ExtendedComboBox::mouseExit (const juce::MouseEvent& e)
{
    juce::ComboBox::mouseExit (e);

    if (isEnabled())
        repaint();
}
