#include "views/mapping/VibratoView.h"

#include "views/mapping/ViewLayout.h"
#include "vocabulary/Identifiers.h"

#include <cmath>

VibratoView::VibratoView (juce::ValueTree mapping, juce::UndoManager& undo,
                          const std::optional<juce::StringArray>& parameterNames)
    : ViewBase (std::move (mapping), undo, parameterNames)
{
    addAndMakeVisible (vibratoCurve);
    state.addListener (this);
    initCurve();
    directionButton.onClick = [this] { model.setSensitivity (-static_cast<double> (model.getSensitivity()), &undoManager); };
    displayMuted (isSilenced());
}

VibratoView::~VibratoView() { state.removeListener (this); }

void VibratoView::initCurve()
{
    // The bar shows and edits the sensitivity's size; its sign, the direction, is the direction
    // button's alone and stays through every edit of the bar.
    vibratoCurve.onChange = [this]
    {
        const auto f = vibratoCurve.points.y1 - vibratoCurve.points.y0;
        const auto size = (double) VibratoCurve::sensitivityFor (f);
        model.setSensitivity (model.isVibratoInverted() ? -size : size, &undoManager);
    };

    const auto f = VibratoCurve::halfLengthFor (std::abs (model.getSensitivity()));
    vibratoCurve.points = Curve::Points (0.5f, 0.5f - f, 0.5f, 0.5f, 0.5f, 0.5f + f, 0.0f, 0.0f);
    vibratoCurve.repaint();
}

std::vector<juce::Component*> VibratoView::getMutedControls() { return { &vibratoCurve, &directionButton }; }

void VibratoView::functionPropertyChanged (const juce::Identifier& property)
{
    if (property == ID::points || property == ID::sensitivity)
        updateInvertIcon (directionButton);
}

void VibratoView::handleAsyncUpdate()
{
    const auto v = static_cast<float> (model.getDisplayValue());
    auto& p = vibratoCurve.points;
    const auto half = (p.y2 - p.y0) / 2.0f;
    p.x1 = (0.5f - half) + v * ((0.5f + half) - (0.5f - half));
    vibratoCurve.repaint();
}

void VibratoView::resized()
{
    const auto strips = layOutStrips (bottomRow ({}, { &directionButton }));
    vibratoCurve.setBounds (Layout::centredSquare (strips.middle).reduced (4));

    updateInvertIcon (directionButton);
}
