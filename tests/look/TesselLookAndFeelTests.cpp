#include "look/TesselLookAndFeel.h"
#include "platform/EmbeddedResources.h"
#include "processor/AlertPresenter.h"

#include "ComponentSnapshot.h"
#include "MessagePump.h"

#include <gtest/gtest.h>

using tessel::test::ComponentSnapshot;
using tessel::test::ScopedDefaultLookAndFeel;
using tessel::test::renderComponent;

namespace
{
struct LookAndFeelTest : ::testing::Test
{
    ScopedDefaultLookAndFeel<TesselLookAndFeel> look;
};

bool isNear (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

juce::String rowsWithInk (const juce::Image& image, int x, juce::Colour ink)
{
    juce::String rows;

    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt (x, y) == ink)
            rows << y << " ";

    return rows.trim();
}
} // namespace

TEST_F (LookAndFeelTest, PaletteHoldsTheFourteenColours)
{
    const std::pair<juce::Colour, juce::uint32> palette[] = {
        { TesselLookAndFeel::lightgrey, 0xff6b6b6b },    { TesselLookAndFeel::lightergrey, 0xff9e9e9e },
        { TesselLookAndFeel::lightestgrey, 0xffd5d5d5 }, { TesselLookAndFeel::darkgrey, 0xff40403f },
        { TesselLookAndFeel::grey, 0xff575756 },         { TesselLookAndFeel::sideBar, 0xff1e1e1e },
        { TesselLookAndFeel::presetView, 0xff2c2d2c },   { TesselLookAndFeel::functionBox, 0xff333333 },
        { TesselLookAndFeel::brown, 0xffb07655 },        { TesselLookAndFeel::white, 0xffe5e1e1 },
        { TesselLookAndFeel::black, 0xff333333 },        { TesselLookAndFeel::basic_border, 0xff1e1e1e },
        { TesselLookAndFeel::basic_hover, 0xff4c4c4c },  { TesselLookAndFeel::selected_border, 0xffb98a72 },
    };

    for (const auto& [colour, argb] : palette)
        EXPECT_EQ (colour.getARGB(), argb);

    EXPECT_EQ (look->findColour (juce::ResizableWindow::backgroundColourId), TesselLookAndFeel::presetView);
    EXPECT_EQ (look->findColour (juce::PopupMenu::backgroundColourId), TesselLookAndFeel::sideBar);
    EXPECT_EQ (look->findColour (juce::TextButton::buttonOnColourId), TesselLookAndFeel::brown);
    EXPECT_EQ (look->findColour (juce::ComboBox::outlineColourId), juce::Colours::transparentBlack);
}

TEST_F (LookAndFeelTest, PlainFontsUseTheBookCutAndBoldFontTheBoldCut)
{
    const auto plain = juce::Font (14.0f).getTypefacePtr();
    ASSERT_NE (plain, nullptr);
    EXPECT_EQ (plain->getName(), "Lato");
    EXPECT_EQ (plain->getStyle(), "Regular");
    EXPECT_EQ (plain.get(), TesselLookAndFeel::getTypefaceBook().get());

    EXPECT_EQ (look->boldFont.getHeight(), 16.0f);
    EXPECT_EQ (look->boldFont.getTypefacePtr().get(), TesselLookAndFeel::getTypefaceBold().get());
    EXPECT_EQ (look->boldFont.getTypefacePtr()->getStyle(), "Bold");

    // Made once: a second look-and-feel shares the typefaces.
    TesselLookAndFeel other;
    EXPECT_EQ (other.boldFont.getTypefacePtr().get(), look->boldFont.getTypefacePtr().get());
}

TEST_F (LookAndFeelTest, ComboBoxDrawsItsMenuIconAndPlacesItsText)
{
    juce::ComboBox box;
    box.addItemList ({ "One", "Two" }, 1);
    box.setSelectedId (1, juce::dontSendNotification);
    ComponentSnapshot snapshot (box, 120, 30, ComponentSnapshot::Mode::offScreen);

    // m = 9, inner = 12, gap = 3, centre = 15: lines at y 12, 15 and 18, x 9 to 20.
    const auto image = snapshot.capture();
    EXPECT_EQ (rowsWithInk (image, 9, TesselLookAndFeel::white), "12 15 18");
    EXPECT_EQ (rowsWithInk (image, 20, TesselLookAndFeel::white), "12 15 18");
    EXPECT_EQ (rowsWithInk (image, 21, TesselLookAndFeel::white), "");
    EXPECT_EQ (rowsWithInk (image, 8, TesselLookAndFeel::white), "");

    ASSERT_EQ (box.getNumChildComponents(), 1);
    EXPECT_EQ (box.getChildComponent (0)->getBounds(), juce::Rectangle<int> (24, 0, 96, 30));
}

TEST_F (LookAndFeelTest, ComboBoxWithoutSelectionIsGreyAndLightensUnderTheMouse)
{
    if (! tessel::test::hasDisplay())
        GTEST_SKIP() << "needs an X display for the mouse";

    juce::Component parent;
    juce::ComboBox box;
    box.addItemList ({ "One", "Two" }, 1);
    box.setTextWhenNothingSelected ("Pick one");
    parent.addAndMakeVisible (box);
    box.setBounds (10, 10, 120, 30);
    ComponentSnapshot snapshot (parent, 140, 50);

    auto image = renderComponent (box);
    EXPECT_EQ (rowsWithInk (image, 9, TesselLookAndFeel::lightgrey), "12 15 18");

    const auto textInk = [] (const juce::Image& im, juce::Colour ink)
    {
        auto count = 0;

        for (int y = 0; y < im.getHeight(); ++y)
            for (int x = 24; x < im.getWidth(); ++x)
                count += im.getPixelAt (x, y) == ink ? 1 : 0;

        return count;
    };

    EXPECT_GT (textInk (image, TesselLookAndFeel::lightgrey), 10);

    // Over the text, not only over the icon: the box keeps the mouse while it repaints.
    snapshot.hover (box, juce::Point<int> (60, 15));
    ASSERT_TRUE (box.isMouseOver (true));
    image = renderComponent (box);
    EXPECT_EQ (box.findColour (juce::ComboBox::textColourId), TesselLookAndFeel::lightergrey);
    EXPECT_EQ (rowsWithInk (image, 9, TesselLookAndFeel::lightergrey), "12 15 18");
    EXPECT_GT (textInk (image, TesselLookAndFeel::lightergrey), 10);
    EXPECT_EQ (textInk (image, TesselLookAndFeel::lightgrey), 0);

    // A second paint keeps the hover colours: repainting does not lose the mouse.
    image = renderComponent (box);
    EXPECT_TRUE (box.isMouseOver (true));
    EXPECT_GT (textInk (image, TesselLookAndFeel::lightergrey), 10);

    snapshot.moveMouseAway();
    image = renderComponent (box);
    EXPECT_EQ (box.findColour (juce::ComboBox::textColourId), TesselLookAndFeel::white);
    EXPECT_EQ (rowsWithInk (image, 9, TesselLookAndFeel::lightgrey), "12 15 18");
}

TEST_F (LookAndFeelTest, SliderThumbAndTrackFollowItsThickness)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);

    const std::tuple<juce::Slider::SliderStyle, int, int, int> cases[] = {
        { juce::Slider::LinearHorizontal, 200, 24, 4 }, // 0.2 x 24 = 4.8, truncated
        { juce::Slider::LinearHorizontal, 200, 40, 6 }, // 8, capped at 6
        { juce::Slider::LinearVertical, 14, 200, 2 },   // across is the width
        { juce::Slider::TwoValueHorizontal, 200, 20, 4 },
        { juce::Slider::LinearBar, 200, 10, 2 },
    };

    for (const auto& [style, width, height, radius] : cases)
    {
        slider.setSliderStyle (style);
        slider.setSize (width, height);
        EXPECT_EQ (look->getSliderThumbRadius (slider), radius) << width << "x" << height;
    }
}

TEST_F (LookAndFeelTest, SliderDrawsBrownTrackWhiteValueAndThumbBarAboveTheTrack)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.5, juce::dontSendNotification);
    ComponentSnapshot snapshot (slider, 200, 24, ComponentSnapshot::Mode::offScreen);
    const auto image = snapshot.capture();

    // Track 6 thick around y = 12: value part white left of the thumb, background brown right of it.
    EXPECT_EQ (image.getPixelAt (40, 12), TesselLookAndFeel::white);
    EXPECT_EQ (image.getPixelAt (180, 12), TesselLookAndFeel::brown);
    EXPECT_EQ (image.getPixelAt (40, 7).getAlpha(), 0);

    // A thumb bar t = 4 high and t / 3 wide, ending t / 2 above the centre line: rows 6 to 9.
    const auto thumbX = juce::roundToInt (slider.getPositionOfValue (0.5));
    auto coverage = 0;

    for (int x = thumbX - 3; x <= thumbX + 3; ++x)
    {
        const auto pixel = image.getPixelAt (x, 7);
        coverage += pixel.getAlpha();

        if (pixel.getAlpha() > 0)
        {
            EXPECT_TRUE (isNear (pixel.withAlpha ((juce::uint8) 255), TesselLookAndFeel::brown, 3)) << x;
        }

        EXPECT_EQ (image.getPixelAt (x, 4).getAlpha(), 0) << x;
    }

    EXPECT_NEAR (coverage, 255 * 4 / 3, 30);
}

TEST_F (LookAndFeelTest, TextButtonsAreFlatAndOutlinedByToggleState)
{
    juce::TextButton off ("Off"), on ("On");
    on.setToggleState (true, juce::dontSendNotification);

    ComponentSnapshot offShot (off, 80, 24, ComponentSnapshot::Mode::offScreen);
    ComponentSnapshot onShot (on, 80, 24, ComponentSnapshot::Mode::offScreen);
    const auto offImage = offShot.capture();
    const auto onImage = onShot.capture();

    // Fill inside, and square corners: fill and outline start half a pixel in, so an edge pixel
    // is covered 1 - 0.5 x 0.5 and a corner pixel 1 - 0.75 x 0.75 (a rounded corner would be empty).
    EXPECT_EQ (offImage.getPixelAt (3, 3), TesselLookAndFeel::functionBox);
    EXPECT_EQ (onImage.getPixelAt (3, 3), TesselLookAndFeel::brown);
    EXPECT_NEAR (onImage.getPixelAt (0, 10).getAlpha(), 191, 4);
    EXPECT_NEAR (onImage.getPixelAt (0, 0).getAlpha(), 112, 6);

    // The outline straddles pixels 0 and 1 (it lies half a pixel in): half border, half fill.
    EXPECT_TRUE (isNear (offImage.getPixelAt (1, 12),
                         TesselLookAndFeel::functionBox.interpolatedWith (TesselLookAndFeel::basic_border, 0.5f)));
    EXPECT_TRUE (isNear (onImage.getPixelAt (1, 12),
                         TesselLookAndFeel::brown.interpolatedWith (TesselLookAndFeel::selected_border, 0.5f)));
}

// A disabled text button (the settings' "Test" while no audio device runs) was drawn as an enabled
// one, and looked as if it could be pressed. It is drawn faded, fill, outline and text, every time it is
// disabled, and whole again once enabled.
TEST_F (LookAndFeelTest, ADisabledTextButtonIsDrawnFaded)
{
    juce::TextButton button ("Test");
    ComponentSnapshot snapshot (button, 80, 24, ComponentSnapshot::Mode::offScreen);

    // As the button shows on a window's background.
    const auto brightestText = [] (const juce::Image& drawn)
    {
        juce::Image shown (juce::Image::RGB, drawn.getWidth(), drawn.getHeight(), false);
        {
            juce::Graphics g (shown);
            g.fillAll (TesselLookAndFeel::presetView);
            g.drawImageAt (drawn, 0, 0);
        }

        auto brightest = 0.0f;

        for (int y = 4; y < shown.getHeight() - 4; ++y)
            for (int x = 4; x < shown.getWidth() - 4; ++x)
                brightest = juce::jmax (brightest, shown.getPixelAt (x, y).getBrightness());

        return brightest;
    };

    const auto enabledImage = snapshot.capture();
    const auto enabledText = brightestText (enabledImage);
    EXPECT_EQ (enabledImage.getPixelAt (3, 3), TesselLookAndFeel::functionBox);
    EXPECT_GT (enabledText, 0.8f);

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        button.setEnabled (false);
        const auto disabledImage = snapshot.capture();
        const auto fill = disabledImage.getPixelAt (3, 3);
        EXPECT_TRUE (isNear (fill.withAlpha (1.0f), TesselLookAndFeel::functionBox, 4)) << fill.toDisplayString (true);
        EXPECT_LT (fill.getAlpha(), 160) << "the fill is not faded";
        EXPECT_LT (disabledImage.getPixelAt (0, 12).getAlpha(), enabledImage.getPixelAt (0, 12).getAlpha());
        EXPECT_LT (brightestText (disabledImage), enabledText * 0.6f);

        if (round == 0)
        {
            tessel::test::writePng (disabledImage, "look/text-button-disabled");
        }

        button.setEnabled (true);
        EXPECT_EQ (brightestText (snapshot.capture()), enabledText);
    }
}

TEST_F (LookAndFeelTest, ButtonTextKeepsItsIndentsAndFontOfTheButtonHeight)
{
    juce::TextButton button ("Hg");
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    ComponentSnapshot snapshot (button, 60, 20, ComponentSnapshot::Mode::offScreen);

    EXPECT_EQ (look->getTextButtonFont (button, 20).getHeight(), 12.0f);

    // Text drawn 12 high between the vertical indents of 4.
    const auto image = snapshot.capture();
    auto top = 20, bottom = -1;

    for (int y = 0; y < 20; ++y)
        for (int x = 2; x < 58; ++x)
            if (image.getPixelAt (x, y).getAlpha() > 128 && image.getPixelAt (x, y).getRed() > 150)
            {
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }

    EXPECT_GE (top, 4);
    EXPECT_LT (bottom, 16);
    EXPECT_GT (bottom, top);
}

TEST_F (LookAndFeelTest, MenuBarKeepsItsOwnColours)
{
    struct Model : juce::MenuBarModel
    {
        juce::StringArray getMenuBarNames() override { return { "File" }; }
        juce::PopupMenu getMenuForIndex (int, const juce::String&) override { return {}; }
        void menuItemSelected (int, int) override {}
    } model;

    juce::MenuBarComponent bar (&model);
    ComponentSnapshot snapshot (bar, 300, 24, ComponentSnapshot::Mode::offScreen);
    const auto before = snapshot.capture();

    const auto line = TesselLookAndFeel::presetView.contrasting (0.15f);
    EXPECT_EQ (before.getPixelAt (250, 0), line);
    EXPECT_EQ (before.getPixelAt (250, 23), line);
    EXPECT_TRUE (isNear (before.getPixelAt (250, 1), TesselLookAndFeel::presetView, 3));
    EXPECT_TRUE (isNear (before.getPixelAt (250, 22), TesselLookAndFeel::presetView.darker (0.2f), 3));

    bar.setColour (juce::PopupMenu::backgroundColourId, juce::Colours::red);
    bar.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
    const auto after = snapshot.capture();
    EXPECT_EQ (after.getPixelAt (250, 12), before.getPixelAt (250, 12));
}

TEST_F (LookAndFeelTest, PopupMenuFillsItsWholeBackgroundWithoutOutline)
{
    juce::Image image (juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g (image);
        look->drawPopupMenuBackground (g, 20, 20);
    }
    EXPECT_EQ (image.getPixelAt (0, 0), TesselLookAndFeel::sideBar);
    EXPECT_EQ (image.getPixelAt (19, 19), TesselLookAndFeel::sideBar);
}

TEST_F (LookAndFeelTest, DrawableButtonsShowOnlyTheirImage)
{
    auto xml = juce::parseXML (EmbeddedResources::find ("delete.svg").asText());
    ASSERT_NE (xml, nullptr);
    auto icon = juce::Drawable::createFromSVG (*xml);

    juce::DrawableButton button ({}, juce::DrawableButton::ImageFitted);
    button.setImages (icon.get());
    button.setToggleState (true, juce::dontSendNotification); // would fill brown on the V4 look
    ComponentSnapshot snapshot (button, 40, 40, ComponentSnapshot::Mode::offScreen);
    const auto image = snapshot.capture();

    auto drawn = 0;

    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (const auto pixel = image.getPixelAt (x, y); pixel.getAlpha() > 0)
            {
                ++drawn;
                EXPECT_EQ (pixel.withAlpha ((juce::uint8) 255), juce::Colours::white) << x << "," << y;
            }

    EXPECT_GT (drawn, 20);
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
}

// The warning that names a plug-in which crashed Tessel drew its icon partly above the window's top edge
// (and left of its left edge). The icon lies whole inside the alert, in the column left of its text.
TEST_F (LookAndFeelTest, AnAlertsIconLiesWhollyInsideTheAlert)
{
    if (! tessel::test::hasDisplay())
        GTEST_SKIP() << "the alert is a window";

    AlertPresenter::createWindowPresenter()->showWarning (
        "Plug-in not loaded", "\"Crashing Synth\" crashed Tessel when it was last loaded, so it was not loaded this "
                              "time. Its presets keep their settings. Choose the plug-in again for a preset to load it again.");

    juce::AlertWindow* alert = nullptr;
    ASSERT_TRUE (tessel::test::pumpUntil ([&]
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents() && alert == nullptr; ++i)
            alert = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i));
        return alert != nullptr;
    }, 2000));

    const auto image = renderComponent (*alert);
    tessel::test::writePng (image, "look/alert-plugin-not-loaded");

    // The icon's ink: the warning's red over the background (the text and the button are grey or white).
    juce::Rectangle<int> ink;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto pixel = image.getPixelAt (x, y); pixel.getRed() > pixel.getGreen() + 40)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });

    EXPECT_GT (ink.getHeight(), 30) << "a warning icon is drawn";
    EXPECT_GE (ink.getY(), 4) << "the icon's top is inside the alert";
    EXPECT_GE (ink.getX(), 4);
    EXPECT_LE (ink.getRight(), TesselLookAndFeel::alertIconColumn) << "the icon keeps to its column";
    EXPECT_LE (ink.getBottom(), image.getHeight() - 4);

    alert->exitModalState (0);
    tessel::test::runPendingMessages();
}
