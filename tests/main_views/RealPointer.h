#pragma once

#include <juce_graphics/juce_graphics.h>

struct _XDisplay; // Xlib's Display, kept out of this header with Xlib's macros

namespace main_views_test
{
/** The pointer driven through the X server on a connection of the test's own (the XTEST extension),
    as a person moves and presses it: the server makes each event and stamps it with its own clock,
    and the event waits in the window's queue until the message loop reads it. Each call returns once
    the server has made the event. */
class RealPointer
{
public:
    RealPointer();
    ~RealPointer();

    RealPointer (const RealPointer&) = delete;
    RealPointer& operator= (const RealPointer&) = delete;

    /** False when the display could not be opened or has no XTEST. */
    explicit operator bool() const noexcept { return display != nullptr; }

    void moveTo (juce::Point<int> screenPosition);
    void pressLeft();
    void releaseLeft();

    /** One step of the mouse wheel towards the user (the list below comes into view), or away. */
    void wheelDown();
    void wheelUp();

    /** The X server's clock now, in milliseconds, as the events carry it. */
    juce::uint32 serverTime();

    /** Hands a window a pointer motion as if the server had made it at the given time of its clock. */
    void sendMotion (void* nativeWindow, juce::Point<int> local, juce::uint32 time);

private:
    _XDisplay* display = nullptr;
    unsigned long clockWindow = 0;
};
} // namespace main_views_test
