#include "model/RememberedDevice.h"

#include "vocabulary/Identifiers.h"

namespace Model
{
RememberedDevice::RememberedDevice (const juce::ValueTree& node)
    : Node (node, ID::BLUETOOTH_DEVICE)
{
}

juce::String RememberedDevice::getName() const { return tree[ID::name].toString(); }
bool RememberedDevice::isAvailable() const { return static_cast<bool> (tree[ID::is_available]); }
bool RememberedDevice::isConnected() const { return static_cast<bool> (tree[ID::is_connected]); }
bool RememberedDevice::needsFirmwareUpdate() const { return static_cast<bool> (tree[ID::needs_firmware_update]); }
bool RememberedDevice::isMarkedForConnection() const { return static_cast<bool> (tree[ID::autoconnect]); }

void RememberedDevice::markForConnection (bool connect)
{
    if (isValid())
        tree.setProperty (ID::autoconnect, connect, nullptr);
}
} // namespace Model
