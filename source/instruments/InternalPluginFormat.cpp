#include "instruments/InternalPluginFormat.h"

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
    // Velora and Tambrel are created here, by their exact names, once their processors are part of
    // the build; until then every name is refused with invalidNameError.
    juce::ignoreUnused (name);
    return nullptr;
}
