#include "WindowManagerAtoms.h"

#include <X11/Xlib.h>

namespace tessel::test
{
WindowManagerAtoms::WindowManagerAtoms()
{
    display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return;

    static const char* const names[] = {
        "_NET_ACTIVE_WINDOW",         "_NET_FRAME_EXTENTS",           "_NET_WM_ACTION_CLOSE",
        "_NET_WM_ACTION_FULLSCREEN",  "_NET_WM_ACTION_MINIMIZE",      "_NET_WM_ACTION_RESIZE",
        "_NET_WM_ALLOWED_ACTIONS",    "_NET_WM_ICON",                 "_NET_WM_PID",
        "_NET_WM_PING",               "_NET_WM_STATE",                "_NET_WM_STATE_ABOVE",
        "_NET_WM_STATE_FULLSCREEN",   "_NET_WM_STATE_HIDDEN",         "_NET_WM_STATE_MAXIMIZED_HORZ",
        "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_USER_TIME",
        "_NET_WM_WINDOW_TYPE",        "_NET_WM_WINDOW_TYPE_COMBO",    "_NET_WM_WINDOW_TYPE_NORMAL",
        "_NET_WORKAREA",              "_MOTIF_WM_HINTS",              "WM_CHANGE_STATE",
        "WM_STATE",                   "WM_TAKE_FOCUS",
        // windows without a title bar (snapshot windows, pop-up menus)
        "_WIN_HINTS",                 "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "KWM_WIN_DECORATION",
        "WM_PROTOCOLS",               "WM_DELETE_WINDOW"
    };

    for (auto* name : names)
        XInternAtom (display, name, False);

    XSync (display, False);
}

WindowManagerAtoms::~WindowManagerAtoms()
{
    if (display != nullptr)
        XCloseDisplay (display);
}
} // namespace tessel::test
