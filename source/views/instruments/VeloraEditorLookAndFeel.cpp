#include "look/TesselLookAndFeel.h"
#include "views/instruments/VeloraEditor.h"

#include <cmath>

namespace
{
// The engine numbers hang from the top of the selector, above its line: a quarter of the selector's
// height is less than any legible text, and text centred on it would lose its top to the edge.
constexpr float numberHeight = 9.0f;
} // namespace

VeloraEditor::LookAndFeel::LookAndFeel()
{
    setColour (juce::Slider::thumbColourId, TesselLookAndFeel::black);
    setColour (juce::Slider::backgroundColourId, TesselLookAndFeel::white);
    setColour (juce::Slider::trackColourId, TesselLookAndFeel::brown);
    setColour (juce::Label::textColourId, TesselLookAndFeel::black);
    setColour (juce::ComboBox::textColourId, TesselLookAndFeel::white);
    setColour (juce::ComboBox::backgroundColourId, TesselLookAndFeel::brown);
    setColour (juce::ComboBox::outlineColourId, TesselLookAndFeel::brown);
    setColour (juce::PopupMenu::backgroundColourId, TesselLookAndFeel::grey);
    setColour (juce::TextButton::textColourOffId, TesselLookAndFeel::white);
    setColour (juce::TextButton::textColourOnId, TesselLookAndFeel::white);
    setColour (juce::TextButton::buttonColourId, TesselLookAndFeel::lightergrey);
    setColour (juce::TextButton::buttonOnColourId, TesselLookAndFeel::brown);

    setDefaultSansSerifTypeface (TesselLookAndFeel::getTypefaceBold());
}

VeloraEditor::LookAndFeel::~LookAndFeel() = default;

juce::Font VeloraEditor::LookAndFeel::boldFont (float height)
{
    return juce::Font (TesselLookAndFeel::getTypefaceBold()).withHeight (height);
}

void VeloraEditor::LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                      const juce::Colour& backgroundColour,
                                                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // isEnabled() is false when the button or any of its parents is disabled.
    const auto alphaFactor = button.isEnabled() ? 1.0f : 0.5f;
    // Nearest integer, ties to even (the default rounding mode).
    const auto alpha = juce::jmin (255.0f, std::nearbyint ((float) backgroundColour.getAlpha() * alphaFactor));
    auto colour = backgroundColour.withAlpha ((juce::uint8) alpha);

    if (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown)
        colour = colour.contrasting (shouldDrawButtonAsDown ? 0.2f : 0.05f);

    g.setColour (colour);
    g.fillRect (0, 0, button.getWidth(), button.getHeight());
}

void VeloraEditor::LookAndFeel::drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool, bool) {}

void VeloraEditor::LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                              juce::ComboBox& box)
{
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRect (0, 0, width, height);
}

void VeloraEditor::LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (1, 1, box.getWidth() - 2, box.getHeight() - 2);
    label.setFont (boldFont (12.0f));
}

void VeloraEditor::LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                  float sliderPos, float minSliderPos, float maxSliderPos,
                                                  juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (slider.getSliderStyle() != juce::Slider::LinearVertical)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                slider);
        return;
    }

    const auto cx = (float) x + (float) width / 2.0f;
    const auto cy = (float) y + (float) height / 2.0f;
    const auto t = juce::jmin (0.25f * (float) width, 7.0f);
    const auto left = cx - t / 2.0f;

    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.fillRect (left, (float) y, t, (float) height);

    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.fillRect (left, sliderPos, t, (float) (y + height) - sliderPos);

    g.setColour (TesselLookAndFeel::black);
    g.fillRect (cx + 0.75f * t, cy - 0.5f, 4.0f, 1.0f);

    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillRect (left, sliderPos - 1.5f, t, 3.0f);
}

std::unique_ptr<juce::FocusOutline> VeloraEditor::LookAndFeel::createFocusOutlineForComponent (juce::Component& control)
{
    if (dynamic_cast<juce::DrawableButton*> (&control) == nullptr)
        return TesselLookAndFeel::createFocusMark (TesselLookAndFeel::black);

    return TesselLookAndFeel::createFocusMark (TesselLookAndFeel::black, [] (juce::Component& c)
    {
        const auto* image = static_cast<juce::DrawableButton&> (c).getCurrentImage();
        return image != nullptr ? image->getBoundsInParent() : c.getLocalBounds();
    });
}

juce::Font VeloraEditor::LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return boldFont (juce::jmin (16.0f, (float) buttonHeight * 0.6f));
}

juce::Font VeloraEditor::LookAndFeel::getPopupMenuFont() { return boldFont (17.0f); }

//==============================================================================
VeloraEditor::EngineSelectLnf::~EngineSelectLnf() = default;

void VeloraEditor::EngineSelectLnf::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                      float sliderPos, float, float, juce::Slider::SliderStyle,
                                                      juce::Slider& slider)
{
    const auto cy = (float) y + (float) height / 2.0f;

    g.setColour (TesselLookAndFeel::black);
    g.drawLine ((float) x, cy, (float) (x + width), cy, 1.0f);

    juce::Path pointer;
    pointer.addTriangle (sliderPos, cy + 4.0f, sliderPos + 3.5f, cy + 11.0f, sliderPos - 3.5f, cy + 11.0f);
    g.fillPath (pointer);

    // One number per engine, counted from 0, centred over where the pointer stands for it. A range
    // without span has no positions to spread them over, and shows none.
    const auto span = slider.getMaximum() - slider.getMinimum();

    if (! (span > 0.0))
        return;

    const auto step = (float) width / (float) span;
    g.setFont (boldFont (numberHeight));

    for (int n = 0; n <= (int) span; ++n)
        g.drawText (juce::String (n),
                    juce::Rectangle<float> ((float) x + (float) n * step - step / 2.0f, (float) y, step,
                                            0.25f * (float) height),
                    juce::Justification::centredTop, true);
}
