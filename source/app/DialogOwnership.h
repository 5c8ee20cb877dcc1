#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

/** Tells the window manager which window each of the program's dialogs belongs to.

    Every dialog and alert the program opens (Audio/MIDI Settings, About, the plug-in list, the
    firmware update, the preset import, the alerts, the plug-in list's own dialogs, and the framework's
    own file chooser where the desktop offers none) is made transient for the window it was opened from
    as it is shown (WM_TRANSIENT_FOR, which the framework's X11 windows set before they are mapped), as
    dialogs are on the Linux desktop. A window manager then keeps a dialog above the window it belongs
    to when that window is clicked or raised, so a modal dialog cannot hide behind the window it was
    opened from, and a main window kept always on top hides none of its dialogs. The main window, the
    plug-in windows and the framework's temporary windows (menus, tooltips) are windows of their own.
    A modal dialog blocks the program's other windows as well; one of them that the window manager
    gives the focus brings the dialog up over it instead of taking the keys (the framework's X11 focus
    handling, patched).

    The window a dialog was opened from is fixed as it shows: a modal window opened over another modal
    one (an alert over the settings) belongs to that one; otherwise it belongs to the program's window
    that holds the keyboard focus, where the user acted (the plug-in list for the folders to scan that
    its Options... open, a plug-in window for an alert that a key typed in it brought), or to the main
    window when none of the program's windows does. A dialog whose window has gone from the screen
    belongs to the main window.

    While an object lives, the windows shown belong to its main window (the object made last, when
    there are two). Message thread. */
class DialogOwnership : private juce::ComponentListener
{
public:
    explicit DialogOwnership (juce::Component& mainWindow);
    ~DialogOwnership() override;

    /** The window that the top-level window belongs to, or nullptr for a window of its own. */
    juce::Component* findOwnerOf (juce::Component& window);

private:
    /** The window that the window about to show was opened from. */
    juce::Component* findOpenerOf (juce::Component& window) const;

    void forget (juce::Component& window);
    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;

    juce::Component::SafePointer<juce::Component> mainWindow;
    // The windows shown since they were last hidden, each with the window it was opened from.
    std::vector<std::pair<juce::Component*, juce::Component::SafePointer<juce::Component>>> openers;

    JUCE_DECLARE_NON_COPYABLE (DialogOwnership)
};
