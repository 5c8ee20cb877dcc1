#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace app_test
{
/** True when an X server answers; windows can only be shown then. */
bool hasDisplay();

/** The geometry of a mapped top-level window whose _NET_WM_PID is the given process, or an empty
    rectangle when there is none. */
juce::Rectangle<int> findViewableWindowOfProcess (int pid);
/** How many mapped top-level windows the given process has. */
int countViewableWindowsOfProcess (int pid);

/** Gives the process's first mapped top-level window the keyboard focus and types one key on it
    through the XTEST extension (with Ctrl held when asked). False when there is no such window. */
bool typeKeyIntoProcessWindow (int pid, const char* keySymName, bool withControl);
/** Asks the process's first mapped top-level window to close, as a window manager's close button
    does (WM_DELETE_WINDOW). False when there is no such window. */
bool requestCloseOfProcessWindow (int pid);
} // namespace app_test

namespace app_test
{
/** The pixels of the process's first mapped top-level window, or an invalid image. */
juce::Image captureProcessWindow (int pid);

/** Moves the pointer to a point of the process's first mapped top-level window and clicks the left
    button there through XTEST. False when there is no such window. */
bool clickInProcessWindow (int pid, juce::Point<int> position);
} // namespace app_test

namespace app_test
{
/** The geometry of every mapped top-level window of the process (its main window first, then pop-up
    menus and dialogs in stacking order). */
std::vector<juce::Rectangle<int>> viewableWindowAreasOfProcess (int pid);

/** The pixels of an area of the screen, whatever windows cover it, or an invalid image. */
juce::Image captureScreenArea (juce::Rectangle<int> area);

/** Moves the pointer to a point of the screen and clicks the left button there through XTEST. */
bool clickOnScreen (juce::Point<int> position);
} // namespace app_test
