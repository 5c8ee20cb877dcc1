#include "model/NewPreset.h"

#include "model/Bank.h"
#include "vocabulary/Identifiers.h"

namespace Model
{
juce::ValueTree createNewPreset (const juce::String& name)
{
    juce::ValueTree preset (ID::PRESET);
    preset.setProperty (ID::name, name, nullptr);
    preset.setProperty (ID::open_by_default, false, nullptr);
    preset.setProperty (ID::active_by_default, true, nullptr);
    preset.setProperty (ID::accumulative_movements, true, nullptr);
    preset.setProperty (ID::id, juce::Uuid().toString(), nullptr);
    return preset;
}

juce::ValueTree appendNewPreset (juce::ValueTree bank, juce::UndoManager* undoManager)
{
    auto preset = createNewPreset ({});
    return Bank (bank).insertPreset (preset, -1, undoManager) ? preset : juce::ValueTree();
}
} // namespace Model
