#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Makes a component's opacity pulse (one pulse a second, starting fully opaque) for as long as it
    exists: the owner keeps one while a learn mode lasts. Destroying it leaves the component fully
    opaque. Message thread only. */
class PulsingComponent : private juce::Timer
{
public:
    explicit PulsingComponent (juce::Component& component);
    ~PulsingComponent() override;

    /** The phase of the pulse, in pulses; advances 0.01 per 10 ms tick. */
    float getPhase() const noexcept { return phase; }

private:
    void timerCallback() override;

    juce::Component& component;
    float phase = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (PulsingComponent)
};
