// DFU answers: any bytes give either no tree or a parentless tree of one of the two answer types whose
// every property is an integer; a select or checksum answer reads its fields from the bytes given.

#include "common/firmware/DfuResponseParser.h"
#include "vocabulary/FirmwareAnalyticsIdentifiers.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto tree = Dfu::parseNotification ({ reinterpret_cast<const std::byte*> (data), size });

    if (! tree.isValid())
        return 0;

    if (size < 3 || tree.getParent().isValid() || ! (tree.hasType (ID::RESPONSE) || tree.hasType (ID::DFU_RESPONSE)))
        std::abort();

    for (int i = 0; i < tree.getNumProperties(); ++i)
        if (! tree[tree.getPropertyName (i)].isInt())
            std::abort();

    if ((int) tree[ID::opcode] != data[1] || (int) tree[ID::result] != data[2])
        std::abort();

    return 0;
}
