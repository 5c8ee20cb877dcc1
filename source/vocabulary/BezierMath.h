#pragma once

#include "common/zerra/ActionSlot.h"
#include "common/zerra/CurvePoints.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>

/** The curve of a movement function: how a movement value passes through a MAPPING's Bezier curve
    (`points`, `curve_type`), the rules that keep the control points in shape while they are edited,
    and the numeric inverse that the movement slider uses to store its centre.

    mapBezier is the one definition of the curve: the processor applies it to every tilt, pan and roll
    value before it sets a plug-in parameter, and the curve editor and the movement slider draw with
    it, so the output heard is the curve the user sees. Every function here is pure, allocates nothing
    and may run on any thread. */
namespace Util
{
/** The smallest distance kept between the two ends of the movement range, and between the two end
    heights (the float nearest to 0.0001). */
inline constexpr float minimumCurveSpan = 0.0001f;

/** The points as every function below reads them: each value that is not a finite number takes the
    value of the default diagonal (0, 0), (0.5, 0.5), (0.5, 0.5), (1, 1) at its place, and every value
    is then clamped into [0, 1]. Points that a curve edit produced come back unchanged; points from a
    bank file or a ring record that lie outside the unit square still give a defined curve. */
Curve::Points sanitisedPoints (const Curve::Points& points) noexcept;

/** The point of the curve for an input value (its y is the output).

    t = 0 when x0 equals x3, else t = (input clamped into [x0, x3] - x0) / (x3 - x0). Line and Quadratic
    are the quadratic curve through P0, P1, P3 (P2 unused); Cubic uses all four points (de Casteljau).
    Any other type gives (0, 0). The curve parameter is the normalised input itself; x(t) is not
    inverted. The points are read through sanitisedPoints, and an input that is not a number counts as
    lying below x0, so the result is always a finite point of the unit square. */
juce::Point<float> mapBezier (float input, const Curve::Points& points, Zerra::CurveType type) noexcept;

/** The candidate nearest to the position (Euclidean distance), or null for a list without candidates;
    among equally near candidates the first in the list wins. Null entries are skipped. There is no
    distance limit. */
template <typename ValueType>
juce::Point<ValueType>* grabNearestPoint (juce::Point<ValueType> position,
                                          std::initializer_list<juce::Point<ValueType>*> candidates) noexcept
{
    juce::Point<ValueType>* nearest = nullptr;
    auto nearestDistance = ValueType();

    for (auto* candidate : candidates)
    {
        if (candidate == nullptr)
            continue;

        const auto distance = position.getDistanceSquaredFrom (*candidate);

        // A candidate at a distance that is not a number loses to every other one.
        if (nearest == nullptr || distance < nearestDistance
            || (std::isnan (nearestDistance) && ! std::isnan (distance)))
        {
            nearest = candidate;
            nearestDistance = distance;
        }
    }

    return nearest;
}

/** Brings the points into the shape every curve edit keeps, in place:
    0 <= x0 <= x3 - 0.0001 and x0 + 0.0001 <= x3 <= 1; x0 <= x1, x2 <= x3; y1 and y2 between y0 and
    y3; y0 != y3 (points with equal end heights move 0.0001 apart: y0 below, y3 above, inside [0, 1]).
    The values are first read through sanitisedPoints. An end dragged past the other stops 0.0001
    short of it; the right end dragged to 0 gives x0 = 0 and x3 = 0.0001. */
void constrainPoints (Curve::Points& points) noexcept;

/** Which control point a drag moved. */
enum class CurveHandle
{
    start,       // P0
    firstInner,  // P1
    secondInner, // P2
    end          // P3
};

/** The shape rule of a curve type after one point was moved:
    - Line: both inner points go to the chord midpoint (P0 + P3) / 2, whichever point moved;
    - Quadratic: a moved inner point is copied onto the other; a moved end changes nothing;
    - Cubic: a moved inner point is mirrored about the chord midpoint onto the other (P2 = P0 + P3 - P1);
      a moved end keeps the half-difference D = (P2 - P1) / 2 and re-centres P1 = M - D, P2 = M + D.
    Other types leave the points alone. */
void applyShapeRule (Curve::Points& points, Zerra::CurveType type, CurveHandle moved) noexcept;

/** The shape rule applied when points are loaded into an editor: Line puts both inner points on the
    chord midpoint, Quadratic copies P1 onto P2, Cubic re-centres both inner points about the chord
    midpoint keeping their half-difference. Other types leave the points alone. */
void applyLoadShapeRule (Curve::Points& points, Zerra::CurveType type) noexcept;

/** The largest number of halvings inverse_binary_lookup makes before it gives its last midpoint. */
inline constexpr int maximumHalvings = 64;

/** The argument in [lo, hi] at which f comes within tolerance of the target, by bisection:
    1. when the target lies outside the values of f at the ends of the interval: no result;
    2. the midpoint is the result when f there is within tolerance of the target;
    3. otherwise the search goes on in the half that holds the target, judged by the direction of f
       between the ends of the current interval (rising, or falling and flat).
    The search ends after at most 64 halvings, and as soon as the midpoint equals an end of the
    interval (the interval is down to two neighbouring floats, as on a very narrow and steep curve where
    one float step of the argument moves f by more than the tolerance); the last midpoint is then the
    result. A target that is not a number has no result. */
template <typename Function>
std::optional<float> inverse_binary_lookup (float lo, float hi, float target, float tolerance, Function&& f)
{
    if (std::isnan (target))
        return std::nullopt;

    auto fLo = static_cast<float> (f (lo));
    auto fHi = static_cast<float> (f (hi));

    for (int halvings = 0; halvings < maximumHalvings; ++halvings)
    {
        // Written so that a value of f that is not a number gives no result.
        if (! (target >= std::min (fLo, fHi) && target <= std::max (fLo, fHi)))
            return std::nullopt;

        const auto mid = lo + (hi - lo) * 0.5f;
        const auto fMid = static_cast<float> (f (mid));

        if (std::abs (target - fMid) <= tolerance || mid == lo || mid == hi || halvings == maximumHalvings - 1)
            return mid;

        const auto rising = fHi > fLo;

        if (rising ? target < fMid : fMid < target)
        {
            hi = mid;
            fHi = fMid;
        }
        else
        {
            lo = mid;
            fLo = fMid;
        }
    }

    return std::nullopt; // not reached: the last halving returns its midpoint
}

/** The input in [0, 1] at which the curve's output reaches the target within 0.0001, or 0 when no
    input between 0 and 1 reaches it. */
float getBezierParam (float target, const Curve::Points& points, Zerra::CurveType type);

/** The position on the movement slider that shows the curve's output for the input v: the place inside
    [x0, x3] at the same relative height as the output inside [min(y0, y3), max(y0, y3)]. Equal end
    heights (points no curve edit produces) give x0. */
float mapDisplayValue (float v, const Curve::Points& points, Zerra::CurveType type);

/** The angle in radians that an input in [0, 1] stands for: -pi/2 at or below 0, pi/2 at or above 1,
    else input * pi - pi/2 (also -pi/2 for an input that is not a number). */
float inputToAngle (float input) noexcept;

/** The input in [0, 1] that an angle stands for: 0 at or below -pi/2, 1 at or above pi/2, else
    (angle + pi/2) / pi (also 0 for an angle that is not a number). */
float angleToInput (float angle) noexcept;

/** The `center_value` for a centre thumb at a position of the movement slider, with the range ends at
    x0 and x3 of the points: the target output lies at the thumb's relative position inside [x0, x3]
    within [min(y0, y3), max(y0, y3)] (the lower output end when x0 equals x3), clamped into that output
    range so that rounding at the range's ends never loses the target; the result is the angle of the
    input at which the curve reaches that output. */
float centreValueForThumb (float thumb, const Curve::Points& points, Zerra::CurveType type);
} // namespace Util
