#include "views/mapping/ExtendedComboBox.h"

#include "look/TesselLookAndFeel.h"

ExtendedComboBox::ExtendedComboBox()
    : juce::ComboBox (juce::String())
{
    // Listening with nested children: the box replaces its text label when its colours change, and
    // the new label is covered as well.
    addMouseListener (this, true);
    setColour (juce::ComboBox::textColourId, TesselLookAndFeel::white);
}

ExtendedComboBox::~ExtendedComboBox() { removeMouseListener (this); }

void ExtendedComboBox::mouseEnter (const juce::MouseEvent& e)
{
    juce::ComboBox::mouseEnter (e);
    repaintIfEnabled();
}

void ExtendedComboBox::mouseExit (const juce::MouseEvent& e)
{
    juce::ComboBox::mouseExit (e);
    repaintIfEnabled();
}

void ExtendedComboBox::repaintIfEnabled()
{
    if (isEnabled())
        repaint();
}
