#include "bluetooth/BleUuid.h"

namespace BleUuid
{
juce::Uuid parse (juce::StringRef text)
{
    const juce::String string (text);

    if (string.length() == 4 && string.containsOnly ("0123456789abcdefABCDEF"))
        return fromShort ((std::uint16_t) string.getHexValue32());

    const auto bytes = bytesOf (text);
    return juce::Uuid (bytes.data());
}

std::array<std::uint8_t, 16> bytesOf (juce::StringRef text) noexcept
{
    std::array<std::uint8_t, 16> bytes {};
    std::size_t digits = 0;

    for (auto p = text.text; ! p.isEmpty() && digits < 2 * bytes.size();)
    {
        const auto value = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());

        if (value < 0)
            continue;

        bytes[digits / 2] |= (std::uint8_t) (digits % 2 == 0 ? value << 4 : value);
        ++digits;
    }

    return bytes;
}

juce::Uuid fromShort (std::uint16_t shortUuid)
{
    return juce::Uuid ("0000" + juce::String::toHexString ((int) shortUuid).paddedLeft ('0', 4) + "-0000-1000-8000-00805f9b34fb");
}
} // namespace BleUuid
