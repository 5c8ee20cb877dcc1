#pragma once

#include "look/TesselLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** What the full-window overlays (the usage question and the device picker) share: their backdrop
    and the look of their buttons. */
namespace OverlayLook
{
/** Buttons without a background until the mouse is over or on them; then the button's whole bounds
    are filled with the background colour it is given. */
class ButtonLookAndFeel : public TesselLookAndFeel
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

/** Fills the overlay with its look-and-feel's window background at about 90 % opacity (alpha 0xe6),
    so that the window behind shows through dimmed. */
void paintBackdrop (juce::Component& overlay, juce::Graphics&);
} // namespace OverlayLook
