#pragma once

#include "views/mapping/ExtendedComboBox.h"
#include "views/mapping/ViewBase.h"

#include <array>

/** The view of a click function: which ring button (its icon, with arrows to the previous and next
    button) and which kind of press (its name, with arrows through the kinds) trigger it, trigger or
    latching behaviour, the key command, and a light while the click's live value is above 0.
    Message thread only. */
class ClickView : public ViewBase
{
public:
    struct Event
    {
        int kind;
        const char* name;
    };

    /** The press kinds in stepping order. */
    static constexpr std::array<Event, 4> Events { { { 6, "Click" }, { 2, "Long Press" }, { 3, "Momentary" }, { 1, "Momentoggle" } } };

    ClickView (juce::ValueTree mapping, juce::UndoManager& undoManager,
               const std::optional<juce::StringArray>& parameterNames);
    ~ClickView() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void handleAsyncUpdate() override;

    /** Shows the current `button_event`: the button's icon, the kind's name, the click type for kinds
        that have one. */
    void updateButtonDisplay();

    /** The button and kind a step in a direction (+1 or -1) leads to. */
    static int steppedButton (int button, int direction);
    static int steppedKind (int kind, int direction);

    ExtendedComboBox clickTypeSelector;
    juce::Rectangle<int> levelArea;
    float level = 0.0f;
    std::unique_ptr<juce::Drawable> buttonIcon;
    juce::Label kindLabel;
    juce::DrawableButton buttonPrevious { juce::String(), juce::DrawableButton::ImageFitted };
    juce::DrawableButton buttonNext { juce::String(), juce::DrawableButton::ImageFitted };
    juce::DrawableButton kindPrevious { juce::String(), juce::DrawableButton::ImageFitted };
    juce::DrawableButton kindNext { juce::String(), juce::DrawableButton::ImageFitted };

private:
    std::vector<juce::Component*> getMutedControls() override;
    void functionPropertyChanged (const juce::Identifier&) override;
    void stepButton (int direction);
    void stepKind (int direction);

    juce::Rectangle<int> buttonIconArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClickView)
};
