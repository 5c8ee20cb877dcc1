#pragma once

#include "look/TesselLookAndFeel.h"

/** The look of the small controls of a function view: text buttons drawn as bare text (brown, white
    while on or under the mouse), no button backgrounds, combo boxes without background or arrow whose
    text turns white under the mouse, and dark pop-up menus. */
class ButtonRowLookAndFeel : public TesselLookAndFeel
{
public:
    ButtonRowLookAndFeel();
    ~ButtonRowLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    using TesselLookAndFeel::drawButtonText;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonRowLookAndFeel)
};
