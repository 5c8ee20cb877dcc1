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

namespace
{
constexpr int tapType = 20;

/** A function fills a slot of the ring when the ring drives it (its `zerra_id` is the slot index, or
    it lies under the ring's own node) and it sounds (soloed, or neither muted nor silenced by a
    soloed sibling). */
bool fillsSlotOf (const juce::ValueTree& mapping, const juce::ValueTree& ring, int slotIndex)
{
    const auto belongs = (mapping.hasProperty (ID::zerra_id) && static_cast<int> (mapping[ID::zerra_id]) == slotIndex)
                         || (ring.isValid() && Util::getParentWithType (mapping, ID::ZERRA) == ring);
    const auto sounds = static_cast<bool> (mapping[ID::solo])
                        || (! static_cast<bool> (mapping[ID::mute]) && ! Util::siblingIsSolo (mapping));
    return belongs && sounds;
}
} // namespace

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
        if (fillsSlotOf (mappings[i], ring, slotIndex))
            slots[i] = Util::convert_mapping (mappings[i], 16 + static_cast<int> (i));

    return slots;
}

double tapSensitivityFor (const juce::ValueTree& source, const juce::ValueTree& ring, int slotIndex)
{
    // A preset stored in the ring keeps its own sensitivity, which its tap functions' circles edit.
    if (source.hasType (ID::PRESET) && Util::hasParentOfType (source, ID::ZERRA))
        return static_cast<double> (source.hasProperty (ID::tap_sensitivity) ? source[ID::tap_sensitivity]
                                                                              : ring[ID::tap_sensitivity]);

    // Elsewhere each tap function carries the sensitivity its circle shows. The one that fills a slot
    // of this ring decides from the moment its preset is current, whether or not its view was ever
    // built: the ring node's own value is a copy that only an open view keeps up to date.
    const auto mappings = Util::getChildrenWithType (source, ID::MAPPING);

    for (std::size_t i = 0; i < mappings.size() && i < Zerra::action::numSlots; ++i)
    {
        const auto& mapping = mappings[i];

        if (static_cast<int> (mapping[ID::type]) == tapType && mapping.hasProperty (ID::tap_sensitivity)
            && fillsSlotOf (mapping, ring, slotIndex))
            return static_cast<double> (mapping[ID::tap_sensitivity]);
    }

    return static_cast<double> (ring[ID::tap_sensitivity]);
}

Zerra::OutgoingMessage build (const Source& source, const juce::ValueTree& ring, int slotIndex)
{
    auto header = Util::slotPushHeader (source.node, ring, source.presetNumber);

    auto sensitivity = static_cast<float> (tapSensitivityFor (source.node, ring, slotIndex));
    header.tap_settings[1] = Zerra::tapThresholdFromSensitivity (std::isfinite (sensitivity) ? sensitivity : 0.0f);

    return Zerra::Messages::slotPush (header, slotsForRing (source.node, ring, slotIndex));
}
} // namespace SlotPush
