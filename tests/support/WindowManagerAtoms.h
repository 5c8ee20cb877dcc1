#pragma once

struct _XDisplay;

namespace tessel::test
{
/** JUCE asks for the window manager's atoms with only-if-exists, and uses them even when no window
    manager has created them; on a bare X server (Xvfb without a window manager) that ends in BadAtom.
    Interning them first makes them exist. Does nothing without a display. Every test program and
    test child process that makes windows makes one of these before JUCE opens its display.

    It keeps its connection open while it lives, because a server whose last client goes away resets
    and forgets the atoms; the program's main keeps it to the end, and its destructor closes it. */
class WindowManagerAtoms
{
public:
    WindowManagerAtoms();
    ~WindowManagerAtoms();

    WindowManagerAtoms (const WindowManagerAtoms&) = delete;
    WindowManagerAtoms& operator= (const WindowManagerAtoms&) = delete;

private:
    _XDisplay* display = nullptr;
};
} // namespace tessel::test
