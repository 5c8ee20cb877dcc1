#include "views/main/AnalyticsOverlay.h"

#include "model/Root.h"

AnalyticsOverlay::LookAndFeel::LookAndFeel (float size)
    : fontSize (size)
{
}

juce::Font AnalyticsOverlay::LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return juce::Font (juce::jlimit (0.1f, 10000.0f, juce::jmin (fontSize, 0.6f * (float) buttonHeight)));
}

AnalyticsOverlay::AnalyticsOverlay (juce::ValueTree rootNode)
    : root (std::move (rootNode))
{
    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (yesButton);
    addAndMakeVisible (noButton);
    yesButton.onClick = [this] { Model::Root (root).answerAnalytics (true); };
    noButton.onClick = [this] { Model::Root (root).answerAnalytics (false); };
    yesButton.setLookAndFeel (&yesLookAndFeel);
    noButton.setLookAndFeel (&noLookAndFeel);
}

AnalyticsOverlay::~AnalyticsOverlay()
{
    setLookAndFeel (nullptr);
    yesButton.setLookAndFeel (nullptr);
    noButton.setLookAndFeel (nullptr);
}

void AnalyticsOverlay::resized()
{
    const auto cx = (getWidth() - 400) / 2;
    const auto cy = (getHeight() - 200) / 2;
    titleArea = { cx, cy - 50, 400, 50 };
    textArea = { cx, cy, 400, 50 };
    yesButton.setBounds (cx, cy + 60, 400, 40);
    noButton.setBounds (cx, cy + 100, 400, 40);
}

void AnalyticsOverlay::paint (juce::Graphics& g)
{
    OverlayLook::paintBackdrop (*this, g);
    g.setColour (TesselLookAndFeel::white);
    g.setFont (juce::Font (24.0f));
    g.drawText (title, titleArea, juce::Justification::centred, false);
    g.setFont (juce::Font (16.0f));
    g.drawFittedText (text, textArea, juce::Justification::centred, 2, 1.0f);
}
