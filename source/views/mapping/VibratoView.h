#pragma once

#include "views/mapping/VibratoCurve.h"
#include "views/mapping/ViewBase.h"

/** The view of a vibrato function: the vibrato bar for its `sensitivity` and the live vibrato value.
    The direction button negates the sensitivity; a drag of the bar writes it again, never negative.
    Message thread only. */
class VibratoView : public ViewBase
{
public:
    VibratoView (juce::ValueTree mapping, juce::UndoManager& undoManager,
                 const std::optional<juce::StringArray>& parameterNames);
    ~VibratoView() override;

    void resized() override;
    void handleAsyncUpdate() override;

    VibratoCurve vibratoCurve;

private:
    std::vector<juce::Component*> getMutedControls() override;
    void functionPropertyChanged (const juce::Identifier&) override;
    void initCurve();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VibratoView)
};
