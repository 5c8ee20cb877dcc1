#include "devicelink/AdapterTreeGuards.h"

#include "bluetooth/BleUuid.h"
#include "vocabulary/AdapterIdentifiers.h"

namespace fsm
{
bool characteristic_added_guard::operator() (const events::child_added& event) const
{
    return event.child.hasType (ID::CHARACTERISTIC)
           && BleUuid::bytesOf (event.child.getProperty (ID::uuid).toString()) == uuid;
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
