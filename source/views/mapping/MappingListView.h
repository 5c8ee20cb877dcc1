#pragma once

#include "views/mapping/MappingList.h"

/** The function grid in a scrolling viewport, as the main view places it; it is made anew for every
    node shown. */
class MappingListView : public juce::Component
{
public:
    MappingListView (const juce::ValueTree& node, juce::UndoManager& undoManager,
                     const std::optional<juce::StringArray>& parameterNames);
    ~MappingListView() override;

    void resized() override;

    MappingList list;
    juce::Viewport viewport;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MappingListView)
};
