#pragma once

#include "look/TesselLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The add-function cell at the end of the function grid. At rest a panel covers it with "+" and
    "Add Function"; when the mouse rests on the cell the panel fades away and shows one button per
    gesture type, which appends a new function of that type to the node through the undo manager.
    When the mouse leaves, the panel fades back. Message thread only. */
class MappingViewEmpty
    : public juce::Component
    , private juce::Timer
{
public:
    /** One gesture type's button: its icon over its name. */
    class ImageButton
        : public juce::Component
        , public juce::SettableTooltipClient
    {
    public:
        class LookAndFeel : public TesselLookAndFeel
        {
        public:
            void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
            juce::Font getTextButtonFont (juce::TextButton&, int) override;
            void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;
        };

        ImageButton (juce::ValueTree node, juce::UndoManager& undoManager, int type, const juce::String& iconSvg);
        ~ImageButton() override;

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void resized() override;

        const int type;
        LookAndFeel lookAndFeel;
        juce::DrawableButton iconButton { juce::String(), juce::DrawableButton::ImageOnButtonBackground };
        juce::TextButton textButton;

    private:
        void addFunction();

        juce::ValueTree node;
        juce::UndoManager& undoManager;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageButton)
    };

    /** The covering panel. */
    class Overlay : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
    };

    MappingViewEmpty (const juce::ValueTree& node, juce::UndoManager& undoManager);
    ~MappingViewEmpty() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** One tick of the hover fade (what the 4 ms timer runs). */
    void timerCallback() override;

    bool isFading() const noexcept { return fading; }
    bool isTimerRunning() const noexcept { return juce::Timer::isTimerRunning(); }

    juce::OwnedArray<ImageButton> typeButtons;
    Overlay overlay;

private:
    juce::Point<int> lastMousePosition;
    bool fading = false;
    int stillTicks = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MappingViewEmpty)
};
