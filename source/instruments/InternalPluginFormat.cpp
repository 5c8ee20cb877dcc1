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
    auto instance = createInstrument (description.name);
    const auto error = instance == nullptr ? juce::String (invalidNameError) : juce::String();
    callback (std::move (instance), error);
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
