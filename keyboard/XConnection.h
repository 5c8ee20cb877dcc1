#pragma once

#include <juce_core/juce_core.h>

struct _XDisplay; // Xlib's Display, kept out of this header with Xlib's macros

namespace keyboard::detail
{
/** One client connection of the keyboard bridge to an X display, closed when this goes. The bridge
    keeps connections of its own beside the framework's, so that its requests and events never mix
    with the windows' and need no lock shared with the framework. */
class XConnection
{
public:
    /** Opens the display of that name (empty: the one the environment names). When it cannot be
        opened, says so once per display name in the log and stays without a display. */
    explicit XConnection (const juce::String& displayName);
    ~XConnection();

    _XDisplay* get() const noexcept { return display; }
    explicit operator bool() const noexcept { return display != nullptr; }

    /** The display's name as the log names it. */
    const juce::String& getName() const noexcept { return name; }

    /** Logs the line unless a line under the same key was logged before in this run. */
    static void logOnce (const juce::String& key, const juce::String& line);

private:
    juce::String name;
    _XDisplay* display = nullptr;

    JUCE_DECLARE_NON_COPYABLE (XConnection)
};
} // namespace keyboard::detail
