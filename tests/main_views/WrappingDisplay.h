#pragma once

#include <juce_core/juce_core.h>

namespace main_views_test
{
/** Starts an Xvfb of the test's own whose clock (the time the X server stamps its events with: the
    milliseconds of its monotonic clock, in 32 bits) reads `msBeforeWrap` short of 2^32 as it starts, so
    that it goes round to 0 that long after, as a machine's does every 49.7 days. DISPLAY names the new
    server from then on. Gives its name (":<number>"), or why it could not be started.

    The server lives as long as the test process (it is ended with it), because the framework keeps its
    connection to the display it first opened until the process ends: a test that uses it needs a
    process of its own, and starts it before anything shows a window. */
juce::Result startWrappingDisplay (juce::uint32 msBeforeWrap, juce::String& name);
} // namespace main_views_test
