#include "views/mapping/MovementSlider.h"
#include "views/mapping/Tick.h"

#include "vocabulary/Identifiers.h"

#include "DragSupport.h"
#include "MappingViewTest.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using tessel::test::ComponentSnapshot;

constexpr int tilt = 16, pan = 17, roll = 18;
constexpr auto pi = juce::MathConstants<float>::pi;

class MovementSliderTest : public mapping_test::MappingViewTest
{
protected:
    // What the owning movement view does: the range thumbs follow x0 and x3 of `points`.
    static void followPoints (MovementSlider& slider)
    {
        const Curve::Points points (slider.state[ID::points].toString());
        slider.rangeSlider.setMinAndMaxValues (points.x0, points.x3, juce::dontSendNotification);
    }

    // The pixel of a slider value along the slider, in the middle across it.
    static juce::Point<int> pixelOf (juce::Slider& slider, double value)
    {
        const auto along = juce::roundToInt (slider.getPositionOfValue (value));
        return slider.isHorizontal() ? juce::Point<int> (along, slider.getHeight() / 2)
                                     : juce::Point<int> (slider.getWidth() / 2, along);
    }

    static float centreValue (const juce::ValueTree& mapping) { return (float) mapping[ID::center_value]; }
};
} // namespace

TEST_F (MovementSliderTest, StyleFollowsTheGestureAndTheMode)
{
    struct Case
    {
        int type;
        bool relative;
        juce::Slider::SliderStyle range, display;
        bool rotary;
    };

    const Case cases[] = {
        { tilt, false, juce::Slider::TwoValueVertical, juce::Slider::LinearVertical, false },
        { tilt, true, juce::Slider::ThreeValueVertical, juce::Slider::LinearVertical, false },
        { pan, false, juce::Slider::TwoValueHorizontal, juce::Slider::LinearHorizontal, false },
        { pan, true, juce::Slider::ThreeValueHorizontal, juce::Slider::LinearHorizontal, false },
        { roll, false, juce::Slider::TwoValueHorizontal, juce::Slider::LinearHorizontal, true },
        { roll, true, juce::Slider::ThreeValueHorizontal, juce::Slider::LinearHorizontal, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.type) + (c.relative ? " relative" : ""));
        auto& slider = makeView<MovementSlider> (makeMapping (c.type, c.relative, "0|0|0.5|0.5|0.5|0.5|1|1"), undo());
        EXPECT_EQ (slider.rangeSlider.getSliderStyle(), c.range);
        EXPECT_EQ (slider.displaySlider.getSliderStyle(), c.display);
        EXPECT_FALSE (slider.displaySlider.isEnabled());
        EXPECT_EQ (slider.rangeSlider.getInterval(), 0.001);
        EXPECT_EQ (dynamic_cast<RotarySliderLookAndFeel*> (&slider.rangeSlider.getLookAndFeel()) != nullptr, c.rotary);
        EXPECT_EQ (dynamic_cast<RotarySliderLookAndFeel*> (&slider.displaySlider.getLookAndFeel()) != nullptr,
                   c.rotary);
        EXPECT_EQ (dynamic_cast<DisplaySliderLookAndFeel*> (&slider.displaySlider.getLookAndFeel()) != nullptr,
                   ! c.rotary);
        EXPECT_FALSE (undo().canUndo()) << "building the slider writes nothing";
        EXPECT_EQ (slider.state[ID::points].toString(), "0|0|0.5|0.5|0.5|0.5|1|1");
    }
}

TEST_F (MovementSliderTest, BuildsItsThumbsFromTheStoredCentre)
{
    struct Case
    {
        const char* name;
        juce::String points;
        float centre;
        double thumb;
    };

    // The centre thumb shows where the stored centre's output lies inside the range.
    const Case cases[] = {
        { "45 degrees on the diagonal", "0|0|0.5|0.5|0.5|0.5|1|1", 0.75f * pi - pi / 2, 0.75 },
        { "beyond pi/2 reads as the input 1: x3 for a rising curve", "0.2|0.1|0.5|0.4|0.5|0.4|0.8|0.7", 2.0f, 0.8 },
        { "... and x0 for a falling one", "0.2|0.7|0.5|0.4|0.5|0.4|0.8|0.1", 2.0f, 0.2 },
        { "equal end heights stay defined", "0.2|0.4|0.5|0.4|0.5|0.4|0.8|0.4", 0.3f, 0.2 },
        { "unreadable points read as zeros", "x|y|z", 0.0f, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto mapping = makeMapping (pan, true, c.points, c.centre);
        mapping.setProperty (ID::display_norm_t, 0.5, nullptr);
        auto& slider = makeView<MovementSlider> (mapping, undo());
        EXPECT_NEAR (slider.rangeSlider.getValue(), c.thumb, 0.001);
        EXPECT_TRUE (std::isfinite (slider.displaySlider.getValue()));
        EXPECT_TRUE (slider.displaySlider.getValue() >= 0.0 && slider.displaySlider.getValue() <= 1.0);
    }
}

TEST_F (MovementSliderTest, DraggingKeepsPointsAndCentreTogetherAndUndoRestoresBoth)
{
    if (! tessel::test::hasDisplay())
        GTEST_SKIP() << "the slider is dragged with the pointer, in a window";

    auto mapping = makeMapping (pan, true, "0.1|0.2|0.4|0.5|0.6|0.5|0.9|0.8", 0.0f);
    const auto pointsBefore = mapping[ID::points].toString();
    auto& slider = makeView<MovementSlider> (mapping, undo());
    followPoints (slider);
    auto snapshot = show (slider, 300, 40);

    const auto consistent = [&]
    {
        SCOPED_TRACE ("consistent");
        const Curve::Points points (mapping[ID::points].toString());
        EXPECT_NEAR (points.x0, slider.rangeSlider.getMinValue(), 1e-6);
        EXPECT_NEAR (points.x3, slider.rangeSlider.getMaxValue(), 1e-6);
        EXPECT_NEAR (centreValue (mapping),
                     Util::centreValueForThumb ((float) slider.rangeSlider.getValue(), points, Zerra::CurveType::line),
                     0.005); // the thumb snaps to steps of 0.001
    };

    const auto centreBefore = (float) slider.rangeSlider.getValue();
    const auto angleBefore = centreValue (mapping);

    // The upper range thumb, from 0.9 down to 0.7.
    undo().beginNewTransaction();
    const auto upperEnd = pixelOf (slider.rangeSlider, 0.9);
    snapshot.press (slider.rangeSlider, upperEnd);
    mapping_test::dragStep (slider.rangeSlider, pixelOf (slider.rangeSlider, 0.8), upperEnd);
    mapping_test::dragStep (slider.rangeSlider, pixelOf (slider.rangeSlider, 0.7), upperEnd);
    const Curve::Points whileDragging (mapping[ID::points].toString());
    EXPECT_EQ (slider.getTooltip(),
               "Movement range: [-72, " + juce::String ((int) (180.0f * whileDragging.x3 - 90.0f)) + "]");
    snapshot.release();
    EXPECT_EQ (slider.getTooltip(), "Move the white ticks to change the movement range");

    const Curve::Points dragged (mapping[ID::points].toString());
    EXPECT_NEAR (dragged.x3, 0.7f, 0.002f);
    auto expected = Curve::Points (pointsBefore);
    expected.x3 = dragged.x3;
    EXPECT_EQ (dragged, expected) << "only the range's upper end moves";
    consistent();

    // The centre thumb, to the middle of the range.
    undo().beginNewTransaction();
    const auto rangeMiddle = 0.5 * (slider.rangeSlider.getMinValue() + slider.rangeSlider.getMaxValue());
    const auto centreThumb = pixelOf (slider.rangeSlider, slider.rangeSlider.getValue());
    snapshot.press (slider.rangeSlider, centreThumb);
    mapping_test::dragStep (slider.rangeSlider, pixelOf (slider.rangeSlider, rangeMiddle), centreThumb);
    EXPECT_TRUE (slider.getTooltip().startsWith ("Center value: ")) << slider.getTooltip();
    snapshot.release();
    EXPECT_NEAR (slider.rangeSlider.getValue(), rangeMiddle, 0.006);
    consistent();
    snapshot.save ("mapping/movement-slider-pan-relative");

    // Undo the centre: its thumb goes back with it, so the next range move starts from there.
    undo().undo();
    EXPECT_FLOAT_EQ ((float) Curve::Points (mapping[ID::points].toString()).x3, dragged.x3);
    followPoints (slider);
    consistent();

    // Undo the range: the points and the centre come back as they were.
    undo().undo();
    followPoints (slider);
    EXPECT_EQ (mapping[ID::points].toString(), pointsBefore);
    EXPECT_NEAR (centreValue (mapping), angleBefore, 0.005);
    EXPECT_NEAR (slider.rangeSlider.getValue(), centreBefore, 0.001);
    consistent();

    undo().redo();
    followPoints (slider);
    EXPECT_NEAR (Curve::Points (mapping[ID::points].toString()).x3, dragged.x3, 1e-6);
    consistent();
}

TEST_F (MovementSliderTest, CentreFollowsCurveEditsWithoutAnUndoStepOfItsOwn)
{
    auto mapping = makeMapping (tilt, true, "0|0|0.5|0.5|0.5|0.5|1|1", 0.0f);
    auto& slider = makeView<MovementSlider> (mapping, undo());
    followPoints (slider);

    // The centre thumb at 0.75 on the diagonal line: 45 degrees.
    slider.rangeSlider.setValue (0.75, juce::sendNotificationSync);
    EXPECT_NEAR (centreValue (mapping), 0.7854f, 0.0001f);

    // The curve editor raises the start: the same thumb now marks another input.
    undo().beginNewTransaction();
    mapping.setProperty (ID::points, "0|0.5|0.5|0.75|0.5|0.75|1|1", &undo());
    EXPECT_EQ (slider.lastChangedProperty, ID::points);
    const Curve::Points raised ("0|0.5|0.5|0.75|0.5|0.75|1|1");
    EXPECT_NEAR (centreValue (mapping), Util::centreValueForThumb (0.75f, raised, Zerra::CurveType::line), 1e-6);
    EXPECT_EQ (undo().getNumActionsInCurrentTransaction(), 1) << "only the points change is an undo step";

    undo().undo();
    EXPECT_NEAR (centreValue (mapping), 0.7854f, 0.0001f);
}

TEST_F (MovementSliderTest, CentreOnTheRangeEndKeepsToThatEnd)
{
    // Thumbs at the upper end, on curves whose output rises or falls: the centre stays at the matching
    // end of the output range (never the opposite end through rounding).
    for (const auto* points : { "0.137|0.13|0.5|0.5|0.5|0.5|0.911|0.71", "0.137|0.71|0.5|0.5|0.5|0.5|0.911|0.13" })
    {
        SCOPED_TRACE (points);
        auto mapping = makeMapping (pan, true, points);
        auto& slider = makeView<MovementSlider> (mapping, undo());
        followPoints (slider);
        slider.rangeSlider.setValue (1.0, juce::sendNotificationSync); // held at x3
        const Curve::Points p (points);
        EXPECT_NEAR (Util::mapBezier (Util::angleToInput (centreValue (mapping)), p, Zerra::CurveType::line).y, 0.71f,
                     0.0002f);
    }
}

TEST_F (MovementSliderTest, BadStoredPointsPutNoNaNIntoTheSliders)
{
    for (const auto* points :
         { "0.3|0.4|0.5|0.4|0.5|0.4|0.6|0.4", "nan|inf|0.5|0.5|0.5|0.5|-inf|nan", "2|-3|0.5|9|0.5|0.5|7|5" })
    {
        SCOPED_TRACE (points);
        auto mapping = makeMapping (roll, true, points, 0.4f);
        mapping.setProperty (ID::display_norm_t, 0.55, nullptr);
        auto& slider = makeView<MovementSlider> (mapping, undo());
        followPoints (slider);
        EXPECT_TRUE (std::isfinite (slider.rangeSlider.getValue()));
        EXPECT_TRUE (std::isfinite (slider.displaySlider.getValue()));

        slider.rangeSlider.setMaxValue (0.9, juce::sendNotificationSync);
        EXPECT_TRUE (std::isfinite (centreValue (mapping)));
        EXPECT_TRUE (std::abs (centreValue (mapping)) <= pi / 2);
    }
}

TEST_F (MovementSliderTest, ThreeSliderStylesAsPictures)
{
    struct Case
    {
        const char* png;
        int type;
        bool relative;
        int width, height;
    };

    const Case cases[] = {
        { "mapping/movement-slider-tilt", tilt, false, 40, 180 },
        { "mapping/movement-slider-pan", pan, false, 180, 40 },
        { "mapping/movement-slider-roll", roll, true, 152, 152 },
        { "mapping/movement-slider-roll-range", roll, false, 152, 152 },
    };

    for (const auto& c : cases)
    {
        auto mapping = makeMapping (c.type, c.relative, "0.2|0.1|0.5|0.5|0.5|0.5|0.85|0.9", 0.3f);
        mapping.setProperty (ID::display_norm_t, 0.6, nullptr);
        auto& slider = makeView<MovementSlider> (mapping, undo());
        followPoints (slider);
        auto snapshot = show (slider, c.width, c.height);
        const auto image = snapshot.capture();
        EXPECT_FALSE (image.isNull());
        snapshot.save (c.png);
    }
}

TEST_F (MovementSliderTest, HalfCircleGeometryAndTicks)
{
    const RotarySliderLookAndFeel::Geometry geometry (0, 152, 152);
    EXPECT_FLOAT_EQ (geometry.cx, 76.0f);
    EXPECT_FLOAT_EQ (geometry.cy, 0.85f * 132.0f);
    EXPECT_FLOAT_EQ (geometry.radius, 76.0f);
    EXPECT_FLOAT_EQ (geometry.lineWidth, 6.0f);
    EXPECT_NEAR (geometry.angleAt (0.0f), -pi / 2, 1e-6);
    EXPECT_NEAR (geometry.angleAt (76.0f), 0.0f, 1e-6);
    EXPECT_NEAR (geometry.angleAt (152.0f), pi / 2, 1e-6);
    EXPECT_NEAR (geometry.angleAt (153.5f), pi / 2, 1e-6) << "past the end: the end, not NaN";
    EXPECT_NEAR (geometry.angleAt (-2.0f), -pi / 2, 1e-6);

    // The tick's apex is at the point and its body below it; turned by pi, above it.
    const std::tuple<float, juce::Point<int>, juce::Point<int>> cases[] = {
        { 0.0f, { 50, 62 }, { 50, 38 } },
        { pi, { 50, 38 }, { 50, 62 } },
    };

    for (const auto& [angle, inside, outside] : cases)
    {
        juce::Image image (juce::Image::ARGB, 100, 100, true);
        juce::Graphics g (image);
        Util::drawTick (g, { 50.0f, 50.0f }, 20.0f, juce::Colours::red, angle);
        EXPECT_EQ (image.getPixelAt (inside.x, inside.y), juce::Colours::red) << angle;
        EXPECT_EQ (image.getPixelAt (outside.x, outside.y).getAlpha(), 0) << angle;
    }
}
