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
    was ever shown) there are no such events, and it gives the wall clock. Message thread only. */
namespace InputClock
{
juce::Time now();
} // namespace InputClock
