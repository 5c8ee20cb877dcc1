// The keyboard bridge against the test's X server: keys posted by the simulator as a real X client
// sees them, keys pressed through XTEST as the listener learns them, and the keys left down.

#include "keyboard/KeySimulator.h"
#include "keyboard/Listener.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

// Xlib's event type macros; the framework's KeyPress class is meant below.
constexpr int xKeyPressEvent = KeyPress;
constexpr int xKeyReleaseEvent = KeyRelease;
#undef KeyPress
#undef KeyRelease

#include <poll.h>

#include <algorithm>
#include <memory>

namespace
{
using juce::KeyPress;
using juce::ModifierKeys;

struct DisplayCloser
{
    void operator() (Display* display) const { XCloseDisplay (display); }
};

using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr openDisplay() { return DisplayPtr (XOpenDisplay (nullptr)); }

// What a client sees of one key event.
struct SeenKey
{
    bool down;
    juce::String keySym;    // name of the key's symbol without modifiers
    unsigned int modifiers; // ShiftMask | ControlMask | Mod1Mask part of the state

    bool operator== (const SeenKey& other) const
    {
        return down == other.down && keySym == other.keySym && modifiers == other.modifiers;
    }
};

std::ostream& operator<< (std::ostream& stream, const SeenKey& key)
{
    return stream << (key.down ? "down " : "up ") << key.keySym << " state " << key.modifiers;
}

// A real X client: a mapped window with the keyboard focus that records the key events it gets.
class FocusedWindow
{
public:
    FocusedWindow()
        : display (openDisplay())
    {
        if (display == nullptr)
            return;

        auto* d = display.get();
        window = XCreateSimpleWindow (d, DefaultRootWindow (d), 10, 10, 100, 100, 0, 0, 0);
        XSelectInput (d, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        XMapWindow (d, window);

        for (XEvent event; XWindowEvent (d, window, StructureNotifyMask, &event), event.type != MapNotify;)
        {
        }

        focus();
    }

    ~FocusedWindow()
    {
        if (display != nullptr)
            XDestroyWindow (display.get(), window);
    }

    bool valid() const { return display != nullptr; }

    void focus()
    {
        XSetInputFocus (display.get(), window, RevertToPointerRoot, CurrentTime);
        XSync (display.get(), False);
    }

    // Key events until the window has had none for the quiet time.
    std::vector<SeenKey> takeKeys (int quietMilliseconds = 150)
    {
        auto* d = display.get();
        std::vector<SeenKey> keys;
        XSync (d, False);

        for (;;)
        {
            while (XPending (d) > 0)
            {
                XEvent event;
                XNextEvent (d, &event);

                if (event.type != xKeyPressEvent && event.type != xKeyReleaseEvent)
                    continue;

                const auto keySym = XkbKeycodeToKeysym (d, static_cast<KeyCode> (event.xkey.keycode), 0, 0);
                keys.push_back ({ event.type == xKeyPressEvent, XKeysymToString (keySym),
                                  event.xkey.state & (ShiftMask | ControlMask | Mod1Mask) });
            }

            pollfd descriptor { ConnectionNumber (d), POLLIN, 0 };

            if (poll (&descriptor, 1, quietMilliseconds) <= 0)
                return keys;
        }
    }

private:
    DisplayPtr display;
    Window window = 0;
};

// True when any key of the display is down.
bool anyKeyDown (Display* display)
{
    char keys[32] = {};
    XQueryKeymap (display, keys);
    return std::any_of (std::begin (keys), std::end (keys), [] (char bits) { return bits != 0; });
}

bool keyDown (Display* display, const char* keySymName)
{
    char keys[32] = {};
    XQueryKeymap (display, keys);
    const auto code = XKeysymToKeycode (display, XStringToKeysym (keySymName));
    return code != 0 && ((keys[code / 8] >> (code % 8)) & 1) != 0;
}

// Presses (and later releases, in reverse) keys through XTEST, as a person at the keyboard would.
void typeThroughXTest (Display* display, std::initializer_list<const char*> keySymNames)
{
    std::vector<KeyCode> codes;

    for (const auto* name : keySymNames)
        codes.push_back (XKeysymToKeycode (display, XStringToKeysym (name)));

    for (const auto code : codes)
        XTestFakeKeyEvent (display, code, True, CurrentTime);

    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        XTestFakeKeyEvent (display, *it, False, CurrentTime);

    XSync (display, False);
}

constexpr unsigned int shift = ShiftMask, control = ControlMask, alt = Mod1Mask;
} // namespace

TEST (KeyboardBridge, SimulatedKeysReachTheFocusedWindowInOrder)
{
    FocusedWindow window;
    if (! window.valid())
        GTEST_SKIP() << "no X display";

    struct Case
    {
        const char* name;
        KeyPress key;
        std::vector<SeenKey> expected; // down, then up
    };

    const auto ctrlShift = ModifierKeys (ModifierKeys::ctrlModifier | ModifierKeys::shiftModifier);
    const auto allThree =
        ModifierKeys (ModifierKeys::ctrlModifier | ModifierKeys::shiftModifier | ModifierKeys::altModifier);

    const Case cases[] = {
        { "ctrl + shift + A: modifiers first, key up first",
          KeyPress ('A', ctrlShift, 0),
          { { true, "Shift_L", 0 },
            { true, "Control_L", shift },
            { true, "a", shift | control },
            { false, "a", shift | control },
            { false, "Control_L", shift | control },
            { false, "Shift_L", shift } } },
        { "lower-case code uses the same key",
          KeyPress ('a', ctrlShift, 0),
          { { true, "Shift_L", 0 },
            { true, "Control_L", shift },
            { true, "a", shift | control },
            { false, "a", shift | control },
            { false, "Control_L", shift | control },
            { false, "Shift_L", shift } } },
        { "shift, control, alt in that order",
          KeyPress ('7', allThree, 0),
          { { true, "Shift_L", 0 },
            { true, "Control_L", shift },
            { true, "Alt_L", shift | control },
            { true, "7", shift | control | alt },
            { false, "7", shift | control | alt },
            { false, "Alt_L", shift | control | alt },
            { false, "Control_L", shift | control },
            { false, "Shift_L", shift } } },
        { "special key", KeyPress (KeyPress::F5Key), { { true, "F5", 0 }, { false, "F5", 0 } } },
        { "space is a special key",
          KeyPress (KeyPress::spaceKey, ModifierKeys::altModifier, 0),
          { { true, "Alt_L", 0 }, { true, "space", alt }, { false, "space", alt }, { false, "Alt_L", alt } } },
        { "number pad key", KeyPress (KeyPress::numberPad5), { { true, "KP_Begin", 0 }, { false, "KP_Begin", 0 } } },
        // '!' needs shift on the test server's layout: no key types it alone, so only the modifiers go.
        { "character no key types alone",
          KeyPress ('!', ModifierKeys::ctrlModifier, 0),
          { { true, "Control_L", 0 }, { false, "Control_L", control } } },
        { "unknown code",
          KeyPress (0x12345678, ModifierKeys::shiftModifier, 0),
          { { true, "Shift_L", 0 }, { false, "Shift_L", shift } } },
    };

    keyboard::KeySimulator simulator;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        simulator.simulateKeyPress (c.key, true);
        simulator.simulateKeyPress (c.key, false);
        EXPECT_EQ (window.takeKeys(), c.expected);
        EXPECT_TRUE (simulator.getHeldKeys().empty());
    }
}

TEST (KeyboardBridge, ReleaseAllLeavesNoKeyDown)
{
    const auto display = openDisplay();
    if (display == nullptr)
        GTEST_SKIP() << "no X display";

    {
        keyboard::KeySimulator simulator;

        // Two held keys, as two functions of a ring holding their keys at once.
        simulator.simulateKeyPress (
            KeyPress ('z', ModifierKeys (ModifierKeys::ctrlModifier | ModifierKeys::shiftModifier), 0), true);
        simulator.simulateKeyPress (KeyPress (KeyPress::F3Key), true);
        EXPECT_EQ (simulator.getHeldKeys().size(), 4u);
        EXPECT_TRUE (keyDown (display.get(), "z"));
        EXPECT_TRUE (keyDown (display.get(), "Control_L"));
        EXPECT_TRUE (keyDown (display.get(), "F3"));

        // A key-up lets go of its own keys only.
        simulator.simulateKeyPress (KeyPress (KeyPress::F3Key), false);
        EXPECT_FALSE (keyDown (display.get(), "F3"));
        EXPECT_TRUE (keyDown (display.get(), "z"));
        EXPECT_EQ (simulator.getHeldKeys().size(), 3u);

        simulator.releaseAll();
        EXPECT_TRUE (simulator.getHeldKeys().empty());
        EXPECT_FALSE (anyKeyDown (display.get()));

        simulator.releaseAll(); // nothing left: nothing posted
        EXPECT_FALSE (anyKeyDown (display.get()));

        // A simulator that goes away with keys down lets go of them too.
        simulator.simulateKeyPress (KeyPress ('q', ModifierKeys::altModifier, 0), true);
        EXPECT_TRUE (keyDown (display.get(), "q"));
    }

    EXPECT_FALSE (anyKeyDown (display.get()));

    // The application's one simulator, through the free functions the processor calls.
    keyboard::simulateKeyPress (KeyPress ('x', ModifierKeys::shiftModifier, 0), true, 0);
    EXPECT_TRUE (keyDown (display.get(), "x"));
    keyboard::releaseAll();
    EXPECT_FALSE (anyKeyDown (display.get()));
}

TEST (KeyboardBridge, CharacterTableFollowsTheLayout)
{
    const auto display = openDisplay();
    if (display == nullptr)
        GTEST_SKIP() << "no X display";

    keyboard::KeySimulator simulator;
    const auto codeOf = [&] (const char* name)
    { return (int) XKeysymToKeycode (display.get(), XStringToKeysym (name)); };

    EXPECT_EQ (simulator.charToKeyCode ('a'), codeOf ("a"));
    EXPECT_EQ (simulator.charToKeyCode ('1'), codeOf ("1"));
    EXPECT_EQ (simulator.charToKeyCode ('/'), codeOf ("slash")) << "the main key, below the number pad's";
    EXPECT_FALSE (simulator.charToKeyCode ('A')) << "the table holds lower-case texts";
    EXPECT_FALSE (simulator.charToKeyCode ('!')) << "typed only with shift";

    EXPECT_EQ (simulator.keyCodeToString (codeOf ("a")), juce::String ("a"));
    EXPECT_EQ (simulator.keyCodeToString (codeOf ("space")), juce::String (" "));
    EXPECT_FALSE (simulator.keyCodeToString (codeOf ("Return")));
    EXPECT_FALSE (simulator.keyCodeToString (0));
    EXPECT_FALSE (simulator.keyCodeToString (300));
}

TEST (KeyboardBridge, ListenerLearnsKeysPressedAnywhere)
{
    const auto display = openDisplay();
    if (display == nullptr)
        GTEST_SKIP() << "no X display";

    struct Case
    {
        const char* name;
        std::initializer_list<const char*> keys; // pressed in order, released in reverse
        KeyPress expected;
    };

    const Case cases[] = {
        { "letter", { "a" }, KeyPress ('A') },
        { "ctrl + shift + letter",
          { "Control_L", "Shift_L", "a" },
          KeyPress ('A', ModifierKeys (ModifierKeys::ctrlModifier | ModifierKeys::shiftModifier), 0) },
        { "alt + F5", { "Alt_L", "F5" }, KeyPress (KeyPress::F5Key, ModifierKeys::altModifier, 0) },
        { "right-hand control", { "Control_R", "1" }, KeyPress ('1', ModifierKeys::ctrlModifier, 0) },
        { "return", { "Return" }, KeyPress (KeyPress::returnKey) },
        { "space", { "space" }, KeyPress (KeyPress::spaceKey) },
        { "number pad 5", { "KP_5" }, KeyPress (KeyPress::numberPad5) },
        { "a modifier alone is no key press", { "Shift_L" }, KeyPress() },
    };

    std::vector<KeyPress> learned;
    keyboard::Listener listener (
        [&learned] (const KeyPress& key)
        {
            learned.push_back (key);
            return true;
        });
    ASSERT_TRUE (listener.isActive());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        learned.clear();
        typeThroughXTest (display.get(), c.keys);

        // A marker key behind them: the server sends the listener its events in order, so once the
        // marker is learned, every event of the keys before it has been read.
        typeThroughXTest (display.get(), { "F12" });
        ASSERT_TRUE (tessel::test::pumpUntil (
            [&] { return ! learned.empty() && learned.back().getKeyCode() == KeyPress::F12Key; }, 20000));
        learned.pop_back();

        ASSERT_EQ (learned.size(), c.expected.isValid() ? 1u : 0u) << "one call per key that went down";

        if (c.expected.isValid())
        {
            EXPECT_EQ (learned.front().getKeyCode(), c.expected.getKeyCode());
            EXPECT_EQ (learned.front().getModifiers(), c.expected.getModifiers());
        }
    }
}

// X11 cannot hold one key event back while the callback decides: the listener keeps the keyboard to
// itself while it exists, so no other window gets the key, and lets it go when destroyed.
TEST (KeyboardBridge, ListenerKeepsKeysFromOtherWindowsWhileItExists)
{
    FocusedWindow window;
    if (! window.valid())
        GTEST_SKIP() << "no X display";
    const auto display = openDisplay();

    int calls = 0;
    {
        keyboard::Listener listener (
            [&calls] (const KeyPress&)
            {
                ++calls;
                return true;
            });
        ASSERT_TRUE (listener.isActive());
        EXPECT_TRUE (listener.holdsKeyboard());

        typeThroughXTest (display.get(), { "q" });
        ASSERT_TRUE (tessel::test::pumpUntil ([&] { return calls == 1; }, 20000));
        EXPECT_TRUE (window.takeKeys().empty()) << "the key press was swallowed";
    }

    window.focus();
    typeThroughXTest (display.get(), { "q" });
    EXPECT_EQ (window.takeKeys(), (std::vector<SeenKey> { { true, "q", 0 }, { false, "q", 0 } }));
    tessel::test::pumpMessages (50);
    EXPECT_EQ (calls, 1) << "a destroyed listener hears nothing";
}

// A callback may end the listening from inside (the key-command control ends learning on a key).
TEST (KeyboardBridge, ListenerMayBeDestroyedByItsCallback)
{
    const auto display = openDisplay();
    if (display == nullptr)
        GTEST_SKIP() << "no X display";

    std::unique_ptr<keyboard::Listener> listener;
    int calls = 0;
    listener = std::make_unique<keyboard::Listener> (
        [&] (const KeyPress&)
        {
            ++calls;
            listener.reset();
            return true;
        });

    typeThroughXTest (display.get(), { "b", "c" }); // two presses queued before the loop runs
    ASSERT_TRUE (tessel::test::pumpUntil ([&] { return listener == nullptr; }, 20000));
    tessel::test::pumpMessages (100);
    EXPECT_EQ (calls, 1);
    EXPECT_FALSE (anyKeyDown (display.get()));
}

TEST (KeyboardBridge, WithoutDisplayOneLogLineThenNothing)
{
    tessel::test::LogCapture log;
    const juce::String missing (":987");

    keyboard::KeySimulator simulator (missing);
    simulator.simulateKeyPress (KeyPress ('a'), true);
    simulator.simulateKeyPress (KeyPress ('a'), false);
    simulator.releaseAll();
    EXPECT_FALSE (simulator.charToKeyCode ('a'));
    EXPECT_TRUE (simulator.getHeldKeys().empty());

    bool called = false;
    keyboard::Listener listener ([&called] (const KeyPress&) { return called = true; }, missing);
    EXPECT_FALSE (listener.isActive());
    EXPECT_FALSE (listener.holdsKeyboard());

    const auto text = log.getText();
    const auto line = "cannot open the X display \":987\"";
    EXPECT_TRUE (text.contains (line)) << text;
    EXPECT_EQ (text.indexOf (line), text.lastIndexOf (line)) << "said once";
    EXPECT_FALSE (called);
}
