#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Util
{
/** Fills a house-shaped tick of the given size: apex at the point, body below it (unrotated), turned
    by the angle (radians, clockwise) about the apex. */
void drawTick (juce::Graphics& g, juce::Point<float> point, float size, juce::Colour colour, float angle);
} // namespace Util
