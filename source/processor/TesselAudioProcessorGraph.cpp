// The link between PLUGIN nodes of the state tree and the plug-in graph: descriptions, stored plug-in
// state, removal of nodes and the repair of presets as they enter the tree.
//
// Creating plug-in instances (addNodes, addPluginAndPatch) belongs to the graph code, which is not in
// place yet: until it is, presets keep their PLUGIN nodes, with their stored state, and no instance is
// made for them.

#include "processor/TesselAudioProcessor.h"

#include "vocabulary/Logging.h"

namespace
{
/** The built-in synthesizer as the known-plug-in list describes it; older presets of the synthesizer
    are moved over to it. */
constexpr auto builtInSynthIdentifier = "Internal-Velora-77d77619-9882d241";
constexpr auto builtInSynthName = "Velora";

bool isOlderBuiltInSynth (const juce::ValueTree& plugin)
{
    static const juce::StringArray olderVersions { "0.4.0", "0.4.1", "0.5.0", "0.5.1", "0.5.2" };

    return plugin[ID::id].toString().contains ("Tessel") && olderVersions.contains (plugin[ID::version].toString());
}
} // namespace

std::optional<juce::PluginDescription> TesselAudioProcessor::getPluginDescription (const juce::ValueTree& plugin) const
{
    if (! plugin.isValid())
        return std::nullopt;

    const auto identifier = plugin[ID::id].toString();

    for (const auto& type : knownPluginList.getTypes())
        if (type.createIdentifierString() == identifier)
            return type;

    return std::nullopt;
}

bool TesselAudioProcessor::storePluginState (const juce::ValueTree& preset)
{
    const auto node = findNode (preset);

    if (node == nullptr)
        return false;

    juce::MemoryBlock block;
    node->getProcessor()->getStateInformation (block);

    if (auto plugin = preset.getChildWithName (ID::PLUGIN); plugin.isValid())
        plugin.setProperty (ID::state, block.toBase64Encoding(), nullptr);

    return true;
}

void TesselAudioProcessor::removePlugin (const juce::ValueTree& plugin)
{
    const auto nodeId = static_cast<int> (plugin[ID::node_id]);

    if (nodeId == 0)
        return;

    graph.removeNode (juce::AudioProcessorGraph::NodeID (static_cast<juce::uint32> (nodeId)));
}

void TesselAudioProcessor::fixPreset (juce::ValueTree preset)
{
    const auto bank = getPresetBank();

    for (const auto& other : bank)
        if (other != preset && other[ID::id] == preset[ID::id])
            preset.setProperty (ID::id, juce::Uuid().toString(), nullptr);

    auto plugin = preset.getChildWithName (ID::PLUGIN);

    if (! plugin.isValid() || ! isOlderBuiltInSynth (plugin))
        return;

    plugin.setProperty (ID::id, builtInSynthIdentifier, nullptr);
    plugin.setProperty (ID::name, builtInSynthName, nullptr);
    plugin.setProperty (ID::version, versionText, nullptr);

    for (auto mapping : preset)
    {
        if (! mapping.hasType (ID::MAPPING))
            continue;

        const auto parameter = static_cast<int> (mapping[ID::parameter_id]);

        if (parameter < 4)
        {
            mapping.removeProperty (ID::parameter_id, nullptr);
            mapping.removeProperty (ID::parameter_name, nullptr);
        }
        else
        {
            mapping.setProperty (ID::parameter_id, parameter - 4, nullptr);
        }
    }
}

void TesselAudioProcessor::addNodes()
{
    patchPending = true;
}

void TesselAudioProcessor::addPluginAndPatch (const juce::PluginDescription&, const juce::ValueTree&)
{
}
