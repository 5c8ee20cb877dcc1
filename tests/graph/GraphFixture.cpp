#include "GraphFixture.h"

#include "platform/Logging.h"

namespace tessel::test
{
namespace
{
    template <typename Properties>
    Properties fixtureBuses (bool mono, bool effect)
    {
        const auto set = mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        auto buses = Properties().withOutput ("Output", set, true);
        return effect ? buses.withInput ("Input", set, true) : buses;
    }
} // namespace

FixturePlugin::FixturePlugin (const juce::String& name, float levelToPlay, bool mono, bool effect)
    : juce::AudioPluginInstance (fixtureBuses<BusesProperties> (mono, effect))
    , typeName (name)
    , level (levelToPlay)
{
    auto add = [this] (const char* parameterName, float value)
    {
        auto parameter = std::make_unique<FixtureParameter> (parameterName, value);
        auto* raw = parameter.get();
        addHostedParameter (std::move (parameter));
        return raw;
    };

    first = add ("Alpha", 0.5f);
    add ("Beta", 0.5f);
    add ("Gamma", 0.5f);
    bypass = add ("Bypass", 0.0f);
}

void FixturePlugin::fillInPluginDescription (juce::PluginDescription& description) const
{
    description = FixtureFormat::describe (typeName);
}

void FixturePlugin::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    ++blocks;

    if (prepares == 0)
        ++touchedUnprepared;
    lastMidi = midi;

    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();

        if (message.isNoteOn())
            ++heldNotes;
        else if (message.isNoteOff())
            heldNotes = juce::jmax (0, heldNotes - 1);
        else if (message.isAllNotesOff())
            heldNotes = 0;
    }

    // A bypassed plug-in passes its input through, as plug-ins commonly do.
    if (bypass->getValue() >= 0.5f)
        return;

    if (getTotalNumInputChannels() == 0)
        buffer.clear();

    if (heldNotes > 0)
        for (int channel = 0; channel < getTotalNumOutputChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.addSample (channel, i, level);
}

void FixturePlugin::getStateInformation (juce::MemoryBlock& block)
{
    juce::MemoryOutputStream (block, false).writeFloat (first->getValue());
}

void FixturePlugin::setStateInformation (const void* data, int size)
{
    if (size == (int) sizeof (float))
        first->setValue (juce::MemoryInputStream (data, (size_t) size, false).readFloat());
}

//==============================================================================
juce::PluginDescription FixtureFormat::describe (const juce::String& name)
{
    juce::PluginDescription description;
    description.name = name;
    description.pluginFormatName = "Fixture";
    description.fileOrIdentifier = name;
    description.uniqueId = name.hashCode();
    description.version = "1.0";
    description.isInstrument = true;
    description.numOutputChannels = 2;
    return description;
}

void FixtureFormat::createPluginInstance (const juce::PluginDescription& description, double, int,
                                          PluginCreationCallback callback)
{
    const auto tokens = juce::StringArray::fromTokens (description.name, ":", {});

    if (description.name == "fail")
    {
        callback (nullptr, "No fixture of that name");
        return;
    }

    if (tokens.contains ("slow"))
        juce::Thread::sleep (slowCreationMs);

    if (whileMaking != nullptr)
        whileMaking();

    callback (std::make_unique<FixturePlugin> (description.name, tokens[0].getFloatValue(), tokens.contains ("mono"),
                                               tokens.contains ("effect")),
              {});
}

//==============================================================================
HostFixture::HostFixture()
    : logger (std::make_unique<juce::FileLogger> (folder.getChildFile ("test.log"), "test", 0))
{
    juce::Logger::setCurrentLogger (logger.get());

    juce::PropertiesFile::Options options;
    options.applicationName = "Tessel";
    properties = std::make_unique<juce::PropertiesFile> (folder.getChildFile ("Tessel"), options);

    formats.addFormat (new FixtureFormat());

    for (const auto* name : { "0.25", "0.5", "0.125", "0.5:mono", "0.25:effect", "fail", "0.25:slow" })
        knownPlugins.addType (FixtureFormat::describe (name));

    root.appendChild (bank, nullptr);
}

HostFixture::~HostFixture() { juce::Logger::setCurrentLogger (nullptr); }

juce::ValueTree HostFixture::addPreset (const juce::String& pluginName)
{
    juce::ValueTree preset (ID::PRESET);
    preset.setProperty (ID::id, "p" + juce::String (bank.getNumChildren()), nullptr);

    if (pluginName.isNotEmpty())
    {
        const auto description = FixtureFormat::describe (pluginName);
        juce::ValueTree plugin (ID::PLUGIN);
        plugin.setProperty (ID::id, description.createIdentifierString(), nullptr);
        plugin.setProperty (ID::name, description.name, nullptr);
        plugin.setProperty (ID::version, description.version, nullptr);
        preset.appendChild (plugin, nullptr);
    }

    bank.appendChild (preset, nullptr);

    if (! bank.hasProperty (ID::selected_id))
        select (preset);

    return preset;
}

void HostFixture::select (const juce::ValueTree& preset)
{
    bank.setProperty (ID::selected_id, preset[ID::id], nullptr);
}

juce::ValueTree HostFixture::getCurrentPreset() const
{
    return bank.getChildWithProperty (ID::id, bank[ID::selected_id]);
}

void HostFixture::prepare (double sampleRate, int samplesPerBlock)
{
    startPreparing (sampleRate, samplesPerBlock);

    // The first slice of the bank's plug-ins is made at once, the rest on the next turns of the loop;
    // a process's first plug-in window alone can take longer than a slice.
    pumpUntil ([this] { return ! host.getLoadProgress().isLoading(); });
}

void HostFixture::startPreparing (double sampleRate, int samplesPerBlock)
{
    blockSize = samplesPerBlock;
    graph.prepare (sampleRate, samplesPerBlock, 2, 2);
    host.addNodes();
}

juce::AudioBuffer<float> HostFixture::render (juce::MidiBuffer& midi, float input)
{
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), input, blockSize);

    graph.process (buffer, midi, 2);
    return buffer;
}

juce::AudioBuffer<float> HostFixture::render (float input)
{
    juce::MidiBuffer midi;
    return render (midi, input);
}

FixturePlugin* HostFixture::pluginOf (const juce::ValueTree& preset) const
{
    const auto node = host.findNode (preset);
    return node != nullptr ? dynamic_cast<FixturePlugin*> (node->getProcessor()) : nullptr;
}

juce::String HostFixture::logText()
{
    graph.logAppliedPatches();
    return logger->getLogFile().loadFileAsString();
}

juce::MidiBuffer noteOn (int note)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    return midi;
}

float peak (const juce::AudioBuffer<float>& buffer, int channel)
{
    return buffer.getMagnitude (channel, 0, buffer.getNumSamples());
}
} // namespace tessel::test
