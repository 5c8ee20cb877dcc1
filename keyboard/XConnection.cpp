#include "keyboard/XConnection.h"

#include "platform/Logging.h"

#include <X11/Xlib.h>

#include <mutex>
#include <set>

namespace keyboard::detail
{
XConnection::XConnection (const juce::String& displayName)
{
    const auto* requested = displayName.isEmpty() ? nullptr : displayName.toRawUTF8();
    name = juce::String (XDisplayName (requested));
    display = XOpenDisplay (requested);

    if (display == nullptr)
        logOnce ("display " + name, "Keyboard: cannot open the X display \"" + name
                                        + "\"; computer keys are neither simulated nor learned");
}

XConnection::~XConnection()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

void XConnection::logOnce (const juce::String& key, const juce::String& line)
{
    static std::mutex mutex;
    static std::set<juce::String> logged;

    {
        const std::lock_guard lock (mutex);

        if (! logged.insert (key).second)
            return;
    }

    Logging::logMessage (line);
}
} // namespace keyboard::detail
