#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The common base of the built-in instruments: name, buses and flags come from a plug-in description
    of the format "Internal", so the processor hosts them exactly like installed plug-ins. Preparing,
    releasing and processing are the instruments' own. */
class InternalPlugin : public juce::AudioPluginInstance
{
public:
    /** The description of a built-in instrument. The identifier is the instrument's name, optionally
        followed by ":" and a state text. */
    static juce::PluginDescription getPluginDescription (const juce::String& identifier, bool isGenerator,
                                                         bool acceptsMidi, const juce::AudioChannelSet& channelSet);

    /** The 32-bit name hash of a built-in instrument's name: h = 31 h + c over its code points. */
    static int hashName (const juce::String& text) noexcept;

    InternalPlugin (const juce::PluginDescription& description, const juce::AudioChannelSet& channelSet);
    ~InternalPlugin() override;

    const juce::String getName() const override { return name; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return midi; }
    bool producesMidi() const override { return midi; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;
    void fillInPluginDescription (juce::PluginDescription& description) const override;

private:
    static BusesProperties makeBuses (bool isGenerator, const juce::AudioChannelSet& channelSet);

    const juce::String name, state;
    const bool generator, midi;
    const juce::AudioChannelSet channels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InternalPlugin)
};
