#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The embedded icons of the main window, recoloured: an icon's pure white becomes a palette colour. */
namespace Icons
{
/** The embedded SVG file of that name with its pure white replaced by the colour (an empty drawable
    when the file is missing or unreadable). */
std::unique_ptr<juce::Drawable> load (const juce::String& fileName, juce::Colour white);

/** Gives a drawable button the icon as its normal image (white replaced by `normal`) and its
    mouse-over image (white replaced by `over`); no down or disabled images. */
void setImages (juce::DrawableButton& button, const juce::String& fileName, juce::Colour normal, juce::Colour over);
} // namespace Icons
