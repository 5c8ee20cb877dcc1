#pragma once

#include "ByteSupport.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace tessel::test
{
/** A stand-in for a connection's BLE device: records every write. */
struct FakeBleDevice
{
    struct Write
    {
        juce::Uuid characteristic;
        Bytes bytes;
        bool withResponse;
    };

    void write (const juce::Uuid& uuid, gsl::span<const std::byte> data, bool withResponse)
    {
        writes.push_back ({ uuid, toBytes (data), withResponse });
    }

    std::vector<Write> writes;
};
} // namespace tessel::test
