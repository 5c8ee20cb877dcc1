#pragma once

#include "views/mapping/QuintorOutput.h"
#include "views/mapping/ViewBase.h"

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

/** The view of a tap function: the tap sensitivity circle, the live tap level and, for the output
    module, the output of the tap's velocity.

    The tap sensitivity is a setting of the ring, mirrored in the function: an edit of the circle writes
    the function's `tap_sensitivity` and the driving ring's, in one undo step, and tap functions of the
    selected preset on the same ring keep one sensitivity. A function of a ring's stored preset edits
    that preset's `tap_sensitivity`. Building the view writes nothing. Mirroring writes made while the
    undo manager undoes or redoes go without undo. Message thread only. */
class TapView
    : public ViewBase
    , private juce::Timer
{
public:
    TapView (juce::ValueTree mapping, juce::UndoManager& undoManager,
             const std::optional<juce::StringArray>& parameterNames);
    ~TapView() override;

    void resized() override;
    void handleAsyncUpdate() override;

    /** The node whose `tap_sensitivity` the circle edits: the function, or its ring-stored preset. */
    juce::ValueTree getSensitivityNode() const { return sensitivityNode; }

    juce::ValueTree parentNode;
    juce::ToggleButton velocityToggle { "Velocity sensitive" };
    TapCircle circle;
    QuintorOutput tapVelocityOutput;

private:
    std::vector<juce::Component*> getMutedControls() override { return { &circle }; }
    void functionPropertyChanged (const juce::Identifier&) override;
    void otherPropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void timerCallback() override;
    void mirrorToRing();

    juce::ValueTree sensitivityNode;
    float levelStep = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapView)
};
