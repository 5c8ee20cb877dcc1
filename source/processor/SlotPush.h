#pragma once

#include "common/zerra/Messages.h"

#include <juce_data_structures/juce_data_structures.h>

/** What the processor writes into a connected ring so that the ring computes its MIDI, movements and
    output-module outputs itself: eight action slots behind a header of preset settings (message 0x65).
    Pure functions over the state tree; the processor's timer decides when, and to which rings. */
namespace SlotPush
{
/** Where the slots come from: normally the selected preset of the bank in use; while a ring in a slot
    is being edited, that ring's selected stored preset, or its output-module (QUINTOR) node. */
struct Source
{
    juce::ValueTree node;  // PRESET or QUINTOR; invalid when nothing is selected
    int presetNumber = 0;  // one more than the preset's position in its bank; 1 for QUINTOR; 0 for none
};

/** The source for the state root and the application's bank in use. */
Source selectSource (const juce::ValueTree& root, const juce::ValueTree& bankInUse);

/** The eight slots for the ring in ring slot slotIndex (0 A, 1 B). Function i fills slot i with the slot
    id 16 + i when it belongs to the ring (its `zerra_id` is the slot index, or it lies under the ring's
    own node) and sounds (soloed, or neither muted nor silenced by a soloed sibling); a learn under way
    (`mapping` or `midi_learn` on any function) empties all eight. Functions beyond the eighth are left
    out and logged. */
Zerra::action::Slots slotsForRing (const juce::ValueTree& source, const juce::ValueTree& ring, int slotIndex);

/** The tap sensitivity the ring gets with the source, which is what the tap view's circle shows: for a
    preset stored in the ring its own `tap_sensitivity`; otherwise that of the first tap function that
    fills a slot of this ring and has one; else the ring node's own. */
double tapSensitivityFor (const juce::ValueTree& source, const juce::ValueTree& ring, int slotIndex);

/** The whole message for one ring: the header (preset number, the ring's `active`, the source's settings
    with its MIDI channel kept within 0..15, the tap threshold of tapSensitivityFor) and the ring's
    slots. */
Zerra::OutgoingMessage build (const Source& source, const juce::ValueTree& ring, int slotIndex);
} // namespace SlotPush
