#include "views/mapping/PulsingComponent.h"

PulsingComponent::PulsingComponent (juce::Component& target)
    : component (target)
{
    startTimer (10);
}

PulsingComponent::~PulsingComponent()
{
    component.setAlpha (1.0f);
    stopTimer();
}

void PulsingComponent::timerCallback()
{
    const auto alpha = (std::cos (juce::MathConstants<float>::twoPi * phase) + 1.0f) * 0.5f;
    component.setAlpha (alpha);
    component.repaint();
    phase += 0.01f;
}
