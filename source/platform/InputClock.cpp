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
} // namespace InputClock
