#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Where the processor sends the computer key presses of ring gestures: the desktop's keyboard
    (the X11 key simulator) in the application, a recorder in tests. Message thread only. */
class KeyPresser
{
public:
    virtual ~KeyPresser() = default;

    /** Posts the key-down (keyDown true) or the key-up of the key with its modifiers. */
    virtual void simulateKeyPress (const juce::KeyPress& key, bool keyDown) = 0;

    /** The desktop's keyboard, through the application's key simulator. */
    static std::unique_ptr<KeyPresser> createForDesktop();
};
