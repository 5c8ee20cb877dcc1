// Output-module records: any bytes read as a record (or refused under 15 bytes) give a QUINTOR node
// whose record writes again within its bounds.

#include "FuzzCheck.h"
#include "common/zerra/RingPreset.h"
#include "devicelink/RingPresetTree.h"
#include "vocabulary/Identifiers.h"

#include <cstdint>
#include <cstdlib>

using tessel::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const gsl::span<const std::byte> bytes (reinterpret_cast<const std::byte*> (data), size);
    const auto record = Zerra::readQuintor (bytes);
    check (record.has_value() == (size >= Zerra::quintorHeaderSize));

    if (! record)
        return 0;

    const auto node = Util::valueTreeFromQuintor (*record);
    check (node.hasType (ID::QUINTOR) && node.getNumChildren() <= 8);

    for (const auto& mapping : node)
        check (! mapping.hasProperty (ID::aux_midi));

    std::array<std::byte, Zerra::maxQuintorWireSize> out {};
    check (Zerra::writeQuintor (Util::quintorFromValueTree (node), out) >= Zerra::quintorHeaderSize);
    return 0;
}
