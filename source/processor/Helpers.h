#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace Helpers
{
/** A new PRESET without children: name, open_by_default false, active_by_default true,
    accumulative_movements true and a fresh id (32 lower-case hexadecimal digits), in this order. */
juce::ValueTree createNewPreset (const juce::String& name);
} // namespace Helpers
