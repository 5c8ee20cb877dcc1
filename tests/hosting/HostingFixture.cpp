#include "HostingFixture.h"

#include "instruments/InternalPlugin.h"
#include "processor/SavedStateWriter.h"

#include <cstdlib>

namespace tessel::test
{
juce::File faultsBundle() { return juce::File (TESSEL_FAULTS_BUNDLE); }

void HostingTest::SetUp()
{
    ASSERT_TRUE (faultsBundle().getChildFile ("manifest.ttl").existsAsFile()) << faultsBundle().getFullPathName();
    ASSERT_TRUE (faultsBundle().copyDirectoryTo (home.getChildFile (".lv2/TesselFaults.lv2")));

    for (const auto& [name, value] : childEnvironment())
        setenv (name.toRawUTF8(), value.toRawUTF8(), 1);

    // The scan a user would have made: the LV2 format reads ~/.lv2 and describes what it finds there.
    juce::LV2PluginFormat format;
    juce::KnownPluginList list;

    const juce::FileSearchPath userFolder (home.getChildFile (".lv2").getFullPathName());

    for (const auto& uri : format.searchPathsForPlugins (userFolder, true, false))
        if (uri.contains ("tessel-faults"))
            list.scanAndAddFile (uri, true, scanned, format);

    ASSERT_EQ (scanned.size(), 9);

    // The known-plug-in list as a scan leaves it in the processor properties file.
    auto first = std::make_unique<TesselAudioProcessor>();

    for (auto* description : scanned)
        first->knownPluginList.addType (*description);

    pumpUntil ([&] { return first->getProperties().getValue ("pluginList").contains ("tessel-faults"); });
    first->getProperties().saveIfNeeded();
}

void HostingTest::TearDown() { runPendingMessages(); }

juce::PluginDescription HostingTest::fault (const juce::String& fragment) const
{
    for (auto* description : scanned)
        if (description->fileOrIdentifier.endsWith ("#" + fragment))
            return *description;

    ADD_FAILURE() << "no faulty instrument " << fragment;
    return {};
}

juce::PluginDescription HostingTest::tambrel() const
{
    return InternalPlugin::getPluginDescription ("Tambrel", true, true, juce::AudioChannelSet::stereo());
}

juce::ValueTree HostingTest::makeBank (const std::vector<juce::PluginDescription>& plugins,
                                       const std::map<int, juce::String>& states)
{
    juce::ValueTree bank (ID::PRESET_BANK);
    bank.setProperty (ID::name, "Hosting", nullptr);

    for (size_t i = 0; i < plugins.size(); ++i)
    {
        juce::ValueTree preset (ID::PRESET);
        preset.setProperty (ID::id, juce::String::toHexString ((int) i + 1).paddedLeft ('0', 32), nullptr);

        juce::ValueTree plugin (ID::PLUGIN);
        plugin.setProperty (ID::id, plugins[i].createIdentifierString(), nullptr);
        plugin.setProperty (ID::name, plugins[i].name, nullptr);
        plugin.setProperty (ID::version, plugins[i].version, nullptr);

        if (const auto state = states.find ((int) i); state != states.end())
            plugin.setProperty (ID::state, state->second, nullptr);

        preset.appendChild (plugin, nullptr);
        bank.appendChild (preset, nullptr);
    }

    bank.setProperty (ID::selected_id, bank.getChild (0)[ID::id], nullptr);
    return bank;
}

std::unique_ptr<TesselAudioProcessor> HostingTest::start (const juce::ValueTree& bank)
{
    auto processor = std::make_unique<TesselAudioProcessor>();
    auto presenter = std::make_unique<RecordingAlerts>();
    alerts = presenter.get();
    processor->setAlertPresenter (std::move (presenter));

    juce::ValueTree saved (ID::TESSEL);
    saved.appendChild (bank.createCopy(), nullptr);
    juce::MemoryOutputStream blob;
    SavedStateWriter::write (saved, blob);
    processor->setStateInformation (blob.getData(), (int) blob.getDataSize());
    processor->prepareToPlay (48000.0, 256);
    runPendingMessages(); // the plug-ins are made from posted messages, however long each takes
    return processor;
}

std::map<juce::String, juce::String> HostingTest::childEnvironment() const
{
    return { { "HOME", home.get().getFullPathName() },
             { "XDG_CONFIG_HOME", home.getChildFile ("config").getFullPathName() },
             { "XDG_STATE_HOME", home.getChildFile ("state").getFullPathName() },
             { "XDG_DATA_HOME", home.getChildFile ("data").getFullPathName() },
             // The LV2 folders searched are this home's alone, however many plug-ins the machine has.
             { "LV2_PATH", home.getChildFile (".lv2").getFullPathName() } };
}

PluginWindow* HostingTest::windowOf (TesselAudioProcessor& processor, const juce::ValueTree& preset)
{
    const auto node = processor.findNode (preset);

    for (auto* window : processor.pluginHost.getPluginWindows())
        if (node != nullptr && window->getNodeId() == node->nodeID)
            return window;

    return nullptr;
}

int HostingTest::menuItemIdOf (TesselAudioProcessor& processor, const juce::PluginDescription& description)
{
    const auto types = processor.knownPluginList.getTypes();

    for (int i = 0; i < types.size(); ++i)
        if (types.getReference (i).createIdentifierString() == description.createIdentifierString())
            return PluginHost::firstPluginMenuItemId + i;

    ADD_FAILURE() << "not a known plug-in: " << description.name;
    return 0;
}

float HostingTest::renderPeak (TesselAudioProcessor& processor, juce::MidiBuffer midi)
{
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    processor.processBlock (buffer, midi);
    return buffer.getMagnitude (0, 0, buffer.getNumSamples());
}
} // namespace tessel::test
