#pragma once

#include "model/ModelNode.h"

namespace Model
{
/** The node the header bar and the function grid edit: an application PRESET, a PRESET stored in a
    ring (inside the PRESET_BANK of a ZERRA node) or a ring's output-module configuration (QUINTOR).
    Any other node, or none, is of kind `none`. */
class EditedNode : public Node
{
public:
    enum class Kind
    {
        none,
        applicationPreset,
        ringPreset,
        outputModule
    };

    EditedNode() = default;
    explicit EditedNode (const juce::ValueTree& node);

    Kind getKind() const noexcept { return kind; }
    bool isPreset() const noexcept { return kind == Kind::applicationPreset || kind == Kind::ringPreset; }

    /** True for the nodes a ring holds: its stored presets and its output-module configuration. */
    bool isHeldByRing() const noexcept { return kind == Kind::ringPreset || kind == Kind::outputModule; }

    /** The preset's place in its bank counted from 1; 0 for a preset without a bank or another node. */
    int getNumber() const;

    /** Writes a preset's own name through the undo manager; an empty name removes it, so that the
        plug-in's name (or the default) shows again. Nothing for other nodes. */
    void setCustomName (const juce::String& name, juce::UndoManager* undoManager);

    /** `accumulative_movements`: movements add up (relative) instead of following the ring (absolute). */
    bool isRelative() const;
    void setRelative (bool relative, juce::UndoManager* undoManager);

    /** `active_by_default` and `open_by_default` (the latter only means something for presets). */
    bool isActiveByDefault() const;
    void setActiveByDefault (bool active, juce::UndoManager* undoManager);
    bool opensPluginByDefault() const;
    void setOpensPluginByDefault (bool open, juce::UndoManager* undoManager);

    /** Replaces the output-module node's properties and children by those of the given node, through
        the undo manager. Nothing for other kinds. */
    void replaceContent (const juce::ValueTree& replacement, juce::UndoManager* undoManager);

    /** Replaces the whole bank that holds this ring preset by the given bank: the old bank leaves the
        ring node and the new one is appended to it, both through the undo manager (one undo step
        while no transaction is begun between them). False, and nothing written, when this is no ring
        preset in a bank under a ring. */
    bool replaceRingBank (const juce::ValueTree& newBank, juce::UndoManager* undoManager);

private:
    Kind kind = Kind::none;
};
} // namespace Model
