#pragma once

#include "vocabulary/BezierMath.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

/** The square curve editor of a movement function: shows how a movement value (x, the input) maps to
    an output value (y) through the mapping's Bezier curve, lets the user drag its points, and marks the
    live input on the curve.

    The editor keeps its own copy of the points and never writes the state tree: it reports edits
    through its callbacks, and the owning view writes the MAPPING's `points` and loads changes back
    (setting `type`, `points` and `displayValue`, calling constrainPoints after a points change, then
    repainting).

    Dragging: a Line curve is grabbed at its ends only, its inner points stay on the chord midpoint. A
    Quadratic or Cubic curve is also grabbed at P2 or at the curve's midpoint, which stands for P1; a
    Quadratic keeps P1 and P2 together, a Cubic keeps them point-symmetric about the chord midpoint.
    The nearest point is grabbed, however far. A double-click puts the diagonal back. While the editor
    or a parent is disabled, the mouse does nothing; painting and the tooltip go on.

    Message thread only. */
class BezierCurve
    : public juce::Component
    , public juce::TooltipClient
{
public:
    BezierCurve();
    ~BezierCurve() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    juce::String getTooltip() override;

    /** Brings `points` into the shape every edit keeps (Util::constrainPoints). */
    void constrainPoints();

    /** Called after every drag step and after a double-click reset. */
    std::function<void()> onChange;
    /** Called on a mouse press that grabbed a point. */
    std::function<void()> onDragStart;
    /** Called on mouse release and after a double-click reset. */
    std::function<void()> onDragEnd;

    Zerra::CurveType type = Zerra::CurveType::line;
    Curve::Points points;
    /** The live input in input units (the mapping's `display_norm_t`). */
    float displayValue = 0.0f;
    /** The point being dragged, none between drags. */
    std::optional<Util::CurveHandle> grabbedPoint;

private:
    // The mouse position clamped into the component and normalised over its whole area, y upwards.
    juce::Point<float> normalisedPosition (const juce::MouseEvent&) const;
    bool isMouseButtonDownHere() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BezierCurve)
};
