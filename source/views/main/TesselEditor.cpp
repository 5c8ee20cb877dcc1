#include "views/main/TesselEditor.h"

TesselEditor::TesselEditor (juce::AudioProcessor& owner, ProcessorFace& face)
    : juce::AudioProcessorEditor (owner)
    , processor (face)
    , mainView (std::make_unique<MainView> (face, face.getStateRoot(), face.getUndoManager()))
{
    addAndMakeVisible (*mainView);
    setSize (830, 670);
}

TesselEditor::~TesselEditor() = default;

void TesselEditor::resized()
{
    if (mainView != nullptr)
        mainView->setBounds (getLocalBounds());
}

void TesselEditor::handleCommandMessage (int commandId)
{
    if (commandId != ProcessorFace::resetViewCommandId)
        return;

    auto fresh = std::make_unique<MainView> (processor, processor.getStateRoot(), processor.getUndoManager());
    addAndMakeVisible (*fresh);
    removeChildComponent (mainView.get());
    mainView = std::move (fresh); // the old view goes here
    resized();
}
