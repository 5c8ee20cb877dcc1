#include "views/mapping/PresetGridEditor.h"

#include "look/TesselLookAndFeel.h"
#include "platform/ThreadChecks.h"
#include "vocabulary/Identifiers.h"

PresetGridEditor::PresetGridEditor (juce::AudioProcessor& owner, ProcessorFace& processorFace)
    : juce::AudioProcessorEditor (owner)
    , face (processorFace)
    , root (face.getStateRoot())
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    root.addListener (this);
    face.getRebuildBroadcaster().addChangeListener (this);
    rebuild();
    setSize (830, 670);
}

PresetGridEditor::~PresetGridEditor()
{
    face.getRebuildBroadcaster().removeChangeListener (this);
    root.removeListener (this);
}

void PresetGridEditor::rebuild()
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    cancelPendingUpdate();
    grid.reset();

    if (const auto preset = face.getCurrentPreset(); preset.isValid())
    {
        grid = std::make_unique<MappingListView> (preset, face.getUndoManager(), face.getPluginParameters());
        addAndMakeVisible (*grid);
    }

    resized();
}

void PresetGridEditor::paint (juce::Graphics& g) { g.fillAll (TesselLookAndFeel::presetView); }

void PresetGridEditor::resized()
{
    if (grid != nullptr)
        grid->setBounds (getLocalBounds());
}

void PresetGridEditor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if ((tree.hasType (ID::PRESET_BANK) && property == ID::selected_id)
        || (tree.hasType (ID::ZERRA) && (property == ID::editing || property == ID::selected)))
        triggerAsyncUpdate();
}

void PresetGridEditor::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (child.hasType (ID::PLUGIN) || child.hasType (ID::PRESET_BANK) || parent.hasType (ID::DEVICES))
        triggerAsyncUpdate();
}

void PresetGridEditor::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (child.hasType (ID::PLUGIN) || child.hasType (ID::PRESET_BANK) || parent.hasType (ID::DEVICES))
        triggerAsyncUpdate();
}

void PresetGridEditor::changeListenerCallback (juce::ChangeBroadcaster*) { triggerAsyncUpdate(); }
