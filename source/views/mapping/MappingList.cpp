#include "views/mapping/MappingList.h"

#include "model/Mapping.h"
#include "model/ModelNode.h"
#include "model/NewMapping.h"
#include "platform/ThreadChecks.h"
#include "views/mapping/ClickView.h"
#include "views/mapping/MappingView.h"
#include "views/mapping/MappingViewEmpty.h"
#include "views/mapping/TapView.h"
#include "views/mapping/VibratoView.h"
#include "vocabulary/Identifiers.h"
#include "vocabulary/Schema.h"
#include "vocabulary/TreeHelpers.h"

#include <cmath>

namespace
{
constexpr int cellPitch = 270;
constexpr int cellSize = 260;
constexpr int outputModuleLimit = 6;

// The cell of a function whose type has no view: it takes its place in the grid and shows nothing.
class BlankCell final : public juce::Component
{
};

// Properties a type change carries over to the new function, in this order.
const juce::Identifier* const keptProperties[] = {
    &ID::parameter_id, &ID::quintor_output_id, &ID::parameter_name, &ID::zerra_id,         &ID::custom_mapping_name,
    &ID::mute,         &ID::solo,              &ID::aux_midi,       &ID::curve_view_visible, &ID::curve_type,
};
} // namespace

/** One cell per MAPPING child, in child order, kept so by the children list. */
class MappingList::Cells final : public Model::ChildrenList<juce::Component>
{
public:
    explicit Cells (MappingList& owner)
        : Model::ChildrenList<juce::Component> (owner.node)
        , grid (owner)
    {
        rebuild();
    }

    ~Cells() override = default;

    using Model::ChildrenList<juce::Component>::rebuild;
    using Model::ChildrenList<juce::Component>::recreate;

private:
    bool isSuitableType (const juce::ValueTree& child) const override { return child.hasType (ID::MAPPING); }

    std::unique_ptr<juce::Component> createObject (const juce::ValueTree& child) override
    {
        if (auto view = grid.createView (child))
            return view;

        return std::make_unique<BlankCell>();
    }

    void objectAdded (juce::Component& cell, int) override
    {
        if (dynamic_cast<BlankCell*> (&cell) == nullptr)
            grid.addAndMakeVisible (cell);

        grid.cellsChanged();
    }

    void objectAboutToBeRemoved (juce::Component& cell) override { grid.removeChildComponent (&cell); }

    void objectRemoved() override { grid.cellsChanged(); }

    void objectOrderChanged() override { grid.resized(); }

    MappingList& grid;
};

//==============================================================================
MappingList::MappingList (const juce::ValueTree& shownNode, juce::UndoManager& undo,
                          const std::optional<juce::StringArray>& names)
    : node (shownNode)
    , undoManager (undo)
    , parameterNames (names)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    refreshChildren();
    node.addListener (this);
}

MappingList::~MappingList()
{
    node.removeListener (this);
    rebuilding = true;
    cells.reset();
    addCell.reset();
}

void MappingList::cellsChanged()
{
    if (rebuilding)
        return;

    updateAddCell();
    fitHeight();
}

int MappingList::getPlaceholderLimit() const
{
    return node.hasType (ID::QUINTOR) ? outputModuleLimit : Schema::maxMappingsPerPreset;
}

std::unique_ptr<juce::Component> MappingList::createView (const juce::ValueTree& mapping)
{
    std::unique_ptr<juce::Component> view;

    switch (static_cast<int> (mapping[ID::type]))
    {
        case 16:
        case 17:
        case 18:
            view = std::make_unique<MappingView> (mapping, undoManager, parameterNames);
            break;
        case 19:
            view = std::make_unique<VibratoView> (mapping, undoManager, parameterNames);
            break;
        case 20:
            view = std::make_unique<TapView> (mapping, undoManager, parameterNames);
            break;
        case 21:
            view = std::make_unique<ClickView> (mapping, undoManager, parameterNames);
            break;
        default:
            return nullptr;
    }

    view->setComponentID (mapping[ID::id].toString());
    return view;
}

void MappingList::refreshChildren()
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    {
        const juce::ScopedValueSetter<bool> quiet (rebuilding, true);

        if (addCell != nullptr)
        {
            removeChildComponent (addCell.get());
            addCell.reset();
        }

        if (cells == nullptr)
            cells = std::make_unique<Cells> (*this);
        else
            cells->rebuild();
    }

    updateAddCell();
    fitHeight();
}

std::vector<juce::Component*> MappingList::getViews() const
{
    std::vector<juce::Component*> views;

    if (cells != nullptr)
        for (auto* cell : cells->getObjects())
            views.push_back (dynamic_cast<BlankCell*> (cell) != nullptr ? nullptr : cell);

    if (addCell != nullptr)
        views.push_back (addCell.get());

    return views;
}

void MappingList::updateAddCell()
{
    if (cells == nullptr)
        return;

    const auto hasRoom = (int) Util::getChildrenWithType (node, ID::MAPPING).size() < getPlaceholderLimit();

    if (hasRoom && addCell == nullptr)
    {
        addCell = std::make_unique<MappingViewEmpty> (node, undoManager);
        addAndMakeVisible (*addCell);
    }
    else if (! hasRoom && addCell != nullptr)
    {
        removeChildComponent (addCell.get());
        addCell.reset();
    }
    else if (addCell != nullptr)
    {
        addCell->toFront (false); // stays the last child, after a view added before it
    }
}

int MappingList::heightFor (int a, int b, int numCells)
{
    if (a <= 0)
        return b;

    const auto columns = a / cellSize;
    auto rows = columns > 0 ? (int) std::ceil ((float) numCells / (float) columns) : 2;
    rows = juce::jmax (2, rows);
    return juce::jmax (rows * cellPitch, b);
}

void MappingList::setVisibleArea (juce::Rectangle<int> area)
{
    visibleArea = area;
    fitHeight();
}

void MappingList::fitHeight()
{
    const auto height = heightFor (visibleArea.getWidth(), visibleArea.getHeight(), (int) getViews().size());
    setBounds (getX(), getY(), visibleArea.getWidth(), height);
    resized();
}

void MappingList::resized()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.flexWrap = juce::FlexBox::Wrap::wrap;
    box.alignContent = juce::FlexBox::AlignContent::flexStart;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    box.justifyContent = juce::FlexBox::JustifyContent::flexStart;

    for (auto* view : getViews())
    {
        juce::FlexItem item;

        if (view != nullptr)
            item = juce::FlexItem (*view);

        item = item.withMinWidth ((float) cellSize)
                   .withMaxWidth ((float) cellSize)
                   .withMinHeight ((float) cellSize)
                   .withMaxHeight ((float) cellSize)
                   .withFlex (1.0f, 0.0f)
                   .withMargin (5.0f);
        box.items.add (item);
    }

    box.performLayout (juce::Rectangle<int> (0, 0, getWidth(), getHeight()));
}

void MappingList::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    // The cells follow the order by themselves (the children list); nothing to build again.
    if (parent == node)
        resized();
}

void MappingList::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    if (tree == node && property == ID::accumulative_movements)
    {
        refreshChildren();
        return;
    }

    if (! tree.hasType (ID::MAPPING) || tree.getParent() != node)
        return;

    if (property == ID::type)
    {
        if (undoManager.isPerformingUndoRedo())
        {
            // Undo or redo puts back the very functions that went with the type; only the view follows.
            if (cells != nullptr)
                cells->recreate (tree);

            return;
        }

        const auto id = tree[ID::id].toString();

        for (auto* view : getViews())
        {
            if (view != nullptr && view->getComponentID() == id)
            {
                juce::MessageManager::callAsync (
                    [safe = juce::WeakReference<MappingList> (this), mapping = tree]
                    {
                        if (safe != nullptr)
                            safe->changeType (mapping);
                    });
                return;
            }
        }

        // A function without a view (a type outside 16..21) given a type: it may have one now.
        if (cells != nullptr)
            cells->recreate (tree);
    }
    else if (property == ID::solo)
    {
        juce::MessageManager::callAsync (
            [safe = juce::WeakReference<MappingList> (this)]
            {
                if (safe != nullptr)
                    safe->refreshChildren();
            });
    }
    else if (property == ID::quintor_output_id || property == ID::tap_velocity_output_id)
    {
        keepOneHolderPerOutput (tree, property);
    }
}

void MappingList::changeType (juce::ValueTree mapping)
{
    auto parent = mapping.getParent();

    if (parent != node)
        return;

    const auto index = parent.indexOf (mapping);
    const auto type = static_cast<int> (mapping[ID::type]);
    auto replacement = Helpers::createNewMapping (type);

    if (! replacement.isValid())
    {
        // No function of that type can be made (a type outside 16..21): the function stays as it is,
        // in an empty cell.
        if (cells != nullptr)
            cells->recreate (mapping);

        return;
    }

    for (const auto* property : keptProperties)
        if (mapping.hasProperty (*property))
            replacement.setProperty (*property, mapping[*property], nullptr);

    // A curve survives a change among tilt, pan and roll (the old view tells what the function was);
    // one that comes from another gesture gets the default of its new type.
    auto* oldView = cells != nullptr ? cells->getObjectFor (mapping) : nullptr;

    if (type >= 16 && type <= 18 && mapping.hasProperty (ID::points) && dynamic_cast<MappingView*> (oldView) != nullptr)
        replacement.setProperty (ID::points, mapping[ID::points], nullptr);

    parent.addChild (replacement, index, &undoManager);
    parent.removeChild (index + 1, &undoManager);
}

void MappingList::keepOneHolderPerOutput (const juce::ValueTree& changed, const juce::Identifier& property)
{
    // Undo and redo restore every holder as it was; taking an output away frees it and takes nothing.
    if (undoManager.isPerformingUndoRedo() || ! changed.hasProperty (property))
        return;

    for (auto child : node)
    {
        if (! child.hasType (ID::MAPPING))
            continue;

        for (const auto* role : { &ID::quintor_output_id, &ID::tap_velocity_output_id })
        {
            const auto value = changed[property];

            if (child.hasProperty (*role) && child[*role] == value && (child != changed || *role != property))
                child.removeProperty (*role, &undoManager);
        }
    }
}
