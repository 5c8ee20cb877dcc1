#include "app/ProcessorFactory.h"

#include "app/FirmwareDialogWindow.h"
#include "processor/TesselAudioProcessor.h"
#include "views/instruments/InstrumentEditorRegistration.h"
#include "views/main/TesselEditor.h"
#include "vocabulary/RingAddress.h"

#include <set>

namespace
{
/** With simulated rings (TESSEL_SIMULATED_RINGS set to a count), every ring the scan finds is marked
    to connect automatically, as a person would mark it in the device picker: the demonstration then
    connects the rings by itself, and their motion plays the preset's instrument. Each ring is marked
    once a run: a ring the person unmarks in the picker is forgotten when it disconnects and found
    again by the scan, and it stays unmarked until the person picks it. */
class SimulatedRingsAutoconnect final : private juce::ValueTree::Listener,
                                        public juce::DeletedAtShutdown
{
public:
    explicit SimulatedRingsAutoconnect (juce::ValueTree stateToWatch)
        : state (std::move (stateToWatch))
    {
        state.addListener (this);
    }

    ~SimulatedRingsAutoconnect() override { state.removeListener (this); }

private:
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override
    {
        if (parent.hasType (ID::BLUETOOTH_DEVICES) && child.hasType (ID::BLUETOOTH_DEVICE)
            && ! child.hasProperty (ID::autoconnect)
            && marked.insert (RingAddress::canonical (child[ID::address].toString())).second)
            child.setProperty (ID::autoconnect, true, nullptr);
    }

    juce::ValueTree state;
    std::set<juce::String> marked;
};
} // namespace

std::unique_ptr<juce::AudioProcessor> createTesselProcessor()
{
    // Before the processor exists, so that the first plug-in window of a built-in instrument already
    // gets that instrument's own editor.
    registerInstrumentEditors();
    TesselAudioProcessor::setEditorFactory ([] (juce::AudioProcessor& processor, ProcessorFace& face)
                                            { return new TesselEditor (processor, face); });
    auto processor = std::make_unique<TesselAudioProcessor>();
    processor->setFirmwareDialogPresenter (createFirmwareDialogWindow());

    if (juce::SystemStats::getEnvironmentVariable ("TESSEL_SIMULATED_RINGS", {}).getIntValue() > 0)
    {
        new SimulatedRingsAutoconnect (processor->state); // deleted at shut-down

        // A build without the devices' firmware updates the simulated rings with test firmware, so
        // that the demonstration can show the update; a run with real devices offers none.
        if (! FirmwareImages::embedded().ring.has_value())
            processor->setFirmwareImages (FirmwareImages::forSimulatedDevices());
    }

    return processor;
}
