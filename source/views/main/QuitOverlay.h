#pragma once

#include "views/main/OverlayLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** What the window shows while a quit waits for the rings, over the whole editor: "Quitting" and the
    rings that still take their last preset edits ("Sending the last preset edits to Zerra 2"),
    updated as each has taken them, then that the ring connections close. It follows the root's
    `is_quitting` and the rings' `is_sending_edits`.

    The main view makes it modal: from the quit on the window takes no edit (an edit of a ring that
    has closed would never reach it, and one queued for a ring still taking edits might come after
    its bound). Keys without Ctrl stop here; keys with Ctrl go on to the window's commands, of which
    only Quit is left while the quit waits. A click elsewhere in the program brings the window with
    this overlay to the front. Message thread only. */
class QuitOverlay final
    : public juce::Component
    , private juce::ValueTree::Listener
{
public:
    explicit QuitOverlay (juce::ValueTree root);
    ~QuitOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void inputAttemptWhenModal() override;

    /** The sentence under the title: which rings the quit still waits for, or that they close. */
    juce::String getText() const { return text; }

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void update();

    juce::ValueTree root;
    juce::String text;
    bool waitsForEdits = false;
    juce::Rectangle<int> titleArea, textArea, noteArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuitOverlay)
};
