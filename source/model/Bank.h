#pragma once

#include "model/ModelNode.h"
#include "model/Preset.h"

#include <vector>

namespace Model
{
/** A preset bank (PRESET_BANK): the application's bank, a ring's stored bank, or a bank file's root. */
class Bank : public Node
{
public:
    Bank() = default;
    explicit Bank (const juce::ValueTree& node);

    juce::String getName() const;

    std::vector<Preset> getPresets() const;
    int getNumPresets() const { return tree.getNumChildren(); }
    Preset getPreset (int index) const { return Preset (tree.getChild (index)); }
    int indexOf (const Preset& preset) const { return tree.indexOf (preset.getTree()); }

    /** The preset whose `id` equals `selected_id`, or an invalid one. */
    Preset getSelectedPreset() const;
    juce::String getSelectedId() const;

    /** Selects a preset by writing its id into `selected_id` (through the undo manager when given). */
    void select (const Preset& preset, juce::UndoManager* undoManager);

    /** A deep copy without the properties that only mean something while the program runs, as the
        schema marks them: the copy that is saved into the processor state and bank files. */
    juce::ValueTree createSavedCopy() const;
};

/** A deep copy of any tree without the properties the schema marks runtime-only on each node type. */
juce::ValueTree createSavedCopy (const juce::ValueTree& tree);
} // namespace Model
