#include "views/main/OverlayLook.h"

namespace OverlayLook
{
void ButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (! shouldDrawButtonAsHighlighted && ! shouldDrawButtonAsDown)
        return;

    g.setColour (backgroundColour);
    g.fillRect (button.getLocalBounds());
}

void paintBackdrop (juce::Component& overlay, juce::Graphics& g)
{
    g.fillAll (overlay.findColour (juce::ResizableWindow::backgroundColourId).withAlpha ((juce::uint8) 0xe6));
}
} // namespace OverlayLook
