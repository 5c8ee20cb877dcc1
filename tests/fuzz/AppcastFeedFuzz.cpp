// The update feed: any bytes must either give items with readable versions and web addresses or be
// refused with a reason, and never crash.

#include "update/Appcast.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::String error;
    const auto items = Appcast::parse (data, size, error);

    if (! items.has_value())
    {
        if (error.isEmpty())
            __builtin_trap();

        return 0;
    }

    for (const auto& item : *items)
        if (! Appcast::parseVersion (item.version).has_value() || ! item.downloadUrl.startsWithIgnoreCase ("http"))
            __builtin_trap();

    Appcast::findNewerThan (*items, { 0, 12, 3 });
    return 0;
}
