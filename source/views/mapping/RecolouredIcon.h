#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace Util
{
/** An embedded icon's SVG text as a drawable with every opaque pure white (ffffffff) in it replaced by
    the colour. Never null (an unreadable text gives an empty drawable, see loadSVG). */
std::unique_ptr<juce::Drawable> recolouredIcon (const juce::String& svgText, juce::Colour colour);

/** Gives an icon button its normal and mouse-over images: the icon recoloured in each colour; with a
    down colour also its down and down-over images. */
void setIconImages (juce::DrawableButton& button, const juce::String& svgText, juce::Colour normal, juce::Colour over,
                    std::optional<juce::Colour> down = {});
} // namespace Util
