#include "vocabulary/BezierMath.h"

namespace Util
{
namespace
{
    // juce::jlimit's order of tests (v below the lower limit first, then above the upper one) without
    // its assertion that the limits are in order: the constraint steps rely on that order when the
    // limits cross. A value that is not a number takes the lower limit.
    constexpr float limit (float lower, float upper, float v) noexcept
    {
        if (v < lower || v != v)
            return lower;

        return upper < v ? upper : v;
    }

    struct Vec
    {
        float x, y;
    };

    constexpr Vec lerp (Vec a, Vec b, float u, float t) noexcept { return { u * a.x + t * b.x, u * a.y + t * b.y }; }

    constexpr Vec midpoint (Vec a, Vec b) noexcept { return { (a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f }; }

    Vec get (const Curve::Points& p, int index) noexcept { return { p[2 * index], p[2 * index + 1] }; }

    void set (Curve::Points& p, int index, Vec v) noexcept
    {
        p[2 * index] = v.x;
        p[2 * index + 1] = v.y;
    }

    // Both inner points about the chord midpoint, keeping half their difference.
    void recentreInnerPoints (Curve::Points& p) noexcept
    {
        const auto m = midpoint (get (p, 0), get (p, 3));
        const auto p1 = get (p, 1);
        const auto p2 = get (p, 2);
        const Vec half { (p2.x - p1.x) * 0.5f, (p2.y - p1.y) * 0.5f };
        set (p, 1, { m.x - half.x, m.y - half.y });
        set (p, 2, { m.x + half.x, m.y + half.y });
    }

    void mirrorOnto (Curve::Points& p, int from, int onto) noexcept
    {
        const auto a = get (p, 0);
        const auto b = get (p, 3);
        const auto moved = get (p, from);
        set (p, onto, { a.x + b.x - moved.x, a.y + b.y - moved.y });
    }
} // namespace

Curve::Points sanitisedPoints (const Curve::Points& points) noexcept
{
    constexpr Curve::Points defaults;
    auto result = points;

    for (int i = 0; i < Curve::Points::numValues; ++i)
    {
        auto& v = result[i];

        if (! std::isfinite (v))
            v = defaults[i];

        v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    }

    return result;
}

juce::Point<float> mapBezier (float input, const Curve::Points& points, Zerra::CurveType type) noexcept
{
    const auto p = sanitisedPoints (points);

    auto t = 0.0f;

    if (p.x0 != p.x3)
    {
        // The input is tested against x0 first; the negated test also sends a NaN input to x0.
        const auto clamped = ! (input >= p.x0) ? p.x0 : std::min (p.x3, input);
        t = (clamped - p.x0) / (p.x3 - p.x0);
        t = limit (0.0f, 1.0f, t); // ends out of order (x0 > x3) give 0 or 1 already; this keeps it so
    }

    const auto u = 1.0f - t;
    const Vec p0 { p.x0, p.y0 }, p1 { p.x1, p.y1 }, p2 { p.x2, p.y2 }, p3 { p.x3, p.y3 };

    switch (type)
    {
        case Zerra::CurveType::line:
        case Zerra::CurveType::quadratic:
        {
            const auto b = lerp (lerp (p0, p1, u, t), lerp (p1, p3, u, t), u, t);
            return { b.x, b.y };
        }

        case Zerra::CurveType::cubic:
        {
            const auto a1 = lerp (p0, p1, u, t);
            const auto a2 = lerp (p1, p2, u, t);
            const auto a3 = lerp (p2, p3, u, t);
            const auto b = lerp (lerp (a1, a2, u, t), lerp (a2, a3, u, t), u, t);
            return { b.x, b.y };
        }
    }

    return {};
}

void constrainPoints (Curve::Points& points) noexcept
{
    auto p = sanitisedPoints (points);
    constexpr auto e = minimumCurveSpan;

    // The upper limit of x0 never falls below 0 and the lower limit of x3 never rises above 1, so the
    // ends stay ordered inside [0, 1] even when x3 is dragged to 0 or x0 to 1.
    p.x0 = limit (0.0f, std::max (0.0f, p.x3 - e), p.x0);
    p.x3 = limit (std::min (1.0f, p.x0 + e), 1.0f, p.x3);

    p.x1 = limit (p.x0, p.x3, p.x1);
    p.x2 = limit (p.x0, p.x3, p.x2);

    const auto lo = std::min (p.y0, p.y3);
    const auto hi = std::max (p.y0, p.y3);
    p.y1 = limit (lo, hi, p.y1);
    p.y2 = limit (lo, hi, p.y2);

    if (p.y0 == p.y3)
    {
        const auto y0 = p.y0;
        p.y0 = limit (0.0f, 1.0f, limit (0.0f, y0 - e, y0));
        p.y3 = limit (0.0f, 1.0f, limit (y0 + e, 1.0f, p.y3));
    }

    points = p;
}

void applyShapeRule (Curve::Points& points, Zerra::CurveType type, CurveHandle moved) noexcept
{
    const auto inner = moved == CurveHandle::firstInner || moved == CurveHandle::secondInner;
    const auto from = moved == CurveHandle::firstInner ? 1 : 2;
    const auto onto = 3 - from;

    switch (type)
    {
        case Zerra::CurveType::line:
        {
            const auto m = midpoint (get (points, 0), get (points, 3));
            set (points, 1, m);
            set (points, 2, m);
            return;
        }

        case Zerra::CurveType::quadratic:
            if (inner)
                set (points, onto, get (points, from));
            return;

        case Zerra::CurveType::cubic:
            if (inner)
                mirrorOnto (points, from, onto);
            else
                recentreInnerPoints (points);
            return;
    }
}

void applyLoadShapeRule (Curve::Points& points, Zerra::CurveType type) noexcept
{
    switch (type)
    {
        case Zerra::CurveType::line:
            applyShapeRule (points, type, CurveHandle::start);
            return;

        case Zerra::CurveType::quadratic:
            set (points, 2, get (points, 1));
            return;

        case Zerra::CurveType::cubic:
            recentreInnerPoints (points);
            return;
    }
}

float getBezierParam (float target, const Curve::Points& points, Zerra::CurveType type)
{
    const auto found = inverse_binary_lookup (0.0f, 1.0f, target, minimumCurveSpan,
                                              [&] (float s) { return mapBezier (s, points, type).y; });
    return found.value_or (0.0f);
}

float mapDisplayValue (float v, const Curve::Points& points, Zerra::CurveType type)
{
    const auto p = sanitisedPoints (points);
    const auto y = mapBezier (v, p, type).y;
    const auto lo = std::min (p.y0, p.y3);
    const auto hi = std::max (p.y0, p.y3);

    if (! (hi > lo))
        return p.x0;

    return (y - lo) * (p.x3 - p.x0) / (hi - lo) + p.x0;
}

float inputToAngle (float input) noexcept
{
    constexpr auto pi = juce::MathConstants<float>::pi;

    if (! (input > 0.0f))
        return -pi / 2.0f;

    if (input >= 1.0f)
        return pi / 2.0f;

    return input * pi - pi / 2.0f;
}

float angleToInput (float angle) noexcept
{
    constexpr auto pi = juce::MathConstants<float>::pi;

    if (! (angle > -pi / 2.0f))
        return 0.0f;

    if (angle >= pi / 2.0f)
        return 1.0f;

    return (angle + pi / 2.0f) / pi;
}

float centreValueForThumb (float thumb, const Curve::Points& points, Zerra::CurveType type)
{
    const auto p = sanitisedPoints (points);
    const auto lo = std::min (p.y0, p.y3);
    const auto hi = std::max (p.y0, p.y3);

    auto target = lo;

    if (p.x0 != p.x3)
        target = limit (lo, hi, lo + (thumb - p.x0) * (hi - lo) / (p.x3 - p.x0));

    return inputToAngle (getBezierParam (target, p, type));
}
} // namespace Util
