#pragma once

namespace tessel::test
{
/** JUCE asks for the window manager's atoms with only-if-exists, and uses them even when no window
    manager has created them; on a bare X server (Xvfb without a window manager) that ends in BadAtom.
    Interning them first makes them exist. Does nothing without a display. Every test program and
    test child process that makes windows calls this before JUCE opens its display. */
void internWindowManagerAtoms();
} // namespace tessel::test
