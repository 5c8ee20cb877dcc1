#include "RealPointer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace main_views_test
{
RealPointer::RealPointer()
{
    display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;

    if (! XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay (display);
        display = nullptr;
        return;
    }

    // A window that is never mapped, whose property changes tell the server's time.
    XSetWindowAttributes attributes {};
    attributes.event_mask = PropertyChangeMask;
    clockWindow = XCreateWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                 CWEventMask, &attributes);
}

RealPointer::~RealPointer()
{
    if (display == nullptr)
        return;

    XDestroyWindow (display, clockWindow);
    XCloseDisplay (display);
}

void RealPointer::moveTo (juce::Point<int> screenPosition)
{
    XTestFakeMotionEvent (display, -1, screenPosition.x, screenPosition.y, CurrentTime);
    XSync (display, False);
}

void RealPointer::pressLeft()
{
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XSync (display, False);
}

void RealPointer::releaseLeft()
{
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XSync (display, False);
}

void RealPointer::wheelDown()
{
    // X reports a step of the wheel as a press and release of button 5 (4 the other way).
    XTestFakeButtonEvent (display, 5, True, CurrentTime);
    XTestFakeButtonEvent (display, 5, False, CurrentTime);
    XSync (display, False);
}

void RealPointer::wheelUp()
{
    XTestFakeButtonEvent (display, 4, True, CurrentTime);
    XTestFakeButtonEvent (display, 4, False, CurrentTime);
    XSync (display, False);
}

juce::uint32 RealPointer::serverTime()
{
    const auto property = XInternAtom (display, "TESSEL_TEST_CLOCK", False);
    const unsigned char byte = 0;
    XChangeProperty (display, clockWindow, property, XA_CARDINAL, 8, PropModeReplace, &byte, 1);

    XEvent event;
    XWindowEvent (display, clockWindow, PropertyChangeMask, &event);
    return (juce::uint32) event.xproperty.time;
}

void RealPointer::sendMotion (void* nativeWindow, juce::Point<int> local, juce::uint32 time)
{
    const auto window = (Window) (juce::pointer_sized_uint) nativeWindow;
    XEvent event {};
    event.xmotion.type = MotionNotify;
    event.xmotion.display = display;
    event.xmotion.window = window;
    event.xmotion.root = DefaultRootWindow (display);
    event.xmotion.time = time;
    event.xmotion.x = local.x;
    event.xmotion.y = local.y;
    event.xmotion.same_screen = True;
    XSendEvent (display, window, False, PointerMotionMask, &event);
    XSync (display, False);
}
} // namespace main_views_test
