#include "views/mapping/TapView.h"

#include "model/ModelNode.h"
#include "views/mapping/ViewLayout.h"
#include "vocabulary/Identifiers.h"
#include "vocabulary/TreeHelpers.h"

namespace
{
constexpr int tapType = 20;

double singlePrecision (const juce::var& value) { return (double) static_cast<float> (value); }
} // namespace

TapView::TapView (juce::ValueTree mapping, juce::UndoManager& undo, const std::optional<juce::StringArray>& parameterNames)
    : ViewBase (std::move (mapping), undo, parameterNames)
    , parentNode (state.getParent())
    , tapVelocityOutput (model.getTapVelocityOutput())
{
    addAndMakeVisible (circle);
    addAndMakeVisible (velocityToggle);
    addAndMakeVisible (tapVelocityOutput);
    tapVelocityOutput.setVisible (parentNode.hasType (ID::QUINTOR));
    tapVelocityOutput.setLookAndFeel (&buttonRowLookAndFeel);
    tapVelocityOutput.onOutputChanged = [this] (int output)
    {
        if (output != model.getTapVelocityOutput())
            model.setTapVelocityOutput (output, &undoManager);
    };
    tapVelocityOutput.setTooltip ("Tap velocity - Choose which output the tap velocity should be routed to");

    velocityToggle.setToggleState (static_cast<bool> (state[ID::use_velocity]), juce::dontSendNotification);
    velocityToggle.onClick = [this] { model.setUsesVelocity (velocityToggle.getToggleState(), &undoManager); };

    parentNode.addListener (this);

    sensitivityNode = isRingPresetMapping() ? parentNode : state;
    circle.onChange = [this]
    {
        sensitivityNode.setProperty (ID::tap_sensitivity, (double) TapCircle::sensitivityFor (circle.radius), &undoManager);
    };

    // The circle shows the stored sensitivity, or else the ring's; nothing is written while the view is
    // built (a rebuild must not make an undo step or change the ring's setting).
    if (sensitivityNode.hasProperty (ID::tap_sensitivity))
        circle.radius = TapCircle::radiusFor (static_cast<float> (sensitivityNode[ID::tap_sensitivity]));
    else if (const auto ring = getZerra(); ring.hasProperty (ID::tap_sensitivity))
        circle.radius = juce::jlimit (TapCircle::RadiusMin, TapCircle::RadiusMax,
                                      TapCircle::radiusFor (static_cast<float> (ring[ID::tap_sensitivity])));

    displayMuted (isSilenced());
}

TapView::~TapView()
{
    parentNode.removeListener (this);
    tapVelocityOutput.setLookAndFeel (nullptr);
}

void TapView::mirrorToRing()
{
    auto ring = getZerra();

    // Only a ring holds the setting; an empty slot has nothing to mirror into.
    if (ring.hasType (ID::ZERRA) && ! isRingPresetMapping())
        ring.setProperty (ID::tap_sensitivity, singlePrecision (state[ID::tap_sensitivity]),
                          Model::undoUnlessReplaying (&undoManager));
}

void TapView::functionPropertyChanged (const juce::Identifier& property)
{
    if (property == ID::tap_sensitivity)
    {
        mirrorToRing();
        circle.radius = juce::jlimit (TapCircle::RadiusMin, TapCircle::RadiusMax,
                                      TapCircle::radiusFor (static_cast<float> (state[ID::tap_sensitivity])));
        repaint();
    }
    else if (property == ID::zerra_id)
    {
        if (const auto ring = getZerra(); ring.hasProperty (ID::tap_sensitivity))
            state.setProperty (ID::tap_sensitivity, singlePrecision (ring[ID::tap_sensitivity]),
                               Model::undoUnlessReplaying (&undoManager));
    }
    else if (property == ID::tap_velocity_output_id)
    {
        tapVelocityOutput.currentOutput = model.getTapVelocityOutput();
        tapVelocityOutput.updateButtonIcon (tapVelocityOutput.currentOutput);
    }
}

void TapView::otherPropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // The ring-stored preset's own sensitivity (the circle's node there), changed by undo or elsewhere.
    if (tree == sensitivityNode && property == ID::tap_sensitivity)
    {
        circle.radius = juce::jlimit (TapCircle::RadiusMin, TapCircle::RadiusMax,
                                      TapCircle::radiusFor (static_cast<float> (tree[ID::tap_sensitivity])));
        repaint();
        return;
    }

    // Another tap function of the selected preset on the same ring: one sensitivity for both.
    if (property == ID::tap_sensitivity && tree.hasType (ID::MAPPING) && tree.getParent() == parentNode
        && static_cast<int> (tree[ID::type]) == tapType && Util::isSelectedPreset (parentNode)
        && tree[ID::zerra_id] == state[ID::zerra_id])
    {
        const auto value = singlePrecision (tree[ID::tap_sensitivity]);

        if (! state.hasProperty (ID::tap_sensitivity) || singlePrecision (state[ID::tap_sensitivity]) != value)
            state.setProperty (ID::tap_sensitivity, value, Model::undoUnlessReplaying (&undoManager));
    }
}

void TapView::handleAsyncUpdate()
{
    circle.level = static_cast<float> (model.getDisplayValue());
    levelStep = circle.level / 50.0f;
    startTimer (2);
}

void TapView::timerCallback()
{
    circle.level -= levelStep;

    if (circle.level <= 0.0f)
    {
        circle.level = 0.0f;
        stopTimer();
    }

    repaint();
}

void TapView::resized()
{
    const auto frame = layOutFrame (bottomRow (isOutputModuleMapping() ? std::vector<juce::Component*> { &tapVelocityOutput }
                                                                       : std::vector<juce::Component*>()));
    circle.setBounds (Layout::centredSquare (frame.middle).reduced (4));
}
