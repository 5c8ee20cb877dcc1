#pragma once

#include "processor/ProcessorFace.h"
#include "views/main/MainView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The processor's editor: the main view at its full size, 830 x 670 to begin with. When a whole bank
    has been put in place the processor asks it to start over, and a new main view takes the place of
    the old one. Message thread only. */
class TesselEditor final : public juce::AudioProcessorEditor
{
public:
    TesselEditor (juce::AudioProcessor& owner, ProcessorFace& processor);
    ~TesselEditor() override;

    void resized() override;

    /** ProcessorFace::resetViewCommandId replaces the main view. */
    void handleCommandMessage (int commandId) override;

    MainView& getMainView() noexcept { return *mainView; }

private:
    ProcessorFace& processor;
    std::unique_ptr<MainView> mainView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TesselEditor)
};
