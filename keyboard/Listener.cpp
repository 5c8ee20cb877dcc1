#include "keyboard/Listener.h"

#include "keyboard/KeyTables.h"
#include "keyboard/XConnection.h"
#include "platform/Logging.h"
#include "platform/ThreadChecks.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

// Xlib names its event types KeyPress and KeyRelease as macros; this file means the framework's class.
#undef KeyPress
#undef KeyRelease

#include <set>

namespace keyboard
{
struct Listener::Impl
{
    Impl (const Callback& c, const juce::String& displayName)
        : callback (c)
        , connection (displayName)
    {
    }

    // Selects raw key events on the root window and grabs the keyboard; false when the display or
    // XInput 2 is missing.
    bool start()
    {
        auto* display = connection.get();

        if (display == nullptr)
            return false;

        int event = 0, error = 0, major = 2, minor = 2;

        if (! XQueryExtension (display, "XInputExtension", &xiOpcode, &event, &error)
            || XIQueryVersion (display, &major, &minor) != Success || major < 2)
        {
            detail::XConnection::logOnce ("xinput2 " + connection.getName(),
                                          "Keyboard: the X display \"" + connection.getName()
                                              + "\" has no XInput 2 extension; computer keys are not learned");
            return false;
        }

        const auto root = DefaultRootWindow (display);
        unsigned char maskBits[XIMaskLen (XI_LASTEVENT)] = {};
        XISetMask (maskBits, XI_RawKeyPress);
        XISetMask (maskBits, XI_RawKeyRelease);
        // Raw events come from the slave devices (each physical keyboard, and XTEST's).
        XIEventMask mask { XIAllDevices, static_cast<int> (sizeof (maskBits)), maskBits };
        XISelectEvents (display, root, &mask, 1);

        const auto grab = XGrabKeyboard (display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        holdsKeyboard = grab == GrabSuccess;

        if (! holdsKeyboard)
            Logging::logMessage ("Keyboard: could not take the keyboard (X grab status {}); a key learned now also "
                                 "reaches the focused window",
                                 grab);

        // Keys already down count as held modifiers for the keys that follow.
        char keys[32] = {};
        XQueryKeymap (display, keys);

        for (int keyCode = 0; keyCode < 256; ++keyCode)
            if ((keys[keyCode / 8] >> (keyCode % 8)) & 1)
                keysDown.insert (keyCode);

        XSync (display, False);
        readEvents (false); // whatever arrived while starting belongs to no key pressed since
        return true;
    }

    ~Impl()
    {
        if (auto* display = connection.get(); display != nullptr && holdsKeyboard)
        {
            XUngrabKeyboard (display, CurrentTime);
            XSync (display, False);
        }
    }

    ::KeySym keySymOf (int keyCode, int level) const
    {
        auto* display = connection.get();
        XkbStateRec state {};
        const auto group = XkbGetState (display, XkbUseCoreKbd, &state) == Success ? state.group : 0;
        const auto keySym = XkbKeycodeToKeysym (display, static_cast<KeyCode> (keyCode), group, level);
        return keySym != NoSymbol ? keySym : XkbKeycodeToKeysym (display, static_cast<KeyCode> (keyCode), 0, level);
    }

    int heldModifiers() const
    {
        int flags = 0;

        for (const auto keyCode : keysDown)
            flags |= modifierFlagOf (keySymOf (keyCode, 0));

        return flags;
    }

    // Reads every event the connection has, keeping track of the keys that are down; with deliver
    // set, hands each key press to the callback. Returns false once a callback has destroyed the
    // listener (the caller must then leave at once).
    bool readEvents (bool deliver)
    {
        auto* display = connection.get();
        const auto alive = std::weak_ptr<bool> (aliveToken);

        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);

            if (event.type == MappingNotify)
            {
                XRefreshKeyboardMapping (&event.xmapping);
                continue;
            }

            // The keyboard grab also brings core key events: the raw ones below already tell it all.
            if (event.xcookie.type != GenericEvent || event.xcookie.extension != xiOpcode
                || ! XGetEventData (display, &event.xcookie))
                continue;

            const auto type = event.xcookie.evtype;
            const auto* raw = static_cast<const XIRawEvent*> (event.xcookie.data);
            const auto keyCode = raw->detail;
            const auto repeated = (raw->flags & XIKeyRepeat) != 0;
            // Slave keyboards report every key; a server that also reports it for their master device
            // would otherwise make every key count twice.
            const auto fromMaster = raw->deviceid != raw->sourceid;
            XFreeEventData (display, &event.xcookie);

            if (fromMaster)
                continue;

            if (type == XI_RawKeyRelease)
            {
                keysDown.erase (keyCode);
                continue;
            }

            if (type != XI_RawKeyPress)
                continue;

            const auto modifiers = heldModifiers();
            keysDown.insert (keyCode);

            const auto level0 = keySymOf (keyCode, 0);

            if (! deliver || repeated || isModifierKey (level0) || ! callback)
                continue;

            // A copy: the callback may destroy the listener, and with it the member.
            const auto handler = callback;
            handler (keyPressFor (level0, keySymOf (keyCode, 1), modifiers));

            if (alive.expired())
                return false;
        }

        return true;
    }

    Callback callback;
    detail::XConnection connection;
    int xiOpcode = -1;
    bool active = false;
    bool holdsKeyboard = false;
    std::set<int> keysDown; // X key codes down now, by the raw events seen
    std::shared_ptr<bool> aliveToken = std::make_shared<bool> (true);
};

Listener::Listener (const Callback& callback, const juce::String& displayName)
    : impl (std::make_unique<Impl> (callback, displayName))
{
    TESSEL_ASSERT_MESSAGE_THREAD; // its events are read by the message thread's event loop

    impl->active = impl->start();

    if (! impl->active)
        return;

    // The framework's event loop runs this on the message thread whenever the connection has data. The
    // loop may still call a copy of it after the listener is gone, hence the weak reference.
    juce::LinuxEventLoop::registerFdCallback (ConnectionNumber (impl->connection.get()),
                                              [alive = std::weak_ptr<bool> (impl->aliveToken), owner = impl.get()] (int)
                                              {
                                                  if (! alive.expired())
                                                      owner->readEvents (true);
                                              });
}

Listener::~Listener()
{
    if (impl->active)
        juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (impl->connection.get()));
}

bool Listener::isActive() const noexcept { return impl->active; }

bool Listener::holdsKeyboard() const noexcept { return impl->holdsKeyboard; }
} // namespace keyboard
