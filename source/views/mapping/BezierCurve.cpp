#include "views/mapping/BezierCurve.h"

#include "look/TesselLookAndFeel.h"

namespace
{
constexpr float inset = 10.0f;

juce::Point<float> point (const Curve::Points& p, int index) { return { p[2 * index], p[2 * index + 1] }; }

void setPoint (Curve::Points& p, int index, juce::Point<float> value)
{
    p[2 * index] = value.x;
    p[2 * index + 1] = value.y;
}

int indexOf (Util::CurveHandle handle) { return static_cast<int> (handle); }

// Degrees of movement and MIDI-like output steps as the tooltip shows them, truncated toward zero.
int degrees (float x) { return static_cast<int> (180.0f * x - 90.0f); }

int outputSteps (float y) { return static_cast<int> (127.0f * y); }
} // namespace

BezierCurve::BezierCurve() = default;
BezierCurve::~BezierCurve() = default;

void BezierCurve::constrainPoints() { Util::constrainPoints (points); }

juce::Point<float> BezierCurve::normalisedPosition (const juce::MouseEvent& e) const
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto position = e.getPosition();
    const auto x = (float) juce::jlimit (0, width, position.x);
    const auto y = (float) juce::jlimit (0, height, position.y);

    // An editor without area has no position to speak of: the origin.
    return { width > 0 ? x / (float) width : 0.0f, height > 0 ? (y - (float) height) / (0.0f - (float) height) : 0.0f };
}

bool BezierCurve::isMouseButtonDownHere() const { return isMouseButtonDown(); }

void BezierCurve::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    const auto mouse = normalisedPosition (e);

    auto p0 = point (points, 0);
    auto p2 = point (points, 2);
    auto p3 = point (points, 3);
    // The quadratic curve's point at t = 0.5: the handle by which P1 is grabbed.
    auto handle = 0.25f * p0 + 0.5f * point (points, 1) + 0.25f * p3;

    juce::Point<float>* grabbed = nullptr;

    switch (type)
    {
        case Zerra::CurveType::line:
            grabbed = Util::grabNearestPoint (mouse, { &p0, &p3 });
            break;
        case Zerra::CurveType::quadratic:
        case Zerra::CurveType::cubic:
            grabbed = Util::grabNearestPoint (mouse, { &p0, &p2, &p3, &handle });
            break;
    }

    if (grabbed == &p0)
        grabbedPoint = Util::CurveHandle::start;
    else if (grabbed == &handle)
        grabbedPoint = Util::CurveHandle::firstInner;
    else if (grabbed == &p2)
        grabbedPoint = Util::CurveHandle::secondInner;
    else if (grabbed == &p3)
        grabbedPoint = Util::CurveHandle::end;
    else
        grabbedPoint.reset(); // a type that draws no curve has nothing to grab

    // The inner point opposite the grabbed one goes to the mirror image of the mouse at once; the
    // grabbed one follows the mouse from the first drag step on.
    if (grabbedPoint == Util::CurveHandle::firstInner)
        setPoint (points, 2, p0 + p3 - mouse);
    else if (grabbedPoint == Util::CurveHandle::secondInner)
        setPoint (points, 1, p0 + p3 - mouse);

    constrainPoints();

    if (grabbedPoint && onDragStart)
        onDragStart();

    repaint();
}

void BezierCurve::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! grabbedPoint)
        return;

    setPoint (points, indexOf (*grabbedPoint), normalisedPosition (e));
    Util::applyShapeRule (points, type, *grabbedPoint);
    constrainPoints();
    repaint();

    if (onChange)
        onChange();
}

void BezierCurve::mouseUp (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    grabbedPoint.reset();
    constrainPoints();
    repaint();

    if (onDragEnd)
        onDragEnd();
}

void BezierCurve::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    points = Curve::Points();
    repaint();

    if (onChange)
        onChange();

    if (onDragEnd)
        onDragEnd();
}

juce::String BezierCurve::getTooltip()
{
    if (! isMouseButtonDownHere())
        return "Change input/output mapping by dragging the points";

    return "Movement range: [" + juce::String (degrees (points.x0)) + ", " + juce::String (degrees (points.x3)) + "]"
           + " - Output range: [" + juce::String (outputSteps (points.y0)) + ", "
           + juce::String (outputSteps (points.y3)) + "]";
}

void BezierCurve::paint (juce::Graphics& g)
{
    const auto w = (float) juce::jmax (0, getWidth() - 20);
    const auto h = (float) juce::jmax (0, getHeight() - 20);
    const auto toScreen = [w, h] (juce::Point<float> p)
    { return juce::Point<float> (inset + p.x * w, inset + h - p.y * h); };

    const auto p0 = toScreen (point (points, 0));
    const auto p1 = toScreen (point (points, 1));
    const auto p2 = toScreen (point (points, 2));
    const auto p3 = toScreen (point (points, 3));
    const auto marker = toScreen (Util::mapBezier (displayValue, points, type));
    const auto trackColour = getLookAndFeel().findColour (juce::Slider::trackColourId);

    // The grid takes both of its steps from the width; it is square only in a square editor.
    g.setColour (TesselLookAndFeel::brown.withAlpha ((juce::uint8) 0x4c));

    if (getWidth() > 20)
    {
        const auto step = w / 20.0f;

        for (auto c = 0.0f; w > c;)
        {
            c += step;
            g.drawLine (inset, c + inset, w + inset, c + inset, 1.0f);
            g.drawLine (c + inset, inset, c + inset, h + inset, 1.0f);
        }
    }

    g.drawRect (juce::Rectangle<float> (inset, inset, w, h), 1.0f);

    g.setColour (trackColour);
    juce::Path curve;
    curve.startNewSubPath (p0);

    switch (type)
    {
        case Zerra::CurveType::line:
            curve.lineTo (p3);
            break;
        case Zerra::CurveType::quadratic:
            curve.quadraticTo (p1, p3);
            break;
        case Zerra::CurveType::cubic:
            curve.cubicTo (p1, p2, p3);
            break;
    }

    const auto dot = [&g] (juce::Point<float> centre, float diameter)
    { g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre)); };

    dot (p0, 5.0f);
    dot (p3, 5.0f);
    dot (marker, 7.0f);

    g.strokePath (curve, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    const auto right = w + inset;
    const auto bottom = h + inset;

    if (isMouseButtonDownHere())
    {
        g.setColour (TesselLookAndFeel::lightgrey);

        for (const auto end : { p0, p3 })
        {
            g.drawLine (end.x, end.y, end.x, bottom, 1.0f);
            g.drawLine (end.x, end.y, right, end.y, 1.0f);
        }
    }

    // The movement range on the bottom edge, the output range on the right edge.
    g.setColour (TesselLookAndFeel::brown);
    g.drawLine (p0.x, bottom, p3.x, bottom, 1.0f);
    g.drawLine (right, p0.y, right, p3.y, 1.0f);

    // The live output on the right edge, and the live input on the bottom edge, grey outside the range.
    g.setColour (trackColour);
    dot ({ right, marker.y }, 5.0f);

    if (std::isfinite (displayValue))
    {
        const auto inRange = points.x0 <= displayValue && displayValue <= points.x3;
        g.setColour (inRange ? trackColour : TesselLookAndFeel::lightgrey);
        dot ({ inset + displayValue * w, bottom }, 5.0f);
    }
}
