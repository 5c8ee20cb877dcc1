#pragma once

#include "platform/ThreadChecks.h"

#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace Model
{
/** Mirrors the children of one node, those of the types a subclass accepts, as an ordered list of
    objects: one object per child, always in the children's order.

    A new child gets its object at the child's own position (not at the end), a removed child's object
    goes, and a reorder of the children reorders the objects, all from the tree's own callbacks; so
    after any add, remove, move, undo or redo the list reads like the tree. The list owns its objects.

    A subclass says which children fit (isSuitableType), makes an object for a child (createObject)
    and may hear about objects that arrive, are about to go and change places. It calls rebuild() at
    the end of its constructor (the virtual functions are not ready before); the objects are deleted,
    the last first, when the list goes (without telling the subclass, which is gone by then) or on
    clear() (telling it).

    Message thread only: every change arrives through the tree's listener callbacks. */
template <typename ObjectType>
class ChildrenList : private juce::ValueTree::Listener
{
public:
    explicit ChildrenList (juce::ValueTree parentToMirror)
        : parentNode (std::move (parentToMirror))
    {
        parentNode.addListener (this);
    }

    ~ChildrenList() override
    {
        parentNode.removeListener (this);
        deleteAll (false);
    }

    /** The node whose children are mirrored. */
    const juce::ValueTree& getParent() const noexcept { return parentNode; }

    int size() const noexcept { return (int) entries.size(); }
    bool isEmpty() const noexcept { return entries.empty(); }

    /** The object at index i in child order, or null. */
    ObjectType* getObject (int i) const noexcept
    {
        return juce::isPositiveAndBelow (i, size()) ? entries[(size_t) i].object.get() : nullptr;
    }

    /** The child node the object at index i mirrors, or an invalid tree. */
    juce::ValueTree getTree (int i) const
    {
        return juce::isPositiveAndBelow (i, size()) ? entries[(size_t) i].tree : juce::ValueTree();
    }

    /** The object of a child, or null. */
    ObjectType* getObjectFor (const juce::ValueTree& child) const noexcept
    {
        const auto index = indexOf (child);
        return index >= 0 ? getObject (index) : nullptr;
    }

    /** The index of a child's object, or -1. */
    int indexOf (const juce::ValueTree& child) const noexcept
    {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].tree == child)
                return (int) i;

        return -1;
    }

    /** The index of an object, or -1. */
    int indexOf (const ObjectType* object) const noexcept
    {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].object.get() == object)
                return (int) i;

        return -1;
    }

    /** The objects in child order. */
    std::vector<ObjectType*> getObjects() const
    {
        std::vector<ObjectType*> objects;
        objects.reserve (entries.size());

        for (const auto& entry : entries)
            objects.push_back (entry.object.get());

        return objects;
    }

protected:
    /** True for the children that get an object. */
    virtual bool isSuitableType (const juce::ValueTree& child) const = 0;

    /** A new object for the child; null leaves the child without an object (and out of the list). */
    virtual std::unique_ptr<ObjectType> createObject (const juce::ValueTree& child) = 0;

    /** Called after an object joined the list at the index. */
    virtual void objectAdded (ObjectType& /*object*/, int /*index*/) {}

    /** Called before an object leaves the list and is deleted. */
    virtual void objectAboutToBeRemoved (ObjectType& /*object*/) {}

    /** Called after an object has left the list and was deleted. */
    virtual void objectRemoved() {}

    /** Called after the objects changed places (the children were reordered). */
    virtual void objectOrderChanged() {}

    /** Deletes every object and makes one for each suitable child again, in child order. Subclasses
        call it at the end of their constructor. */
    void rebuild()
    {
        TESSEL_ASSERT_MESSAGE_THREAD;
        deleteAll (true);

        for (const auto& child : parentNode)
            if (isSuitableType (child))
                insertFor (child);
    }

    /** Deletes every object, the last first, telling the subclass about each. */
    void clear() { deleteAll (true); }

    /** Makes a child's object again, in its place (for a child whose kind of object depends on a
        property that changed): the old object goes as on a removal, the new one comes as on an add. */
    void recreate (const juce::ValueTree& child)
    {
        TESSEL_ASSERT_MESSAGE_THREAD;

        if (const auto index = indexOf (child); index >= 0)
            removeAt (index);

        if (isSuitableType (child) && child.getParent() == parentNode)
            insertFor (child);
    }

private:
    struct Entry
    {
        juce::ValueTree tree;
        std::unique_ptr<ObjectType> object;
    };

    /** The list index at which a child's object belongs: the number of listed children before it. */
    int listIndexFor (const juce::ValueTree& child) const
    {
        const auto childIndex = parentNode.indexOf (child);
        int index = 0;

        for (const auto& entry : entries)
            if (parentNode.indexOf (entry.tree) < childIndex)
                ++index;

        return index;
    }

    void insertFor (const juce::ValueTree& child)
    {
        auto object = createObject (child);

        if (object == nullptr)
            return;

        const auto index = listIndexFor (child);
        auto& placed = *object;
        entries.insert (entries.begin() + index, Entry { child, std::move (object) });
        objectAdded (placed, index);
    }

    void removeAt (int index)
    {
        objectAboutToBeRemoved (*entries[(size_t) index].object);

        // Taken out of the list first, so that the object's destructor never finds itself listed.
        auto entry = std::move (entries[(size_t) index]);
        entries.erase (entries.begin() + index);
        entry.object.reset();
        objectRemoved();
    }

    void deleteAll (bool notify)
    {
        while (! entries.empty())
        {
            if (notify)
            {
                removeAt (size() - 1);
            }
            else
            {
                auto entry = std::move (entries.back());
                entries.pop_back();
            }
        }
    }

    void valueTreeChildAdded (juce::ValueTree& changedParent, juce::ValueTree& child) override
    {
        TESSEL_ASSERT_MESSAGE_THREAD;

        if (changedParent == parentNode && isSuitableType (child) && indexOf (child) < 0)
            insertFor (child);
    }

    void valueTreeChildRemoved (juce::ValueTree& changedParent, juce::ValueTree& child, int) override
    {
        TESSEL_ASSERT_MESSAGE_THREAD;

        if (changedParent != parentNode)
            return;

        if (const auto index = indexOf (child); index >= 0)
            removeAt (index);
    }

    void valueTreeChildOrderChanged (juce::ValueTree& changedParent, int, int) override
    {
        TESSEL_ASSERT_MESSAGE_THREAD;

        if (changedParent != parentNode)
            return;

        std::stable_sort (entries.begin(), entries.end(),
                          [this] (const Entry& a, const Entry& b)
                          { return parentNode.indexOf (a.tree) < parentNode.indexOf (b.tree); });
        objectOrderChanged();
    }

    void valueTreeRedirected (juce::ValueTree&) override { rebuild(); }

    juce::ValueTree parentNode;
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE (ChildrenList)
};
} // namespace Model
