#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Events through which state-tree changes reach a machine. A listener raises them from its
    callbacks before its own handling; the references are valid only while the event is processed,
    so a guard or action that needs a value later copies it. */
namespace fsm::events
{
struct property_changed
{
    juce::ValueTree& tree;
    const juce::Identifier& property;
};

struct child_added
{
    juce::ValueTree& parent;
    juce::ValueTree& child;
};
} // namespace fsm::events
