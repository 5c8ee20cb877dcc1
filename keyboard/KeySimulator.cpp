#include "keyboard/KeySimulator.h"

#include "keyboard/KeyTables.h"
#include "keyboard/XConnection.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

// Xlib names its event types KeyPress and KeyRelease as macros; this file means the framework's class.
#undef KeyPress
#undef KeyRelease

#include <algorithm>

namespace keyboard
{
namespace
{
    // The keyboard group (layout) now in use.
    int currentGroup (Display* display)
    {
        XkbStateRec state {};
        return XkbGetState (display, XkbUseCoreKbd, &state) == Success ? state.group : 0;
    }

    // The key symbol that the key gives without modifiers in the group (the first group when the key
    // has no symbol there).
    ::KeySym keySymOf (Display* display, int keyCode, int group)
    {
        if (keyCode < 8 || keyCode > 255)
            return NoSymbol;

        const auto keySym = XkbKeycodeToKeysym (display, static_cast<KeyCode> (keyCode), group, 0);
        return keySym != NoSymbol ? keySym : XkbKeycodeToKeysym (display, static_cast<KeyCode> (keyCode), 0, 0);
    }

    std::optional<int> keyCodeOf (Display* display, KeySym keySym)
    {
        const auto keyCode = XKeysymToKeycode (display, keySym);
        return keyCode != 0 ? std::optional<int> (keyCode) : std::nullopt;
    }
} // namespace

KeySimulator::KeySimulator (juce::String name)
    : displayName (std::move (name))
{
}

KeySimulator::~KeySimulator() { releaseAll(); }

bool KeySimulator::connectLocked()
{
    if (connection != nullptr)
        return usable;

    connection = std::make_unique<detail::XConnection> (displayName);

    if (! *connection)
        return false;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;

    if (! XTestQueryExtension (connection->get(), &eventBase, &errorBase, &major, &minor))
    {
        detail::XConnection::logOnce ("xtest " + connection->getName(),
                                      "Keyboard: the X display \"" + connection->getName()
                                          + "\" has no XTEST extension; computer keys are not simulated");
        return false;
    }

    usable = true;
    return usable;
}

void KeySimulator::simulateKeyPress (const juce::KeyPress& key, bool keyDown)
{
    const std::lock_guard lock (mutex);

    if (! connectLocked())
        return;

    auto* display = connection->get();
    std::vector<int> keyCodes;

    for (const auto& modifier : modifierKeys())
        if (key.getModifiers().testFlags (modifier.flag))
            if (const auto keyCode = keyCodeOf (display, modifier.keySym))
                keyCodes.push_back (*keyCode);

    const auto code = key.getKeyCode();
    std::optional<int> mainKey;

    if (code >= 33 && code <= 126)
        mainKey = charToKeyCodeLocked (
            static_cast<char> (juce::CharacterFunctions::toLowerCase (static_cast<juce::juce_wchar> (code))));
    else if (const auto keySym = specialKeySym (code))
        mainKey = keyCodeOf (display, *keySym);

    if (mainKey)
        keyCodes.push_back (*mainKey);

    if (! keyDown)
        std::reverse (keyCodes.begin(), keyCodes.end());

    for (const auto keyCode : keyCodes)
        postLocked (keyCode, keyDown);

    // Waits until the server has taken the events, so that a caller that looks at the keyboard next
    // (or quits) finds them applied.
    XSync (display, False);
}

void KeySimulator::postLocked (int keyCode, bool down)
{
    XTestFakeKeyEvent (connection->get(), static_cast<unsigned int> (keyCode), down ? True : False, CurrentTime);

    const auto held = std::find (heldKeys.begin(), heldKeys.end(), keyCode);

    if (down && held == heldKeys.end())
        heldKeys.push_back (keyCode);
    else if (! down && held != heldKeys.end())
        heldKeys.erase (held);
}

void KeySimulator::releaseAll()
{
    const std::lock_guard lock (mutex);

    if (heldKeys.empty() || ! usable)
        return;

    while (! heldKeys.empty())
        postLocked (heldKeys.back(), false);

    XSync (connection->get(), False);
}

std::vector<int> KeySimulator::getHeldKeys() const
{
    const std::lock_guard lock (mutex);
    return heldKeys;
}

std::optional<int> KeySimulator::charToKeyCode (char character)
{
    const std::lock_guard lock (mutex);
    return connectLocked() ? charToKeyCodeLocked (character) : std::nullopt;
}

std::optional<juce::String> KeySimulator::keyCodeToString (int keyCode)
{
    const std::lock_guard lock (mutex);
    return connectLocked() ? keyCodeToStringLocked (keyCode) : std::nullopt;
}

std::optional<int> KeySimulator::charToKeyCodeLocked (char character)
{
    if (! characterTable)
    {
        characterTable.emplace();
        int minKeyCode = 0, maxKeyCode = 0;
        XDisplayKeycodes (connection->get(), &minKeyCode, &maxKeyCode);

        const auto group = currentGroup (connection->get());

        // Ascending key codes, first entry kept: a text typed by several keys maps to the lowest code.
        for (int keyCode = minKeyCode; keyCode <= maxKeyCode; ++keyCode)
            if (const auto keySym = keySymOf (connection->get(), keyCode, group); keySym != NoSymbol)
                if (const auto text = keySymText (keySym); text && text->isNotEmpty())
                    characterTable->emplace (*text, keyCode);
    }

    const auto found = characterTable->find (juce::String::charToString (static_cast<juce::juce_wchar> (character)));
    return found != characterTable->end() ? std::optional<int> (found->second) : std::nullopt;
}

std::optional<juce::String> KeySimulator::keyCodeToStringLocked (int keyCode)
{
    const auto keySym = keySymOf (connection->get(), keyCode, currentGroup (connection->get()));
    return keySym != NoSymbol ? keySymText (keySym) : std::nullopt;
}

KeySimulator& getKeySimulator()
{
    static KeySimulator simulator;
    return simulator;
}

void simulateKeyPress (const juce::KeyPress& key, bool keyDown, int)
{
    getKeySimulator().simulateKeyPress (key, keyDown);
}

void releaseAll() { getKeySimulator().releaseAll(); }

std::optional<int> charToKeyCode (char character) { return getKeySimulator().charToKeyCode (character); }

std::optional<juce::String> keyCodeToString (int keyCode) { return getKeySimulator().keyCodeToString (keyCode); }
} // namespace keyboard
