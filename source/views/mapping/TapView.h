#pragma once

#include "views/mapping/QuintorOutput.h"
#include "views/mapping/TapCircle.h"
#include "views/mapping/ViewBase.h"

/** The view of a tap function: the tap sensitivity circle, the live tap level and, for the output
    module, the output of the tap's velocity.

    The circle shows and edits the function's `tap_sensitivity`, which is what the ring taps with while
    the preset is current (the slot push sends it, whether or not this view was built). An edit also
    writes the driving ring's own setting, in the same undo step, and tap functions of the selected
    preset on the same ring keep one sensitivity. A function of a ring's stored preset edits that
    preset's `tap_sensitivity`. Building the view writes nothing. Mirroring writes made while the undo
    manager undoes or redoes go without undo. Message thread only. */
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
