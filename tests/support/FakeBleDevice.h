#pragma once

#include "ByteSupport.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace tessel::test
{
/** A stand-in for a connection's BLE device: records every write; a write's id is its number, from 1. */
struct FakeBleDevice
{
    struct Write
    {
        juce::Uuid characteristic;
        Bytes bytes;
        bool withResponse;
    };

    std::uint32_t write (const juce::Uuid& uuid, gsl::span<const std::byte> data, bool withResponse)
    {
        writes.push_back ({ uuid, toBytes (data), withResponse });
        return (std::uint32_t) writes.size();
    }

    std::vector<Write> writes;
};
} // namespace tessel::test
