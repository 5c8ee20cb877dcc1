#pragma once

#include "look/TesselLookAndFeel.h"

/** The Roll movement's slider look: the linear slider bent into the upper half of a circle, its left
    end at -90 degrees and its right end at +90 degrees (clockwise from twelve o'clock).

    Two- and three-value sliders draw the selected range in the track colour and the rest of the half
    circle in the background colour, with a white tick pointing at each range end from outside; a
    three-value slider adds a bar for its centre in the thumb colour. Any other style (the passive
    display slider) draws one dot of the thumb radius on the circle. */
class RotarySliderLookAndFeel : public TesselLookAndFeel
{
public:
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    /** The half circle's geometry for a slider area, and the angle at which a horizontal slider
        position lies on it. */
    struct Geometry
    {
        float cx, cy;    // centre
        float radius;    // outer radius, where the ticks sit
        float lineWidth; // width of the arcs
        float arcRadius; // radius of the arcs' centre line
        float gap;       // angle left free at each range end

        Geometry (int x, int width, int height);

        /** acos ((cx - p) / radius) - pi/2; a position beyond the ends takes the nearer end. */
        float angleAt (float position) const;
    };
};
