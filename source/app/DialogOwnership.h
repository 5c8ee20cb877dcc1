#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Tells the window manager which window each of the program's dialogs belongs to.

    Every dialog and alert the program opens (Audio/MIDI Settings, About, the plug-in list, the
    firmware update, the preset import, the alerts, and the framework's own file chooser where the
    desktop offers none) is made transient for the main window as it is shown (WM_TRANSIENT_FOR,
    which the framework's X11 windows set before they are mapped), as dialogs are on the Linux
    desktop; a modal one opened over another modal one (an alert over the settings) belongs to that
    one. A window manager then keeps a dialog above the window it belongs to when that window is
    clicked or raised, so a modal dialog cannot hide behind the main window it blocks, and a main
    window kept always on top hides none of them. The main window, the plug-in windows and the
    framework's temporary windows (menus, tooltips) are windows of their own.

    While an object lives, the windows shown belong to its main window (the object made last, when
    there are two). Message thread. */
class DialogOwnership
{
public:
    explicit DialogOwnership (juce::Component& mainWindow);
    ~DialogOwnership();

    /** The window that the top-level window belongs to, or nullptr for a window of its own. */
    juce::Component* findOwnerOf (juce::Component& window) const;

private:
    juce::Component::SafePointer<juce::Component> mainWindow;

    JUCE_DECLARE_NON_COPYABLE (DialogOwnership)
};
