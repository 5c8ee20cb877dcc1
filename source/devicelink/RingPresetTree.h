#pragma once

#include "common/zerra/ButtonEventSet.h"
#include "common/zerra/RingPreset.h"
#include "model/Ring.h" // Util::populateWithButtonConfig

#include <juce_data_structures/juce_data_structures.h>

/** Converters between the ring's own records (stored presets, the output-module configuration, the
    button configuration) and the nodes of the state tree. All run on the message thread. */
namespace Util
{
/** A new PRESET node (no parent) from a stored preset: a fresh `id`, `custom_preset_name`,
    `midi_channel`, `active_by_default`, `tap_sensitivity`, `accumulative_movements`, the optional
    MIDI bank and program bytes that are present, then one MAPPING per slot that is not none. */
juce::ValueTree valueTreeFromStandalone (const Zerra::action::Standalone& preset);

/** A new QUINTOR node (no parent) from an output-module record: `active_by_default`,
    `tap_sensitivity`, `accumulative_movements`, and one MAPPING per slot that is not none, carrying
    the slot id as `quintor_output_id` and no `aux_midi`. */
juce::ValueTree valueTreeFromQuintor (const Zerra::quintor& record);

/** The stored-preset record of a PRESET node: its shown name cut to 16 bytes of UTF-8 at a character
    boundary, its flags, channel, optional MIDI bytes (present exactly when the node has them), the tap
    settings 0.08, the threshold of its `tap_sensitivity`, 0.05, and slotsFromValueTree. */
Zerra::action::Standalone standaloneFromValueTree (const juce::ValueTree& preset);

/** The output-module record of a QUINTOR node (an invalid node gives both flags false, threshold 0.7
    and eight none slots). */
Zerra::quintor quintorFromValueTree (const juce::ValueTree& quintorNode);

/** The button configuration shown by the BUTTON children of a ring node (their `click`, `hold` and
    `is_momentary`); commands outside 1..7 bind nothing. */
Zerra::ButtonConfig buttonConfigFromRing (const juce::ValueTree& ring);
} // namespace Util
