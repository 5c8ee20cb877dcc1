#include "views/main/BankLoadStrip.h"

#include "look/TesselLookAndFeel.h"

namespace
{
constexpr int barHeight = 3;
} // namespace

BankLoadStrip::BankLoadStrip (ProcessorFace& processorToFollow)
    : processor (processorToFollow)
{
    setInterceptsMouseClicks (false, false);
    processor.getBankLoadBroadcaster().addChangeListener (this);
    update();
}

BankLoadStrip::~BankLoadStrip() { processor.getBankLoadBroadcaster().removeChangeListener (this); }

void BankLoadStrip::changeListenerCallback (juce::ChangeBroadcaster*) { update(); }

void BankLoadStrip::update()
{
    const auto progress = processor.getBankLoadProgress();

    if (progress == shown)
        return;

    shown = progress;
    setVisible (shown.isLoading());
    repaint();
}

juce::String BankLoadStrip::getText() const
{
    if (! shown.isLoading())
        return {};

    return "Loading instruments: " + juce::String (shown.made) + " of " + juce::String (shown.total);
}

void BankLoadStrip::paint (juce::Graphics& g)
{
    g.fillAll (TesselLookAndFeel::presetView);

    auto area = getLocalBounds();
    const auto bar = area.removeFromBottom (juce::jmin (barHeight, area.getHeight()));
    g.setColour (TesselLookAndFeel::darkgrey);
    g.fillRect (bar);

    if (shown.total > 0)
    {
        g.setColour (TesselLookAndFeel::brown);
        g.fillRect (bar.withWidth (juce::roundToInt ((float) bar.getWidth() * (float) shown.made / (float) shown.total)));
    }

    g.setColour (TesselLookAndFeel::white);
    g.setFont (juce::Font (14.0f));
    g.drawText (getText(), area, juce::Justification::centredLeft, true);
}
