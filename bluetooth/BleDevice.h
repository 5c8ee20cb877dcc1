#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <gsl/span>

#include <functional>

class BleAdapter;

/** A handle on one BLUETOOTH_DEVICE node of the adapter tree. Copying copies the handle;
    destroying it neither disconnects nor clears the callbacks registered for the device. */
class BleDevice
{
public:
    /** What a connected device reports. Both run on the message thread while the adapter's registry
        lock is held; the bytes are valid only during the call. */
    struct Callbacks
    {
        std::function<void (const juce::Uuid& characteristic, gsl::span<const std::byte> bytes)> onValue;
        std::function<void (const juce::Uuid& characteristic, bool success, std::uint32_t writeId)> onWrite;
    };

    BleDevice() = default;
    explicit BleDevice (juce::ValueTree deviceNode)
        : node (std::move (deviceNode))
    {
    }

    /** Writes data to the device's characteristic of that uuid, with or without response, and returns
        the write's id (never 0; 0 when nothing was written). The completion of a write with response
        arrives through Callbacks::onWrite with that id; nothing is written, and nothing reported, when
        the characteristic is not found. The caller keeps the data within the connection's maximum
        write length. */
    std::uint32_t write (BleAdapter& adapter, const juce::Uuid& uuid, gsl::span<const std::byte> data, bool withResponse) const;

    const juce::ValueTree& getNode() const noexcept { return node; }

private:
    juce::ValueTree node;
};
