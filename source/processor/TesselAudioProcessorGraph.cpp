// The repair of presets as they enter the tree. The rest of the link between PLUGIN nodes and the
// plug-in graph is PluginHost's.

#include "processor/TesselAudioProcessor.h"

#include "TesselVersion.h"

#include "platform/Logging.h"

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
    plugin.setProperty (ID::version, Tessel::versionString, nullptr);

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
