#include "views/mapping/DisplaySliderLookAndFeel.h"

void DisplaySliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                 float sliderPos, float, float, juce::Slider::SliderStyle,
                                                 juce::Slider& slider)
{
    const auto radius = (float) getSliderThumbRadius (slider);
    const auto centre = slider.isHorizontal() ? juce::Point<float> (sliderPos, (float) y + (float) height / 2.0f)
                                              : juce::Point<float> ((float) x + (float) width / 2.0f, sliderPos);

    g.setColour (TesselLookAndFeel::brown);
    g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
}

void DisplaySliderLookAndFeel::drawLinearSliderBackground (juce::Graphics&, int, int, int, int, float, float, float,
                                                           juce::Slider::SliderStyle, juce::Slider&)
{
}
