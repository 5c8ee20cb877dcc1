#pragma once

#include "instruments/VeloraProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <map>
#include <memory>

/** The synthesizer's own editor: a fixed-size panel over a background picture with five titled
    sections ("Macro Oscillator", "Filter", "Envelope", "Reverb", "Arp") and one control per
    parameter, 19 sliders, two toggle buttons and two drop-down lists.

    The sliders and buttons are bound to their parameters by the framework's attachments; the lists
    write their parameter themselves. Whenever a parameter is written elsewhere (a gesture, a preset,
    a restored state) the processor triggers this editor's asynchronous update, which sets every
    control, the lists and the status button's text included, from the parameter values on the
    message thread.

    The keyboard focus goes to a control only when it is clicked or reached with Tab (the buttons
    and the lists; the sliders take none); a click anywhere else gives it to the editor, which
    passes every key on.

    Message thread only. */
class VeloraEditor
    : public juce::AudioProcessorEditor
    , public juce::AsyncUpdater
{
public:
    /** Flat rectangles in the application's palette, with the application's bold typeface. Set on
        the whole editor. */
    class LookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        LookAndFeel();
        ~LookAndFeel() override;

        /** A plain rectangle; half the alpha when the button or a parent is disabled, the contrasting
            colour while highlighted (0.05) or down (0.2). */
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        /** Nothing: an image button shows only its image. */
        void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool shouldDrawButtonAsHighlighted,
                                 bool shouldDrawButtonAsDown) override;

        /** A flat box in the list's background colour, without outline or arrow. */
        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                           int buttonW, int buttonH, juce::ComboBox&) override;

        void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

        /** A vertical slider: track, value bar from the thumb down, a centre tick and a thumb bar.
            Other styles are drawn as the base draws them. */
        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                               juce::Slider&) override;

        /** The mark around the control that holds the keyboard focus: a dark ring around the
            control, around the picture of an image button (the button draws nothing else). */
        std::unique_ptr<juce::FocusOutline> createFocusOutlineForComponent (juce::Component&) override;

        // The framework draws these texts with the default look-and-feel's typeface unless told
        // otherwise; they use the bold typeface as every other text of the editor.
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        juce::Font getPopupMenuFont() override;

        /** The application's bold typeface at the given height. */
        static juce::Font boldFont (float height);

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
    };

    /** The engine selector: a horizontal line with a pointer under it and the engine numbers above. */
    class EngineSelectLnf : public LookAndFeel
    {
    public:
        EngineSelectLnf() = default;
        ~EngineSelectLnf() override;

        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                               juce::Slider&) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EngineSelectLnf)
    };

    /** A slider with its caption and the attachment that binds it to its parameter. Destroyed
        attachment first, then caption, then slider. */
    struct SliderStuff
    {
        explicit SliderStuff (std::unique_ptr<juce::Slider> sliderToOwn, const juce::String& captionText = {});

        std::unique_ptr<juce::Slider> slider;
        juce::Label caption;
        std::unique_ptr<juce::SliderParameterAttachment> attachment;
    };

    /** A drop-down list and its caption. */
    struct ComboBoxStuff
    {
        explicit ComboBoxStuff (const juce::String& captionText);

        juce::ComboBox box;
        juce::Label caption;
    };

    /** A toggle button with its caption and the attachment that binds it to its parameter. */
    struct ButtonStuff
    {
        ButtonStuff (std::unique_ptr<juce::Button> buttonToOwn, const juce::String& captionText);

        std::unique_ptr<juce::Button> button;
        juce::Label caption;
        std::unique_ptr<juce::ButtonParameterAttachment> attachment;
    };

    /** The size the editor has when its background picture cannot be decoded; otherwise half the
        picture's pixel size, which is the same. */
    static constexpr int defaultWidth = 920, defaultHeight = 485;

    explicit VeloraEditor (VeloraProcessor& instrument);
    ~VeloraEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void handleAsyncUpdate() override;

    //==============================================================================
    /** The slider of a parameter, or null. */
    SliderStuff* getSlider (const juce::Identifier& parameter) const;
    /** The button of `arp_state` or `freeze`, or null. */
    ButtonStuff* getButton (const juce::Identifier& parameter) const;
    ComboBoxStuff& getModeList() noexcept { return mode; }
    ComboBoxStuff& getRangeList() noexcept { return range; }
    /** The section titles, in the order Macro Oscillator, Filter, Envelope, Reverb, Arp. */
    std::array<juce::Label*, 5> getTitles() noexcept
    {
        return { &macroOscillatorTitle, &filterTitle, &envelopeTitle, &reverbTitle, &arpTitle };
    }

private:
    void setUpList (ComboBoxStuff& list, const juce::Identifier& parameter, const juce::StringArray& items);
    void showListValue (ComboBoxStuff& list, const juce::Identifier& parameter);
    void showStatusText();
    float rawValue (const juce::Identifier& parameter) const;

    VeloraProcessor& velora;
    juce::Image background;
    LookAndFeel lookAndFeel;
    EngineSelectLnf engineSelectLookAndFeel;

    juce::Label macroOscillatorTitle;
    SliderStuff engineSelector, harmonics, timbre, morph, detune;
    juce::Label filterTitle;
    SliderStuff cutoff, resonance, drive;
    juce::Label envelopeTitle;
    SliderStuff attack, decay, sustain, release;
    juce::Label reverbTitle;
    SliderStuff send, size, reverbDecay, diffusion, depth, speed;
    ButtonStuff freeze;
    juce::Label arpTitle;
    ButtonStuff status;
    ComboBoxStuff mode, range;
    SliderStuff rate;

    std::map<juce::Identifier, SliderStuff*> sliders;
    std::map<juce::Identifier, ButtonStuff*> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeloraEditor)
};
