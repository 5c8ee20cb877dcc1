#include "XDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace app_test
{
bool hasDisplay()
{
    static const bool available = []
    {
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return false;

        // The window protocols atoms that a window with a close button is given; on a server
        // without a window manager nobody has made them yet, and the framework asks for them only
        // if they exist. Atoms outlive this connection.
        for (auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING" })
            XInternAtom (display, name, False);

        XSync (display, False);
        XCloseDisplay (display);
        return true;
    }();
    return available;
}

juce::Rectangle<int> findViewableWindowOfProcess (int pid)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    juce::Rectangle<int> found;
    const auto pidAtom = XInternAtom (display, "_NET_WM_PID", True);
    Window root = DefaultRootWindow (display), parent = 0, *children = nullptr;
    unsigned int count = 0;

    if (pidAtom != None && XQueryTree (display, root, &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count && found.isEmpty(); ++i)
        {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, remaining = 0;
            unsigned char* value = nullptr;

            if (XGetWindowProperty (display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                    &remaining, &value)
                    == Success
                && value != nullptr && items == 1)
            {
                const auto windowPid = static_cast<int> (*reinterpret_cast<unsigned long*> (value));
                XWindowAttributes attributes;

                if (windowPid == pid && XGetWindowAttributes (display, children[i], &attributes) != 0
                    && attributes.map_state == IsViewable)
                    found = { attributes.x, attributes.y, attributes.width, attributes.height };
            }

            if (value != nullptr)
                XFree (value);
        }
    }

    if (children != nullptr)
        XFree (children);

    XCloseDisplay (display);
    return found;
}
} // namespace app_test
