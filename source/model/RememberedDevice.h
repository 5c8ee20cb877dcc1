#pragma once

#include "model/ModelNode.h"

namespace Model
{
/** A ring the application remembers or has discovered (a BLUETOOTH_DEVICE child of the state tree's
    BLUETOOTH_DEVICES). The processor connects the rings marked for automatic connection and reports
    back through `is_available` and `is_connected`. */
class RememberedDevice : public Node
{
public:
    RememberedDevice() = default;
    explicit RememberedDevice (const juce::ValueTree& node);

    juce::String getName() const;
    bool isAvailable() const;
    bool isConnected() const;

    /** `needs_firmware_update`: the ring's firmware is too old to be used and this build cannot
        update it; the processor sets it for the run and leaves the ring unconnected. */
    bool needsFirmwareUpdate() const;

    /** `autoconnect`: written without undo, as devices are never part of the undo history. */
    bool isMarkedForConnection() const;
    void markForConnection (bool connect);
};
} // namespace Model
