#include "XDisplay.h"

#include "TestSupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace app_test
{
namespace
{
    int ignoreError (Display*, XErrorEvent*) { return 0; }

    /** A connection to the test's X server. Errors are ignored, process-wide: a window of the other
        program can go between listing and reading it (a pop-up menu closing), and Xlib's default
        handler would end the test process there and then, leaving the program running. The calls
        that fail report it through their results. */
    Display* openDisplay()
    {
        static const bool handlerSet = [] { XSetErrorHandler (ignoreError); return true; }();
        (void) handlerSet;
        return XOpenDisplay (nullptr);
    }
} // namespace

bool hasDisplay()
{
    static const bool available = []
    {
        auto* display = openDisplay();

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

namespace
{
    struct ProcessWindow
    {
        Window id;
        juce::Rectangle<int> area;
    };

    std::vector<ProcessWindow> viewableWindowsOf (Display* display, int pid)
    {
        std::vector<ProcessWindow> found;
        const auto pidAtom = XInternAtom (display, "_NET_WM_PID", True);
        Window root = DefaultRootWindow (display), parent = 0, *children = nullptr;
        unsigned int count = 0;

        if (pidAtom != None && XQueryTree (display, root, &root, &parent, &children, &count) != 0)
        {
            for (unsigned int i = 0; i < count; ++i)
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
                        found.push_back (
                            { children[i], { attributes.x, attributes.y, attributes.width, attributes.height } });
                }

                if (value != nullptr)
                    XFree (value);
            }
        }

        if (children != nullptr)
            XFree (children);

        return found;
    }
} // namespace

juce::Rectangle<int> findViewableWindowOfProcess (int pid)
{
    auto* display = openDisplay();

    if (display == nullptr)
        return {};

    const auto windows = viewableWindowsOf (display, pid);
    XCloseDisplay (display);
    return windows.empty() ? juce::Rectangle<int>() : windows.front().area;
}

int countViewableWindowsOfProcess (int pid)
{
    auto* display = openDisplay();

    if (display == nullptr)
        return 0;

    const auto count = static_cast<int> (viewableWindowsOf (display, pid).size());
    XCloseDisplay (display);
    return count;
}

namespace
{
    /** Gives the process's first (or newest) mapped top-level window the keyboard focus and, given a
        key, types it there. */
    bool focusAndType (int pid, bool newest, const char* keySymName, bool withControl)
    {
        auto* display = openDisplay();

        if (display == nullptr)
            return false;

        const auto windows = viewableWindowsOf (display, pid);

        if (windows.empty())
        {
            XCloseDisplay (display);
            return false;
        }

        XSetInputFocus (display, newest ? windows.back().id : windows.front().id, RevertToParent, CurrentTime);
        XSync (display, False);

        if (keySymName == nullptr)
        {
            XCloseDisplay (display);
            return true;
        }

        const auto control = XKeysymToKeycode (display, XStringToKeysym ("Control_L"));
        const auto key = XKeysymToKeycode (display, XStringToKeysym (keySymName));

        if (withControl)
            XTestFakeKeyEvent (display, control, True, 0);

        XTestFakeKeyEvent (display, key, True, 0);
        XTestFakeKeyEvent (display, key, False, 0);

        if (withControl)
            XTestFakeKeyEvent (display, control, False, 0);

        XSync (display, False);
        XCloseDisplay (display);
        return true;
    }
} // namespace

bool typeKeyIntoProcessWindow (int pid, const char* keySymName, bool withControl)
{
    return focusAndType (pid, false, keySymName, withControl);
}

bool typeKeyIntoNewestProcessWindow (int pid, const char* keySymName, bool withControl)
{
    return focusAndType (pid, true, keySymName, withControl);
}

bool focusNewestProcessWindow (int pid) { return focusAndType (pid, true, nullptr, false); }

bool requestCloseOfProcessWindow (int pid)
{
    auto* display = openDisplay();

    if (display == nullptr)
        return false;

    const auto windows = viewableWindowsOf (display, pid);

    if (! windows.empty())
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = windows.front().id;
        event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long> (XInternAtom (display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (display, windows.front().id, False, NoEventMask, &event);
        XSync (display, False);
    }

    XCloseDisplay (display);
    return ! windows.empty();
}
} // namespace app_test

namespace app_test
{
namespace
{
    juce::Image imageOf (XImage& x, int width, int height)
    {
        juce::Image image (juce::Image::RGB, width, height, false);

        for (int py = 0; py < height; ++py)
            for (int px = 0; px < width; ++px)
                image.setPixelAt (px, py, juce::Colour ((juce::uint32) XGetPixel (&x, px, py) | 0xff000000u));

        return image;
    }

    void clickAt (Display* display, juce::Point<int> at, int clicks = 1)
    {
        XTestFakeMotionEvent (display, -1, at.x, at.y, 0);
        XSync (display, False);
        juce::Thread::sleep (150);

        for (int click = 0; click < clicks; ++click)
        {
            if (click > 0)
                juce::Thread::sleep (50);

            XTestFakeButtonEvent (display, 1, True, 0);
            XSync (display, False);
            juce::Thread::sleep (50);
            XTestFakeButtonEvent (display, 1, False, 0);
            XSync (display, False);
        }
    }
} // namespace

juce::Image captureProcessWindow (int pid)
{
    auto* display = openDisplay();

    if (display == nullptr)
        return {};

    const auto windows = viewableWindowsOf (display, pid);
    juce::Image image;

    if (! windows.empty())
    {
        const auto area = windows.front().area;

        if (auto* x = XGetImage (display, windows.front().id, 0, 0, (unsigned) area.getWidth(), (unsigned) area.getHeight(),
                                 AllPlanes, ZPixmap))
        {
            image = imageOf (*x, area.getWidth(), area.getHeight());
            XDestroyImage (x);
        }
    }

    XCloseDisplay (display);
    return image;
}

bool clickInProcessWindow (int pid, juce::Point<int> position, int clicks)
{
    auto* display = openDisplay();

    if (display == nullptr)
        return false;

    const auto windows = viewableWindowsOf (display, pid);

    if (windows.empty())
    {
        XCloseDisplay (display);
        return false;
    }

    clickAt (display, windows.front().area.getPosition() + position, clicks);
    XCloseDisplay (display);
    return true;
}
} // namespace app_test

namespace app_test
{
std::vector<juce::Rectangle<int>> viewableWindowAreasOfProcess (int pid)
{
    std::vector<juce::Rectangle<int>> areas;

    if (auto* display = openDisplay())
    {
        for (const auto& window : viewableWindowsOf (display, pid))
            areas.push_back (window.area);

        XCloseDisplay (display);
    }

    return areas;
}

juce::Image captureScreenArea (juce::Rectangle<int> area)
{
    auto* display = openDisplay();

    if (display == nullptr || area.isEmpty())
    {
        if (display != nullptr)
            XCloseDisplay (display);

        return {};
    }

    juce::Image image;

    if (auto* x = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), (unsigned) area.getWidth(),
                             (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        image = imageOf (*x, area.getWidth(), area.getHeight());
        XDestroyImage (x);
    }

    XCloseDisplay (display);
    return image;
}

bool clickOnScreen (juce::Point<int> position, int clicks)
{
    auto* display = openDisplay();

    if (display == nullptr)
        return false;

    clickAt (display, position, clicks);
    XCloseDisplay (display);
    return true;
}
} // namespace app_test

namespace app_test
{
bool pressKeyInProcessWindow (int pid, const char* keySymName, bool down)
{
    auto* display = openDisplay();

    if (display == nullptr)
        return false;

    const auto windows = viewableWindowsOf (display, pid);

    if (! windows.empty())
    {
        XSetInputFocus (display, windows.front().id, RevertToParent, CurrentTime);
        XTestFakeKeyEvent (display, XKeysymToKeycode (display, XStringToKeysym (keySymName)), down ? True : False, 0);
        XSync (display, False);
    }

    XCloseDisplay (display);
    return ! windows.empty();
}

void setKeyRepeat (bool on)
{
    if (auto* display = openDisplay())
    {
        if (on)
            XAutoRepeatOn (display);
        else
            XAutoRepeatOff (display);

        XSync (display, False);
        XCloseDisplay (display);
    }
}

namespace
{
    /** Sends a window a message of a window manager's protocol (WM_DELETE_WINDOW, WM_TAKE_FOCUS), as a
        window manager does, when the window takes part in that protocol; false when it does not. */
    bool sendWindowManagerMessage (Display* display, Window window, const char* protocol)
    {
        const auto message = XInternAtom (display, protocol, True);
        Atom* protocols = nullptr;
        int count = 0;
        bool takesPart = false;

        if (message != None && XGetWMProtocols (display, window, &protocols, &count) != 0)
        {
            takesPart = std::find (protocols, protocols + count, message) != protocols + count;
            XFree (protocols);
        }

        if (! takesPart)
            return false;

        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long> (message);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (display, window, False, NoEventMask, &event);
        return true;
    }
} // namespace

WindowClose closeNewestProcessWindowAsWindowManager (int pid)
{
    auto* display = openDisplay();

    if (display == nullptr)
        return WindowClose::noWindow;

    const auto windows = viewableWindowsOf (display, pid);
    auto result = WindowClose::noWindow;

    if (! windows.empty())
    {
        const auto window = windows.back().id;

        if (sendWindowManagerMessage (display, window, "WM_DELETE_WINDOW"))
        {
            result = WindowClose::deleteWindowMessage;
        }
        else
        {
            XKillClient (display, window);
            result = WindowClose::killedClient;
        }

        XSync (display, False);
    }

    XCloseDisplay (display);
    return result;
}

bool killConnectionOfProcessWindow (int pid)
{
    auto* display = openDisplay();

    if (display == nullptr)
        return false;

    const auto windows = viewableWindowsOf (display, pid);

    if (! windows.empty())
    {
        XKillClient (display, windows.front().id);
        XSync (display, False);
    }

    XCloseDisplay (display);
    return ! windows.empty();
}
} // namespace app_test

namespace app_test
{
bool focusWindowAsWindowManager (unsigned long window)
{
    auto* display = openDisplay();

    if (display == nullptr)
        return false;

    // The focus goes to the client window, and a client that takes part in WM_TAKE_FOCUS is told so,
    // to pass the focus on to a window of its own choice (ICCCM's locally active input model).
    const auto target = static_cast<Window> (window);
    XSetInputFocus (display, target, RevertToParent, CurrentTime);

    sendWindowManagerMessage (display, target, "WM_TAKE_FOCUS");
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}

bool setInputFocus (unsigned long window)
{
    auto* display = openDisplay();

    if (display == nullptr)
        return false;

    XSetInputFocus (display, static_cast<Window> (window), RevertToParent, CurrentTime);
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}

bool pressKey (const char* keySymName, bool down)
{
    auto* display = openDisplay();

    if (display == nullptr)
        return false;

    XTestFakeKeyEvent (display, XKeysymToKeycode (display, XStringToKeysym (keySymName)), down ? True : False, 0);
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}

bool typeText (const juce::String& text)
{
    for (auto character : text)
    {
        const auto capital = juce::CharacterFunctions::isUpperCase (character);
        const auto name = character == ' '   ? juce::String ("space")
                          : character == '.' ? juce::String ("period")
                                             : juce::String::charToString (juce::CharacterFunctions::toLowerCase (character));

        if (! (capital ? pressKey ("Shift_L", true) : true) || ! pressKey (name.toRawUTF8(), true)
            || ! pressKey (name.toRawUTF8(), false) || ! (capital ? pressKey ("Shift_L", false) : true))
            return false;
    }

    return true;
}

bool clearClipboard()
{
    auto* display = openDisplay();

    if (display == nullptr)
        return false;

    XSetSelectionOwner (display, XInternAtom (display, "CLIPBOARD", False), None, CurrentTime);
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}

std::optional<juce::String> readClipboard (const std::function<void()>& whileWaiting, int timeoutMs)
{
    auto* display = openDisplay();

    if (display == nullptr)
        return std::nullopt;

    const auto requestor = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
    const auto clipboard = XInternAtom (display, "CLIPBOARD", False);
    const auto utf8 = XInternAtom (display, "UTF8_STRING", False);
    const auto property = XInternAtom (display, "TESSEL_TEST_PASTE", False);

    std::optional<juce::String> text;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    auto asked = false;
    XEvent event;

    while (juce::Time::getMillisecondCounter() < end)
    {
        if (! asked && XGetSelectionOwner (display, clipboard) != None)
        {
            XConvertSelection (display, clipboard, utf8, property, requestor, CurrentTime);
            XSync (display, False);
            asked = true;
        }

        if (asked && XCheckTypedWindowEvent (display, requestor, SelectionNotify, &event))
        {
            if (event.xselection.property != None)
            {
                Atom type = None;
                int format = 0;
                unsigned long count = 0, remaining = 0;
                unsigned char* data = nullptr;

                if (XGetWindowProperty (display, requestor, property, 0, 4096, True, AnyPropertyType, &type, &format, &count,
                                        &remaining, &data) == Success && data != nullptr)
                {
                    if (format == 8)
                        text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) count);

                    XFree (data);
                }
            }

            break;
        }

        if (whileWaiting != nullptr)
            whileWaiting();
    }

    XDestroyWindow (display, requestor);
    XCloseDisplay (display);
    return text;
}

bool pressButton (bool down)
{
    auto* display = openDisplay();

    if (display == nullptr)
        return false;

    XTestFakeButtonEvent (display, 1, down ? True : False, 0);
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}

bool movePointer (juce::Point<int> position)
{
    auto* display = openDisplay();

    if (display == nullptr)
        return false;

    XTestFakeMotionEvent (display, -1, position.x, position.y, 0);
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}

bool turnWheel (int steps, bool towardsUser)
{
    auto* display = openDisplay();

    if (display == nullptr)
        return false;

    // X reports a step of the wheel as a press and release of button 5 (4 the other way).
    const auto button = towardsUser ? 5u : 4u;

    for (int i = 0; i < steps; ++i)
    {
        XTestFakeButtonEvent (display, button, True, 0);
        XTestFakeButtonEvent (display, button, False, 0);
    }

    XSync (display, False);
    XCloseDisplay (display);
    return true;
}

namespace
{
    /** The window's outermost ancestor below the root: the frame a window manager put around it, or
        the window itself when it has no frame. */
    Window outermostAncestorOf (Display* display, Window window)
    {
        auto outermost = window;
        const auto root = DefaultRootWindow (display);

        for (;;)
        {
            Window rootOfTree = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;

            if (XQueryTree (display, outermost, &rootOfTree, &parent, &children, &count) == 0)
                break;

            if (children != nullptr)
                XFree (children);

            if (parent == root || parent == 0)
                break;

            outermost = parent;
        }

        return outermost;
    }
} // namespace

std::pair<juce::Rectangle<int>, bool> framedAreaOf (unsigned long window)
{
    auto* display = openDisplay();

    if (display == nullptr)
        return {};

    const auto outermost = outermostAncestorOf (display, static_cast<Window> (window));
    XWindowAttributes attributes;
    std::pair<juce::Rectangle<int>, bool> result;

    if (XGetWindowAttributes (display, outermost, &attributes) != 0)
        result = { { attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                     attributes.height + 2 * attributes.border_width },
                   outermost != static_cast<Window> (window) };

    XCloseDisplay (display);
    return result;
}

std::optional<juce::Point<int>> viewableClientPositionOf (unsigned long window)
{
    auto* display = openDisplay();

    if (display == nullptr)
        return {};

    std::optional<juce::Point<int>> position;
    XWindowAttributes attributes;
    Window child = 0;
    int x = 0, y = 0;

    if (XGetWindowAttributes (display, static_cast<Window> (window), &attributes) != 0
        && attributes.map_state == IsViewable
        && XTranslateCoordinates (display, static_cast<Window> (window), DefaultRootWindow (display), 0, 0, &x, &y,
                                  &child)
               != 0)
        position = juce::Point<int> (x, y);

    XCloseDisplay (display);
    return position;
}

bool closeWindowAsWindowManager (unsigned long window)
{
    auto* display = openDisplay();

    if (display == nullptr)
        return false;

    const auto sent = sendWindowManagerMessage (display, static_cast<Window> (window), "WM_DELETE_WINDOW");
    XSync (display, False);
    XCloseDisplay (display);
    return sent;
}

namespace
{
    /** The window that a property of type WINDOW names, or 0 (also when the window is gone). */
    Window windowProperty (Display* display, Window window, Atom property)
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* value = nullptr;
        Window named = 0;

        if (XGetWindowProperty (display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &items, &remaining,
                                &value)
                == Success
            && value != nullptr && items == 1)
            named = static_cast<Window> (*reinterpret_cast<unsigned long*> (value));

        if (value != nullptr)
            XFree (value);

        return named;
    }

    /** True while a window manager runs: the root names its check window, which names itself (a
        manager that has gone leaves the root's property behind, naming a window that is gone too). */
    bool hasWindowManager()
    {
        auto* display = openDisplay();

        if (display == nullptr)
            return false;

        const auto check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", True);
        auto found = false;

        if (check != None)
            if (const auto window = windowProperty (display, DefaultRootWindow (display), check); window != 0)
                found = windowProperty (display, window, check) == window;

        XCloseDisplay (display);
        return found;
    }
} // namespace

unsigned long transientForOf (unsigned long window)
{
    auto* display = openDisplay();

    if (display == nullptr)
        return 0;

    const auto owner = windowProperty (display, static_cast<Window> (window), XA_WM_TRANSIENT_FOR);
    XCloseDisplay (display);
    return owner;
}

bool hasWindowState (unsigned long window, const char* stateName)
{
    auto* display = openDisplay();

    if (display == nullptr)
        return false;

    const auto state = XInternAtom (display, "_NET_WM_STATE", True);
    const auto wanted = XInternAtom (display, stateName, True);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* value = nullptr;
    auto found = false;

    if (state != None && wanted != None
        && XGetWindowProperty (display, static_cast<Window> (window), state, 0, 64, False, XA_ATOM, &type, &format,
                               &items, &remaining, &value)
               == Success
        && value != nullptr && format == 32)
    {
        const auto* atoms = reinterpret_cast<const Atom*> (value);
        found = std::find (atoms, atoms + items, wanted) != atoms + items;
    }

    if (value != nullptr)
        XFree (value);

    XCloseDisplay (display);
    return found;
}

bool isStackedAbove (unsigned long upper, unsigned long lower)
{
    auto* display = openDisplay();

    if (display == nullptr)
        return false;

    const auto upperFrame = outermostAncestorOf (display, static_cast<Window> (upper));
    const auto lowerFrame = outermostAncestorOf (display, static_cast<Window> (lower));
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    auto upperIndex = -1, lowerIndex = -1;

    // The root's children come bottom first.
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
        for (unsigned int i = 0; i < count; ++i)
        {
            if (children[i] == upperFrame)
                upperIndex = static_cast<int> (i);

            if (children[i] == lowerFrame)
                lowerIndex = static_cast<int> (i);
        }

    if (children != nullptr)
        XFree (children);

    XCloseDisplay (display);
    return upperIndex >= 0 && lowerIndex >= 0 && upperIndex > lowerIndex;
}

namespace
{
    /** The name (_NET_WM_NAME or WM_NAME) of this window, or else of the first window below it that has
        one: a frame's client. */
    std::string nameBelow (Display* display, Window window, int depth = 0)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        std::string own;

        if (XGetWindowProperty (display, window, XInternAtom (display, "_NET_WM_NAME", False), 0, 256, False,
                                AnyPropertyType, &type, &format, &items, &remaining, &data) == Success
            && data != nullptr)
        {
            if (format == 8)
                own.assign (reinterpret_cast<const char*> (data), items);

            XFree (data);
        }

        XTextProperty property {};

        if (own.empty() && XGetWMName (display, window, &property) != 0 && property.value != nullptr)
        {
            own.assign (reinterpret_cast<const char*> (property.value), property.nitems);
            XFree (property.value);
        }

        if (! own.empty())
            return own;

        Window rootOfTree = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        std::string found;

        if (depth < 4 && XQueryTree (display, window, &rootOfTree, &parent, &children, &count) != 0)
            for (unsigned int i = 0; i < count && found.empty(); ++i)
                found = nameBelow (display, children[i], depth + 1);

        if (children != nullptr)
            XFree (children);

        return found;
    }
} // namespace

std::string describeStacking()
{
    auto* display = openDisplay();

    if (display == nullptr)
        return "no display";

    std::string text = "stacked from the top:";
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
        for (auto i = static_cast<int> (count) - 1; i >= 0; --i)
        {
            XWindowAttributes attributes;

            if (XGetWindowAttributes (display, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
                continue;

            const auto name = nameBelow (display, children[i]);
            text += "\n  0x" + juce::String::toHexString ((juce::int64) children[i]).toStdString() + " \"" + name + "\" at "
                    + std::to_string (attributes.x) + "," + std::to_string (attributes.y) + " "
                    + std::to_string (attributes.width) + "x" + std::to_string (attributes.height);
        }

    if (children != nullptr)
        XFree (children);

    Atom type = 0;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;

    if (XGetWindowProperty (display, DefaultRootWindow (display), XInternAtom (display, "_NET_ACTIVE_WINDOW", False), 0, 1,
                            False, XA_WINDOW, &type, &format, &items, &remaining, &data) == Success
        && data != nullptr)
    {
        if (items == 1)
        {
            const auto active = *reinterpret_cast<Window*> (data);
            text += "\nactive: \"" + (active != 0 ? nameBelow (display, active) : std::string ("none")) + "\"";
        }

        XFree (data);
    }

    // The window manager's own order, from the bottom, with each window's states.
    if (XGetWindowProperty (display, DefaultRootWindow (display), XInternAtom (display, "_NET_CLIENT_LIST_STACKING", False), 0, 64,
                            False, XA_WINDOW, &type, &format, &items, &remaining, &data) == Success
        && data != nullptr)
    {
        text += "\nwindow manager's order from the bottom:";
        const auto* clients = reinterpret_cast<Window*> (data);

        for (unsigned long i = 0; i < items; ++i)
        {
            text += "\n  0x" + juce::String::toHexString ((juce::int64) clients[i]).toStdString() + " \"" + nameBelow (display, clients[i]) + "\"";
            unsigned char* states = nullptr;
            unsigned long stateCount = 0;

            if (XGetWindowProperty (display, clients[i], XInternAtom (display, "_NET_WM_STATE", False), 0, 16, False, XA_ATOM,
                                    &type, &format, &stateCount, &remaining, &states) == Success
                && states != nullptr)
            {
                for (unsigned long j = 0; j < stateCount; ++j)
                    if (auto* stateName = XGetAtomName (display, reinterpret_cast<Atom*> (states)[j]))
                    {
                        text += std::string (" ") + stateName;
                        XFree (stateName);
                    }

                XFree (states);
            }

            Window owner = 0;

            if (XGetTransientForHint (display, clients[i], &owner) != 0)
                text += " transient for 0x" + juce::String::toHexString ((juce::int64) owner).toStdString();
        }

        XFree (data);
    }

    Window focus = 0;
    int revert = 0;
    XGetInputFocus (display, &focus, &revert);
    text += "\nfocus: 0x" + juce::String::toHexString ((juce::int64) focus).toStdString();
    XCloseDisplay (display);
    return text;
}

bool raiseWindow (unsigned long window)
{
    auto* display = openDisplay();

    if (display == nullptr)
        return false;

    XRaiseWindow (display, static_cast<Window> (window));
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}

bool activateWindow (unsigned long window)
{
    auto* display = openDisplay();

    if (display == nullptr)
        return false;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window> (window);
    event.xclient.message_type = XInternAtom (display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // the request comes from a pager or task bar: the user's own choice
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, DefaultRootWindow (display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}

WindowManager::WindowManager (const juce::File& home)
{
    if (hasWindowManager())
    {
        running = true;
        return;
    }

    // openbox keeps its session and cache files under the home it is given.
    const tessel::test::ScopedEnvironmentVariable homeFolder ("HOME", home.getFullPathName());
    const tessel::test::ScopedEnvironmentVariable cacheFolder ("XDG_CACHE_HOME", home.getChildFile ("cache").getFullPathName());

    // It ends with the test's process however that ends (a sanitizer's abort skips this object's
    // destructor): one left running would frame the windows of the tests given the display after it.
    if (openbox.start (juce::StringArray { "setpriv", "--pdeathsig", "TERM", "openbox", "--sm-disable" }, 0))
        running = tessel::test::pumpUntil ([] { return hasWindowManager(); }, 10000);
}

WindowManager::~WindowManager()
{
    if (openbox.isRunning())
    {
        openbox.kill();
        openbox.waitForProcessToFinish (5000);

        // The X server lets the window manager's check window go once it has seen the connection
        // close; until then the next test on this display would take the dead manager for a live one.
        for (int tries = 0; tries < 250 && hasWindowManager(); ++tries)
            juce::Thread::sleep (20);
    }
}
} // namespace app_test
