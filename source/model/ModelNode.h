#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

/** The typed face of the state tree. A model class wraps one node of one type and holds nothing else,
    so copying it is cheap and two wrappers of the same node agree by construction; a wrapper of a node
    of another type (or of no node) is invalid and reads every value as absent. Rules about the tree
    (which writes go through the undo manager, solo, one plug-in parameter per preset, what is saved)
    live here, once; views and the processor read and write through these classes. */
namespace Model
{
/** The undo manager a write should go through: none while the manager is itself undoing or redoing.
    A listener that writes in reaction to a change would otherwise add an action inside the undo or
    redo, which the undo manager refuses, and the write would be lost. */
inline juce::UndoManager* undoUnlessReplaying (juce::UndoManager* undoManager) noexcept
{
    return undoManager != nullptr && undoManager->isPerformingUndoRedo() ? nullptr : undoManager;
}

/** Base of the wrappers: the node, valid only when it has the wrapper's type. */
class Node
{
public:
    bool isValid() const noexcept { return tree.isValid(); }
    explicit operator bool() const noexcept { return isValid(); }

    const juce::ValueTree& getTree() const noexcept { return tree; }

    friend bool operator== (const Node& a, const Node& b) noexcept { return a.tree == b.tree; }
    friend bool operator!= (const Node& a, const Node& b) noexcept { return a.tree != b.tree; }

protected:
    Node() = default;
    Node (const juce::ValueTree& node, const juce::Identifier& type)
        : tree (node.hasType (type) ? node : juce::ValueTree())
    {
    }

    /** The children of the given type, in child order, each in its wrapper. */
    template <typename Wrapper>
    std::vector<Wrapper> childrenOfType (const juce::Identifier& type) const
    {
        std::vector<Wrapper> children;

        for (const auto& child : tree)
            if (child.hasType (type))
                children.emplace_back (child);

        return children;
    }

    juce::ValueTree tree;
};
} // namespace Model
