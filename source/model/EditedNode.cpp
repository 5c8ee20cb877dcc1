#include "model/EditedNode.h"

#include "model/Preset.h"

#include "vocabulary/Identifiers.h"
#include "vocabulary/TreeHelpers.h"

namespace Model
{
namespace
{
EditedNode::Kind kindOf (const juce::ValueTree& node)
{
    if (node.hasType (ID::QUINTOR))
        return EditedNode::Kind::outputModule;

    if (node.hasType (ID::PRESET))
        return Util::hasParentOfType (node, ID::ZERRA) ? EditedNode::Kind::ringPreset
                                                       : EditedNode::Kind::applicationPreset;

    return EditedNode::Kind::none;
}
} // namespace

EditedNode::EditedNode (const juce::ValueTree& node)
    : kind (kindOf (node))
{
    if (kind != Kind::none)
        tree = node;
}

int EditedNode::getNumber() const
{
    if (! isPreset())
        return 0;

    const auto bank = tree.getParent();
    return bank.isValid() ? bank.indexOf (tree) + 1 : 0;
}

void EditedNode::setCustomName (const juce::String& name, juce::UndoManager* undoManager)
{
    if (isPreset())
        Preset (tree).setCustomName (name, undoUnlessReplaying (undoManager));
}

bool EditedNode::isRelative() const { return static_cast<bool> (tree[ID::accumulative_movements]); }

void EditedNode::setRelative (bool relative, juce::UndoManager* undoManager)
{
    if (isValid())
        tree.setProperty (ID::accumulative_movements, relative, undoUnlessReplaying (undoManager));
}

bool EditedNode::isActiveByDefault() const { return static_cast<bool> (tree[ID::active_by_default]); }

void EditedNode::setActiveByDefault (bool active, juce::UndoManager* undoManager)
{
    if (isValid())
        tree.setProperty (ID::active_by_default, active, undoUnlessReplaying (undoManager));
}

bool EditedNode::opensPluginByDefault() const { return static_cast<bool> (tree[ID::open_by_default]); }

void EditedNode::setOpensPluginByDefault (bool open, juce::UndoManager* undoManager)
{
    if (isValid())
        tree.setProperty (ID::open_by_default, open, undoUnlessReplaying (undoManager));
}

void EditedNode::replaceContent (const juce::ValueTree& replacement, juce::UndoManager* undoManager)
{
    if (kind == Kind::outputModule && replacement.isValid())
        tree.copyPropertiesAndChildrenFrom (replacement, undoUnlessReplaying (undoManager));
}

bool EditedNode::replaceRingBank (const juce::ValueTree& newBank, juce::UndoManager* undoManager)
{
    auto oldBank = tree.getParent();
    auto ring = oldBank.getParent();

    if (kind != Kind::ringPreset || ! oldBank.hasType (ID::PRESET_BANK) || ! ring.hasType (ID::ZERRA)
        || ! newBank.hasType (ID::PRESET_BANK))
        return false;

    const auto undo = undoUnlessReplaying (undoManager);
    ring.removeChild (oldBank, undo);
    ring.appendChild (newBank, undo);
    return true;
}
} // namespace Model
