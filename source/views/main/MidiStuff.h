#pragma once

#include "views/main/HeaderLookAndFeel.h"
#include "views/mapping/ExtendedComboBox.h"
#include "views/mapping/PulsingComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** The header bar's MIDI button and the drop-down it opens: the preset's MIDI channel, bank select
    MSB and LSB and program number, and the switch of MIDI learn for them. The drop-down is a small
    desktop window of its own that hangs below the button and closes when the mouse is pressed
    anywhere else in the application.

    Values are written on the PRESET node through the undo manager; the learn flag without it.
    Message thread only. */
class MidiStuff final : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** The drop-down: four captioned selectors and the Learn button, following the preset's
        properties while it exists. */
    class PopupComponent final : public juce::Component, private juce::ValueTree::Listener
    {
    public:
        /** The Learn button's look: no background, white text that turns lighter grey under the
            mouse or while on. */
        class LookAndFeel final : public TesselLookAndFeel
        {
        public:
            LookAndFeel();
            ~LookAndFeel() override;

            void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
            void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                                 bool shouldDrawButtonAsDown) override;
        };

        /** The selectors' "None" item: the property is absent. */
        static constexpr int noneId = 0x7fffffff;

        PopupComponent (juce::ValueTree preset, juce::UndoManager& undoManager);
        ~PopupComponent() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        enum Row
        {
            channelRow,
            bankMsbRow,
            bankLsbRow,
            programRow,
            numRows
        };

        ExtendedComboBox& getSelector (Row row) noexcept { return selectors[(size_t) row]; }
        juce::TextButton& getLearnButton() noexcept { return learnButton; }

        /** The pulse of the Learn button while the preset learns, or null. */
        PulsingComponent* getPulsing() const noexcept { return pulsing.get(); }

    private:
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
        void showChannel();
        void showMidiByte (Row row);
        void followLearning();

        juce::ValueTree preset;
        juce::UndoManager& undoManager;
        NoComboBoxIconLookAndFeel selectorLookAndFeel;
        std::array<juce::Label, numRows> labels;
        std::array<ExtendedComboBox, numRows> selectors;
        LookAndFeel learnLookAndFeel;
        juce::TextButton learnButton { "Learn" };
        std::unique_ptr<PulsingComponent> pulsing;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupComponent)
    };

    MidiStuff (juce::ValueTree preset, juce::UndoManager& undoManager);
    ~MidiStuff() override;

    /** Presses anywhere in the application (as a global mouse listener): one outside the button and
        the drop-down closes the drop-down. */
    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;

    juce::DrawableButton& getButton() noexcept { return button; }
    PopupComponent& getPopup() noexcept { return popup; }

    /** The decimal numbers from first to last, each after the prefix: the selectors' item texts. */
    static juce::StringArray makeNumberItems (const juce::String& prefix, int first, int last);

private:
    void togglePopup();

    juce::DrawableButton button { juce::String(), juce::DrawableButton::ImageOnButtonBackground };
    PopupComponent popup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiStuff)
};
