#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A combo box with white text that repaints when the mouse enters or leaves it or one of its children
    (its text label) while it is enabled, so that its look-and-feel can draw a hover state. */
class ExtendedComboBox : public juce::ComboBox
{
public:
    ExtendedComboBox();
    ~ExtendedComboBox() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExtendedComboBox)
};
