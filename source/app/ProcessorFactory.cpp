#include "app/ProcessorFactory.h"

#include "app/FirmwareDialogWindow.h"
#include "processor/TesselAudioProcessor.h"
#include "views/instruments/InstrumentEditorRegistration.h"
#include "views/main/TesselEditor.h"

std::unique_ptr<juce::AudioProcessor> createTesselProcessor()
{
    // Before the processor exists, so that the first plug-in window of a built-in instrument already
    // gets that instrument's own editor.
    registerInstrumentEditors();
    TesselAudioProcessor::setEditorFactory ([] (juce::AudioProcessor& processor, ProcessorFace& face)
                                            { return new TesselEditor (processor, face); });
    auto processor = std::make_unique<TesselAudioProcessor>();
    processor->setFirmwareDialogPresenter (createFirmwareDialogWindow());
    return processor;
}
