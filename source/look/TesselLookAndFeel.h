#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The application's look-and-feel: a flat, dark style on the V4 base with a fixed palette and
    the embedded Lato typeface.

    The book cut becomes the default typeface of every font that names none of its own (through
    the default look-and-feel, so install one with juce::LookAndFeel::setDefaultLookAndFeel);
    `boldFont` carries the bold cut for emphasised text. Every other look-and-feel of the editor
    window derives from this class and changes colours or single drawing steps; the two helper
    overloads of drawButtonText and drawComboBox are there for them.

    Only the message thread builds and uses look-and-feels. */
class TesselLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TesselLookAndFeel();
    ~TesselLookAndFeel() override;

    // The palette, shared by the whole program. Note that `white` is not pure white and `black`
    // is the same dark grey as `functionBox`. Inline, so that any static table of another file
    // that includes this header is built after them.
    inline static const juce::Colour lightgrey { 0xff6b6b6b };
    inline static const juce::Colour lightergrey { 0xff9e9e9e };
    inline static const juce::Colour lightestgrey { 0xffd5d5d5 };
    inline static const juce::Colour darkgrey { 0xff40403f };
    inline static const juce::Colour grey { 0xff575756 };
    inline static const juce::Colour sideBar { 0xff1e1e1e };
    inline static const juce::Colour presetView { 0xff2c2d2c };
    inline static const juce::Colour functionBox { 0xff333333 };
    inline static const juce::Colour brown { 0xffb07655 };
    inline static const juce::Colour white { 0xffe5e1e1 };
    inline static const juce::Colour black { 0xff333333 };
    inline static const juce::Colour basic_border { 0xff1e1e1e };
    inline static const juce::Colour basic_hover { 0xff4c4c4c };
    inline static const juce::Colour selected_border { 0xffb98a72 };

    /** The typeface made from the embedded bold font file; made once, on first use. */
    static juce::Typeface::Ptr getTypefaceBold();

    /** The typeface made from the embedded book (regular) font file; made once, on first use. */
    static juce::Typeface::Ptr getTypefaceBook();

    /** The bold typeface at 16 pixels, for emphasised text. Copy it to use another height. */
    juce::Font boldFont;

    /** The book typeface for the default sans-serif font name (fonts made without a typeface name),
        as the framework's default sans-serif typeface is, else the framework's choice. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;

    void drawMenuBarBackground (juce::Graphics&, int width, int height, bool isMouseOverBar,
                                juce::MenuBarComponent&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;

    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;

    int getSliderThumbRadius (juce::Slider&) override;

    /** The V4 alert, with its icon whole inside the column that the alert keeps free left of its text
        (the V4 look draws a bigger one that runs over the window's top and left edges). */
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;

    /** The width of the column left of an alert's text that holds its icon (the alert's own layout
        keeps it free), and the side of the icon in it. */
    static constexpr int alertIconColumn = 80, alertIconSize = 56;

    /** The mark drawn around the control that holds the keyboard focus (where a plug-in window marks
        it): a ring in `white`, around the tick box of a toggle button, else around the control. */
    std::unique_ptr<juce::FocusOutline> createFocusOutlineForComponent (juce::Component&) override;

    /** How wide a focus mark's ring is, and how far outside the marked area it starts. */
    static constexpr int focusMarkThickness = 2, focusMarkGap = 1;

    /** The part of a control that a focus mark surrounds, in the control's coordinates. */
    using MarkedArea = std::function<juce::Rectangle<int> (juce::Component&)>;

    /** A focus mark of the given colour: a ring focusMarkThickness wide, focusMarkGap outside the
        marked area (the control's bounds without one); where the control's parent leaves no room
        around it (a list that fills its parent), the ring runs along the parent's edges inside. */
    static std::unique_ptr<juce::FocusOutline> createFocusMark (juce::Colour colour, MarkedArea markedArea = {});

    /** How much of its colour a disabled button keeps: it is drawn faded. */
    static constexpr float disabledAlpha = 0.45f;

    /** Draws a text button's text in the given colour (faded while the button is disabled) and the
        text-button font, fitted into the button on at most two lines. sideIndents keeps the text off
        the left and right edges (less on an edge where the button is connected to a neighbour);
        verticalIndent keeps it min (4, 0.3 x height) off the top and bottom. */
    void drawButtonText (juce::Graphics&, juce::TextButton&, juce::Colour colour, juce::Justification,
                         bool sideIndents, bool verticalIndent);

    /** Draws a combo box's frame: sets the box's text colour to hoverTextColour while the mouse is
        over the box (or one of its children) and to textColour otherwise, draws its outline, and
        with drawMenuIcon a three-line menu icon at its left edge. */
    void drawComboBox (juce::Graphics&, juce::ComboBox&, juce::Colour hoverTextColour, juce::Colour textColour,
                       bool drawMenuIcon);

private:
    juce::Typeface::Ptr sansSerif;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TesselLookAndFeel)
};
