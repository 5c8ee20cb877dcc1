#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace keyboard
{
namespace detail
{
    class XConnection;
}

/** Posts key presses to the X display as if typed on the keyboard (through the XTEST extension), and
    keeps a record of the keys it holds down so that they can all be let go at once.

    A key-down holds the key's modifiers down in the order shift, control, alt, then the key itself; a
    key-up lets go of the key first and its modifiers after it, in reverse order. A printable key code
    (33..126) is looked up, lower-cased, in the character table of the keyboard layout; every other
    code in the special-key table. A key that no key of the layout types without modifiers (such as '!'
    on a layout where it needs shift) posts only its modifiers.

    The display is opened on first use. Without a display (or without XTEST) the simulator says so
    once in the log and does nothing. Every member takes one lock, so calls from several threads are
    safe; the application calls them on the message thread. */
class KeySimulator
{
public:
    /** A simulator for the named display (empty: the one the environment names). */
    explicit KeySimulator (juce::String displayName = {});

    /** Lets go of every key still held down. */
    ~KeySimulator();

    /** Posts the key-down (keyDown true) or key-up of the key with its modifiers. */
    void simulateKeyPress (const juce::KeyPress& key, bool keyDown);

    /** Posts a key-up for every key that a key-down of this simulator holds down and no key-up has let
        go of yet, the last pressed first. Called when the keys' owner goes away (a ring disconnects, the
        preset changes, a function is removed, the application quits), so that no key stays stuck. */
    void releaseAll();

    /** The X key codes held down by this simulator, in the order they went down. */
    std::vector<int> getHeldKeys() const;

    /** The X key code of the key that types the character without modifiers in the keyboard layout
        current at the first call (the table is made once; a character typed by several keys maps to the
        lowest key code). Nothing for characters no key types that way. */
    std::optional<int> charToKeyCode (char character);

    /** The lower-case text that the current keyboard layout types with the key without modifiers (a
        dead key gives its accent), or nothing. */
    std::optional<juce::String> keyCodeToString (int keyCode);

private:
    bool connectLocked();
    std::optional<int> charToKeyCodeLocked (char character);
    std::optional<juce::String> keyCodeToStringLocked (int keyCode);
    void postLocked (int keyCode, bool down);

    const juce::String displayName;
    mutable std::mutex mutex;
    std::unique_ptr<detail::XConnection> connection; // made on first use; null display when none
    bool usable = false;
    std::vector<int> heldKeys;
    std::optional<std::map<juce::String, int>> characterTable;

    JUCE_DECLARE_NON_COPYABLE (KeySimulator)
};

/** The application's simulator, on the display the environment names. */
KeySimulator& getKeySimulator();

/** Posts a key-down or key-up through the application's simulator; the integer is not used. */
void simulateKeyPress (const juce::KeyPress& key, bool keyDown, int);

/** Lets go of every key the application's simulator holds down. */
void releaseAll();

/** The application simulator's character table lookup (see KeySimulator::charToKeyCode). */
std::optional<int> charToKeyCode (char character);

/** The text of a key in the current layout (see KeySimulator::keyCodeToString). */
std::optional<juce::String> keyCodeToString (int keyCode);
} // namespace keyboard
