#pragma once

#include "instruments/DrumSampler.h"
#include "instruments/InstrumentOutputStage.h"
#include "instruments/InternalPlugin.h"

#include <atomic>

/** The built-in drum instrument: three sampled drum sounds played by two pads, behind the
    instruments' output chain. It is played through its parameters (a pad's value is its gate and
    velocity, its selector picks the sound); MIDI from the host is ignored.

    Hand-over between threads: `parameterChanged` runs on the thread that writes a parameter. Pad
    events go into a fixed-size single-reader queue (writers take a spin lock among themselves only,
    the audio thread reads without locking) and reach the sampler at sample 0 of the next block, in
    the order they were made. All other settings are atomics in the output stage and the reverb,
    read by the audio thread at the start of each block. */
class TambrelProcessor
    : public InternalPlugin
    , private juce::AudioProcessorValueTreeState::Listener
{
public:
    class AudioParameterFloatWithCallback;
    class AudioParameterBoolWithCallback;

    static constexpr int pendingCapacity = 256;

    static juce::PluginDescription getPluginDescription();

    explicit TambrelProcessor (const juce::PluginDescription& description);
    ~TambrelProcessor() override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using InternalPlugin::processBlock;

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    juce::AudioProcessorValueTreeState& getParameterState() noexcept { return parameters; }
    const InstrumentOutputStage& getOutputStage() const noexcept { return output; }
    const DrumSampler& getSampler() const noexcept { return sampler; }

private:
    struct PadEvent
    {
        juce::uint8 bytes[3];
    };

    juce::AudioProcessorValueTreeState::ParameterLayout createParameters();
    void storeRawValue (const juce::String& parameterID, float value);
    void triggerPad (const juce::Identifier& selector, float value);
    /** One part of a block, at most the prepared size long. */
    void renderPart (juce::AudioBuffer<float>& part);

    InstrumentOutputStage output;
    int preparedBlockSize = 0;
    juce::AudioBuffer<float> send; // the reverb send of the part being rendered
    juce::MidiBuffer blockMidi;    // the pads' events for the sampler, room for the whole queue

    juce::AbstractFifo pendingFifo { pendingCapacity };
    std::array<PadEvent, pendingCapacity> pending {};
    juce::SpinLock pendingWriters;

    DrumSampler sampler;
    juce::AudioProcessorValueTreeState parameters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TambrelProcessor)
};
