#include "instruments/InternalPlugin.h"
#include "instruments/InternalPluginFormat.h"

#include "GraphFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tessel::test;

namespace
{
constexpr auto testInstrumentName = "Tessel Test Instrument";

/** The test instrument's VST3 and LV2 bundles, copied into a folder of their own and scanned with the
    given formats (the LV2 format finds instances only among the bundles it has scanned itself). */
struct ScannedInstrument
{
    explicit ScannedInstrument (juce::AudioPluginFormatManager& formatsToUse)
        : formats (formatsToUse)
    {
#ifdef TESSEL_TEST_INSTRUMENT_DIR
        const juce::File built (TESSEL_TEST_INSTRUMENT_DIR);
        built.getChildFile ("VST3/TesselTestInstrument.vst3")
            .copyDirectoryTo (folder.getChildFile ("TesselTestInstrument.vst3"));
        built.getChildFile ("LV2/TesselTestInstrument.lv2")
            .copyDirectoryTo (folder.getChildFile ("TesselTestInstrument.lv2"));

        for (auto* format : formats.getFormats())
        {
            juce::PluginDirectoryScanner scanner (list, *format, juce::FileSearchPath (folder.get().getFullPathName()),
                                                  true, folder.getChildFile ("dead-mans-pedal"), false);
            juce::String name;
            while (scanner.scanNextFile (true, name))
            {
            }
        }
#endif
    }

    std::optional<juce::PluginDescription> find (const juce::String& formatName) const
    {
        for (const auto& type : list.getTypes())
            if (type.pluginFormatName == formatName && type.name == testInstrumentName)
                return type;
        return std::nullopt;
    }

    TemporaryFolder folder;
    juce::AudioPluginFormatManager& formats;
    juce::KnownPluginList list;

    static bool isBuilt()
    {
#ifdef TESSEL_TEST_INSTRUMENT_DIR
        return true;
#else
        return false;
#endif
    }
};

juce::ValueTree addPresetFor (HostFixture& f, const juce::PluginDescription& description)
{
    auto preset = f.addPreset();
    juce::ValueTree plugin (ID::PLUGIN);
    plugin.setProperty (ID::id, description.createIdentifierString(), nullptr);
    plugin.setProperty (ID::name, description.name, nullptr);
    preset.appendChild (plugin, nullptr);
    return preset;
}

/** The values a parameter's listeners (an editor's controls among them) hear, from whatever thread. */
struct HeardValues final : juce::AudioProcessorParameter::Listener
{
    explicit HeardValues (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HeardValues() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float value) override { last = value; }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorParameter& parameter;
    std::atomic<float> last { -1.0f };
};

juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}
} // namespace

TEST (PluginFormats, LinuxFormatsAreRegisteredInOrder)
{
    juce::AudioPluginFormatManager formats;
    PluginHost::addFormats (formats);

    juce::StringArray names;
    for (auto* format : formats.getFormats())
        names.add (format->getName());

    EXPECT_EQ (names, (juce::StringArray { "LV2", "VST3", "Internal" }));
}

TEST (PluginFormats, InternalFormatDescribesTheBuiltInInstruments)
{
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto velora = InternalPlugin::getPluginDescription ("Velora", true, true, stereo);
    EXPECT_EQ (velora.createIdentifierString(), "Internal-Velora-77d77619-9882d241");
    EXPECT_EQ (InternalPlugin::getPluginDescription ("Tambrel", true, true, stereo).createIdentifierString(),
               "Internal-Tambrel-e0b9c2a3-73fcc77");
    EXPECT_EQ (velora.fileOrIdentifier, "Velora:");
    EXPECT_EQ (velora.category, "Synth");
    EXPECT_EQ (velora.numInputChannels, 0);
    EXPECT_EQ (velora.numOutputChannels, 2);

    const auto withState = InternalPlugin::getPluginDescription ("Velora:a:b", true, true, stereo);
    EXPECT_EQ (withState.name, "Velora");
    EXPECT_EQ (withState.fileOrIdentifier, "Velora:a:b");
    EXPECT_EQ (withState.uniqueId, velora.uniqueId);

    const auto effect = InternalPlugin::getPluginDescription ("Fx", false, true, stereo);
    EXPECT_EQ (effect.category, "Effect");
    EXPECT_EQ (effect.numInputChannels, 2);
    EXPECT_FALSE (effect.isInstrument);
    EXPECT_EQ (InternalPlugin::getPluginDescription ("Gen", true, false, stereo).category, "Generator");

    // A name the format does not know gives no instance, synchronously, with the format's error text.
    InternalPluginFormat format;
    juce::String error;
    EXPECT_EQ (format.createInstanceFromDescription (
                   InternalPlugin::getPluginDescription ("velora", true, true, stereo), 48000.0, 256, error),
               nullptr);
    EXPECT_EQ (error, "Invalid internal filter name");
}

TEST (PluginFormats, TestInstrumentIsScannedPlayedLearnedAndRestoredInVst3AndLv2)
{
    if (! ScannedInstrument::isBuilt())
        GTEST_SKIP() << "the test instrument is built with -DTESSEL_BUILD_TEST_PLUGIN=ON";

    HostFixture f;
    PluginHost::addFormats (f.formats);
    ScannedInstrument scanned (f.formats);
    const auto vst3 = scanned.find ("VST3");
    const auto lv2 = scanned.find ("LV2");
    ASSERT_TRUE (vst3.has_value());
    ASSERT_TRUE (lv2.has_value());

    f.knownPlugins.addType (*vst3);
    f.knownPlugins.addType (*lv2);

    for (const auto& description : { *vst3, *lv2 })
    {
        SCOPED_TRACE (description.pluginFormatName.toStdString());
        auto preset = addPresetFor (f, description);
        auto mapping = juce::ValueTree (ID::MAPPING);
        mapping.setProperty (ID::id, "m", nullptr);
        preset.appendChild (mapping, nullptr);
        f.select (preset);

        if (! f.graph.hasIoNodes())
            f.prepare();
        else
            f.host.addNodes();

        const auto node = f.host.findNode (preset);
        ASSERT_NE (node, nullptr);
        auto& instance = *node->getProcessor();

        // Played through the graph: silent without a note, sounding with one.
        f.render();
        EXPECT_EQ (peak (f.render(), 0), 0.0f);
        f.render (noteOn (69));
        EXPECT_GT (peak (f.render(), 0), 0.01f);
        EXPECT_GT (peak (f.render(), 1), 0.01f);

        // Its parameter learned by an armed function.
        auto* gain = parameterNamed (instance, "Gain");
        ASSERT_NE (gain, nullptr);
        mapping.setProperty (ID::speed_mapping, true, nullptr);
        gain->setValueNotifyingHost (0.25f);
        ASSERT_TRUE (pumpUntil ([&] { return mapping.hasProperty (ID::parameter_name); }));
        EXPECT_EQ (mapping[ID::parameter_name].toString(), "Gain");
        EXPECT_EQ (static_cast<int> (mapping[ID::parameter_id]), instance.getParameters().indexOf (gain));

        // Its state stored with the preset (once a block has carried the change to the plug-in), and
        // restored into a new instance.
        f.render();
        ASSERT_TRUE (f.host.storePluginState (preset));
        auto plugin = preset.getChildWithName (ID::PLUGIN);
        f.host.removePlugin (plugin);
        EXPECT_EQ (f.host.findNode (preset), nullptr);
        f.host.addNodes();
        const auto restored = f.host.findNode (preset);
        ASSERT_NE (restored, nullptr);
        f.render(); // a plug-in may report restored values back to the host only from its audio callback
        f.render();
        EXPECT_NEAR (parameterNamed (*restored->getProcessor(), "Gain")->getValue(), 0.25f, 1.0e-3f);
        EXPECT_FALSE (plugin.hasProperty (ID::state));

        // Moved by its own MIDI learn (controller 7) in a block rendered on a thread of its own, as the
        // audio thread renders: the parameter's listeners hear the value, and an armed function learns
        // the parameter as it learns a move in the plug-in's editor.
        auto* restoredGain = parameterNamed (*restored->getProcessor(), "Gain");
        const HeardValues heard (*restoredGain);
        mapping.removeProperty (ID::parameter_name, nullptr);
        mapping.setProperty (ID::speed_mapping, true, nullptr);
        juce::MidiBuffer controller;
        controller.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0);
        std::thread audio ([&] { f.render (controller); });
        audio.join();
        EXPECT_TRUE (pumpUntil ([&] { return std::abs (heard.last - 100.0f / 127.0f) < 0.01f; }))
            << "its listeners heard " << heard.last.load();
        EXPECT_NEAR (restoredGain->getValue(), 100.0f / 127.0f, 0.01f);
        EXPECT_TRUE (pumpUntil ([&] { return mapping.hasProperty (ID::parameter_name); }));
    }
}

TEST (PluginFormats, SystemLv2InstrumentPlaysThroughTheGraph)
{
    const juce::File bundle ("/usr/lib/lv2/mda.lv2");
    if (! bundle.isDirectory())
        GTEST_SKIP() << "mda-lv2 is not installed";

    // The LV2 format sees this bundle alone, however many plug-ins the machine has.
    TemporaryFolder lv2Folder;
    ASSERT_TRUE (bundle.createSymbolicLink (lv2Folder.getChildFile ("mda.lv2"), false));
    const ScopedEnvironmentVariable lv2Path ("LV2_PATH", lv2Folder.get().getFullPathName());

    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::LV2PluginFormat());
    juce::KnownPluginList list;
    juce::OwnedArray<juce::PluginDescription> found;
    list.scanAndAddFile ("http://drobilla.net/plugins/mda/JX10", true, found, *formats.getFormat (0));
    ASSERT_FALSE (found.isEmpty());

    HostFixture f;
    f.formats.addFormat (new juce::LV2PluginFormat());
    f.knownPlugins.addType (*found[0]);
    addPresetFor (f, *found[0]);
    f.prepare();
    f.render();
    f.render (noteOn (57));

    auto loudest = 0.0f;
    for (int block = 0; block < 20; ++block)
        loudest = juce::jmax (loudest, peak (f.render(), 0));
    EXPECT_GT (loudest, 0.001f);
}
