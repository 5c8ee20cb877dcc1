#pragma once

#include "common/zerra/CurvePoints.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The vibrato bar: a vertical bar whose half-length (0.1..0.5) shows the vibrato sensitivity and which
    is dragged up to lengthen it and down to shorten it; it bends sideways with the live vibrato value.
    It keeps its own points and reports edits through its callbacks. While it or a parent is disabled,
    the mouse does nothing. */
class VibratoCurve
    : public juce::Component
    , public juce::TooltipClient
{
public:
    VibratoCurve();
    ~VibratoCurve() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    juce::String getTooltip() override;

    /** The bar's half-length for a sensitivity, and the sensitivity for a half-length. */
    static float halfLengthFor (float sensitivity);
    static float sensitivityFor (float halfLength);

    std::function<void()> onChange, onDragStart, onDragEnd;

    /** P0 the bottom end, P2 the top end, P1 the bend point; P3 unused. */
    Curve::Points points;
    Curve::Points pointsAtMouseDown;

private:
    juce::Path path;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VibratoCurve)
};
