#pragma once

#include "model/ChildrenList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <vector>

class MappingViewEmpty;

/** The grid of function views of one node: a preset of the application's bank, a preset of a ring's
    stored bank, or the output module (QUINTOR). One square view per MAPPING child, in child order (a
    function whose type has no view keeps its cell empty), then the add-function cell while the node has
    room for another function (eight, six for the output module).

    The grid follows the tree: functions added, removed, reordered or retyped by the user, by undo or by
    any other part of the program appear in place. A change of a function's `type` replaces the
    function by a new one of that type (keeping its choices) in one undoable step, on a later turn of
    the message loop; an undo or redo of such a change only brings the views in line. One output of the
    output module is held by one role of one function: the newest holder wins. Message thread only. */
class MappingList
    : public juce::Component
    , private juce::ValueTree::Listener
{
public:
    MappingList (const juce::ValueTree& node, juce::UndoManager& undoManager,
                 const std::optional<juce::StringArray>& parameterNames);
    ~MappingList() override;

    void resized() override;

    /** Builds every view again from the node. */
    void refreshChildren();

    /** The view of a function by its type (no view for a type outside 16..21). */
    std::unique_ptr<juce::Component> createView (const juce::ValueTree& mapping);

    /** The cells in grid order: one per function (null where its type has no view), then the
        add-function cell when present. */
    std::vector<juce::Component*> getViews() const;

    /** The add-function cell, or null. */
    MappingViewEmpty* getAddCell() const noexcept { return addCell.get(); }

    /** The largest number of functions the node holds. */
    int getPlaceholderLimit() const;

    /** Sets the area the grid is seen through and fits the grid's height to it. */
    void setVisibleArea (juce::Rectangle<int> area);

    /** The grid height for a visible area (width a, height b) and a number of cells. */
    static int heightFor (int visibleWidth, int visibleHeight, int numCells);

    juce::ValueTree node;

private:
    class Cells;
    friend class Cells;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;
    void valueTreeRedirected (juce::ValueTree&) override {}

    void changeType (juce::ValueTree mapping);
    void keepOneHolderPerOutput (const juce::ValueTree& changed, const juce::Identifier& property);
    void cellsChanged();
    void updateAddCell();
    void fitHeight();

    juce::UndoManager& undoManager;
    const std::optional<juce::StringArray> parameterNames;
    std::unique_ptr<Cells> cells;
    std::unique_ptr<MappingViewEmpty> addCell;
    juce::Rectangle<int> visibleArea;
    bool rebuilding = false; // set while the cells are built or dropped all at once

    JUCE_DECLARE_WEAK_REFERENCEABLE (MappingList)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MappingList)
};
