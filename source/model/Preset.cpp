#include "model/Preset.h"
#include "model/Ring.h"

#include "vocabulary/Identifiers.h"
#include "vocabulary/Schema.h"
#include "vocabulary/TreeHelpers.h"

namespace Model
{
Preset::Preset (const juce::ValueTree& node)
    : Node (node, ID::PRESET)
{
}

juce::String Preset::getId() const { return tree[ID::id].toString(); }

juce::String Preset::getDisplayName() const { return isValid() ? Util::getPresetName (tree) : juce::String(); }

bool Preset::isHeldByRing() const { return Util::hasParentOfType (tree, ID::ZERRA); }

bool Preset::isUnreadable() const { return static_cast<bool> (tree[ID::unreadable]); }

void Preset::setCustomName (const juce::String& name, juce::UndoManager* undoManager)
{
    const auto stored = isHeldByRing() ? cutToRingText (name) : name;

    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    if (stored.isEmpty())
        tree.removeProperty (ID::custom_preset_name, undoManager);
    else
        tree.setProperty (ID::custom_preset_name, stored, undoManager);

    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
}

bool Preset::areMappingsVisibleInSidebar() const { return static_cast<bool> (tree[ID::mappings_visible_in_sidebar]); }

void Preset::setMappingsVisibleInSidebar (bool visible, juce::UndoManager* undoManager)
{
    if (isValid() && areMappingsVisibleInSidebar() != visible)
        tree.setProperty (ID::mappings_visible_in_sidebar, visible, undoManager);
}

juce::ValueTree Preset::getPlugin() const { return tree.getChildWithName (ID::PLUGIN); }

std::vector<Mapping> Preset::getMappings() const { return childrenOfType<Mapping> (ID::MAPPING); }

int Preset::getNumMappings() const { return (int) getMappings().size(); }

Mapping Preset::getMapping (int index) const
{
    int i = 0;

    for (const auto& child : tree)
        if (child.hasType (ID::MAPPING) && i++ == index)
            return Mapping (child);

    return {};
}

bool Preset::canAddMapping() const { return isValid() && getNumMappings() < Schema::maxMappingsPerPreset; }

bool Preset::addMapping (const juce::ValueTree& mapping, juce::UndoManager* undoManager)
{
    if (! mapping.hasType (ID::MAPPING) || ! canAddMapping())
        return false;

    tree.appendChild (mapping, undoManager);
    return true;
}

int Preset::getMidiChannel() const { return juce::jlimit (0, 15, static_cast<int> (tree[ID::midi_channel])); }

void Preset::setMidiChannel (int channel, juce::UndoManager* undoManager)
{
    if (isValid())
        tree.setProperty (ID::midi_channel, juce::jlimit (0, 15, channel), undoUnlessReplaying (undoManager));
}

std::optional<int> Preset::getMidiByte (const juce::Identifier& property) const
{
    if (! tree.hasProperty (property))
        return std::nullopt;

    return juce::jlimit (0, 127, static_cast<int> (tree[property]));
}

void Preset::setMidiByte (const juce::Identifier& property, std::optional<int> value, juce::UndoManager* undoManager)
{
    if (! isValid())
        return;

    if (value.has_value())
        tree.setProperty (property, juce::jlimit (0, 127, *value), undoUnlessReplaying (undoManager));
    else
        tree.removeProperty (property, undoUnlessReplaying (undoManager));
}

bool Preset::isLearningMidi() const { return tree.hasProperty (ID::midi_learn); }

void Preset::toggleMidiLearn()
{
    if (! isValid())
        return;

    if (isLearningMidi())
        tree.removeProperty (ID::midi_learn, nullptr);
    else
        tree.setProperty (ID::midi_learn, true, nullptr);
}
} // namespace Model
