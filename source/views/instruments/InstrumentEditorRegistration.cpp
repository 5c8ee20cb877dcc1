#include "views/instruments/InstrumentEditorRegistration.h"

#include "instruments/InstrumentEditors.h"
#include "views/instruments/VeloraEditor.h"

void registerInstrumentEditors()
{
    InstrumentEditors::setFactory (VeloraProcessor::getPluginDescription().name,
                                   [] (juce::AudioProcessor& instrument) -> std::unique_ptr<juce::AudioProcessorEditor>
                                   {
                                       if (auto* velora = dynamic_cast<VeloraProcessor*> (&instrument))
                                           return std::make_unique<VeloraEditor> (*velora);

                                       return nullptr;
                                   });
}
