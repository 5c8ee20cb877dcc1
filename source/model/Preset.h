#pragma once

#include "model/Mapping.h"
#include "model/ModelNode.h"

#include <optional>
#include <vector>

namespace Model
{
/** One preset (a PRESET node): what a ring's gestures drive while it is selected, its plug-in and at
    most eight functions. */
class Preset : public Node
{
public:
    Preset() = default;
    explicit Preset (const juce::ValueTree& node);

    juce::String getId() const;

    /** The name shown for the preset (Util::getPresetName). */
    juce::String getDisplayName() const;

    /** True for a preset of a ring's stored bank: its name is kept as the ring stores it. */
    bool isHeldByRing() const;

    /** True for a preset the ring holds whose record could not be read (`unreadable`): it only keeps
        its place in the ring's bank. It is never selected, copied or written back to the ring, and
        saved copies leave it out; it can be deleted and moved. */
    bool isUnreadable() const;

    /** Renames the preset through the undo manager: a text is stored in `custom_preset_name` (cut to
        what the ring stores for a ring-held preset); an empty text removes it, so that the shown name
        falls back to the plug-in's. With an undo manager the rename is an undo step of its own, apart
        from what came before and from what follows (the click that ended the editing, say). */
    void setCustomName (const juce::String& name, juce::UndoManager* undoManager);

    /** Whether the preset's functions are listed below it in the sidebar (`mappings_visible_in_sidebar`). */
    bool areMappingsVisibleInSidebar() const;

    /** Writes `mappings_visible_in_sidebar` through the undo manager, only when it changes (an absent
        value reads false), so that showing a tree as it is stored writes nothing. */
    void setMappingsVisibleInSidebar (bool visible, juce::UndoManager* undoManager);

    /** The PLUGIN child, or an invalid tree. */
    juce::ValueTree getPlugin() const;

    /** The functions, in child order. */
    std::vector<Mapping> getMappings() const;
    int getNumMappings() const;

    /** The function at position i among the MAPPING children, or an invalid one. */
    Mapping getMapping (int index) const;

    /** True while another function fits (a preset holds at most eight). */
    bool canAddMapping() const;

    /** Appends a function through the undo manager; false (nothing added) when the preset is full or
        the node is not a MAPPING. */
    bool addMapping (const juce::ValueTree& mapping, juce::UndoManager* undoManager);

    /** The MIDI channel of the preset's messages, 0..15 (shown as 1..16): a stored value outside that
        range (a bank file from elsewhere) reads as the nearest channel, so it never spills into the
        kind nibble of a status byte. */
    int getMidiChannel() const;

    /** Writes the MIDI channel (0..15) through the undo manager. */
    void setMidiChannel (int channel, juce::UndoManager* undoManager);

    /** One of the optional MIDI bytes `midi_bank_msb`, `midi_bank_lsb` or `midi_program` (0..127):
        nothing when absent. Writing nothing removes the property; both go through the undo manager. */
    std::optional<int> getMidiByte (const juce::Identifier& property) const;
    void setMidiByte (const juce::Identifier& property, std::optional<int> value, juce::UndoManager* undoManager);

    /** `midi_learn`: the processor takes the next program and bank messages into the preset. The flag
        is switched without undo. */
    bool isLearningMidi() const;
    void toggleMidiLearn();

    /** The bank that holds the preset, or an invalid tree. */
    juce::ValueTree getBank() const { return tree.getParent(); }
};
} // namespace Model
