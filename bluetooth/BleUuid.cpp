#include "bluetooth/BleUuid.h"

#include "common/fsm/AdapterTreeGuards.h"

namespace BleUuid
{
juce::Uuid parse (juce::StringRef text)
{
    const juce::String string (text);

    if (string.length() == 4 && string.containsOnly ("0123456789abcdefABCDEF"))
        return fromShort ((std::uint16_t) string.getHexValue32());

    const auto bytes = fsm::uuidBytes (text);
    return juce::Uuid (bytes.data());
}

juce::Uuid fromShort (std::uint16_t shortUuid)
{
    return juce::Uuid ("0000" + juce::String::toHexString ((int) shortUuid).paddedLeft ('0', 4) + "-0000-1000-8000-00805f9b34fb");
}
} // namespace BleUuid
