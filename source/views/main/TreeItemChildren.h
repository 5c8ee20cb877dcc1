#pragma once

#include "model/ChildrenList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

namespace MainViews
{
/** What TreeItemChildren keeps per child: the sub-item made for it, which the tree item owns. */
struct SubItemHandle
{
    juce::TreeViewItem* item = nullptr;
};

/** Mirrors the children of a node as the sub-items of a tree item, through Model::ChildrenList: a new
    child gets its sub-item at its own position, a removed child's sub-item goes, and a reorder of the
    children reorders the sub-items. The tree item owns its sub-items, as the framework wants; the list
    holds only handles to them. Destroying this object removes (and deletes) the sub-items it made.

    Message thread only. */
class TreeItemChildren final : private Model::ChildrenList<SubItemHandle>
{
public:
    /** Makes the sub-item for a child, or null for a child that gets none. */
    using Factory = std::function<std::unique_ptr<juce::TreeViewItem> (const juce::ValueTree& child)>;

    /** Called after a sub-item joined the tree item (to set its selection and openness). */
    using Added = std::function<void (juce::TreeViewItem& item, const juce::ValueTree& child)>;

    TreeItemChildren (juce::TreeViewItem& ownerItem, juce::ValueTree parent, Factory factory, Added added = {})
        : ChildrenList (std::move (parent)),
          owner (ownerItem),
          make (std::move (factory)),
          onAdded (std::move (added))
    {
        rebuild();
    }

    ~TreeItemChildren() override { owner.clearSubItems(); }

    using ChildrenList::getParent;
    using ChildrenList::size;

    /** The sub-item made for a child, or null. */
    juce::TreeViewItem* getItemFor (const juce::ValueTree& child) const
    {
        const auto* handle = getObjectFor (child);
        return handle != nullptr ? handle->item : nullptr;
    }

private:
    bool isSuitableType (const juce::ValueTree&) const override { return true; }

    std::unique_ptr<SubItemHandle> createObject (const juce::ValueTree& child) override
    {
        auto item = make (child);

        if (item == nullptr)
            return nullptr;

        auto handle = std::make_unique<SubItemHandle>();
        handle->item = item.release(); // owned by the tree item from objectAdded on
        return handle;
    }

    void objectAdded (SubItemHandle& handle, int index) override
    {
        owner.addSubItem (handle.item, index);

        if (onAdded)
            onAdded (*handle.item, getTree (index));
    }

    void objectAboutToBeRemoved (SubItemHandle& handle) override
    {
        for (int i = owner.getNumSubItems(); --i >= 0;)
            if (owner.getSubItem (i) == handle.item)
                owner.removeSubItem (i, true);

        handle.item = nullptr;
    }

    void objectOrderChanged() override
    {
        struct ByListOrder
        {
            std::map<const juce::TreeViewItem*, int> rank;

            int compareElements (const juce::TreeViewItem* a, const juce::TreeViewItem* b) const
            {
                return rank.at (a) - rank.at (b);
            }
        } comparator;

        const auto handles = getObjects();

        for (size_t i = 0; i < handles.size(); ++i)
            comparator.rank[handles[i]->item] = (int) i;

        owner.sortSubItems (comparator);
        owner.treeHasChanged(); // sorting alone leaves the rows where they were
    }

    juce::TreeViewItem& owner;
    Factory make;
    Added onAdded;
};
} // namespace MainViews
