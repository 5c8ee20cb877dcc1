#include "instruments/InternalPluginFormat.h"

#include "instruments/TambrelProcessor.h"
#include "instruments/VeloraProcessor.h"

namespace
{
using IOProcessor = juce::AudioProcessorGraph::AudioGraphIOProcessor;
} // namespace

InternalPluginFormat::InternalPluginFormat()
{
    // Filled in the order audio output, audio input, MIDI input; held as input, output, MIDI.
    IOProcessor output (IOProcessor::audioOutputNode);
    IOProcessor input (IOProcessor::audioInputNode);
    IOProcessor midi (IOProcessor::midiInputNode);

    for (auto* processor : { &input, &output, &midi })
        processor->fillInPluginDescription (*ioDescriptions.add (new juce::PluginDescription()));
}

InternalPluginFormat::~InternalPluginFormat() = default;

void InternalPluginFormat::createPluginInstance (const juce::PluginDescription& description, double, int,
                                                 PluginCreationCallback callback)
{
    // The error text goes with every answer; a caller that receives an instance ignores it.
    callback (createInstrument (description.name), invalidNameError);
}

std::unique_ptr<juce::AudioPluginInstance> InternalPluginFormat::createInstrument (const juce::String& name)
{
    // Names are compared exactly: a preset naming another built-in instrument gets nothing.
    if (name == "Velora")
        return std::make_unique<VeloraProcessor> (VeloraProcessor::getPluginDescription());

    if (name == "Tambrel")
        return std::make_unique<TambrelProcessor> (TambrelProcessor::getPluginDescription());

    return nullptr;
}
