#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The tap sensitivity circle: its radius (0.2..1.0 of the largest) is the ring's tap sensitivity
    (0..1), dragged up to enlarge and down to shrink; each detected tap lights its inner rings, which
    fade out. It keeps its own radius and reports edits through its callbacks. While it or a parent is
    disabled, the mouse does nothing. */
class TapCircle
    : public juce::Component
    , public juce::TooltipClient
{
public:
    static constexpr float RadiusMin = 0.2f;
    static constexpr float RadiusMax = 1.0f;

    TapCircle();
    ~TapCircle() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    juce::String getTooltip() override;

    static float radiusFor (float sensitivity) { return sensitivity * 0.8f + 0.2f; }
    static float sensitivityFor (float radius) { return (radius - 0.2f) / 0.8f; }

    std::function<void()> onChange, onMouseDown, onMouseUp;

    float radius = 0.6f;
    /** The live tap level, 0..1. */
    float level = 0.0f;

private:
    float dragStartRadius = 0.6f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapCircle)
};
