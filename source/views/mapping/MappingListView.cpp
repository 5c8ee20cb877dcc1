#include "views/mapping/MappingListView.h"

MappingListView::MappingListView (const juce::ValueTree& node, juce::UndoManager& undoManager,
                                  const std::optional<juce::StringArray>& parameterNames)
    : list (node, undoManager, parameterNames)
{
    addAndMakeVisible (viewport);
    viewport.setViewedComponent (&list, false);
    viewport.setScrollBarsShown (true, false); // the grid always fits the width; it scrolls down
}

MappingListView::~MappingListView() = default;

void MappingListView::resized()
{
    viewport.setBounds (getLocalBounds());

    if (viewport.getViewedComponent() == &list)
    {
        // The visible area is the whole view: the scroll bars lie over the grid.
        list.setVisibleArea ({ 0, 0, juce::jmax (0, getWidth()), juce::jmax (0, getHeight()) });
    }
}
