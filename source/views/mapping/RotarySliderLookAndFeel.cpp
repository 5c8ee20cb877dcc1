#include "views/mapping/RotarySliderLookAndFeel.h"

#include "views/mapping/Tick.h"

#include <cmath>

namespace
{
constexpr auto halfPi = juce::MathConstants<float>::halfPi;
constexpr auto pi = juce::MathConstants<float>::pi;

bool isMultiValue (juce::Slider::SliderStyle style)
{
    return style == juce::Slider::TwoValueHorizontal || style == juce::Slider::TwoValueVertical
           || style == juce::Slider::ThreeValueHorizontal || style == juce::Slider::ThreeValueVertical;
}

juce::Point<float> onCircle (float cx, float cy, float radius, float angle)
{
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}
} // namespace

RotarySliderLookAndFeel::Geometry::Geometry (int x, int width, int height)
    : cx ((float) x + 10.0f + (float) juce::jmax (0, width - 20) / 2.0f)
    , cy (0.85f * (float) juce::jmax (0, height - 20))
    , radius ((float) width / 2.0f)
    , lineWidth (juce::jmin ((float) width / 4.0f, 6.0f))
    , arcRadius (radius - lineWidth / 2.0f)
    , gap (arcRadius > 0.0f ? std::asin (juce::jlimit (-1.0f, 1.0f, (lineWidth / 2.0f) / arcRadius)) : 0.0f)
{
}

float RotarySliderLookAndFeel::Geometry::angleAt (float position) const
{
    if (! (radius > 0.0f))
        return -halfPi;

    // Rounding puts a thumb at an end a hair beyond the circle; acos of that would not be a number.
    const auto ratio = juce::jlimit (-1.0, 1.0, (double) (cx - position) / (double) radius);
    return (float) (std::acos (ratio) - juce::MathConstants<double>::halfPi);
}

void RotarySliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int, int width, int height, float sliderPos,
                                                float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                                juce::Slider& slider)
{
    const Geometry geometry (x, width, height);
    const auto thumb = (float) getSliderThumbRadius (slider);
    const auto cx = geometry.cx;
    const auto cy = geometry.cy;

    if (! isMultiValue (style))
    {
        g.setColour (slider.findColour (juce::Slider::thumbColourId));
        const auto centre = onCircle (cx, cy, geometry.arcRadius, geometry.angleAt (sliderPos));
        g.fillEllipse (juce::Rectangle<float> (2.0f * thumb, 2.0f * thumb).withCentre (centre));
        return;
    }

    const auto a1 = geometry.angleAt (minSliderPos);
    const auto a2 = geometry.angleAt (maxSliderPos);
    const juce::PathStrokeType stroke (geometry.lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::square);

    const auto strokeArc = [&] (float from, float to, juce::Colour colour)
    {
        juce::Path arc;
        arc.addCentredArc (cx, cy, geometry.arcRadius, geometry.arcRadius, 0.0f, from, to, true);
        g.setColour (colour);
        g.strokePath (arc, stroke);
    };

    if (a1 < halfPi && a2 > -halfPi)
        strokeArc (juce::jmax (-halfPi, a1 + geometry.gap), juce::jmin (halfPi, a2 - geometry.gap),
                   slider.findColour (juce::Slider::trackColourId));

    if (a1 > -halfPi)
        strokeArc (geometry.gap - halfPi, a1 - geometry.gap, slider.findColour (juce::Slider::backgroundColourId));

    if (a2 < halfPi)
        strokeArc (a2 + geometry.gap, halfPi - geometry.gap, slider.findColour (juce::Slider::backgroundColourId));

    for (const auto angle : { a1, a2 })
        Util::drawTick (g, onCircle (cx, cy, geometry.radius, angle), thumb, TesselLookAndFeel::white, angle - pi);

    if (style == juce::Slider::ThreeValueHorizontal || style == juce::Slider::ThreeValueVertical)
    {
        const auto centreAngle = geometry.angleAt (sliderPos);
        const auto p = onCircle (cx, cy, geometry.radius, centreAngle);

        juce::Path bar;
        bar.addRectangle (p.x - thumb / 6.0f, p.y - thumb, thumb / 3.0f, thumb);
        g.setColour (slider.findColour (juce::Slider::thumbColourId));
        g.fillPath (bar, juce::AffineTransform::rotation (centreAngle, p.x, p.y));
    }
}
