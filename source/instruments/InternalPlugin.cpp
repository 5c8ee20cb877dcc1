#include "instruments/InternalPlugin.h"

#include "TesselVersion.h"

namespace
{
constexpr auto formatName = "Internal";
constexpr auto manufacturer = "Corvel Instruments";
} // namespace

juce::AudioProcessor::BusesProperties InternalPlugin::makeBuses (bool isGenerator,
                                                                 const juce::AudioChannelSet& channelSet)
{
    BusesProperties buses;

    if (! isGenerator)
        buses = buses.withInput ("Input", channelSet, true);

    return buses.withOutput ("Output", channelSet, true);
}

int InternalPlugin::hashName (const juce::String& text) noexcept
{
    juce::uint32 hash = 0;

    for (auto c = text.getCharPointer(); ! c.isEmpty();)
        hash = 31u * hash + (juce::uint32) c.getAndAdvance();

    return (int) hash;
}

juce::PluginDescription InternalPlugin::getPluginDescription (const juce::String& identifier, bool isGenerator,
                                                              bool acceptsMidi, const juce::AudioChannelSet& channelSet)
{
    const auto name = identifier.upToFirstOccurrenceOf (":", false, false);
    const auto state = identifier.fromFirstOccurrenceOf (":", false, false);

    juce::PluginDescription description;
    description.name = name;
    description.descriptiveName = name;
    description.pluginFormatName = formatName;
    description.category = isGenerator ? (acceptsMidi ? "Synth" : "Generator") : "Effect";
    description.manufacturerName = manufacturer;
    description.version = Tessel::versionString;
    description.fileOrIdentifier = name + ":" + state;
    description.uniqueId = hashName (name);
    description.isInstrument = acceptsMidi && isGenerator;
    description.numInputChannels = isGenerator ? 0 : channelSet.size();
    description.numOutputChannels = channelSet.size();
    return description;
}

InternalPlugin::InternalPlugin (const juce::PluginDescription& description, const juce::AudioChannelSet& channelSet)
    : juce::AudioPluginInstance (makeBuses (description.numInputChannels == 0, channelSet))
    , name (description.fileOrIdentifier.upToFirstOccurrenceOf (":", false, false))
    , state (description.fileOrIdentifier.fromFirstOccurrenceOf (":", false, false))
    , generator (description.numInputChannels == 0)
    , midi (description.isInstrument)
    , channels (channelSet)
{
}

InternalPlugin::~InternalPlugin() = default;

bool InternalPlugin::isBusesLayoutSupported (const BusesLayout& layout) const
{
    if (! generator && layout.getMainInputChannelSet() != channels)
        return false;

    return layout.getMainOutputChannelSet() == channels;
}

void InternalPlugin::fillInPluginDescription (juce::PluginDescription& description) const
{
    description = getPluginDescription (name + ":" + state, generator, midi, channels);
}
