#include "model/Bank.h"

#include "vocabulary/Identifiers.h"
#include "vocabulary/Schema.h"
#include "vocabulary/TreeHelpers.h"

#include <limits>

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

std::vector<Preset> Bank::getPresets() const { return childrenOfType<Preset> (ID::PRESET); }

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

bool Bank::isHeldByRing() const { return Util::hasParentOfType (tree, ID::ZERRA); }

int Bank::getFreePlaces() const
{
    if (! isValid())
        return 0;

    if (! isHeldByRing())
        return std::numeric_limits<int>::max();

    return juce::jmax (0, Schema::maxPresetsInRing - (int) getPresets().size());
}

bool Bank::movePreset (const Preset& preset, int insertIndex, juce::UndoManager* undoManager)
{
    const auto from = indexOf (preset);

    if (from < 0)
        return false;

    const auto to = juce::jlimit (0, tree.getNumChildren() - 1, dropTarget (from, insertIndex));

    if (to == from)
        return false;

    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    tree.moveChild (from, to, undoManager);

    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    return true;
}

Preset Bank::duplicatePreset (const Preset& preset, juce::UndoManager* undoManager)
{
    const auto index = indexOf (preset);

    if (! preset.isValid() || index < 0)
        return {};

    auto copy = preset.getTree().createCopy();
    copy.setProperty (ID::id, juce::Uuid().toString(), nullptr);
    tree.addChild (copy, index + 1, undoManager);
    return Preset (copy);
}

void Bank::removePreset (const Preset& preset, juce::UndoManager* undoManager)
{
    if (indexOf (preset) >= 0)
        tree.removeChild (preset.getTree(), undoManager);
}

Bank::ImportResult Bank::importPresets (const std::vector<juce::ValueTree>& presets)
{
    ImportResult result;

    for (const auto& preset : presets)
    {
        if (! preset.hasType (ID::PRESET))
            continue;

        if (getFreePlaces() <= 0)
        {
            ++result.leftOut;
            continue;
        }

        auto copy = preset.createCopy();
        const auto id = copy[ID::id].toString();

        if (id.isEmpty() || tree.getChildWithProperty (ID::id, id).isValid())
        {
            copy.setProperty (ID::id, juce::Uuid().toString(), nullptr);

            for (auto child : copy)
                if (child.hasType (ID::MAPPING))
                    child.setProperty (ID::id, juce::Uuid().toString(), nullptr);
        }

        tree.appendChild (copy, nullptr);
        ++result.imported;
    }

    return result;
}

juce::ValueTree Bank::createSavedCopy() const { return Model::createSavedCopy (tree); }
} // namespace Model
