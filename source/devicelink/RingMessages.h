#pragma once

#include "common/zerra/Messages.h"
#include "common/zerra/RingSettings.h"

#include <juce_data_structures/juce_data_structures.h>

/** Ring messages and records built from the state tree: the slot push of a preset, the update of a
    ring's stored bank and the ring settings record of a ring node. */
namespace Util
{
/** The slot push header for the selected preset of a bank and a ring: the preset number (one more
    than its position in the bank), the ring's `active`, the preset's `accumulative_movements`,
    `midi_channel`, optional bank and program bytes, and the tap settings with the threshold of the
    preset's `tap_sensitivity`. */
Zerra::SlotPushHeader slotPushHeader (const juce::ValueTree& preset, const juce::ValueTree& ring, int presetNumber);

/** The whole slot push of a preset to a ring: the header above and the slots of slotsForSlotPush. */
Zerra::OutgoingMessage buildSlotPush (const juce::ValueTree& preset, const juce::ValueTree& ring, int presetNumber);

/** Message 0x7e for an edit of a ring's bank: an add or update carries the stored-preset record of the
    bank's child at the update's index (of an empty PRESET when the bank has no child there); every
    other type is the three update bytes alone. */
Zerra::OutgoingMessage buildPresetUpdate (const Zerra::PresetUpdate& update, const juce::ValueTree& bank);
} // namespace Util

namespace Util
{
/** The settings record of a ring node: `name` (empty written as "Zerra"), `orientation`, brightness
    0.4, the second value 0.05 and the button configuration of its BUTTON children. */
Zerra::RingSettings ringSettingsFromValueTree (const juce::ValueTree& ring);
} // namespace Util
