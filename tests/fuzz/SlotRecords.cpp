// Packed action slots: whatever the bytes, unpacking stops inside them with at most eight slots, the
// slots it read pack back to exactly the bytes they came from, and every slot converts into a tree node
// and back without a fault.

#include "FuzzCheck.h"
#include "common/zerra/ActionSlot.h"
#include "devicelink/ActionSlotTree.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using tessel::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const gsl::span<const std::byte> bytes (reinterpret_cast<const std::byte*> (data), size);
    const auto unpacked = Zerra::action::unpack_slots_checked (bytes);

    check (unpacked.count <= Zerra::action::numSlots && unpacked.consumed <= size);
    check (unpacked.complete == (unpacked.consumed == size));

    std::array<std::byte, Zerra::action::maxPackedSlots> repacked {};
    const auto rest = Zerra::action::pack_slots (unpacked.slots, repacked);
    const auto length = repacked.size() - rest.size();
    check (length == unpacked.consumed && (length == 0 || std::memcmp (repacked.data(), data, length) == 0));

    for (size_t i = 0; i < unpacked.count; ++i)
    {
        const auto node = Util::convert_action (unpacked.slots[i]);
        check (node.isValid());
        Util::convert_mapping (node, 16 + (int) i);
    }

    return 0;
}
