#include "model/NewPreset.h"

#include "model/ModelNode.h"
#include "vocabulary/Identifiers.h"
#include "vocabulary/Schema.h"
#include "vocabulary/TreeHelpers.h"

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
    if (! bank.hasType (ID::PRESET_BANK))
        return {};

    if (Util::hasParentOfType (bank, ID::ZERRA) && bank.getNumChildren() >= Schema::maxPresetsInRing)
        return {};

    auto preset = createNewPreset ({});
    bank.appendChild (preset, undoUnlessReplaying (undoManager));
    return preset;
}
} // namespace Model
