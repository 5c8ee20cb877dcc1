#include "views/mapping/TapCircle.h"

#include "look/TesselLookAndFeel.h"

TapCircle::TapCircle() = default;
TapCircle::~TapCircle() = default;

void TapCircle::mouseDown (const juce::MouseEvent&)
{
    dragStartRadius = radius;

    if (isEnabled() && onMouseDown)
        onMouseDown();
}

void TapCircle::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled() || getHeight() <= 0)
        return;

    const auto dy = (float) juce::roundToInt (e.position.y - e.mouseDownPosition.y);
    radius = juce::jlimit (RadiusMin, RadiusMax, dragStartRadius - dy / (float) getHeight());
    repaint();

    if (onChange)
        onChange();
}

void TapCircle::mouseUp (const juce::MouseEvent&)
{
    if (isEnabled() && onMouseUp)
        onMouseUp();
}

void TapCircle::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    radius = 0.6f;
    repaint();

    if (onChange)
        onChange();

    if (onMouseUp)
        onMouseUp();
}

void TapCircle::resized() { repaint(); }

juce::String TapCircle::getTooltip()
{
    if (isMouseButtonDown (true))
        return "Tap sensitivity: " + juce::String (sensitivityFor (radius), 2);

    return "Drag the white up or down to increase or decrease the tap sensitivity";
}

void TapCircle::paint (juce::Graphics& g)
{
    const auto centre = juce::Point<float> ((float) (getWidth() / 2), (float) (getHeight() / 2));
    const auto R = (float) getHeight() * 0.5f;

    const auto ring = [&] (int i)
    {
        const auto r = (float) i * R / 20.0f;
        g.drawEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre), 1.0f);
    };

    g.setColour (TesselLookAndFeel::brown.withAlpha ((juce::uint8) 0x4c));

    for (int i = 0; i < 20; ++i)
        ring (i);

    g.setColour (TesselLookAndFeel::brown);

    for (int i = 0; i < (int) (level * 20.0f); ++i)
        ring (i);

    g.setColour (findColour (juce::Slider::trackColourId));
    const auto end = juce::Point<float> (centre.x, centre.y - (R * radius - 2.5f));
    g.drawLine ({ centre, end }, 1.0f);
    g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre (end));
    g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre (centre));
}
