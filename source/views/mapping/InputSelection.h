#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The gesture-type selector of a function view: a column with the icon of the function's type that,
    when clicked, unfolds the icons of the five other types below it. Choosing one reports its type
    code; the owner writes it and is replaced by a view of the new type. A press anywhere else in the
    application folds the column again. Message thread only. */
class InputSelection
    : public juce::Component
    , public juce::SettableTooltipClient
{
public:
    explicit InputSelection (int type);
    ~InputSelection() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    juce::String getTooltip() override;
    void setTooltip (const juce::String& text) override;

    /** Called with the type code of the icon chosen. */
    std::function<void (int)> onTypeSelected;
    /** Called with true when the column unfolds and false when it folds. */
    std::function<void (bool)> onExpandedChanged;

    bool isExpanded() const;

    juce::DrawableButton currentButton { juce::String(), juce::DrawableButton::ImageFitted };
    juce::OwnedArray<juce::DrawableButton> otherButtons;

    /** Registered on the desktop while unfolded: hears every press in the application. */
    void mouseDown (const juce::MouseEvent&) override;

private:
    void setExpanded (bool expanded);

    bool listeningToClicksElsewhere = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputSelection)
};
