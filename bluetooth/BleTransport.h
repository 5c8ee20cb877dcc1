#pragma once

#include "bluetooth/BleDevice.h"

/** The adapter and device handle through which one ring connection writes: what the framed
    transport and the BLE-MIDI bridge hold (not owned). The processor builds it with the ring's
    address and an empty device handle; the connection fills the handle once it has connected. */
struct BleTransport
{
    BleAdapter& adapter;
    juce::String address;
    BleDevice device;

    /** Returns the write's id, by which its completion comes (0: nothing written). */
    std::uint32_t write (const juce::Uuid& uuid, gsl::span<const std::byte> data, bool withResponse) const
    {
        return device.write (adapter, uuid, data, withResponse);
    }
};
