#pragma once

#include "views/main/Browser.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The alert that tells the user the Bluetooth adapter is off or missing. At most one is open; a
    request while one is open is dropped. The alert owns itself while open (its modal callback holds
    the window and its help link) and is released when it closes, so it may outlive its opener.
    Message thread only. */
class BluetoothAlert
{
public:
    BluetoothAlert() = default;

    /** Opens the alert for an adapter status (Schema::BluetoothStatus) unless one is open: "powered
        off" asks to turn Bluetooth on; any other status says no adapter was found and offers the help
        page, opened through Browser (a page no browser opens is told through the presenter the source
        gives). The alert is placed relative to the component. */
    void show (int status, juce::Component* associatedComponent, Browser::PresenterSource tellUser = {});

    /** Closes the open alert, if any, with the result 0. */
    void dismiss();

    bool isOpen() const { return window != nullptr; }

    /** The open alert window, or null. */
    juce::AlertWindow* getWindow() const { return window.getComponent(); }

    /** The message of the alert opened last. */
    const juce::String& getMessage() const noexcept { return message; }

    static constexpr auto title = "Bluetooth Not Enabled";

private:
    juce::Component::SafePointer<juce::AlertWindow> window;
    juce::String message;
};
