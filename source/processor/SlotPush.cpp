#include "processor/SlotPush.h"

#include "devicelink/ActionSlotTree.h"
#include "devicelink/RingMessages.h"
#include "platform/Logging.h"
#include "vocabulary/Identifiers.h"
#include "vocabulary/TreeHelpers.h"

#include <cmath>

namespace SlotPush
{
Source selectSource (const juce::ValueTree& root, const juce::ValueTree& bankInUse)
{
    juce::ValueTree edited;

    for (const auto& slot : root.getChildWithName (ID::DEVICES))
    {
        if (slot.hasProperty (ID::editing))
        {
            edited = slot;
            break;
        }
    }

    const auto editing = edited[ID::editing].toString();

    if (edited.isValid() && editing == ID::QUINTOR.toString())
        return { edited.getChildWithName (ID::QUINTOR), 1 };

    const auto bank = edited.isValid() && editing == ID::STANDALONE.toString() ? edited.getChildWithName (ID::PRESET_BANK)
                                                                                 : bankInUse;

    if (bank.isValid())
    {
        for (int i = 0; i < bank.getNumChildren(); ++i)
        {
            const auto child = bank.getChild (i);

            if (child[ID::id] == bank[ID::selected_id])
                return { child, i + 1 };
        }
    }

    return {};
}

Zerra::action::Slots slotsForRing (const juce::ValueTree& source, const juce::ValueTree& ring, int slotIndex)
{
    Zerra::action::Slots slots {};
    const auto mappings = Util::getChildrenWithType (source, ID::MAPPING);

    for (const auto& mapping : mappings)
        if (static_cast<bool> (mapping[ID::mapping]) || static_cast<bool> (mapping[ID::midi_learn]))
            return slots;

    if (mappings.size() > slots.size())
        Logging::logMessage ("{} holds {} functions; a ring takes eight, the functions after the eighth are not sent",
                             source.getType().toString(), mappings.size());

    for (std::size_t i = 0; i < mappings.size() && i < slots.size(); ++i)
    {
        const auto& mapping = mappings[i];
        const auto belongs = (mapping.hasProperty (ID::zerra_id) && static_cast<int> (mapping[ID::zerra_id]) == slotIndex)
                             || (ring.isValid() && Util::getParentWithType (mapping, ID::ZERRA) == ring);
        const auto sounds = static_cast<bool> (mapping[ID::solo])
                            || (! static_cast<bool> (mapping[ID::mute]) && ! Util::siblingIsSolo (mapping));

        if (belongs && sounds)
            slots[i] = Util::convert_mapping (mapping, 16 + static_cast<int> (i));
    }

    return slots;
}

Zerra::OutgoingMessage build (const Source& source, const juce::ValueTree& ring, int slotIndex)
{
    auto header = Util::slotPushHeader (source.node, ring, source.presetNumber);

    // The ring's own tap sensitivity sets the threshold: application presets carry none.
    auto sensitivity = static_cast<float> (static_cast<double> (ring[ID::tap_sensitivity]));
    header.tap_settings[1] = Zerra::tapThresholdFromSensitivity (std::isfinite (sensitivity) ? sensitivity : 0.0f);

    return Zerra::Messages::slotPush (header, slotsForRing (source.node, ring, slotIndex));
}
} // namespace SlotPush
