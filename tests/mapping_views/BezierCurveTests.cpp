#include "views/mapping/BezierCurve.h"

#include "model/Mapping.h"

#include "DragSupport.h"
#include "MappingViewTest.h"

#include <gtest/gtest.h>

namespace
{
using Zerra::CurveType;
using Handle = Util::CurveHandle;
using tessel::test::ComponentSnapshot;

// A 220-pixel editor: the mouse is normalised over the whole component, so pixel (x, y) is the point
// (x / 220, 1 - y / 220); the drawing uses a 10-pixel inset (a 200-pixel square).
constexpr int size = 220;

const Curve::Points diagonal;
const Curve::Points sCurve { 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f };

struct Callbacks
{
    int changes = 0, starts = 0, ends = 0;

    void attach (BezierCurve& curve)
    {
        curve.onChange = [this] { ++changes; };
        curve.onDragStart = [this] { ++starts; };
        curve.onDragEnd = [this] { ++ends; };
    }
};

void expectPoints (const Curve::Points& actual, const Curve::Points& expected)
{
    for (int i = 0; i < Curve::Points::numValues; ++i)
        EXPECT_NEAR (actual[i], expected[i], 1e-5f) << "value " << i << " of " << actual.toString();
}

class BezierCurveTest : public mapping_test::MappingViewTest
{
protected:
    void SetUp() override
    {
        MappingViewTest::SetUp();

        if (! tessel::test::hasDisplay())
            GTEST_SKIP() << "the curve editor is dragged with the pointer, in a window";
    }

    // The curve editor of a movement function, bound as its movement view binds it: loaded from the
    // mapping's `points`, and every change written back through the undo manager.
    BezierCurve& makeCurve (CurveType type, const Curve::Points& points, Callbacks& calls)
    {
        mapping = makeMapping (17, false, points.toString());
        auto& curve = makeView<BezierCurve>();
        calls.attach (curve);
        curve.type = type;
        curve.points = Model::Mapping (mapping).getPoints();
        curve.displayValue = 0.5f;
        curve.onChange = [this, &curve, &calls]
        {
            ++calls.changes;
            Model::Mapping (mapping).setPoints (curve.points, &undo());
        };
        return curve;
    }

    juce::ValueTree mapping;
};
} // namespace

TEST_F (BezierCurveTest, DragsFollowTheShapeRuleOfEachType)
{
    struct Case
    {
        const char* png;
        CurveType type;
        Curve::Points start;
        juce::Point<int> press;
        std::optional<Handle> grabbed;
        Curve::Points afterPress;
        juce::Point<int> dragTo;
        Curve::Points afterDrag;
    };

    const auto e = Util::minimumCurveSpan;

    const Case cases[] = {
        { "line-end",
          CurveType::line,
          diagonal,
          { 219, 1 },
          Handle::end,
          diagonal,
          { 165, 110 },
          { 0.0f, 0.0f, 0.375f, 0.25f, 0.375f, 0.25f, 0.75f, 0.5f } },
        // No inner handle on a line: a press in the middle takes the nearer end.
        { "line-middle",
          CurveType::line,
          diagonal,
          { 100, 120 },
          Handle::start,
          diagonal,
          { 44, 176 },
          { 0.2f, 0.2f, 0.6f, 0.6f, 0.6f, 0.6f, 1.0f, 1.0f } },
        // The handle on the curve (0.4, 0.55) stands for P1; P2 goes to the mouse's mirror image at once.
        { "quadratic-handle",
          CurveType::quadratic,
          { 0.0f, 0.0f, 0.3f, 0.6f, 0.3f, 0.6f, 1.0f, 1.0f },
          { 88, 99 },
          Handle::firstInner,
          { 0.0f, 0.0f, 0.3f, 0.6f, 0.6f, 0.45f, 1.0f, 1.0f },
          { 44, 66 },
          { 0.0f, 0.0f, 0.2f, 0.7f, 0.2f, 0.7f, 1.0f, 1.0f } },
        // On the diagonal P2 and the handle coincide: the first candidate, P2, wins.
        { "quadratic-tie",
          CurveType::quadratic,
          diagonal,
          { 110, 110 },
          Handle::secondInner,
          diagonal,
          { 44, 66 },
          { 0.0f, 0.0f, 0.2f, 0.7f, 0.2f, 0.7f, 1.0f, 1.0f } },
        { "cubic-handle",
          CurveType::cubic,
          sCurve,
          { 55, 55 },
          Handle::firstInner,
          { 0.0f, 0.0f, 0.0f, 1.0f, 0.75f, 0.25f, 1.0f, 1.0f },
          { 66, 44 },
          { 0.0f, 0.0f, 0.3f, 0.8f, 0.7f, 0.2f, 1.0f, 1.0f } },
        { "cubic-end",
          CurveType::cubic,
          { 0.0f, 0.0f, 0.2f, 0.8f, 0.8f, 0.2f, 1.0f, 1.0f },
          { 219, 1 },
          Handle::end,
          { 0.0f, 0.0f, 0.2f, 0.8f, 0.8f, 0.2f, 1.0f, 1.0f },
          { 176, 44 },
          { 0.0f, 0.0f, 0.1f, 0.7f, 0.7f, 0.1f, 0.8f, 0.8f } },
        { "line-start-past-end",
          CurveType::line,
          diagonal,
          { 1, 219 },
          Handle::start,
          diagonal,
          { 235, 110 },
          { 1.0f - e, 0.5f, 1.0f, 0.75f, 1.0f, 0.75f, 1.0f, 1.0f } },
        // The right end dragged to 0 keeps 0 <= x0 < x3.
        { "line-end-to-zero",
          CurveType::line,
          diagonal,
          { 219, 1 },
          Handle::end,
          diagonal,
          { -10, -10 },
          { 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.5f, e, 1.0f } },
        { "line-equal-heights",
          CurveType::line,
          { 0.0f, 0.0f, 0.5f, 0.25f, 0.5f, 0.25f, 1.0f, 0.5f },
          { 1, 219 },
          Handle::start,
          { 0.0f, 0.0f, 0.5f, 0.25f, 0.5f, 0.25f, 1.0f, 0.5f },
          { 0, 110 },
          { 0.0f, 0.5f - e, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 0.5f + e } },
        { "line-equal-heights-bottom",
          CurveType::line,
          { 0.0f, 0.5f, 0.5f, 0.25f, 0.5f, 0.25f, 1.0f, 0.0f },
          { 1, 110 },
          Handle::start,
          { 0.0f, 0.5f, 0.5f, 0.25f, 0.5f, 0.25f, 1.0f, 0.0f },
          { 0, 230 },
          { 0.0f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 1.0f, e } },
        // A type that draws no curve has nothing to grab.
        { "unknown-type", CurveType (0), diagonal, { 219, 1 }, std::nullopt, diagonal, { 100, 100 }, diagonal },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.png);
        Callbacks calls;
        auto& curve = makeCurve (c.type, c.start, calls);
        auto snapshot = show (curve, size, size);
        snapshot.press (curve, c.press);
        EXPECT_EQ (curve.grabbedPoint, c.grabbed);
        expectPoints (curve.points, c.afterPress);
        EXPECT_EQ (calls.starts, c.grabbed ? 1 : 0);
        EXPECT_EQ (calls.changes, 0) << "a press reports no change";

        mapping_test::dragStep (curve, c.dragTo, c.press);
        expectPoints (curve.points, c.afterDrag);
        EXPECT_EQ (calls.changes, c.grabbed ? 1 : 0);
        snapshot.save (juce::String ("mapping/bezier-") + c.png);

        snapshot.release();
        EXPECT_FALSE (curve.grabbedPoint);
        EXPECT_EQ (calls.ends, 1);
        expectPoints (curve.points, c.afterDrag);

        // The edit reached the mapping as one undoable step.
        expectPoints (Model::Mapping (mapping).getPoints(), c.grabbed ? c.afterDrag : c.start);
        EXPECT_EQ (undo().canUndo(), c.grabbed.has_value());
        undo().undo();
        EXPECT_EQ (mapping[ID::points].toString(), c.start.toString());
    }
}

TEST_F (BezierCurveTest, TooltipShowsTheRangesWhileDragging)
{
    Callbacks calls;
    auto& curve = makeCurve (CurveType::line, diagonal, calls);
    auto snapshot = show (curve, size, size);
    EXPECT_EQ (curve.getTooltip(), "Change input/output mapping by dragging the points");

    snapshot.press (curve, juce::Point<int> (1, 219));
    mapping_test::dragStep (curve, { 55, 219 }, { 1, 219 }); // x0 = 0.25, y0 = 1/220
    EXPECT_EQ (curve.getTooltip(), "Movement range: [-45, 90] - Output range: [0, 127]");

    mapping_test::dragStep (curve, { 1, 219 }, { 1, 219 }); // x0 = 1/220: -89.18 degrees, truncated toward zero
    EXPECT_EQ (curve.getTooltip(), "Movement range: [-89, 90] - Output range: [0, 127]");

    snapshot.release();
    EXPECT_EQ (curve.getTooltip(), "Change input/output mapping by dragging the points");
}

TEST_F (BezierCurveTest, DoubleClickRestoresTheDiagonalOnce)
{
    Callbacks calls;
    auto& curve = makeCurve (CurveType::cubic, sCurve, calls);
    auto snapshot = show (curve, size, size);
    snapshot.click (curve, juce::Point<int> (150, 150));
    snapshot.click (curve, juce::Point<int> (150, 150));

    EXPECT_EQ (curve.points, diagonal);
    EXPECT_EQ (curve.type, CurveType::cubic);
    EXPECT_EQ (calls.changes, 1);
    EXPECT_GE (calls.ends, 1);
    EXPECT_EQ (mapping[ID::points].toString(), "0|0|0.5|0.5|0.5|0.5|1|1");
}

TEST_F (BezierCurveTest, DisabledEditorIgnoresTheMouse)
{
    Callbacks calls;
    auto& curve = makeCurve (CurveType::cubic, diagonal, calls);
    juce::Component parent;
    parent.addAndMakeVisible (curve);
    curve.setBounds (0, 0, size, size);
    parent.setEnabled (false);

    auto snapshot = show (parent, size, size);
    snapshot.press (curve, juce::Point<int> (219, 1));
    mapping_test::dragStep (curve, { 100, 150 }, { 219, 1 });
    snapshot.release();
    snapshot.click (curve, juce::Point<int> (100, 150));
    snapshot.click (curve, juce::Point<int> (100, 150));

    EXPECT_EQ (curve.points, diagonal);
    EXPECT_EQ (calls.starts + calls.changes + calls.ends, 0);
    EXPECT_FALSE (undo().canUndo());
    EXPECT_EQ (curve.getTooltip(), "Change input/output mapping by dragging the points");
}

TEST_F (BezierCurveTest, LiveInputIsGreyOutsideTheMovementRange)
{
    Callbacks calls;
    auto& curve = makeCurve (CurveType::quadratic, { 0.3f, 0.1f, 0.6f, 0.9f, 0.6f, 0.9f, 0.9f, 0.8f }, calls);
    auto snapshot = show (curve, size, size);
    const auto track = curve.getLookAndFeel().findColour (juce::Slider::trackColourId);

    // The input dot sits on the bottom edge (y = 210) at x = 10 + 200 * displayValue.
    const std::tuple<float, int, juce::Colour> cases[] = {
        { 0.1f, 30, TesselLookAndFeel::lightgrey },
        { 0.5f, 110, track },
        { 0.95f, 200, TesselLookAndFeel::lightgrey },
    };

    for (const auto& [value, x, colour] : cases)
    {
        curve.displayValue = value;
        const auto image = snapshot.capture();
        EXPECT_EQ (image.getPixelAt (x, 210), colour) << value;
    }

    curve.displayValue = 0.1f;
    snapshot.save ("mapping/bezier-input-outside-range");
}
