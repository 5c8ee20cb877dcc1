#include "look/TesselLookAndFeel.h"

#include "platform/EmbeddedResources.h"

namespace
{
juce::Typeface::Ptr makeEmbeddedTypeface (const char* fileName)
{
    const auto font = EmbeddedResources::find (fileName);
    jassert (font.exists());
    return juce::Typeface::createSystemTypefaceFor (font.data, (size_t) font.size);
}

bool isHorizontalStyle (juce::Slider::SliderStyle style)
{
    return style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar
           || style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;
}

void strokeLine (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, float thickness)
{
    juce::Path path;
    path.startNewSubPath (from);
    path.lineTo (to);
    g.strokePath (path, { thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::square });
}

juce::Rectangle<float> outlineArea (const juce::Component& c)
{
    return { 0.5f, 0.5f, (float) juce::jmax (c.getWidth() - 1, 0), (float) juce::jmax (c.getHeight() - 1, 0) };
}
} // namespace

// Function-local statics: C++ guarantees each is initialised exactly once, even if two threads
// got here at the same time, and the typefaces then live until the program ends.
juce::Typeface::Ptr TesselLookAndFeel::getTypefaceBold()
{
    static const juce::Typeface::Ptr typeface = makeEmbeddedTypeface ("Lato-Bold.ttf");
    return typeface;
}

juce::Typeface::Ptr TesselLookAndFeel::getTypefaceBook()
{
    static const juce::Typeface::Ptr typeface = makeEmbeddedTypeface ("Lato-Regular.ttf");
    return typeface;
}

TesselLookAndFeel::TesselLookAndFeel()
    : boldFont (juce::Font (getTypefaceBold()).withHeight (16.0f))
{
    setColour (juce::ResizableWindow::backgroundColourId, presetView);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, darkgrey);
    setColour (juce::PopupMenu::backgroundColourId, sideBar);
    setColour (juce::Slider::backgroundColourId, brown);
    setColour (juce::Slider::trackColourId, white);
    setColour (juce::Slider::thumbColourId, brown);
    setColour (juce::TextButton::textColourOffId, white);
    setColour (juce::TextButton::textColourOnId, white);
    setColour (juce::TextButton::buttonColourId, functionBox);
    setColour (juce::TextButton::buttonOnColourId, brown);
    setColour (juce::ListBox::backgroundColourId, functionBox);
    setColour (juce::Label::textColourId, white);
    setColour (juce::DrawableButton::backgroundOnColourId, brown);
    setColour (juce::ScrollBar::thumbColourId, brown);
    setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::AlertWindow::backgroundColourId, presetView);

    // The framework's typeface cache holds what the default look-and-feel resolved, and emptying it
    // also throws away every glyph rendered so far. The views make many look-and-feels of this kind
    // (every preset switch makes them anew): when one of them is the default already, the cache
    // resolves to the same book typeface and is kept; otherwise it is emptied, as setting the
    // framework's default typeface does.
    sansSerif = getTypefaceBook();
    const auto* current = juce::MessageManager::getInstanceWithoutCreating() != nullptr
                              ? dynamic_cast<const TesselLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel())
                              : nullptr;

    if (current == nullptr || current->sansSerif != sansSerif)
        juce::Typeface::clearTypefaceCache();
}

juce::Typeface::Ptr TesselLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    if (sansSerif != nullptr && font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
        return sansSerif;

    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

TesselLookAndFeel::~TesselLookAndFeel() = default;

//==============================================================================
void TesselLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                              const juce::Colour& backgroundColour,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto area = outlineArea (button);

    auto fill = backgroundColour;

    if (shouldDrawButtonAsDown)
        fill = fill.contrasting (0.2f);
    else if (shouldDrawButtonAsHighlighted)
        fill = fill.contrasting (0.05f);

    // A button that cannot be pressed is drawn faded, its text too (drawButtonText).
    const auto alpha = button.isEnabled() ? 1.0f : disabledAlpha;

    g.setColour (fill.withMultipliedAlpha (alpha));
    g.fillRect (area);

    g.setColour ((button.getToggleState() ? selected_border : basic_border).withMultipliedAlpha (alpha));
    g.drawRect (area, 1.0f);
}

void TesselLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                        bool shouldDrawButtonAsHighlighted, bool /*shouldDrawButtonAsDown*/)
{
    // The colours come from this look-and-feel, not from the button, so that every text button
    // of the application reads alike.
    const int colourId = button.getToggleState()        ? (int) juce::TextButton::textColourOnId
                         : shouldDrawButtonAsHighlighted ? (int) juce::Label::textColourId
                                                         : (int) juce::TextButton::textColourOffId;

    drawButtonText (g, button, findColour (colourId), juce::Justification::centred, true, true);
}

void TesselLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, juce::Colour colour,
                                        juce::Justification justification, bool sideIndents, bool verticalIndent)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    g.setColour (button.isEnabled() ? colour : colour.withMultipliedAlpha (disabledAlpha));

    const auto w = button.getWidth();
    const auto h = button.getHeight();
    const auto yIndent = verticalIndent ? juce::jmin (4, juce::roundToInt (0.3f * (float) h)) : 0;

    auto leftIndent = 0;
    auto rightIndent = 0;

    if (sideIndents)
    {
        const auto fontIndent = juce::roundToInt (font.getHeight() * 0.6f);
        const auto cornerSize = juce::jmin (w, h) / 2;
        leftIndent = juce::jmin (fontIndent, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
        rightIndent = juce::jmin (fontIndent, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    }

    const auto textWidth = w - leftIndent - rightIndent;

    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, h - 2 * yIndent, justification, 2);
}

void TesselLookAndFeel::drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool, bool)
{
    // A drawable button shows only its image, which is a child component of the button.
}

//==============================================================================
void TesselLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto id = juce::PopupMenu::backgroundColourId;
    g.setColour (isColourSpecified (id) ? findColour (id) : juce::Colours::black);
    g.fillRect (0, 0, width, height);
}

void TesselLookAndFeel::drawMenuBarBackground (juce::Graphics& g, int width, int height, bool /*isMouseOverBar*/,
                                               juce::MenuBarComponent&)
{
    const auto base = presetView;
    const auto line = base.contrasting (0.15f);

    auto area = juce::Rectangle<int> (0, 0, width, juce::jmax (height, 0));

    g.setColour (line);
    g.fillRect (area.removeFromTop (1));
    g.fillRect (area.removeFromBottom (1));

    g.setGradientFill (juce::ColourGradient::vertical (base, 0.0f, base.darker (0.2f), (float) height));
    g.fillRect (area);
}

//==============================================================================
void TesselLookAndFeel::drawComboBox (juce::Graphics& g, int, int, bool, int, int, int, int, juce::ComboBox& box)
{
    drawComboBox (g, box, lightergrey, white, true);
}

void TesselLookAndFeel::drawComboBox (juce::Graphics& g, juce::ComboBox& box, juce::Colour hoverTextColour,
                                      juce::Colour textColour, bool drawMenuIcon)
{
    const auto hovered = box.isMouseOver (true);
    box.setColour (juce::ComboBox::textColourId, hovered ? hoverTextColour : textColour);

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRect (outlineArea (box), 1.0f);

    if (! drawMenuIcon)
        return;

    const auto w = box.getWidth();
    const auto h = box.getHeight();
    const auto margin = juce::roundToInt (0.3f * (float) h);
    const auto inner = juce::jmax (h - 2 * margin, 0);
    const auto length = juce::jmax (juce::jmin (w, h) - 2 * margin, 0);
    const auto gap = (int) (0.3f * (float) inner);
    const auto centre = margin + inner / 2;

    // Without a selection the icon is as grey as the placeholder text, and like it takes the
    // hover colour under the mouse.
    g.setColour (box.getSelectedId() != 0 || hovered ? box.findColour (juce::ComboBox::textColourId) : lightgrey);

    for (const auto y : { centre - gap, centre, centre + gap })
        g.fillRect (margin, y, length, 1);
}

void TesselLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const auto left = juce::roundToInt (0.8f * (float) box.getHeight());
    label.setBounds (left, 0, box.getWidth() - left, box.getHeight());
    label.setFont (getComboBoxFont (box)); // repaints only when the font changes

    // The box changes its text colour while the mouse is over it, and a combo box answers every
    // colour change by replacing its label. A label that took the mouse would be deleted under
    // the pointer, and the box would lose its hover state until the mouse moved again (and
    // would not repaint when the mouse entered over the text). So the mouse stays with the box,
    // except where the text is typed into.
    const auto editable = box.isTextEditable();
    label.setInterceptsMouseClicks (editable, editable);
}

juce::PopupMenu::Options TesselLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withItemThatMustBeVisible (box.getSelectedId())
        .withMinimumWidth (box.getWidth())
        .withMaximumNumColumns (1)
        .withStandardItemHeight (label.getHeight())
        .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards);
}

void TesselLookAndFeel::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    g.setColour (box.isMouseOver (true) ? box.findColour (juce::ComboBox::textColourId) : lightgrey);

    const auto font = label.getLookAndFeel().getLabelFont (label);
    g.setFont (font);

    const auto area = getLabelBorderSize (label).subtractedFrom (label.getBounds());
    g.drawFittedText (box.getTextWhenNothingSelected(), area, label.getJustificationType(), 1,
                      label.getMinimumHorizontalScale());
}

//==============================================================================
int TesselLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    const auto across = isHorizontalStyle (slider.getSliderStyle()) ? slider.getHeight() : slider.getWidth();
    return juce::jmin ((int) (0.2f * (float) across), 6);
}

void TesselLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos,
                                          juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto horizontal = isHorizontalStyle (style);
    const auto fx = (float) x;
    const auto fy = (float) y;
    const auto fw = (float) width;
    const auto fh = (float) height;

    if (style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical)
    {
        g.setColour (slider.findColour (juce::Slider::trackColourId));
        g.fillRect (horizontal ? juce::Rectangle<float> (fx, fy + 0.5f, sliderPos - fx, fh - 1.0f)
                               : juce::Rectangle<float> (fx + 0.5f, sliderPos, fw - 1.0f, fy + fh - sliderPos));
        return;
    }

    const auto isTwoValue = style == juce::Slider::TwoValueHorizontal || style == juce::Slider::TwoValueVertical;
    const auto isThreeValue = style == juce::Slider::ThreeValueHorizontal || style == juce::Slider::ThreeValueVertical;

    const auto trackWidth = juce::jmin (0.25f * (horizontal ? fh : fw), 6.0f);
    const auto start = horizontal ? juce::Point<float> (fx, fy + fh / 2) : juce::Point<float> (fx + fw / 2, fy + fh);
    const auto end = horizontal ? juce::Point<float> (fx + fw, fy + fh / 2) : juce::Point<float> (fx + fw / 2, fy);

    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    strokeLine (g, start, end, trackWidth);

    // Two- and three-value points are in the slider's own frame, without the x/y offset.
    const auto pointAt = [&] (float position)
    {
        return horizontal ? juce::Point<float> (position, fh / 2) : juce::Point<float> (fw / 2, position);
    };

    juce::Point<float> minPoint, maxPoint, thumbPoint;

    if (isTwoValue || isThreeValue)
    {
        minPoint = pointAt (minSliderPos);
        maxPoint = pointAt (maxSliderPos);
        thumbPoint = isThreeValue ? pointAt (sliderPos) : maxPoint;
    }
    else
    {
        minPoint = start;
        maxPoint = horizontal ? juce::Point<float> (sliderPos, fy + fh / 2) : juce::Point<float> (fx + fw / 2, sliderPos);
        thumbPoint = maxPoint;
    }

    g.setColour (slider.findColour (juce::Slider::trackColourId));
    strokeLine (g, minPoint, maxPoint, trackWidth);

    const auto thumb = (float) getSliderThumbRadius (slider);

    if (! isTwoValue)
    {
        g.setColour (slider.findColour (juce::Slider::thumbColourId));
        g.fillRect (horizontal ? juce::Rectangle<float> (thumbPoint.x - thumb / 6, thumbPoint.y - 1.5f * thumb, thumb / 3, thumb)
                               : juce::Rectangle<float> (thumbPoint.x - 1.5f * thumb, thumbPoint.y - thumb / 6, thumb, thumb / 3));
    }

    if (isTwoValue || isThreeValue)
    {
        const auto pointerColour = findColour (juce::Slider::trackColourId);
        const auto shift = juce::jmin (0.4f * (horizontal ? fh : fw), trackWidth);

        if (horizontal)
        {
            drawPointer (g, minSliderPos - shift, juce::jmax (0.0f, fy + fh / 2 - trackWidth / 2 - thumb), thumb, pointerColour, 2);
            drawPointer (g, maxSliderPos, juce::jmin (fy + fh / 2 + trackWidth / 2, fy + fh - 2 * trackWidth), thumb, pointerColour, 4);
        }
        else
        {
            drawPointer (g, juce::jmax (0.0f, fx + fw / 2 - trackWidth / 2 - thumb), minSliderPos, thumb, pointerColour, 1);
            drawPointer (g, juce::jmin (fx + fw / 2 + trackWidth / 2, fx + fw - 2 * trackWidth), maxSliderPos - shift, thumb, pointerColour, 3);
        }
    }
}

void TesselLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                      juce::TextLayout& textLayout)
{
    constexpr auto cornerSize = 4.0f;
    constexpr auto textTop = 30; // where the V4 look starts the title

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), cornerSize, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    g.reduceClipRegion (bounds);

    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

    auto iconSpaceUsed = 0;

    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        // Centred in its column, its top a little above the title's: the whole icon is in the window,
        // however low the alert is.
        const auto top = (float) (textTop - 2);
        const auto side = juce::jlimit (0.0f, (float) alertIconSize, (float) bounds.getBottom() - top - 4.0f);
        const juce::Rectangle<float> iconRect ((float) bounds.getX() + ((float) alertIconColumn - side) * 0.5f, top,
                                               side, side);
        juce::Path icon;
        char character;
        juce::Colour colour;

        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
        {
            character = '!';
            icon.addTriangle (iconRect.getCentreX(), iconRect.getY(), iconRect.getRight(), iconRect.getBottom(),
                              iconRect.getX(), iconRect.getBottom());
            icon = icon.createPathWithRoundedCorners (5.0f);
            colour = juce::Colour (0x66ff2a00);
        }
        else
        {
            character = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            icon.addEllipse (iconRect);
            colour = juce::Colour (0xff00b0b9).withAlpha (0.4f);
        }

        // The sign is cut out of the shape.
        juce::GlyphArrangement sign;
        sign.addFittedText ({ side * 0.9f, juce::Font::bold }, juce::String::charToString ((juce::juce_wchar) (juce::uint8) character),
                            iconRect.getX(), iconRect.getY(), iconRect.getWidth(), iconRect.getHeight(),
                            juce::Justification::centred, false);
        sign.createPath (icon);
        icon.setUsingNonZeroWinding (false);

        g.setColour (colour);
        g.fillPath (icon);
        iconSpaceUsed = alertIconColumn;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    const juce::Rectangle<int> textBounds (bounds.getX() + iconSpaceUsed, textTop, bounds.getWidth(),
                                           bounds.getHeight() - getAlertWindowButtonHeight() - 20);
    textLayout.draw (g, textBounds.toFloat());
}

std::unique_ptr<juce::FocusOutline> TesselLookAndFeel::createFocusOutlineForComponent (juce::Component& component)
{
    if (dynamic_cast<juce::ToggleButton*> (&component) == nullptr)
        return createFocusMark (white);

    // The tick box as LookAndFeel_V4::drawToggleButton places it; the text beside it, when there is one.
    return createFocusMark (white, [] (juce::Component& c)
    {
        auto& toggle = static_cast<juce::ToggleButton&> (c);
        const auto tick = juce::roundToInt (juce::jmin (15.0f, (float) toggle.getHeight() * 0.75f) * 1.1f);
        auto area = juce::Rectangle<int> (4, (toggle.getHeight() - tick) / 2, tick, tick);

        if (const auto text = toggle.getButtonText(); text.isNotEmpty())
        {
            const auto textWidth = juce::Font (juce::jmin (15.0f, (float) toggle.getHeight() * 0.75f)).getStringWidth (text);
            area.setRight (juce::jmin (toggle.getWidth() - 2, area.getRight() + 10 + textWidth));
        }

        return area;
    });
}

std::unique_ptr<juce::FocusOutline> TesselLookAndFeel::createFocusMark (juce::Colour colour, MarkedArea markedArea)
{
    struct Mark final : juce::FocusOutline::OutlineWindowProperties
    {
        Mark (juce::Colour colourToUse, MarkedArea areaToMark)
            : colour (colourToUse)
            , area (std::move (areaToMark))
        {
        }

        juce::Rectangle<int> getOutlineBounds (juce::Component& control) override
        {
            // The ring is drawn by a component beside the control in its parent, which clips it.
            auto ring = (area ? area (control) : control.getLocalBounds()).expanded (focusMarkGap + focusMarkThickness);

            if (auto* parent = control.getParentComponent())
                ring = ring.getIntersection (control.getLocalArea (parent, parent->getLocalBounds()));

            return control.localAreaToGlobal (ring);
        }

        void drawOutline (juce::Graphics& g, int width, int height) override
        {
            g.setColour (colour);
            g.drawRect (0, 0, width, height, focusMarkThickness);
        }

        juce::Colour colour;
        MarkedArea area;
    };

    return std::make_unique<juce::FocusOutline> (std::make_unique<Mark> (colour, std::move (markedArea)));
}
