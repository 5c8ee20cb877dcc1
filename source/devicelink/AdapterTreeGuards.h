#pragma once

#include "bluetooth/BleUuid.h"
#include "common/fsm/Events.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cstdint>

/** Guards and the lookup over the Bluetooth adapter tree that the ring connection and the firmware
    updater share. */
namespace fsm
{
/** Holds for a child_added event whose child is a CHARACTERISTIC node with the captured uuid, compared
    as 16 bytes (so "65E92BB0-…" matches "65e92bb0…"). The uuid lives in the guard: nothing is
    allocated per event. */
struct characteristic_added_guard
{
    std::array<std::uint8_t, 16> uuid;

    bool operator() (const events::child_added& event) const;
};

inline characteristic_added_guard characteristic_added (juce::StringRef uuidText) noexcept
{
    return { BleUuid::bytesOf (uuidText) };
}

/** The first child of a SERVICE child of device (services and their children in child order) whose
    `uuid` text equals the lower-case dashed form of uuid exactly; an invalid tree when there is none.
    The node found is the CHARACTERISTIC of that uuid. */
juce::ValueTree find_service (const juce::ValueTree& device, const juce::Uuid& uuid);
} // namespace fsm
