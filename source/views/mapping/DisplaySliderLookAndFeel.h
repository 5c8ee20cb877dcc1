#pragma once

#include "look/TesselLookAndFeel.h"

/** The look of the passive slider that shows the live output under the movement range: one brown dot
    of the thumb radius at the slider's position, and no track. */
class DisplaySliderLookAndFeel : public TesselLookAndFeel
{
public:
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                     float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                                     juce::Slider&) override;
};
