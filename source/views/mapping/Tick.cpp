#include "views/mapping/Tick.h"

namespace Util
{
void drawTick (juce::Graphics& g, juce::Point<float> point, float size, juce::Colour colour, float angle)
{
    const auto px = point.x;
    const auto py = point.y;
    const auto half = size / 2.0f;

    juce::Path tick;
    tick.startNewSubPath (px, py);
    tick.lineTo (px + half, py + 0.6f * size);
    tick.lineTo (px + half, py + size);
    tick.lineTo (px - half, py + size);
    tick.lineTo (px - half, py + 0.6f * size);
    tick.closeSubPath();

    g.setColour (colour);
    g.fillPath (tick, juce::AffineTransform::rotation (angle, px, py));
}
} // namespace Util
