// Ring-stored preset records: any bytes read as a record (or refused when too short) give a PRESET
// node, and the node builds a record again whose name is at most 16 bytes of whole characters.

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
    const auto record = Zerra::action::readStandalone (bytes);
    check (record.has_value() == (size >= Zerra::action::standaloneHeaderSize));

    if (! record)
        return 0;

    const auto node = Util::valueTreeFromStandalone (*record);
    check (node.hasType (ID::PRESET) && node.getNumChildren() <= 8);

    const auto again = Util::standaloneFromValueTree (node);
    check (again.name[16] == 0 && juce::CharPointer_UTF8::isValidString (again.name, 17));

    std::array<std::byte, Zerra::action::maxStandaloneWireSize> out {};
    check (Zerra::action::writeStandalone (again, out) >= Zerra::action::standaloneHeaderSize);
    return 0;
}
