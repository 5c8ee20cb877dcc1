#include "look/TesselLookAndFeel.h"
#include "views/instruments/VeloraEditor.h"

#include "ComponentSnapshot.h"

#include <gtest/gtest.h>

using namespace tessel::test;

namespace
{
bool isNear (juce::Colour a, juce::Colour b, int tolerance = 1)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

/** The summed coverage of a row of a drawing on a transparent image: the width of what was drawn. */
float coveredWidth (const juce::Image& image, int y)
{
    float sum = 0.0f;
    for (int x = 0; x < image.getWidth(); ++x)
        sum += image.getPixelAt (x, y).getFloatAlpha();
    return sum;
}

/** Draws a slider with a look-and-feel's drawLinearSlider alone, into a transparent image of its
    size; the track runs over its whole length less an indent at either end, as the framework's
    thumb radius makes it. */
juce::Image drawSlider (juce::LookAndFeel& look, juce::Slider& slider, float sliderPos, int indent = 0)
{
    juce::Image image (juce::Image::ARGB, slider.getWidth(), slider.getHeight(), true);
    juce::Graphics g (image);
    const auto horizontal = slider.isHorizontal();
    look.drawLinearSlider (
        g, horizontal ? indent : 0, horizontal ? 0 : indent, slider.getWidth() - (horizontal ? 2 * indent : 0),
        slider.getHeight() - (horizontal ? 0 : 2 * indent), sliderPos, 0.0f, 0.0f, slider.getSliderStyle(), slider);
    return image;
}

/** Columns with ink in the rows [top, bottom) of an image. */
std::vector<int> inkedColumns (const juce::Image& image, int top, int bottom)
{
    std::vector<int> columns;
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = top; y < bottom; ++y)
            if (image.getPixelAt (x, y).getAlpha() > 64)
            {
                columns.push_back (x);
                break;
            }
    return columns;
}
} // namespace

TEST (VeloraLookAndFeel, TakesTheApplicationPalette)
{
    VeloraEditor::LookAndFeel look;

    const std::pair<int, juce::uint32> colours[] = {
        { juce::Slider::thumbColourId, 0xff333333 },       { juce::Slider::backgroundColourId, 0xffe5e1e1 },
        { juce::Slider::trackColourId, 0xffb07655 },       { juce::Label::textColourId, 0xff333333 },
        { juce::ComboBox::textColourId, 0xffe5e1e1 },      { juce::ComboBox::backgroundColourId, 0xffb07655 },
        { juce::ComboBox::outlineColourId, 0xffb07655 },   { juce::PopupMenu::backgroundColourId, 0xff575756 },
        { juce::TextButton::textColourOffId, 0xffe5e1e1 }, { juce::TextButton::textColourOnId, 0xffe5e1e1 },
        { juce::TextButton::buttonColourId, 0xff9e9e9e },  { juce::TextButton::buttonOnColourId, 0xffb07655 },
    };

    for (const auto& [id, argb] : colours)
        EXPECT_EQ (look.findColour (id).getARGB(), argb) << std::hex << id;

    juce::TextButton button;
    EXPECT_EQ (look.getTextButtonFont (button, 18).getTypefacePtr().get(), TesselLookAndFeel::getTypefaceBold().get());
    EXPECT_EQ (look.getPopupMenuFont().getTypefacePtr().get(), TesselLookAndFeel::getTypefaceBold().get());
}

TEST (VeloraLookAndFeel, ButtonsAreFlatRectanglesAtHalfAlphaWhenDisabled)
{
    VeloraEditor::LookAndFeel look;
    const auto brown = TesselLookAndFeel::brown;
    const auto halfBrown = brown.withAlpha ((juce::uint8) 128); // 127.5 rounds to the even 128

    struct Case
    {
        bool enabled, parentEnabled, highlighted, down;
        juce::Colour expected;
        const char* what;
    };

    const Case cases[] {
        { true, true, false, false, brown, "normal" },
        { false, true, false, false, halfBrown, "disabled" },
        { true, false, false, false, halfBrown, "inside a disabled parent" },
        { true, true, true, false, brown.contrasting (0.05f), "highlighted" },
        { true, true, true, true, brown.contrasting (0.2f), "down" },
        { false, true, true, false, halfBrown.contrasting (0.05f), "disabled and highlighted" },
    };

    for (const auto& c : cases)
    {
        juce::Component parent;
        juce::TextButton button;
        parent.addAndMakeVisible (button);
        parent.setSize (40, 20);
        button.setBounds (0, 0, 40, 20);
        button.setEnabled (c.enabled);
        parent.setEnabled (c.parentEnabled);

        juce::Image image (juce::Image::ARGB, 40, 20, true);
        juce::Graphics g (image);
        look.drawButtonBackground (g, button, brown, c.highlighted, c.down);

        // The whole rectangle, corners included: no rounding and no outline.
        for (const auto& p : { juce::Point<int> (0, 0), juce::Point<int> (39, 19), juce::Point<int> (20, 10) })
            EXPECT_TRUE (isNear (image.getPixelAt (p.x, p.y), c.expected, 2))
                << c.what << " at " << p.toString() << ": " << image.getPixelAt (p.x, p.y).toString();
    }
}

TEST (VeloraLookAndFeel, ListIsAFlatBoxWithCentredTextAndNoArrow)
{
    VeloraEditor::LookAndFeel look;
    juce::ComboBox box;
    box.setLookAndFeel (&look);
    box.addItemList ({ "UP", "DOWN" }, 1);
    box.setSelectedId (1, juce::dontSendNotification);
    box.setJustificationType (juce::Justification::centred);
    box.setSize (57, 18);

    const auto image = renderComponent (box);

    // Where the framework draws its arrow, on the right, there is only the box's brown.
    for (int x = 40; x < 57; ++x)
        for (int y = 0; y < 18; ++y)
            ASSERT_EQ (image.getPixelAt (x, y), TesselLookAndFeel::brown) << x << ", " << y;

    auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (1, 1, 55, 16));
    EXPECT_EQ (label->getFont().getHeight(), 12.0f);
    EXPECT_EQ (label->getFont().getTypefacePtr().get(), TesselLookAndFeel::getTypefaceBold().get());

    // The text stands in the middle: as much white to the left of the centre as to the right.
    int left = 0, right = 0;
    for (int x = 0; x < 57; ++x)
        for (int y = 0; y < 18; ++y)
            if (isNear (image.getPixelAt (x, y), TesselLookAndFeel::white, 40))
                (x < 28 ? left : right) += 1;
    EXPECT_GT (left, 0);
    EXPECT_NEAR (left, right, (left + right) / 4);
    box.setLookAndFeel (nullptr);
}

TEST (VeloraLookAndFeel, VerticalSliderHasTrackValueBarTickAndThumb)
{
    VeloraEditor::LookAndFeel look;

    // The track is a quarter of the width, at most 7 pixels.
    for (const auto& [width, track] :
         { std::pair { 73, 7.0f }, std::pair { 20, 5.0f }, std::pair { 60, 7.0f }, std::pair { 12, 3.0f } })
    {
        juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        slider.setSize (width, 100);
        EXPECT_NEAR (coveredWidth (drawSlider (look, slider, 70.0f), 20), track, 0.01f) << width;
    }

    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&look);
    slider.setSize (73, 159);
    const auto image = drawSlider (look, slider, 40.0f);
    const int centre = 36; // 73 / 2 = 36.5: the track covers the columns 33 to 39

    EXPECT_EQ (image.getPixelAt (centre, 20), TesselLookAndFeel::white) << "the track above the thumb";
    EXPECT_EQ (image.getPixelAt (centre, 40), TesselLookAndFeel::black) << "the thumb";
    EXPECT_EQ (image.getPixelAt (centre, 60), TesselLookAndFeel::brown) << "the value bar below the thumb";
    EXPECT_EQ (image.getPixelAt (centre, 158), TesselLookAndFeel::brown) << "down to the bottom";
    EXPECT_EQ (image.getPixelAt (30, 60).getAlpha(), 0) << "nothing beside the track";

    // The tick: 4 x 1 pixels right of the track at mid-height, 0.75 track widths from the centre.
    const auto tickRow = 79; // 159 / 2 - 0.5 = 79
    EXPECT_NEAR (coveredWidth (image, tickRow) - 7.0f, 4.0f, 0.01f);
    EXPECT_EQ (image.getPixelAt (42, tickRow), TesselLookAndFeel::black);
    EXPECT_EQ (image.getPixelAt (44, tickRow), TesselLookAndFeel::black);
    EXPECT_EQ (image.getPixelAt (42, tickRow + 1).getAlpha(), 0);
    slider.setLookAndFeel (nullptr);
}

TEST (VeloraLookAndFeel, EngineSelectorNumbersStandOverTheirPlaces)
{
    VeloraEditor::EngineSelectLnf look;
    juce::Slider selector (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    selector.setRange (0.0, 5.0, 1.0);
    selector.setSize (152, 20);

    // The framework indents the line by the thumb radius, 10 pixels for a selector 20 pixels high.
    const auto image = drawSlider (look, selector, 76.0f, 10);
    const auto step = 132.0f / 5.0f;

    // Each number is centred over x + n x width / 5, where the framework puts the pointer for n.
    const auto columns = inkedColumns (image, 0, 9);
    ASSERT_FALSE (columns.empty());
    for (int n = 0; n <= 5; ++n)
    {
        const auto centre = 10.0f + (float) n * step;
        std::vector<int> glyph;
        for (auto x : columns)
            if (std::abs ((float) x - centre) < step / 2.0f)
                glyph.push_back (x);

        ASSERT_FALSE (glyph.empty()) << n;
        EXPECT_NEAR ((float) (glyph.front() + glyph.back() + 1) / 2.0f, centre, 2.0f) << n;
    }

    // The line across at mid-height and the pointer under it, at the value.
    EXPECT_NEAR (coveredWidth (image, 9) + coveredWidth (image, 10), 132.0f, 1.0f);
    EXPECT_GT (image.getPixelAt (76, 19).getAlpha(), 128);
    EXPECT_EQ (image.getPixelAt (60, 19).getAlpha(), 0);
}

TEST (VeloraLookAndFeel, EngineSelectorWithoutSpanDrawsNoNumbers)
{
    VeloraEditor::EngineSelectLnf look;
    juce::Slider selector (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    // A range without span, set field by field: the framework would refuse it as a whole.
    juce::NormalisableRange<double> empty;
    empty.start = 3.0;
    empty.end = 3.0;
    selector.setNormalisableRange (empty);
    selector.setSize (152, 20);

    const auto image = drawSlider (look, selector, 10.0f, 10);
    EXPECT_TRUE (inkedColumns (image, 0, 9).empty());
    EXPECT_NEAR (coveredWidth (image, 9) + coveredWidth (image, 10), 132.0f, 1.0f) << "the line is still there";
}
