#pragma once

#include "model/Mapping.h"
#include "views/mapping/DisplaySliderLookAndFeel.h"
#include "views/mapping/RotarySliderLookAndFeel.h"
#include "vocabulary/BezierMath.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The movement range editor of a movement function, the alternative to the curve editor: a slider
    whose two thumbs set the ends x0 and x3 of the mapping's curve and, in relative mode (the parent's
    `accumulative_movements` set when the slider is built), a third thumb that sets the centre of the
    movement. A passive slider on top shows the live output. Tilt is vertical, Pan and Roll horizontal;
    Roll is drawn as the upper half of a circle.

    Thumb positions are inputs in 0..1, as x in the curve's points; the centre is stored in
    `center_value` as the angle (input·pi - pi/2) of the input at which the curve reaches the output
    level that the centre thumb marks inside the range. Moving any thumb writes `points` and
    `center_value` through the undo manager; a change of `points` from elsewhere (the curve editor, an
    undo) re-centres `center_value` without undo, and a change of `center_value` from elsewhere (an
    undo) moves the centre thumb. The owning view sets the range thumbs to x0 and x3 after building the
    slider and whenever `points` change.

    Bound to its MAPPING node, which it does not own. Message thread only. */
class MovementSlider
    : public juce::Component
    , public juce::TooltipClient
    , private juce::ValueTree::Listener
{
public:
    MovementSlider (juce::ValueTree mapping, juce::UndoManager& undoManager);
    ~MovementSlider() override;

    void resized() override;
    juce::String getTooltip() override;

    /** The slider position that shows the curve's output for the input v (Util::mapDisplayValue over
        the mapping's points and curve type). */
    float mapDisplayValue (float v) const;

    /** The input in 0..1 at which the curve's output reaches the target, 0 when none does. */
    static float getBezierParam (float target, const Curve::Points& points, Zerra::CurveType type);

    juce::ValueTree state;
    /** The mapping property that changed last; chooses the tooltip during a drag. */
    juce::Identifier lastChangedProperty;

private:
    RotarySliderLookAndFeel rotaryLookAndFeel;
    DisplaySliderLookAndFeel displayLookAndFeel;

public:
    /** The two- or three-value slider the user moves. */
    juce::Slider rangeSlider;
    /** The passive slider with the live output, on top of the range slider. */
    juce::Slider displaySlider;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void rangeChanged();
    float getCentreThumb();

    Model::Mapping model; // reads and writes `state`
    juce::UndoManager& undoManager;
    bool relative = false; // a centre thumb: the parent's `accumulative_movements` when built
    bool writing = false;  // set while this slider writes the mapping

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MovementSlider)
};
