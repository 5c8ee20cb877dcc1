#include "processor/Helpers.h"

#include "vocabulary/Identifiers.h"

juce::ValueTree Helpers::createNewPreset (const juce::String& name)
{
    juce::ValueTree preset (ID::PRESET);
    preset.setProperty (ID::name, name, nullptr);
    preset.setProperty (ID::open_by_default, false, nullptr);
    preset.setProperty (ID::active_by_default, true, nullptr);
    preset.setProperty (ID::accumulative_movements, true, nullptr);
    preset.setProperty (ID::id, juce::Uuid().toString(), nullptr);
    return preset;
}
