#include "views/mapping/PulsingComponent.h"

PulsingComponent::PulsingComponent (juce::Component& target)
    : component (target)
{
}

PulsingComponent::~PulsingComponent()
{
    stopTimer();
    component.setAlpha (1.0f);
    component.repaint();
}

void PulsingComponent::timerCallback()
{
    component.setAlpha ((std::cos (juce::MathConstants<float>::twoPi * phase) + 1.0f) / 2.0f);
    component.repaint();
    phase += 0.01f;
}
