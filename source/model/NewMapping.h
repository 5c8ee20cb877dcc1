#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace Helpers
{
/** The gesture type codes of functions: 16 Tilt, 17 Pan, 18 Roll, 19 Vibrato, 20 Tap, 21 Click. */
inline constexpr int firstGestureType = 16;
inline constexpr int lastGestureType = 21;

inline constexpr bool isGestureType (int type) noexcept { return type >= firstGestureType && type <= lastGestureType; }

/** A new, parentless MAPPING of a gesture type with a fresh id, the type's default name and its
    defaults: tilt, pan and roll a rising curve over the upper half of the movement ("0.5|0|0.75|0.5|
    0.75|0.5|1|1"), a Line, centre 0; vibrato sensitivity 0.75; tap sensitivity 0.5; click on the middle
    button ("1|6") as a trigger. Nothing else (no ring, outputs or MIDI). A type outside 16..21 gives an
    invalid tree. The caller adds the node and chooses whether to record undo. */
juce::ValueTree createNewMapping (int type);
} // namespace Helpers
