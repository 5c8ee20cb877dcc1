#include "common/fsm/AdapterTreeGuards.h"

#include "vocabulary/AdapterIdentifiers.h"

namespace fsm
{
std::array<std::uint8_t, 16> uuidBytes (juce::StringRef text) noexcept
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

bool characteristic_added_guard::operator() (const events::child_added& event) const
{
    return event.child.hasType (ID::CHARACTERISTIC)
           && uuidBytes (event.child.getProperty (ID::uuid).toString()) == uuid;
}

juce::ValueTree find_service (const juce::ValueTree& device, const juce::Uuid& uuid)
{
    const auto text = uuid.toDashedString();

    for (const auto& service : device)
    {
        if (! service.hasType (ID::SERVICE))
            continue;

        for (const auto& node : service)
            if (node.getProperty (ID::uuid).toString() == text)
                return node;
    }

    return {};
}
} // namespace fsm
