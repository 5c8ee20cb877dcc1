#include "model/Root.h"

#include "vocabulary/Identifiers.h"

namespace Model
{
Root::Root (const juce::ValueTree& node)
    : Node (node, ID::TESSEL)
{
}

bool Root::isSidebarVisible() const { return static_cast<bool> (tree[ID::sidebar_visible]); }

void Root::setSidebarVisible (bool visible, juce::UndoManager* undoManager)
{
    if (isValid())
        tree.setProperty (ID::sidebar_visible, visible, undoUnlessReplaying (undoManager));
}

bool Root::isBluetoothOverlayVisible() const { return static_cast<bool> (tree[ID::bluetooth_overlay_visible]); }

void Root::setBluetoothOverlayVisible (bool visible)
{
    if (isValid())
        tree.setProperty (ID::bluetooth_overlay_visible, visible, nullptr);
}

bool Root::hasAnsweredAnalytics() const { return tree.hasProperty (ID::analytics_enabled); }

void Root::answerAnalytics (bool agreed)
{
    if (isValid())
        tree.setProperty (ID::analytics_enabled, agreed, nullptr);
}

std::optional<int> Root::getBluetoothStatus() const
{
    if (! tree.hasProperty (ID::bluetooth_status))
        return std::nullopt;

    return static_cast<int> (tree[ID::bluetooth_status]);
}

juce::ValueTree Root::getDevices() const { return tree.getChildWithName (ID::DEVICES); }

bool Root::isQuitting() const { return static_cast<bool> (tree[ID::is_quitting]); }

juce::StringArray Root::getRingsSendingEdits() const
{
    juce::StringArray names;

    for (const auto& holder : { ID::DEVICES, ID::AVAILABLE_DEVICES })
        for (const auto& ring : tree.getChildWithName (holder))
            if (ring.hasType (ID::ZERRA) && static_cast<bool> (ring[ID::is_sending_edits]))
                names.add (ring[ID::name].toString());

    return names;
}

void Root::closeRingSettings()
{
    for (auto slot : getDevices())
        if (slot.hasType (ID::ZERRA))
            slot.setProperty (ID::settings_visible, false, nullptr);
}
} // namespace Model
