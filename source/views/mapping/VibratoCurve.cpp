#include "views/mapping/VibratoCurve.h"

#include "look/TesselLookAndFeel.h"

VibratoCurve::VibratoCurve() = default;
VibratoCurve::~VibratoCurve() = default;

float VibratoCurve::halfLengthFor (float s)
{
    if (s <= 0.0f)
        return 0.1f;

    if (s >= 1.0f)
        return 0.5f;

    return 0.4f * s + 0.1f;
}

float VibratoCurve::sensitivityFor (float f)
{
    if (f <= 0.1f)
        return 0.0f;

    if (f >= 0.5f)
        return 1.0f;

    return (f - 0.1f) / 0.4f;
}

void VibratoCurve::mouseDown (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    pointsAtMouseDown = points;

    if (onDragStart)
        onDragStart();
}

void VibratoCurve::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled() || getHeight() <= 0)
        return;

    const auto d = (float) juce::roundToInt (e.position.y - e.mouseDownPosition.y) / (2.0f * (float) getHeight());
    points.y2 = juce::jlimit (0.6f, 1.0f, pointsAtMouseDown.y2 - d);
    points.y0 = juce::jlimit (0.0f, 0.4f, pointsAtMouseDown.y0 + d);
    repaint();

    if (onChange)
        onChange();
}

void VibratoCurve::mouseUp (const juce::MouseEvent&)
{
    if (isEnabled() && onDragEnd)
        onDragEnd();
}

void VibratoCurve::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    points.x0 = 0.5f;
    points.y0 = 0.25f;
    points.x1 = 0.5f;
    points.y1 = 0.5f;
    points.x2 = 0.5f;
    points.y2 = 0.75f;
    repaint();

    if (onChange)
        onChange();

    if (onDragEnd)
        onDragEnd();
}

void VibratoCurve::resized() { repaint(); }

juce::String VibratoCurve::getTooltip()
{
    if (isMouseButtonDown (true))
        return "Vibrato sensitivity: " + juce::String (sensitivityFor (points.y1 - points.y0), 2);

    return "Drag the white up or down to increase or decrease the vibrato sensitivity";
}

void VibratoCurve::paint (juce::Graphics& g)
{
    const auto W = (float) juce::jmax (0, getWidth() - 20);
    const auto H = (float) juce::jmax (0, getHeight() - 20);

    g.setColour (TesselLookAndFeel::brown.withAlpha ((juce::uint8) 0x4c));

    if (getWidth() > 20)
    {
        const auto step = W / 20.0f;

        for (float c = 0.0f; W > c;)
        {
            c += step;
            g.drawLine (10.0f, c + 10.0f, W + 10.0f, c + 10.0f, 1.0f);
            g.drawLine (c + 10.0f, 10.0f, c + 10.0f, H + 10.0f, 1.0f);
        }
    }

    g.drawRect (juce::Rectangle<float> (10.0f, 10.0f, W, H), 1.0f);

    const auto innerW = juce::jmax (0.0f, W - 5.0f);
    const auto innerH = juce::jmax (0.0f, H - 5.0f);
    const auto at = [=] (float x, float y) { return juce::Point<float> (12.5f + x * innerW, 12.5f + innerH - y * innerH); };

    g.setColour (findColour (juce::Slider::trackColourId));
    const auto p0 = at (points.x0, points.y0), p1 = at (points.x1, points.y1), p2 = at (points.x2, points.y2);
    g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre (p0));
    g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre (p2));

    path.clear();
    path.startNewSubPath (p0);
    path.quadraticTo (p1, p2);
    g.strokePath (path, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
