#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The plug-in format "Internal" of the built-in instruments. It creates an instrument from its
    description's name, on the calling thread, and is never scanned: the processor puts the built-in
    descriptions into its known-plug-in list itself. */
class InternalPluginFormat : public juce::AudioPluginFormat
{
public:
    static constexpr auto formatName = "Internal";
    static constexpr auto invalidNameError = "Invalid internal filter name";

    InternalPluginFormat();
    ~InternalPluginFormat() override;

    juce::String getName() const override { return formatName; }
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
    bool fileMightContainThisPluginType (const juce::String&) override { return true; }
    juce::String getNameOfPluginFromIdentifier (const juce::String& identifier) override { return identifier; }
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist (const juce::PluginDescription&) override { return true; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }

    /** The descriptions of the graph's audio input, audio output and MIDI input nodes. */
    const juce::OwnedArray<juce::PluginDescription>& getIoDescriptions() const noexcept { return ioDescriptions; }

private:
    void createPluginInstance (const juce::PluginDescription& description, double sampleRate, int blockSize,
                               PluginCreationCallback callback) override;
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }

    /** The built-in instrument of that name, or null for any other name. */
    static std::unique_ptr<juce::AudioPluginInstance> createInstrument (const juce::String& name);

    juce::OwnedArray<juce::PluginDescription> ioDescriptions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InternalPluginFormat)
};
