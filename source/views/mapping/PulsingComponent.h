#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Makes a component's opacity pulse while a learn mode lasts: each tick sets the opacity to
    (cos (2 pi phase) + 1) / 2, repaints and advances the phase by 0.01. The owner starts the timer
    (10 ms for the learn buttons) and keeps the object exactly as long as the learn mode; destroying
    it leaves the component fully opaque. Message thread only. */
class PulsingComponent final : public juce::Timer
{
public:
    explicit PulsingComponent (juce::Component& target);
    ~PulsingComponent() override;

    void timerCallback() override;

    float getPhase() const noexcept { return phase; }

private:
    juce::Component& component;
    float phase = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PulsingComponent)
};
