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

    /** True for a ring's stored bank (a bank under a ZERRA node). */
    bool isHeldByRing() const;

    /** The name of the ring that holds the bank, "this ring" when it has none. */
    juce::String getRingName() const;

    /** How many more presets fit: no limit (INT_MAX) outside a ring. A ring's stored bank has twelve
        places, taken by the presets it shows and by those the ring holds that it does not show
        (`unread_presets`, which the ring's bank loader keeps: presets still to be read, presets whose
        reading was given up, and all twelve places before the ring has said how many it holds). */
    int getFreePlaces() const;

    /** What the ring's bank loader says of a ring's stored bank (nothing outside a ring): whether the
        ring has said how many presets it holds, how many places its presets take that the bank does
        not show (`unread_presets`), and whether they are being read now. */
    bool isPresetCountKnown() const;
    int getUnshownPresets() const;
    bool isBeingRead() const;
    /** The ring has not said how many presets it holds after every round of asking, and is not asked
        again until it is connected again (`preset_count_given_up`). */
    bool isPresetCountGivenUp() const;
    /** What the user is told once when the ring's count is given up: what it means and what to do. */
    juce::String describeCountGivenUp() const;

    /** Asks the ring's bank loader for what the ring has not told yet, its count or its presets not
        read, at once (`read_requested`, without undo): an add wants their places. Nothing when the
        bank shows all its ring holds. */
    void askForUnshownPresets();

    /** The index at which the preset at `from` lands when it is dropped at the insert position
        `insertIndex` of the preset list (positions 0..size, counting the dragged preset itself): one
        less when it moves down. */
    static int dropTarget (int from, int insertIndex) noexcept { return from < insertIndex ? insertIndex - 1 : insertIndex; }

    /** Moves a preset to a drop position (see dropTarget; past the end means the last place) as one
        step of its own on the undo manager; false when it stays where it is or is not in the bank.

        Through the undo manager because its history holds child positions: a move it does not know
        of would make a later undo remove or re-insert the wrong preset. */
    bool movePreset (const Preset& preset, int insertIndex, juce::UndoManager* undoManager);

    /** Inserts a preset (a node without a parent) at `index`, the end when out of range, through the
        undo manager. A ring's stored bank whose twelve places are taken takes nothing: the refusal is
        told (tellRefusal) and false returned.

        The insertion and removals (removePreset) are undo steps that find their preset by itself, not
        by its place, and keep to the twelve places as well: an undo or redo that would bring a preset
        back into a full ring's bank leaves it out and tells so, and the step that would take it out
        again then finds nothing to take. */
    bool insertPreset (const juce::ValueTree& preset, int index, juce::UndoManager* undoManager);

    /** Inserts a deep copy of the preset right after it (insertPreset). The copy gets a new `id`; its
        plug-in and functions keep theirs. Returns the copy; invalid when the preset is not in the bank,
        cannot be read (Preset::isUnreadable) or the bank is a full ring's. */
    Preset duplicatePreset (const Preset& preset, juce::UndoManager* undoManager);

    /** Removes the preset through the undo manager (see insertPreset for its undo). A preset that
        could not be read is gone from the ring with its removal: its undo does not bring it back, and
        says so. */
    void removePreset (const Preset& preset, juce::UndoManager* undoManager);

    struct ImportResult
    {
        int imported = 0; ///< presets appended
        int leftOut = 0;  ///< presets that did not fit (a ring's bank is full)
    };

    /** Appends deep copies of the PRESET nodes given, in order and without undo, while they fit (see
        getFreePlaces). A copy whose `id` is already in the bank gets a fresh one, and so do its
        functions, so that ids stay unique in the bank; copies carry no runtime-only properties
        (dropRuntimeProperties). Other node types are skipped. The presets that do not fit are named in
        one refusal, told through the undo manager given (which the import itself does not use). */
    ImportResult importPresets (const std::vector<juce::ValueTree>& presets, juce::UndoManager* history = nullptr);

    /** A deep copy without the properties that only mean something while the program runs, as the
        schema marks them, and without the presets that could not be read: the copy that is saved into
        the processor state and bank files. */
    juce::ValueTree createSavedCopy() const;
};

/** A deep copy of any tree without the properties the schema marks runtime-only on each node type, and
    without the presets of a ring that could not be read (Preset::isUnreadable). */
juce::ValueTree createSavedCopy (const juce::ValueTree& tree);

/** Removes, in place and without undo, every property the schema marks runtime-only on each node type
    (Schema::isRuntimeOnly) from the tree and all below it; a preset marked unreadable becomes a plain
    preset. Whatever comes from outside passes through it before it enters the state (a bank file, the
    embedded default bank, imported presets, the saved processor state): what lives only while the
    program runs, such as a ring's preset that could not be read or a quit under way, never comes from a
    file. */
void dropRuntimeProperties (juce::ValueTree tree);
} // namespace Model
