#pragma once

#include "look/TesselLookAndFeel.h"

/** The flat look of the header bar's chooser and buttons: text buttons show a background only while
    toggled on (brown), and their text turns lighter grey under the mouse. */
class HeaderLookAndFeel : public TesselLookAndFeel
{
public:
    HeaderLookAndFeel();
    ~HeaderLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    /** A label whose text is never squeezed. */
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderLookAndFeel)
};

/** The MIDI pop-up's selectors: an outline only, no background and no arrow, the text turning lighter
    grey under the mouse and covering the whole box. */
class NoComboBoxIconLookAndFeel : public HeaderLookAndFeel
{
public:
    NoComboBoxIconLookAndFeel() = default;
    ~NoComboBoxIconLookAndFeel() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;

    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoComboBoxIconLookAndFeel)
};
