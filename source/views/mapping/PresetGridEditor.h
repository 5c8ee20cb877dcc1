#pragma once

#include "processor/ProcessorFace.h"
#include "views/mapping/MappingListView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The processor's editor until the main window takes its place: the function grid of the current
    preset (the selected preset, or the node of a ring being edited), made anew whenever another node
    becomes current, its plug-in changes, or the processor asks for a rebuild. 830 x 670.
    Message thread only. */
class PresetGridEditor
    : public juce::AudioProcessorEditor
    , private juce::ValueTree::Listener
    , private juce::ChangeListener
    , private juce::AsyncUpdater
{
public:
    PresetGridEditor (juce::AudioProcessor& owner, ProcessorFace& face);
    ~PresetGridEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The grid shown now, or null when there is no current preset. */
    MappingListView* getGrid() const noexcept { return grid.get(); }

    /** Builds the grid for the current node now (what a rebuild request does on a later turn). */
    void rebuild();

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void handleAsyncUpdate() override { rebuild(); }

    ProcessorFace& face;
    juce::ValueTree root;
    std::unique_ptr<MappingListView> grid;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetGridEditor)
};
