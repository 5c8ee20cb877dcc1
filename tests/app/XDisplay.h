#pragma once

#include <juce_graphics/juce_graphics.h>

namespace app_test
{
/** True when an X server answers; windows can only be shown then. */
bool hasDisplay();

/** The geometry of a mapped top-level window whose _NET_WM_PID is the given process, or an empty
    rectangle when there is none. */
juce::Rectangle<int> findViewableWindowOfProcess (int pid);
} // namespace app_test
