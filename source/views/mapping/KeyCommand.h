#pragma once

#include "model/Mapping.h"
#include "views/mapping/ButtonRowLookAndFeel.h"
#include "views/mapping/PulsingComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace keyboard
{
class Listener;
}

/** The computer key a function presses (`key_command`): a button with the key's name ("Key" while
    there is none). A click starts learning (`key_learn`, the selector pulses and the keyboard bridge
    watches the keyboard); the next key pressed is stored as one undoable step and ends learning. A click
    while learning ends it and clears the key; a press anywhere else in the application ends it and
    keeps the key. The learn flag is written without undo. Message thread only. */
class KeyCommand
    : public juce::Component
    , public juce::SettableTooltipClient
    , private juce::ValueTree::Listener
{
public:
    /** The key names' font: "Lucida Grande" where it is installed, else the embedded typeface. */
    class LookAndFeel : public ButtonRowLookAndFeel
    {
    public:
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    };

    KeyCommand (juce::ValueTree mapping, juce::UndoManager& undoManager);
    ~KeyCommand() override;

    /** Registered on the desktop while learning: hears every press in the application. */
    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;

    /** What a key caught while learning does, on a later turn of the message loop: ends learning and
        stores the key through the undo manager. */
    void keyLearned (const juce::KeyPress& key);

    bool isPulsing() const noexcept { return pulsing != nullptr; }
    bool isListening() const noexcept { return keyListener != nullptr; }

    juce::ValueTree state;
    juce::TextButton button { "Key" };

private:
    void listenToClicksElsewhere (bool shouldListen);

    void clicked();
    void showKey();
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    Model::Mapping model;
    juce::UndoManager& undoManager;
    LookAndFeel lookAndFeel;
    bool listeningToClicksElsewhere = false;
    std::unique_ptr<keyboard::Listener> keyListener;
    std::unique_ptr<PulsingComponent> pulsing;

    JUCE_DECLARE_WEAK_REFERENCEABLE (KeyCommand)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyCommand)
};
