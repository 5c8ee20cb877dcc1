#pragma once

#include "views/mapping/BezierCurve.h"
#include "views/mapping/ExtendedComboBox.h"
#include "views/mapping/MovementSlider.h"
#include "views/mapping/ViewBase.h"

/** The view of a movement function (tilt, pan or roll): in its middle either the curve editor or the
    movement range slider (`curve_view_visible`), a curve-type selector, and the live movement value.
    Curve edits write `points` and `curve_type` through the undo manager; every change of them, from
    whatever road, is shown again. Message thread only. */
class MappingView : public ViewBase
{
public:
    MappingView (juce::ValueTree mapping, juce::UndoManager& undoManager,
                 const std::optional<juce::StringArray>& parameterNames);
    ~MappingView() override;

    void resized() override;

    /** Shows the live value now (what the asynchronous update does). */
    void handleAsyncUpdate() override;

    MovementSlider movementSlider;
    ExtendedComboBox curveTypeSelector;
    BezierCurve curve;

private:
    std::vector<juce::Component*> getMutedControls() override;
    void functionPropertyChanged (const juce::Identifier&) override;
    void loadPoints();
    void invertCurve();
    void curveTypeChanged (int type);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MappingView)
};
