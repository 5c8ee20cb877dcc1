#pragma once

#include "processor/PluginHost.h"
#include "vocabulary/Identifiers.h"

#include "ComponentSnapshot.h"
#include "TestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace tessel::test
{
/** A plug-in for offline graph tests, made by FixtureFormat from its description's name
    "<level>[:mono][:effect][:slow]": while a note is held it adds <level> to every output sample (an
    effect also passes its input through); a slow one takes FixtureFormat::slowCreationMs to make. It records the MIDI of its last block, has a bypass parameter and three
    ordinary parameters, and its state is the value of its first parameter. */
/** A plain parameter of a hosted plug-in, for FixturePlugin. */
class FixtureParameter : public juce::AudioPluginInstance::HostedParameter
{
public:
    FixtureParameter (const juce::String& nameToUse, float defaultValueToUse)
        : name (nameToUse)
        , defaultValue (defaultValueToUse)
        , value (defaultValueToUse)
    {
    }

    juce::String getParameterID() const override { return name.toLowerCase(); }
    float getValue() const override { return value; }
    void setValue (float newValue) override { value = newValue; }
    float getDefaultValue() const override { return defaultValue; }
    juce::String getName (int maximumLength) const override { return name.substring (0, maximumLength); }
    juce::String getLabel() const override { return {}; }
    float getValueForText (const juce::String& text) const override { return text.getFloatValue(); }

private:
    const juce::String name;
    const float defaultValue;
    std::atomic<float> value;
};

class FixturePlugin : public juce::AudioPluginInstance
{
public:
    FixturePlugin (const juce::String& name, float level, bool mono, bool effect);

    const juce::String getName() const override { return "Fixture"; }
    void fillInPluginDescription (juce::PluginDescription& description) const override;
    void prepareToPlay (double, int) override { ++prepares; }
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void reset() override
    {
        ++resets;
        if (prepares == 0)
            ++touchedUnprepared;
    }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& block) override;
    void setStateInformation (const void* data, int size) override;
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypass; }

    FixtureParameter* first = nullptr;
    FixtureParameter* bypass = nullptr;
    const juce::String typeName;
    const float level;
    std::atomic<int> heldNotes { 0 }, blocks { 0 }, resets { 0 }, prepares { 0 };
    std::atomic<int> touchedUnprepared { 0 }; // blocks and resets before any preparation
    juce::MidiBuffer lastMidi;
};

/** The plug-in format "Fixture", which makes FixturePlugins; "fail" as a name makes none. */
class FixtureFormat : public juce::AudioPluginFormat
{
public:
    static juce::PluginDescription describe (const juce::String& name);

    /** How long a fixture with the token "slow" takes to make: a bank of a few is more than one slice
        of a bank load (PluginHost::loadSliceMs). */
    static constexpr int slowCreationMs = 15;

    /** Runs while each fixture is being made, before it is handed over (a test lets an audio callback
        come in the middle of a slice of a bank load); nothing when empty. */
    static inline std::function<void()> whileMaking;

    juce::String getName() const override { return "Fixture"; }
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
    bool fileMightContainThisPluginType (const juce::String&) override { return true; }
    juce::String getNameOfPluginFromIdentifier (const juce::String& id) override { return id; }
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist (const juce::PluginDescription&) override { return true; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }

private:
    void createPluginInstance (const juce::PluginDescription&, double, int, PluginCreationCallback) override;
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }
};

/** A state tree with one bank, the plug-in graph and its host, as the processor holds them. */
class HostFixture : public PluginHost::Owner
{
public:
    HostFixture();
    ~HostFixture() override;

    /** Appends a preset (id "p<index>") to the bank; with a plug-in name, a PLUGIN for that fixture type. */
    juce::ValueTree addPreset (const juce::String& pluginName = {});
    void select (const juce::ValueTree& preset);

    /** Prepares the graph and has the host make the bank's plug-ins, as the audio device's preparation
        does, and runs the loop until all are made. */
    void prepare (double sampleRate = 48000.0, int blockSize = 256);
    /** The same without running the loop: only the first slice of the plug-ins is made. */
    void startPreparing (double sampleRate = 48000.0, int blockSize = 256);

    /** One audio callback: stereo in (filled with the input value) and out, with the given MIDI, which
        holds the callback's MIDI output afterwards. */
    juce::AudioBuffer<float> render (juce::MidiBuffer& midi, float input = 0.0f);
    juce::AudioBuffer<float> render (juce::MidiBuffer&& midi, float input = 0.0f) { return render (midi, input); }
    juce::AudioBuffer<float> render (float input = 0.0f);

    FixturePlugin* pluginOf (const juce::ValueTree& preset) const;
    juce::String logText();

    juce::ValueTree getStateRoot() const override { return root; }
    juce::UndoManager& getUndoManagerForHost() override { return undo; }
    juce::ValueTree getCurrentPreset() const override;
    juce::ValueTree getPresetBank() const override { return bank; }
    juce::PropertiesFile* getPropertiesForHost() override { return properties.get(); }
    const juce::OwnedArray<juce::PluginDescription>& getInternalTypes() const override { return internalTypes; }
    void pluginsChanged() override { ++changes; }
    void showWarning (const juce::String& title, const juce::String& message) override
    {
        warnings.add (title + ": " + message);
    }
    void logPluginWindowShown (const juce::String& name) override { windowEvents.add (name); }
    void saveStateBeforeMakingPlugins() override {} // nothing is saved here
    void loadProgressed() override { progress.add (host.getLoadProgress()); }

    TemporaryFolder folder;
    std::unique_ptr<juce::FileLogger> logger;
    juce::UndoManager undo;
    juce::ValueTree root { ID::TESSEL };
    juce::ValueTree bank { ID::PRESET_BANK };
    juce::OwnedArray<juce::PluginDescription> internalTypes;
    std::unique_ptr<juce::PropertiesFile> properties;
    // In the processor's order: the formats go before the graph and its plug-in instances.
    PluginGraph graph;
    juce::KnownPluginList knownPlugins;
    juce::AudioPluginFormatManager formats;
    PluginHost host { *this, graph, knownPlugins, formats };
    int changes = 0;
    juce::StringArray windowEvents, warnings;
    juce::Array<BankLoadProgress> progress; // every change of the load progress, in order
    int blockSize = 256;
};

juce::MidiBuffer noteOn (int note = 60);
float peak (const juce::AudioBuffer<float>& buffer, int channel);
} // namespace tessel::test
