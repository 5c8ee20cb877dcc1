#include "vocabulary/BezierMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using Zerra::CurveType;

constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr auto infinity = std::numeric_limits<float>::infinity();
constexpr auto pi = juce::MathConstants<float>::pi;

const Curve::Points diagonal;
// An asymmetric curve over the movement range [0.2, 0.8]: inputs 0.35 and 0.5 sit at t = 0.25 and 0.5.
const Curve::Points skewed { 0.2f, 0.1f, 0.3f, 0.9f, 0.6f, 0.2f, 0.8f, 0.7f };

void expectNear (const Curve::Points& actual, const Curve::Points& expected)
{
    for (int i = 0; i < Curve::Points::numValues; ++i)
        EXPECT_NEAR (actual[i], expected[i], 1e-6f) << "value " << i;
}

void expectInvariants (const Curve::Points& p, const char* name)
{
    SCOPED_TRACE (name);
    EXPECT_GE (p.x0, 0.0f);
    EXPECT_LE (p.x3, 1.0f);
    EXPECT_LT (p.x0, p.x3);
    EXPECT_GE (p.x3 - p.x0, Util::minimumCurveSpan * 0.99f);
    EXPECT_TRUE (p.x0 <= p.x1 && p.x1 <= p.x3);
    EXPECT_TRUE (p.x0 <= p.x2 && p.x2 <= p.x3);
    const auto lo = std::min (p.y0, p.y3), hi = std::max (p.y0, p.y3);
    EXPECT_TRUE (lo <= p.y1 && p.y1 <= hi);
    EXPECT_TRUE (lo <= p.y2 && p.y2 <= hi);
    EXPECT_NE (p.y0, p.y3);
    EXPECT_GE (lo, 0.0f);
    EXPECT_LE (hi, 1.0f);
}
} // namespace

// Expected values are worked out by hand from B = u²P0 + 2utP1 + t²P3 (Line, Quadratic) and
// B = u³P0 + 3u²tP1 + 3ut²P2 + t³P3 (Cubic).
TEST (BezierMath, CurveEvaluationMatchesTheFormula)
{
    struct Case
    {
        const char* name;
        Curve::Points points;
        CurveType type;
        float input;
        float x, y;
    };

    const Case cases[] = {
        { "diagonal line maps v to v", diagonal, CurveType::line, 0.3f, 0.3f, 0.3f },
        { "diagonal quadratic maps v to v", diagonal, CurveType::quadratic, 0.85f, 0.85f, 0.85f },
        { "diagonal cubic, middle", diagonal, CurveType::cubic, 0.5f, 0.5f, 0.5f },
        { "diagonal cubic, quarter", diagonal, CurveType::cubic, 0.25f, 0.296875f, 0.296875f },
        { "quadratic at t = 0.5", skewed, CurveType::quadratic, 0.5f, 0.4f, 0.65f },
        { "quadratic at t = 0.25", skewed, CurveType::quadratic, 0.35f, 0.275f, 0.4375f },
        { "cubic at t = 0.5", skewed, CurveType::cubic, 0.5f, 0.4625f, 0.5125f },
        { "cubic at t = 0.25", skewed, CurveType::cubic, 0.35f, 0.3078125f, 0.4609375f },
        { "line with P1 on the chord midpoint",
          { 0.2f, 0.1f, 0.5f, 0.4f, 0.5f, 0.4f, 0.8f, 0.7f },
          CurveType::line,
          0.5f,
          0.5f,
          0.4f },
        { "falling line", { 0.0f, 0.9f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 0.1f }, CurveType::line, 0.25f, 0.25f, 0.7f },
        // Outside the movement range the input is clamped to its ends.
        { "line below x0", skewed, CurveType::line, 0.1f, 0.2f, 0.1f },
        { "quadratic below x0", skewed, CurveType::quadratic, 0.0f, 0.2f, 0.1f },
        { "cubic below x0", skewed, CurveType::cubic, 0.19f, 0.2f, 0.1f },
        { "line above x3", skewed, CurveType::line, 0.95f, 0.8f, 0.7f },
        { "quadratic above x3", skewed, CurveType::quadratic, 1.0f, 0.8f, 0.7f },
        { "cubic above x3", skewed, CurveType::cubic, 0.81f, 0.8f, 0.7f },
        { "zero-width range gives P0",
          { 0.4f, 0.2f, 0.4f, 0.5f, 0.4f, 0.6f, 0.4f, 0.9f },
          CurveType::cubic,
          0.7f,
          0.4f,
          0.2f },
        { "unknown type 0", skewed, CurveType (0), 0.5f, 0.0f, 0.0f },
        { "unknown type 7", skewed, CurveType (7), 0.5f, 0.0f, 0.0f },
        // Points no edit produces still give a point of the unit square.
        { "ends out of order, input below x0",
          { 0.8f, 0.2f, 0.5f, 0.5f, 0.5f, 0.5f, 0.2f, 0.9f },
          CurveType::line,
          0.5f,
          0.8f,
          0.2f },
        { "ends out of order, input above x0",
          { 0.8f, 0.2f, 0.5f, 0.5f, 0.5f, 0.5f, 0.2f, 0.9f },
          CurveType::line,
          0.9f,
          0.2f,
          0.9f },
        { "non-finite values read as the diagonal's",
          { 0.0f, notANumber, 0.5f, 0.5f, 0.5f, 0.5f, infinity, 1.0f },
          CurveType::quadratic,
          0.3f,
          0.3f,
          0.3f },
        { "values outside [0, 1] are clamped",
          { -1.0f, -0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 2.0f, 3.0f },
          CurveType::line,
          0.6f,
          0.6f,
          0.6f },
        { "inner points above the square",
          { 0.0f, 0.0f, 0.5f, 7.0f, 0.5f, 7.0f, 1.0f, 0.0f },
          CurveType::cubic,
          0.5f,
          0.5f,
          0.75f },
        // Inputs that are not ordinary numbers.
        { "NaN input counts as below x0", skewed, CurveType::cubic, notANumber, 0.2f, 0.1f },
        { "minus infinity", skewed, CurveType::line, -infinity, 0.2f, 0.1f },
        { "plus infinity", skewed, CurveType::line, infinity, 0.8f, 0.7f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = Util::mapBezier (c.input, c.points, c.type);
        EXPECT_NEAR (result.x, c.x, 1e-6f);
        EXPECT_NEAR (result.y, c.y, 1e-6f);
    }
}

TEST (BezierMath, GrabsTheNearestCandidateFirstOnTies)
{
    juce::Point<float> a { 0.0f, 0.0f }, b { 1.0f, 0.0f }, c { 0.5f, 0.5f }, d { 0.0f, 0.0f };

    EXPECT_EQ (Util::grabNearestPoint ({ 0.9f, 0.1f }, { &a, &b, &c }), &b);
    EXPECT_EQ (Util::grabNearestPoint ({ 0.4f, 0.6f }, { &a, &b, &c }), &c);
    EXPECT_EQ (Util::grabNearestPoint ({ 5.0f, 5.0f }, { &a, &b, &c }), &c) << "no distance limit";
    EXPECT_EQ (Util::grabNearestPoint ({ 0.5f, 0.0f }, { &a, &b }), &a) << "equally near: the first wins";
    EXPECT_EQ (Util::grabNearestPoint ({ 0.0f, 0.0f }, { &d, &a }), &d) << "identical points: the first wins";
    EXPECT_EQ (Util::grabNearestPoint<float> ({ 0.9f, 0.0f }, { nullptr, &a, nullptr }), &a);
    EXPECT_EQ (Util::grabNearestPoint<float> ({ 0.0f, 0.0f }, {}), nullptr);

    juce::Point<float> broken { notANumber, 0.0f };
    EXPECT_EQ (Util::grabNearestPoint ({ 0.9f, 0.0f }, { &broken, &a }), &a) << "a NaN point is never nearest";

    juce::Point<int> i1 { 0, 0 }, i2 { 10, 10 };
    EXPECT_EQ (Util::grabNearestPoint ({ 7, 6 }, { &i1, &i2 }), &i2) << "any coordinate type";
}

TEST (BezierMath, ConstrainingKeepsTheInvariants)
{
    struct Case
    {
        const char* name;
        Curve::Points in, out;
    };

    const auto e = Util::minimumCurveSpan;

    const Case cases[] = {
        { "valid points stay",
          { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.9f, 0.8f },
          { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.9f, 0.8f } },
        { "falling curve stays",
          { 0.0f, 0.9f, 0.2f, 0.6f, 0.7f, 0.3f, 1.0f, 0.1f },
          { 0.0f, 0.9f, 0.2f, 0.6f, 0.7f, 0.3f, 1.0f, 0.1f } },
        { "x0 dragged past x3 stops short of it",
          { 0.95f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.8f, 1.0f },
          { 0.8f - e, 0.0f, 0.8f - e, 0.5f, 0.8f - e, 0.5f, 0.8f, 1.0f } },
        { "x0 dragged to 1",
          { 1.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f },
          { 1.0f - e, 0.0f, 1.0f - e, 0.5f, 1.0f - e, 0.5f, 1.0f, 1.0f } },
        // The end dragged to 0 keeps 0 <= x0 < x3 (clamping x0 below x3 - 0.0001 alone would make it negative).
        { "x3 dragged to 0",
          { 0.3f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 1.0f },
          { 0.0f, 0.0f, e, 0.5f, e, 0.5f, e, 1.0f } },
        { "x3 dragged below 0.0001",
          { 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.5f, 0.00004f, 1.0f },
          { 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.5f, e, 1.0f } },
        { "inner x outside the range",
          { 0.1f, 0.0f, 0.05f, 0.5f, 0.95f, 0.5f, 0.9f, 1.0f },
          { 0.1f, 0.0f, 0.1f, 0.5f, 0.9f, 0.5f, 0.9f, 1.0f } },
        { "inner y outside a rising range",
          { 0.0f, 0.2f, 0.5f, 0.9f, 0.5f, 0.0f, 1.0f, 0.6f },
          { 0.0f, 0.2f, 0.5f, 0.6f, 0.5f, 0.2f, 1.0f, 0.6f } },
        { "inner y outside a falling range",
          { 0.0f, 0.8f, 0.5f, 1.0f, 0.5f, 0.1f, 1.0f, 0.3f },
          { 0.0f, 0.8f, 0.5f, 0.8f, 0.5f, 0.3f, 1.0f, 0.3f } },
        { "equal heights at the bottom",
          { 0.0f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 1.0f, 0.0f },
          { 0.0f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 1.0f, e } },
        { "equal heights at the top",
          { 0.0f, 1.0f, 0.5f, 1.0f, 0.5f, 1.0f, 1.0f, 1.0f },
          { 0.0f, 1.0f - e, 0.5f, 1.0f, 0.5f, 1.0f, 1.0f, 1.0f } },
        { "equal heights in the middle",
          { 0.0f, 0.5f, 0.5f, 0.9f, 0.5f, 0.1f, 1.0f, 0.5f },
          { 0.0f, 0.5f - e, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 0.5f + e } },
        { "non-finite values take the diagonal's",
          { notANumber, 0.0f, 0.5f, infinity, 0.5f, 0.5f, notANumber, -infinity },
          { 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f } },
        { "values outside [0, 1]",
          { -0.5f, -2.0f, 0.5f, 0.5f, 0.5f, 0.5f, 1.7f, 3.0f },
          { 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f } },
        { "all NaN",
          { notANumber, notANumber, notANumber, notANumber, notANumber, notANumber, notANumber, notANumber },
          diagonal },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = c.in;
        Util::constrainPoints (p);
        expectNear (p, c.out);
        expectInvariants (p, c.name);

        auto again = p;
        Util::constrainPoints (again);
        expectNear (again, p);
    }
}

TEST (BezierMath, ShapeRulesTieTheInnerPointsToTheEnds)
{
    struct Case
    {
        const char* name;
        CurveType type;
        Util::CurveHandle moved;
        Curve::Points in, out;
    };

    using H = Util::CurveHandle;
    const Curve::Points dragged { 0.2f, 0.1f, 0.3f, 0.9f, 0.6f, 0.2f, 0.8f, 0.7f }; // chord midpoint (0.5, 0.4)

    const Case cases[] = {
        { "line, end moved", CurveType::line, H::end, dragged, { 0.2f, 0.1f, 0.5f, 0.4f, 0.5f, 0.4f, 0.8f, 0.7f } },
        { "line, start moved", CurveType::line, H::start, dragged, { 0.2f, 0.1f, 0.5f, 0.4f, 0.5f, 0.4f, 0.8f, 0.7f } },
        { "quadratic, P1 moved",
          CurveType::quadratic,
          H::firstInner,
          dragged,
          { 0.2f, 0.1f, 0.3f, 0.9f, 0.3f, 0.9f, 0.8f, 0.7f } },
        { "quadratic, P2 moved",
          CurveType::quadratic,
          H::secondInner,
          dragged,
          { 0.2f, 0.1f, 0.6f, 0.2f, 0.6f, 0.2f, 0.8f, 0.7f } },
        { "quadratic, end moved", CurveType::quadratic, H::end, dragged, dragged },
        { "cubic, P1 mirrored",
          CurveType::cubic,
          H::firstInner,
          dragged,
          { 0.2f, 0.1f, 0.3f, 0.9f, 0.7f, -0.1f, 0.8f, 0.7f } },
        { "cubic, P2 mirrored",
          CurveType::cubic,
          H::secondInner,
          dragged,
          { 0.2f, 0.1f, 0.4f, 0.6f, 0.6f, 0.2f, 0.8f, 0.7f } },
        // D = (P2 - P1) / 2 = (0.15, -0.35) about M = (0.5, 0.4).
        { "cubic, end re-centres",
          CurveType::cubic,
          H::end,
          dragged,
          { 0.2f, 0.1f, 0.35f, 0.75f, 0.65f, 0.05f, 0.8f, 0.7f } },
        { "unknown type", CurveType (9), H::firstInner, dragged, dragged },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = c.in;
        Util::applyShapeRule (p, c.type, c.moved);
        expectNear (p, c.out);
    }

    const std::pair<CurveType, Curve::Points> loaded[] = {
        { CurveType::line, { 0.2f, 0.1f, 0.5f, 0.4f, 0.5f, 0.4f, 0.8f, 0.7f } },
        { CurveType::quadratic, { 0.2f, 0.1f, 0.3f, 0.9f, 0.3f, 0.9f, 0.8f, 0.7f } }, // P2 takes P1
        { CurveType::cubic, { 0.2f, 0.1f, 0.35f, 0.75f, 0.65f, 0.05f, 0.8f, 0.7f } },
        { CurveType (0), dragged },
    };

    for (const auto& [type, expected] : loaded)
    {
        SCOPED_TRACE (int (type));
        auto p = dragged;
        Util::applyLoadShapeRule (p, type);
        expectNear (p, expected);
    }
}

TEST (BezierMath, InverseLookupFindsTheInputAndEnds)
{
    const auto rising = [] (float s) { return s * s; };
    const auto falling = [] (float s) { return 1.0f - s; };

    EXPECT_FLOAT_EQ (*Util::inverse_binary_lookup (0.0f, 1.0f, 0.25f, 0.0001f, rising), 0.5f);
    EXPECT_NEAR (*Util::inverse_binary_lookup (0.0f, 1.0f, 0.3f, 0.0001f, falling), 0.7f, 0.0001f);
    EXPECT_NEAR (*Util::inverse_binary_lookup (0.0f, 1.0f, 0.6f, 0.0001f, rising), std::sqrt (0.6f), 0.0001f);
    EXPECT_FALSE (Util::inverse_binary_lookup (0.0f, 1.0f, 1.5f, 0.0001f, rising)) << "above every value";
    EXPECT_FALSE (Util::inverse_binary_lookup (0.0f, 1.0f, -0.1f, 0.0001f, falling)) << "below every value";
    EXPECT_FALSE (Util::inverse_binary_lookup (0.0f, 1.0f, notANumber, 0.0001f, rising));
    EXPECT_FALSE (Util::inverse_binary_lookup (0.0f, 1.0f, 0.5f, 0.0001f, [] (float) { return notANumber; }));

    // A jump no tolerance can meet: the search ends once the interval is two neighbouring floats.
    int calls = 0;
    const auto jump = [&calls] (float s)
    {
        ++calls;
        return s < 0.3f ? 0.0f : 1.0f;
    };
    const auto atJump = Util::inverse_binary_lookup (0.0f, 1.0f, 0.5f, 0.0001f, jump);
    ASSERT_TRUE (atJump);
    EXPECT_NEAR (*atJump, 0.3f, 1e-6f);
    EXPECT_LE (calls, 2 + Util::maximumHalvings);

    // A jump among the densest floats (near 0) would take over a hundred halvings: stopped at 64.
    calls = 0;
    const auto tinyJump = [&calls] (float s)
    {
        ++calls;
        return s < 1e-30f ? 0.0f : 1.0f;
    };
    EXPECT_TRUE (Util::inverse_binary_lookup (0.0f, 1.0f, 0.5f, 0.0001f, tinyJump));
    EXPECT_EQ (calls, 2 + Util::maximumHalvings);

    // The narrowest, steepest curve an edit allows: one float step of the input moves the output by
    // more than the tolerance.
    const Curve::Points steep { 0.5f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.5001f, 1.0f };
    calls = 0;
    const auto steepCurve = [&] (float s)
    {
        ++calls;
        return Util::mapBezier (s, steep, CurveType::cubic).y;
    };
    const auto onSteep = Util::inverse_binary_lookup (0.0f, 1.0f, 0.5f, 0.0001f, steepCurve);
    ASSERT_TRUE (onSteep);
    EXPECT_TRUE (*onSteep >= 0.5f && *onSteep <= 0.5001f);
    EXPECT_LE (calls, 2 + Util::maximumHalvings);
}

TEST (BezierMath, SliderPositionsAndCentreAngles)
{
    // The centre thumb at 0.75 on the diagonal line stores 0.75·pi - pi/2, 45 degrees.
    EXPECT_NEAR (Util::centreValueForThumb (0.75f, diagonal, CurveType::line), 0.7854f, 0.0001f);
    EXPECT_NEAR (Util::centreValueForThumb (0.5f, diagonal, CurveType::cubic), 0.0f, 0.0001f);

    // The stored angle stands for an input at which the curve gives the thumb's output level (on a flat
    // part of the curve outside [x0, x3] any input there will do).
    struct Case
    {
        const char* name;
        Curve::Points points;
        CurveType type;
        float thumb;
        float output;
    };

    const Curve::Points rising { 0.1f, 0.1f, 0.5f, 0.4f, 0.5f, 0.4f, 0.9f, 0.7f };
    const Curve::Points fallingCurve { 0.1f, 0.7f, 0.5f, 0.4f, 0.5f, 0.4f, 0.9f, 0.1f };

    const Case cases[] = {
        { "rising, thumb in the middle", rising, CurveType::line, 0.5f, 0.4f },
        { "rising, thumb on x3", rising, CurveType::line, 0.9f, 0.7f },
        { "rising, thumb past x3", rising, CurveType::line, 0.95f, 0.7f },
        { "rising, thumb on x0", rising, CurveType::line, 0.1f, 0.1f },
        { "falling, thumb on x3 asks for the upper output", fallingCurve, CurveType::quadratic, 0.9f, 0.7f },
        { "falling, thumb on x0 asks for the lower output", fallingCurve, CurveType::cubic, 0.1f, 0.1f },
        { "zero-width range takes the lower output",
          { 0.4f, 0.2f, 0.4f, 0.5f, 0.4f, 0.5f, 0.4f, 0.9f },
          CurveType::line,
          0.4f,
          0.2f },
        { "equal end heights", { 0.2f, 0.4f, 0.5f, 0.4f, 0.5f, 0.4f, 0.8f, 0.4f }, CurveType::cubic, 0.6f, 0.4f },
        { "NaN thumb takes the lower output", rising, CurveType::line, notANumber, 0.1f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto angle = Util::centreValueForThumb (c.thumb, c.points, c.type);
        ASSERT_TRUE (angle >= -pi / 2.0f && angle <= pi / 2.0f);
        EXPECT_NEAR (Util::mapBezier (Util::angleToInput (angle), c.points, c.type).y, c.output, 0.0002f);
    }

    // Thumbs on the upper end of slider ranges (positions are multiples of 0.001): the target is the
    // upper output exactly, never a hair above it, which would find no input and store -pi/2.
    for (int x0 = 0; x0 < 1000; x0 += 7)
        for (int x3 = x0 + 1; x3 <= 1000; x3 += 11)
            for (const auto& [y0, y3] : { std::pair { 0.13f, 0.71f }, std::pair { 0.9f, 0.3f } })
            {
                const Curve::Points p { x0 / 1000.0f, y0, 0.5f, 0.5f, 0.5f, 0.5f, x3 / 1000.0f, y3 };
                const auto angle = Util::centreValueForThumb (p.x3, p, CurveType::line);
                ASSERT_NEAR (Util::mapBezier (Util::angleToInput (angle), p, CurveType::line).y, std::max (y0, y3),
                             0.0002f)
                    << x0 << " " << x3;
            }

    // The display position: the output's relative height inside [x0, x3].
    EXPECT_NEAR (Util::mapDisplayValue (0.5f, rising, CurveType::line), 0.5f, 1e-6f);
    EXPECT_NEAR (Util::mapDisplayValue (0.0f, rising, CurveType::line), 0.1f, 1e-6f) << "below x0, rising: x0";
    EXPECT_NEAR (Util::mapDisplayValue (0.0f, fallingCurve, CurveType::line), 0.9f, 1e-6f) << "below x0, falling: x3";
    EXPECT_NEAR (Util::mapDisplayValue (0.3f, { 0.2f, 0.4f, 0.5f, 0.4f, 0.5f, 0.4f, 0.8f, 0.4f }, CurveType::line),
                 0.2f, 1e-6f)
        << "equal end heights give x0, not NaN";
    EXPECT_TRUE (std::isfinite (Util::mapDisplayValue (
        notANumber, { notANumber, notANumber, notANumber, notANumber, notANumber, notANumber, notANumber, notANumber },
        CurveType::cubic)));

    // Angles and inputs.
    EXPECT_FLOAT_EQ (Util::inputToAngle (0.0f), -pi / 2.0f);
    EXPECT_FLOAT_EQ (Util::inputToAngle (1.0f), pi / 2.0f);
    EXPECT_FLOAT_EQ (Util::inputToAngle (0.25f), 0.25f * pi - pi / 2.0f);
    EXPECT_FLOAT_EQ (Util::inputToAngle (notANumber), -pi / 2.0f);
    EXPECT_FLOAT_EQ (Util::angleToInput (2.0f), 1.0f) << "beyond pi/2 reads as the input 1";
    EXPECT_FLOAT_EQ (Util::angleToInput (-2.0f), 0.0f);
    EXPECT_FLOAT_EQ (Util::angleToInput (0.0f), 0.5f);
    EXPECT_FLOAT_EQ (Util::angleToInput (notANumber), 0.0f);
}
