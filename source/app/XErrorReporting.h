#pragma once

#include <juce_core/juce_core.h>

struct _XDisplay; // Xlib's Display, kept out of this header with Xlib's macros

/** What becomes of the X errors of the program's display connection.

    Xlib hands every failed request to one process-wide handler; the framework's drops them silently.
    These handlers write each of the first errors to the log instead (the rest are counted and
    dropped, so a fault repeated in a loop cannot fill the disk), and never end the program.

    A lost connection (the X server went away, or a window manager killed the connection) cannot be
    carried on from: it is logged, and the program quits the way the desktop's quit request does, so
    the settings and the processor state are saved, instead of Xlib ending it on the spot. */
namespace XErrorReporting
{
/** Opens the framework's display connection (it is opened once per process) and installs the
    handlers over the framework's. Call on the message thread before the first window is made. Does
    nothing without an X display. */
void install();

/** How many protocol errors are written to the log before the rest are only counted. */
inline constexpr int loggedErrorLimit = 20;

/** The log line of one protocol error: the error's text, the request that failed and the resource. */
juce::String describeError (_XDisplay* display, int errorCode, int requestCode, int minorCode,
                            unsigned long resourceId);
} // namespace XErrorReporting
