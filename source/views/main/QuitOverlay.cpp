#include "views/main/QuitOverlay.h"

#include "model/Root.h"
#include "vocabulary/Identifiers.h"

namespace
{
juce::String joinNames (const juce::StringArray& names)
{
    if (names.size() <= 1)
        return names.joinIntoString ({});

    return names.joinIntoString (", ", 0, names.size() - 1) + " and " + names[names.size() - 1];
}
} // namespace

QuitOverlay::QuitOverlay (juce::ValueTree rootNode)
    : root (std::move (rootNode))
{
    root.addListener (this);
    update();
}

QuitOverlay::~QuitOverlay() { root.removeListener (this); }

void QuitOverlay::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property == ID::is_sending_edits || property == ID::name)
        update();
}

void QuitOverlay::update()
{
    const auto rings = Model::Root (root).getRingsSendingEdits();
    const auto newText = rings.isEmpty() ? juce::String ("Closing the ring connections")
                                         : "Sending the last preset edits to " + joinNames (rings);

    if (newText == text)
        return;

    text = newText;
    waitsForEdits = ! rings.isEmpty();
    repaint();
}

bool QuitOverlay::keyPressed (const juce::KeyPress& key)
{
    // Ctrl+Q and the other command keys go on to the window, which leaves only Quit enabled now.
    return ! key.getModifiers().isCommandDown();
}

void QuitOverlay::inputAttemptWhenModal()
{
    // No alert sound: the window comes forward and says why it takes nothing.
    if (auto* window = getTopLevelComponent())
        window->toFront (true);
}

void QuitOverlay::resized()
{
    const auto cx = (getWidth() - 400) / 2;
    const auto cy = (getHeight() - 200) / 2;
    titleArea = { cx, cy - 50, 400, 50 };
    textArea = { cx, cy, 400, 50 };
    noteArea = { cx, cy + 50, 400, 40 };
}

void QuitOverlay::paint (juce::Graphics& g)
{
    OverlayLook::paintBackdrop (*this, g);
    g.setColour (TesselLookAndFeel::white);
    g.setFont (juce::Font (24.0f));
    g.drawText ("Quitting", titleArea, juce::Justification::centred, false);
    g.setFont (juce::Font (16.0f));
    g.drawFittedText (text, textArea, juce::Justification::centred, 2, 1.0f);

    if (waitsForEdits)
    {
        g.setFont (juce::Font (14.0f));
        g.drawFittedText ("Tessel closes as soon as they are confirmed.", noteArea, juce::Justification::centred, 2,
                          1.0f);
    }
}
