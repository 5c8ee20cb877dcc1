#pragma once

#include "vocabulary/Identifiers.h"

#include <juce_data_structures/juce_data_structures.h>

namespace tessel::test
{
/** A preset switch holds motion back until the rings' slots are acknowledged; with no ring in a slot,
    any ring's acknowledgement lets it through again. This plays one under the processor's state: a
    ring node that starts and ends sending its slots, then goes again. */
inline void acknowledgeSlotsOfAnyRing (juce::ValueTree processorState)
{
    juce::ValueTree holder ("ACKNOWLEDGING");
    juce::ValueTree ring (ID::ZERRA);
    holder.appendChild (ring, nullptr);
    processorState.appendChild (holder, nullptr);
    ring.setProperty (ID::is_sending_slots, true, nullptr);
    ring.setProperty (ID::is_sending_slots, false, nullptr);
    processorState.removeChild (holder, nullptr);
}
} // namespace tessel::test
