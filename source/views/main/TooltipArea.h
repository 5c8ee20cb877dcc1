#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

/** The strip at the bottom of the editor that shows the tooltip of the control under the mouse, in
    place of floating tooltip windows. A tip appears once the mouse has rested on a control for 50 ms
    (checked on every tick, 123 ms apart in the editor), a change to another tip while one is shown
    is immediate, and the strip hides as soon as the mouse is over nothing with a tip; for 500 ms
    after hiding, a new tip shows at once.

    The clock is the framework's approximate millisecond counter unless one is given (tests move
    their own); it may go round from 2^32 - 1 to 0. Message thread only. */
class TooltipArea final : public juce::Component, public juce::Timer
{
public:
    using Clock = std::function<juce::uint32()>;

    explicit TooltipArea (Clock clock = {});

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    /** The text the strip shows (empty while hidden). */
    const juce::String& getDisplayedText() const noexcept { return displayedText; }

    static constexpr int delayBeforeTip = 50;
    static constexpr juce::uint32 reshowWindow = 500;
    static constexpr float quickMove = 12.0f;

private:
    Clock clock;
    juce::Point<float> lastMousePosition;
    juce::Component* lastComponentUnderMouse = nullptr;
    juce::String lastTipUnderMouse;
    int delay = delayBeforeTip;
    juce::uint32 lastChangeTime = 0;
    std::optional<juce::uint32> lastHideTime; // none until the strip first hides
    juce::String displayedText;
    std::unique_ptr<juce::Drawable> icon;
};
