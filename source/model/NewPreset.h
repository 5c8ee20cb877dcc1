#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace Model
{
/** A new PRESET without children: name, open_by_default false, active_by_default true,
    accumulative_movements true and a fresh id (32 lower-case hexadecimal digits), in this order. */
juce::ValueTree createNewPreset (const juce::String& name);

/** Appends a new preset (createNewPreset with an empty name) to the bank through the undo manager,
    unless the bank is a ring's stored bank that already holds the twelve presets a ring keeps
    (Bank::insertPreset, which tells the refusal); the application's bank has no limit. Returns the
    preset added, or an invalid tree. */
juce::ValueTree appendNewPreset (juce::ValueTree bank, juce::UndoManager* undoManager);
} // namespace Model
