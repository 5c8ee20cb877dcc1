#pragma once

#include <juce_core/juce_core.h>

/** The clock that the mouse events' times are read on.

    The framework stamps each mouse event with the X server's time of the event, moved by an offset
    that it fixes at the first event. The server's clock stops while the machine sleeps and is not
    stepped with the wall clock, so an event's time says nothing when set against
    juce::Time::getCurrentTime(): after an hour's sleep, every event seems an hour old. Whether an
    event was made before or after something the program did is told by comparing its time with
    now() taken at that moment.

    now() asks the X server for its time (a round trip); without the framework's display (no window
    was ever shown) there are no such events, and it gives the wall clock. Message thread only.

    The server counts its milliseconds in 32 bits and starts again from 0 every 49.7 days; the times
    of the events and of now() follow it down by as much, so two of them are compared by isBefore()
    or isAtOrBefore(), never by their order as numbers. The server counts whole milliseconds, so
    two moments that follow each other within one can carry the same time: a rule that orders two
    of them says, by the function it calls, on which side that time falls. */
namespace InputClock
{
juce::Time now();

/** Whether the moment `a` came before `b`, both on this clock. Their difference is taken within the
    display's 32 bits, so a moment after the clock went round from 2^32 - 1 to 0 is later than one
    before it; exact for moments less than 2^31 ms (24.8 days) apart, and a moment is not before
    itself. */
bool isBefore (juce::Time a, juce::Time b) noexcept;

/** Whether the moment `a` came no later than `b`, both on this clock: before it, or in the same
    millisecond. The same reach round the display's 32 bits as isBefore(); a moment is at or before
    itself. */
bool isAtOrBefore (juce::Time a, juce::Time b) noexcept;
} // namespace InputClock
