#pragma once

#include "views/main/OverlayLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The one-time question whether anonymous usage data may be collected, over the whole editor. Either
    answer is stored in the root's `analytics_enabled` (without undo), which makes the main view take
    the overlay away. Message thread only. */
class AnalyticsOverlay final : public juce::Component
{
public:
    /** Buttons without a background until the mouse is over them, in a plain font of a given size. */
    class LookAndFeel final : public OverlayLook::ButtonLookAndFeel
    {
    public:
        explicit LookAndFeel (float fontSize);

        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    private:
        const float fontSize;
    };

    explicit AnalyticsOverlay (juce::ValueTree root);
    ~AnalyticsOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::TextButton& getYesButton() noexcept { return yesButton; }
    juce::TextButton& getNoButton() noexcept { return noButton; }

private:
    LookAndFeel lookAndFeel { 16.0f };
    LookAndFeel yesLookAndFeel { 18.0f };
    LookAndFeel noLookAndFeel { 14.0f };
    juce::ValueTree root;
    juce::Rectangle<int> titleArea, textArea;
    const juce::String title { "Help us improve!" };
    const juce::String text { juce::CharPointer_UTF8 ("In order to help us prioritize features, we\xe2\x80\x99" "d like to "
                                                      "collect some anonymous usage data from the app") };
    juce::TextButton yesButton { "Yes, I want to help!" };
    juce::TextButton noButton { "No, don't collect my data" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalyticsOverlay)
};
