#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace app_test
{
/** True when an X server answers; windows can only be shown then. */
bool hasDisplay();

/** The geometry of a mapped top-level window whose _NET_WM_PID is the given process, or an empty
    rectangle when there is none. */
juce::Rectangle<int> findViewableWindowOfProcess (int pid);
/** How many mapped top-level windows the given process has. */
int countViewableWindowsOfProcess (int pid);

/** Gives the process's first mapped top-level window the keyboard focus and types one key on it
    through the XTEST extension (with Ctrl held when asked). False when there is no such window. */
bool typeKeyIntoProcessWindow (int pid, const char* keySymName, bool withControl);
/** The same on the process's newest mapped top-level window (highest in the stacking order: a dialog
    over the main window). */
bool typeKeyIntoNewestProcessWindow (int pid, const char* keySymName, bool withControl);
/** Gives the process's newest mapped top-level window the keyboard focus. */
bool focusNewestProcessWindow (int pid);
/** Asks the process's first mapped top-level window to close, as a window manager's close button
    does (WM_DELETE_WINDOW). False when there is no such window. */
bool requestCloseOfProcessWindow (int pid);
} // namespace app_test

namespace app_test
{
/** The pixels of the process's first mapped top-level window, or an invalid image. */
juce::Image captureProcessWindow (int pid);

/** Moves the pointer to a point of the process's first mapped top-level window and clicks the left
    button there through XTEST (twice in quick succession for a double click). False when there is no
    such window. */
bool clickInProcessWindow (int pid, juce::Point<int> position, int clicks = 1);
} // namespace app_test

namespace app_test
{
/** The geometry of every mapped top-level window of the process (its main window first, then pop-up
    menus and dialogs in stacking order). */
std::vector<juce::Rectangle<int>> viewableWindowAreasOfProcess (int pid);

/** The pixels of an area of the screen, whatever windows cover it, or an invalid image. */
juce::Image captureScreenArea (juce::Rectangle<int> area);

/** Moves the pointer to a point of the screen and clicks the left button there through XTEST (twice in
    quick succession for a double click). */
bool clickOnScreen (juce::Point<int> position, int clicks = 1);
} // namespace app_test

namespace app_test
{
/** Gives the process's first mapped top-level window the keyboard focus and presses (down) or
    releases one key there through XTEST, so that a test can hold a key as long as it likes. False
    when there is no such window. */
bool pressKeyInProcessWindow (int pid, const char* keySymName, bool down);

/** Switches the X server's key repeat on or off (a held key then stays one press). */
void setKeyRepeat (bool on);

/** How a window manager closes a window when its close button is clicked. */
enum class WindowClose
{
    noWindow,
    deleteWindowMessage, // the window takes part in WM_DELETE_WINDOW: it is asked to close
    killedClient         // it does not: the manager kills the client's connection (XKillClient)
};

/** Closes the process's newest mapped top-level window (newest: highest in the stacking order) the
    way a window manager does when its close button is clicked. */
WindowClose closeNewestProcessWindowAsWindowManager (int pid);

/** Kills the X connection that made the process's first mapped top-level window, as xkill does. */
bool killConnectionOfProcessWindow (int pid);
} // namespace app_test

namespace app_test
{
/** Gives one top-level window the keyboard focus the way a window manager does when its title bar is
    clicked: XSetInputFocus on the window, then WM_TAKE_FOCUS when the window takes part in it. */
bool focusWindowAsWindowManager (unsigned long window);

/** Moves X's input focus to one top-level window and does nothing else (no message to the window):
    what a window manager's own moves of the focus look like to the program. */
bool setInputFocus (unsigned long window);

/** Presses (down) or releases one key through XTEST, on whichever window has the focus. */
bool pressKey (const char* keySymName, bool down);

/** Types the text through XTEST, key by key, on whichever window has the focus, as a person does: a
    capital letter with Shift held, a space with the space bar. Letters, digits, spaces and full stops. */
bool typeText (const juce::String& text);

/** Empties the clipboard (the CLIPBOARD selection has no owner then), so that a copy made afterwards is
    known by the owner it gives the clipboard. */
bool clearClipboard();

/** What the clipboard (the CLIPBOARD selection) holds as text, asked of its owner, once it has one, as a
    program that pastes asks; waiting calls the function given between looks (to run the message loop of
    an owner in the test's own process). Nothing when no text comes within the time. */
std::optional<juce::String> readClipboard (const std::function<void()>& whileWaiting, int timeoutMs);

/** Presses (down) or releases the left button through XTEST, wherever the pointer is. */
bool pressButton (bool down);

/** Moves the pointer to a point of the screen through XTEST. */
bool movePointer (juce::Point<int> position);

/** Turns the mouse wheel by a number of steps through XTEST, over whatever lies under the pointer:
    towards the user (the part of a list below comes into view) or away. */
bool turnWheel (int steps, bool towardsUser);

/** The area of the screen that a top-level window covers with the frame a window manager put around
    it (the window's outermost ancestor below the root), or the window's own area when it has no frame
    yet. The flag says whether there is a frame. */
std::pair<juce::Rectangle<int>, bool> framedAreaOf (unsigned long window);

/** Where a top-level window's own (client) area lies on the screen, as X reports it (the window's
    origin translated to the root), while it is mapped and viewable; nothing otherwise. */
std::optional<juce::Point<int>> viewableClientPositionOf (unsigned long window);

/** Asks one top-level window to close, as a window manager does when its title bar's close button is
    clicked (WM_DELETE_WINDOW). False when the window does not take part in that protocol. */
bool closeWindowAsWindowManager (unsigned long window);

/** The window that a top-level window's WM_TRANSIENT_FOR names (the window it is a dialog of), or 0
    when it has none: a window of its own. */
unsigned long transientForOf (unsigned long window);

/** Whether a top-level window's _NET_WM_STATE, which a window manager keeps up to date, holds the state
    of that name (_NET_WM_STATE_ABOVE: the window is kept above the others). */
bool hasWindowState (unsigned long window, const char* stateName);

/** Whether X stacks the first top-level window above the second: the frames a window manager put
    around them (or the windows themselves, unframed) in the order of the root's children. */
bool isStackedAbove (unsigned long upper, unsigned long lower);

/** The top-level windows on screen from the top of X's stacking order down, each with its name and
    area, and the window the window manager calls active: what a failed test about stacking prints. */
std::string describeStacking();

/** Raises a top-level window as any client may (XRaiseWindow): a window manager gets the request and
    stacks the window as it sees fit. */
bool raiseWindow (unsigned long window);

/** Asks the window manager to activate a top-level window (focus and raise it), as a task bar or a
    pager does when the user picks the window there (_NET_ACTIVE_WINDOW). */
bool activateWindow (unsigned long window);

/** Runs openbox on the display while it lives, as the window manager of a desktop does, with its
    files in the given home. When another window manager runs already (a shared display), that one
    serves; isRunning is false when none could be had. */
class WindowManager
{
public:
    explicit WindowManager (const juce::File& home);
    ~WindowManager();

    bool isRunning() const noexcept { return running; }

private:
    juce::ChildProcess openbox;
    bool running = false;

    JUCE_DECLARE_NON_COPYABLE (WindowManager)
};
} // namespace app_test
