#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** Small free functions that read the state tree, the SVG loader, and `message`, the one way a bare
    command node is sent. None keeps state, writes through an undo manager or takes a lock; all run on
    the message thread. */
namespace Util
{
/** True when a strict ancestor (parent, its parent, ... up to the root) has the type. The tree's own
    type does not count; a root or an invalid tree gives false. */
bool hasParentOfType (const juce::ValueTree& tree, const juce::Identifier& type);

/** The nearest strict ancestor of the type, or an invalid tree. */
juce::ValueTree getParentWithType (const juce::ValueTree& tree, const juce::Identifier& type);

/** The direct children of the type, in child order; empty when none match or the tree is invalid. */
std::vector<juce::ValueTree> getChildrenWithType (const juce::ValueTree& tree, const juce::Identifier& type);

/** The name shown for a preset: "Unreadable preset" for a ring's preset that could not be read
    (`unreadable`), else `custom_preset_name` when present (even when empty), else the `name` of the
    first PLUGIN child, else "New Preset". */
juce::String getPresetName (const juce::ValueTree& preset);

/** True when the preset has a parent whose `selected_id` text equals the preset's `id` text. */
bool isSelectedPreset (const juce::ValueTree& preset);

/** True when another child of the mapping's parent (compared by identity) has `solo` true. */
bool siblingIsSolo (const juce::ValueTree& mapping);

/** Builds a drawable from the text of an SVG document (one character per byte, so bytes above 0x7f
    read as U+0080..U+00FF).

    Never null: a text that is not a well-formed SVG document (empty, unreadable, not XML, or whose
    document element is not `svg`) gives an empty drawable and a log line. Callers recolour the result
    and hand it to buttons at once, so an empty drawable keeps them safe where a null one would crash. */
std::unique_ptr<juce::Drawable> loadSVG (const char* svgText);

/** The same for a text already held as a string (the icon tables hold their files' texts so). */
std::unique_ptr<juce::Drawable> loadSVG (const juce::String& svgText);
} // namespace Util

/** Sends a bare command: appends a new, empty node of the type as the parent's last child and removes
    it again, both without undo, so that the listeners of the parent and its ancestors see it in their
    child-added callback. An invalid parent notifies nobody. When a listener has already removed the
    node, nothing more is removed; afterwards the parent has the same children as before. */
void message (juce::ValueTree parent, const juce::Identifier& type);
