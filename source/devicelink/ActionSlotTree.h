#pragma once

#include "common/zerra/ActionSlot.h"

#include <juce_data_structures/juce_data_structures.h>

/** Converters between action slots and the MAPPING nodes (functions) of the state tree. They read only
    the nodes they are given and never write to a tree; they run on the message thread (reading a
    malformed stored text may log). */
namespace Util
{
/** One MAPPING to one slot with the given id in byte 0 (low 8 bits). The `type` selects the slot kind:
    16 tilt, 17 pan, 18 roll (movements), 19 vibrato, 20 tap, 21 click; any other type, or none, gives
    a none slot. Absent properties read as 0; a non-finite number reads as 0. */
Zerra::action::Slot convert_mapping (const juce::ValueTree& mapping, int id);

/** The slots of a PRESET or QUINTOR node: its MAPPING children in child order (other children, such as
    a preset's PLUGIN, are passed over), at most eight (more are logged and left out), each with its
    `quintor_output_id` as slot id (0 when absent). Slots after the last function stay none. */
Zerra::action::Slots slotsFromValueTree (const juce::ValueTree& node);

/** The slots of the live slot push: the preset's MAPPING children in child order, function i with the
    slot id 16 + i, at most eight (more are logged and left out). */
Zerra::action::Slots slotsForSlotPush (const juce::ValueTree& preset);

/** One slot to a new MAPPING with a fresh `id`; a none slot gives an invalid tree. The slot id, the
    padding, the message time and a movement's current angle are not carried into the tree; a
    non-finite number in the slot is written as 0 (logged). */
juce::ValueTree convert_action (const Zerra::action::Slot& slot);

/** The vibrato detection threshold (0.5..5.0) of a sensitivity (0..1), and back. */
float vibratoThresholdFromSensitivity (float sensitivity) noexcept;
float vibratoSensitivityFromThreshold (float threshold) noexcept;
} // namespace Util
