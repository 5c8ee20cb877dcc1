#pragma once

#include "instruments/Arpeggiator.h"
#include "instruments/InstrumentOutputStage.h"
#include "instruments/InternalPlugin.h"
#include "macro_oscillator/PlaitsSynthesizer.h"

#include <atomic>

/** The built-in synthesizer: eight macro-oscillator voices, an arpeggiator and the instruments'
    output chain (drive, ladder filters, plate reverb send, tanh).

    Hand-over between threads: `parameterChanged` runs on the thread that writes a parameter. It only
    stores values in atomics (here, in the voices and in the output stage); the audio thread reads
    them at the start of each block, so every write takes effect at the next block boundary. Requests
    that must act on the audio thread's own state (stop all voices; the arpeggiator's own, see
    Arpeggiator) are atomic flags that the audio thread takes. */
class VeloraProcessor
    : public InternalPlugin
    , private juce::AudioProcessorValueTreeState::Listener
{
public:
    class AudioParameterFloatWithCallback;
    class AudioParameterBoolWithCallback;

    static juce::PluginDescription getPluginDescription();

    explicit VeloraProcessor (const juce::PluginDescription& description);
    ~VeloraProcessor() override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using InternalPlugin::processBlock;

    /** The synthesizer's own editor is not part of this build: the generic parameter editor serves. */
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    juce::AudioProcessorValueTreeState& getParameterState() noexcept { return parameters; }
    const InstrumentOutputStage& getOutputStage() const noexcept { return output; }

private:
    juce::AudioProcessorValueTreeState::ParameterLayout createParameters();
    /** A stored parameter value, written by the parameter classes before `parameterChanged` runs. */
    void storeRawValue (const juce::String& parameterID, float value);
    /** One part of a block, at most the prepared size long, starting at `start` of the host's block. */
    void renderPart (juce::AudioBuffer<float>& part, const juce::MidiBuffer& incoming, int start);

    /** Bytes one three-byte event takes in a MidiBuffer, and the host's events per block the MIDI
        room leaves space for before it would have to grow. */
    static constexpr size_t midiBytesPerEvent = sizeof (juce::int32) + sizeof (juce::uint16) + 3;
    static constexpr int hostEventsPerBlock = 1024;

    InstrumentOutputStage output;
    int preparedBlockSize = 0;
    juce::AudioBuffer<float> work;
    juce::MidiBuffer blockMidi; // the events a part renders from: the host's, the arpeggiator's
    PlaitsSynthesizer synthesiser;

    Arpeggiator arp;

    std::atomic<bool> stopAllVoices { false };
    juce::AudioProcessorValueTreeState parameters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeloraProcessor)
};
