#include "model/Bank.h"

#include "vocabulary/Identifiers.h"
#include "vocabulary/Schema.h"

namespace Model
{
namespace
{
    void stripRuntimeProperties (juce::ValueTree node)
    {
        for (int i = node.getNumProperties(); --i >= 0;)
        {
            const auto name = node.getPropertyName (i);

            if (Schema::isRuntimeOnly (node.getType(), name))
                node.removeProperty (name, nullptr);
        }

        for (auto child : node)
            stripRuntimeProperties (child);
    }
} // namespace

juce::ValueTree createSavedCopy (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return {};

    auto copy = tree.createCopy();
    stripRuntimeProperties (copy);
    return copy;
}

Bank::Bank (const juce::ValueTree& node)
    : Node (node, ID::PRESET_BANK)
{
}

juce::String Bank::getName() const { return tree[ID::name].toString(); }

std::vector<Preset> Bank::getPresets() const
{
    std::vector<Preset> presets;

    for (const auto& child : tree)
        if (child.hasType (ID::PRESET))
            presets.emplace_back (child);

    return presets;
}

juce::String Bank::getSelectedId() const { return tree[ID::selected_id].toString(); }

Preset Bank::getSelectedPreset() const
{
    if (! tree.hasProperty (ID::selected_id))
        return {};

    return Preset (tree.getChildWithProperty (ID::id, tree[ID::selected_id]));
}

void Bank::select (const Preset& preset, juce::UndoManager* undoManager)
{
    tree.setProperty (ID::selected_id, preset.getId(), undoManager);
}

juce::ValueTree Bank::createSavedCopy() const { return Model::createSavedCopy (tree); }
} // namespace Model
