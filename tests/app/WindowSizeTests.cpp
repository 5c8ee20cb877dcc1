// A top-level window sized several times before it is shown (as a dialog is while its content is added)
// keeps the size asked last while a window manager carries out the sizes one by one, each told to the
// program as it is done.

#include "XDisplay.h"

#include "MessagePump.h"

#include <gtest/gtest.h>

#include <vector>

// Last: Xlib's macros (None, Bool, Status) would otherwise clash with the test framework's names.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
/** The window manager of the test's display: it takes the requests that move, size and map top-level
    windows, and carries each out only when the test says so. */
class HeldBackWindowManager
{
public:
    HeldBackWindowManager()
    {
        auto* program = juce::XWindowSystem::getInstance()->getDisplay();
        display = program != nullptr ? XOpenDisplay (XDisplayString (program)) : nullptr;

        if (display == nullptr)
            return;

        XSelectInput (display, DefaultRootWindow (display), SubstructureRedirectMask);
        XSync (display, False);

        // Another window manager holds the requests already: the selection was refused.
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, DefaultRootWindow (display), &attributes);

        if ((attributes.your_event_mask & SubstructureRedirectMask) == 0)
        {
            XCloseDisplay (display);
            display = nullptr;
        }
    }

    ~HeldBackWindowManager()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool isRunning() const { return display != nullptr; }

    /** The requests of the program's window that reached the window manager so far, in their order. */
    void collect (::Window window)
    {
        XSync (juce::XWindowSystem::getInstance()->getDisplay(), False);
        XSync (display, False);

        while (XPending (display) > 0)
        {
            XEvent event {};
            XNextEvent (display, &event);

            if ((event.type == ConfigureRequest && event.xconfigurerequest.window == window)
                || (event.type == MapRequest && event.xmaprequest.window == window))
                held.push_back (event);
        }
    }

    std::vector<juce::Rectangle<int>> sizesAsked() const
    {
        std::vector<juce::Rectangle<int>> sizes;

        for (const auto& event : held)
            if (event.type == ConfigureRequest)
                sizes.push_back (boundsOf (event.xconfigurerequest));

        return sizes;
    }

    /** Carries out the oldest request held back; false when none is left. */
    bool carryOutNext()
    {
        if (held.empty())
            return false;

        auto event = held.front();
        held.erase (held.begin());

        if (event.type == MapRequest)
        {
            XMapWindow (display, event.xmaprequest.window);
        }
        else
        {
            const auto& request = event.xconfigurerequest;
            XWindowChanges changes {};
            changes.x = request.x;
            changes.y = request.y;
            changes.width = request.width;
            changes.height = request.height;
            XConfigureWindow (display, request.window, (unsigned int) (request.value_mask & (CWX | CWY | CWWidth | CWHeight)),
                              &changes);
            XSync (display, False);

            // And tells of it once more, as window managers do: the window's place as X has it now.
            const auto area = areaOf (request.window);
            XEvent told {};
            told.xconfigure.type = ConfigureNotify;
            told.xconfigure.event = request.window;
            told.xconfigure.window = request.window;
            told.xconfigure.x = area.getX();
            told.xconfigure.y = area.getY();
            told.xconfigure.width = area.getWidth();
            told.xconfigure.height = area.getHeight();
            XSendEvent (display, request.window, False, StructureNotifyMask, &told);
        }

        XSync (display, False);
        return true;
    }

    /** Moves and sizes the window as a window manager chooses to (a placement, a maximise). */
    void place (::Window window, juce::Rectangle<int> area)
    {
        XMoveResizeWindow (display, window, area.getX(), area.getY(), (unsigned int) area.getWidth(),
                           (unsigned int) area.getHeight());
        XSync (display, False);
    }

    /** Where X has the window. */
    juce::Rectangle<int> areaOf (::Window window) const
    {
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, window, &attributes);
        return { attributes.x, attributes.y, attributes.width, attributes.height };
    }

private:
    static juce::Rectangle<int> boundsOf (const XConfigureRequestEvent& request)
    {
        return { request.x, request.y, request.width, request.height };
    }

    ::Display* display = nullptr;
    std::vector<XEvent> held;
};
} // namespace

// A window is asked at three sizes before it is shown; the window manager carries out each request in
// turn and tells of it twice (X, then the window manager itself), and the program reads the window's
// geometry as each is told. Only the size asked last is the window's: after each request carried out,
// and once shown. A place the window manager chooses itself afterwards (another size, or one of the
// earlier sizes again) is the window's. Twenty windows, one after another, each closed before the next
// opens, as dialogs are. (An earlier size read while the later one was on its way became the window's
// bounds: "Select folders to scan..." stayed 58 pixels high, or its buttons lay elsewhere than where
// clicks reached them.)
TEST (WindowSize, AnEarlierSizeCarriedOutLateDoesNotUndoTheLastOne)
{
    if (! app_test::hasDisplay())
        GTEST_SKIP() << "no X display";

    HeldBackWindowManager manager;

    if (! manager.isRunning())
        GTEST_SKIP() << "another window manager runs on the test's display";

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE ("window " + std::to_string (round + 1));
        const auto shift = 7 * round;
        const juce::Rectangle<int> first (86 + shift, 351, 350, 58 + shift), second (12, 196 + shift, 625, 368 - shift),
            last (12 + shift, 166, 625 - shift, 428);

        juce::Component window;
        window.setName ("Sized in turn");
        window.setOpaque (true);
        window.setBounds (first);
        window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        window.setBounds (second);
        window.setBounds (last);
        window.setVisible (true);

        const auto windowH = (::Window) window.getWindowHandle();
        manager.collect (windowH);
        const auto asked = manager.sizesAsked();
        ASSERT_FALSE (asked.empty());
        EXPECT_EQ (asked.back().toString(), last.toString()) << "the window was not asked at its last size";

        int step = 0;

        while (manager.carryOutNext())
        {
            tessel::test::pumpMessages (50);
            EXPECT_EQ (window.getBounds().toString(), last.toString())
                << "after the window manager carried out request " << ++step << " of " << asked.size() + 1;
        }

        EXPECT_EQ (manager.areaOf (windowH).toString(), last.toString());

        // What the window manager chooses on its own is the window's, an earlier size of the program's too.
        for (const auto& chosen : { juce::Rectangle<int> (40, 30, 500, 350), first })
        {
            manager.place (windowH, chosen);
            EXPECT_TRUE (tessel::test::pumpUntil ([&] { return window.getBounds() == chosen; }, 3000))
                << "the window manager placed the window at " << chosen.toString() << ", the program has it at "
                << window.getBounds().toString();
        }

        window.removeFromDesktop();
        tessel::test::runPendingMessages();

        if (HasFailure())
            break;
    }
}
