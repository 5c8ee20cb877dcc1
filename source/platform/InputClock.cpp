#include "platform/InputClock.h"

#include "platform/ThreadChecks.h"

// The framework's X11 declarations (its window system and the display it opened).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace InputClock
{
juce::Time now()
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    if (const auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
        windows != nullptr && windows->isX11Available())
        if (const auto serverTime = windows->getCurrentEventTime(); serverTime != 0)
            return juce::Time (serverTime);

    return juce::Time::getCurrentTime();
}

bool isBefore (juce::Time a, juce::Time b) noexcept
{
    // The framework gives an event's time as the server's 32-bit time plus an offset fixed at the
    // first event, so two times differ by the server's difference, less 2^32 when the clock went round
    // between them: the low 32 bits of the difference, read as a signed number, are the time between
    // them, negative (top bit set) when `a` came first.
    const auto difference = (juce::uint32) ((juce::uint64) a.toMilliseconds() - (juce::uint64) b.toMilliseconds());
    return (difference & 0x80000000u) != 0;
}

bool isAtOrBefore (juce::Time a, juce::Time b) noexcept { return ! isBefore (b, a); }
} // namespace InputClock
