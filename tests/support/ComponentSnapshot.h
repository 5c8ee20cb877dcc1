#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

/*  Snapshots of components for GUI tests.

    A GUI test builds a view, lays it out at a size, drives it like a user would and writes PNG
    files that a reviewer can open (into outputFolder(), i.e. build/test-output when run by ctest).

        TEST (HeaderView, ShowsThePresetName)
        {
            tessel::test::ScopedDefaultLookAndFeel<TesselLookAndFeel> look;   // fonts and colours
            HeaderView view (...);

            tessel::test::ComponentSnapshot snapshot (view, 600, 40);          // a window under X
            snapshot.hover (view.getPluginButton());                           // mouse over a child
            snapshot.save ("header/hovered");                                  // header/hovered.png

            auto image = snapshot.capture();                                   // or check pixels
            EXPECT_EQ (image.getPixelAt (3, 3), TesselLookAndFeel::presetView);
        }

    With an X display (tests run under `xvfb-run -a`), the component is put into a real top-level
    window, so that hover state, mouse-over checks, focus, pop-up menus and everything that asks for
    a peer behave as in the application. Without one (XOpenDisplay fails), it stays off-screen:
    painting and layout are the same, and the driving helpers fall back to direct calls (see each).

    Mouse driving in a window moves the real X pointer there too, so that JUCE's own position
    polling (pop-up menus, fake mouse moves after layout changes) sees the same position as the
    events the helpers send.

    The X pointer is shared by every process on the display: a test folder whose tests drive the
    mouse in windows gets a CMakeLists.txt of its own that registers it with SERIAL, as
    tests/look/CMakeLists.txt does, so that ctest -j does not run two of them at once.

    The look-and-feel: components without one of their own draw with the framework's default,
    so install the application's with ScopedDefaultLookAndFeel, declared before the components
    (it must outlive them).

    Everything here runs on the message thread (the test's thread). */
namespace tessel::test
{
/** True when an X display can be opened, so that components can be shown in real windows. */
bool hasDisplay();

/** The time to stamp a press of the mouse made now with, on the clock the system's events carry
    (InputClock): the first millisecond of that clock after the call began. The display counts whole
    milliseconds, and a press stamped in the millisecond of a change on screen counts as aimed at what
    was shown before it; so a press stamped so comes after whatever the loop drew before the call. */
juce::int64 pressTimeNow();

/** Waits until the window of a snapshot that shows the component has painted every area asked of it
    so far, as a person looks at a change before pressing on it: the window paints on a timer of its
    own, late while the machine or the display is busy, and a press made before the moved rows of a
    list are painted counts as aimed at the rows as they were shown. Fails the test when the component
    is in no snapshot's window or the window does not paint within 5 s. */
bool waitUntilShown (juce::Component& inWindow);

/** Writes an image as outputFolder()/<name>.png, making sub-folders for names like "look/gallery";
    returns the file written. Fails the current test when the file cannot be written. */
juce::File writePng (const juce::Image& image, const juce::String& name);

/** Paints a component and its children into a new ARGB image, at its current size. */
juce::Image renderComponent (juce::Component& component, float scale = 1.0f);

/** Draws a pop-up menu off-screen with a look-and-feel's menu drawing, without opening a window:
    the background, then every item at its ideal height, in a column of the given width (0: the
    widest item's ideal width). highlightedItemId marks one item as under the mouse. */
juce::Image renderPopupMenu (const juce::PopupMenu& menu, juce::LookAndFeel& lookAndFeel, int width = 0,
                             int highlightedItemId = 0, int standardItemHeight = 0);

/** Makes a look-and-feel the framework's default for the lifetime of this object (and clears the
    typeface cache, so that fonts take its default typeface), then restores the previous default.
    Components without a look-and-feel of their own draw with it. */
template <typename LookAndFeelType>
class ScopedDefaultLookAndFeel
{
public:
    ScopedDefaultLookAndFeel()
        : previous (&juce::LookAndFeel::getDefaultLookAndFeel())
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        juce::Typeface::clearTypefaceCache();
    }

    ~ScopedDefaultLookAndFeel()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (previous.get());
        juce::Typeface::clearTypefaceCache();
    }

    LookAndFeelType& get() noexcept { return lookAndFeel; }
    LookAndFeelType* operator->() noexcept { return &lookAndFeel; }

private:
    LookAndFeelType lookAndFeel;
    juce::WeakReference<juce::LookAndFeel> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedDefaultLookAndFeel)
};

/** Holds one component under test at a given size, on the desktop when a display is available,
    lets the message loop run, drives the mouse and captures PNG snapshots. */
class ComponentSnapshot
{
public:
    enum class Mode
    {
        windowIfPossible, ///< a real top-level window when an X display is available
        offScreen         ///< never a window: painting only, driving falls back to direct calls
    };

    /** Lays the component out at width x height and, in a window, shows it. The component is not
        owned; it must outlive this object (declare it first). */
    ComponentSnapshot (juce::Component& content, int width, int height, Mode mode = Mode::windowIfPossible);

    /** The same, taking ownership of the component. */
    ComponentSnapshot (std::unique_ptr<juce::Component> content, int width, int height,
                       Mode mode = Mode::windowIfPossible);

    /** Closes any pop-up menu, moves the pointer off the window and removes the component from
        the window again. */
    ~ComponentSnapshot();

    juce::Component& getContent() const noexcept { return content; }

    /** True when the component is shown in a real window. */
    bool isInWindow() const noexcept { return window != nullptr; }

    /** Lays the component out at a new size and lets the loop run. */
    void setSize (int width, int height);

    /** Runs the message loop for a while, so that async updates, timers and repaints happen. */
    void pump (int milliseconds = 30) const;

    /** Paints the component (with its children) into an image. */
    juce::Image capture (float scale = 1.0f) const;

    /** Captures and writes outputFolder()/<name>.png; returns the file. */
    juce::File save (const juce::String& name, float scale = 1.0f) const;

    //==============================================================================
    /** Moves the mouse over a point of a child (or of the component itself); by default its centre.
        In a window: mouse enter/move events through the window, so isMouseOver() and the hover
        state of buttons are real. Off-screen: a Button gets the "over" state, any other
        component mouseEnter and mouseMove calls. */
    void hover (juce::Component& target, std::optional<juce::Point<int>> localPosition = {});

    /** Moves the mouse out of the component (to a point outside the window). */
    void moveMouseAway();

    /** Presses and releases the left button over a point of a child (by default its centre).
        In a window the pointer moves there first, and the button goes down once the window shows
        what was asked of it until then (waitUntilShown). Off-screen: a Button is clicked with
        triggerClick, any other component gets mouseDown and mouseUp calls. Lets the loop run
        afterwards. */
    void click (juce::Component& target, std::optional<juce::Point<int>> localPosition = {},
                juce::ModifierKeys modifiers = {});

    /** Presses the left button over a point of a child and keeps it down (in a window only), once
        the window shows what was asked of it until then. */
    void press (juce::Component& target, std::optional<juce::Point<int>> localPosition = {});

    /** Releases a button pressed with press(). */
    void release();

    //==============================================================================
    /** The pop-up menu window that is open now (the top-most), or nullptr. */
    static juce::Component* findOpenPopupMenu();

    /** Waits until a pop-up menu window is open (for example after clicking a combo box), lets it
        settle, and returns a snapshot of it; an invalid image when none opened in time. */
    juce::Image capturePopupMenu (int timeoutMilliseconds = 2000) const;

    /** Shows a menu as a real pop-up below a child of the component and returns its snapshot;
        the menu is closed again afterwards. Off-screen, or when it cannot be opened, the menu is
        drawn with renderPopupMenu and the child's look-and-feel instead. highlightedItemId moves
        the mouse over that item first. */
    juce::Image capturePopupMenu (const juce::PopupMenu& menu, juce::Component& target, int highlightedItemId = 0);

    /** Closes every open pop-up menu. */
    static void dismissPopupMenus();

private:
    std::unique_ptr<juce::Component> owned;
    juce::Component& content;
    std::unique_ptr<juce::Component> window;
    bool buttonDown = false;
    std::optional<juce::Point<float>> lastPeerPosition;

    void sendMouse (juce::Point<float> peerPosition, juce::ModifierKeys modifiers);
    juce::Point<float> peerPositionOf (juce::Component& target, std::optional<juce::Point<int>> localPosition) const;

    JUCE_DECLARE_NON_COPYABLE (ComponentSnapshot)
};
} // namespace tessel::test
