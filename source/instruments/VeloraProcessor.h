#pragma once

#include "instruments/InstrumentOutputStage.h"
#include "instruments/InternalPlugin.h"
#include "macro_oscillator/PlaitsSynthesizer.h"

#include <atomic>
#include <set>
#include <vector>

/** The built-in synthesizer: eight macro-oscillator voices, an arpeggiator and the instruments'
    output chain (drive, ladder filters, plate reverb send, tanh).

    Hand-over between threads: `parameterChanged` runs on the thread that writes a parameter. It only
    stores values in atomics (here, in the voices and in the output stage); the audio thread reads
    them at the start of each block, so every write takes effect at the next block boundary. Requests
    that must act on the audio thread's own state (stop all voices, reset the arpeggiator's
    direction, re-send the held notes) are atomic flags that the audio thread takes. */
class VeloraProcessor
    : public InternalPlugin
    , private juce::AudioProcessorValueTreeState::Listener
{
public:
    class AudioParameterFloatWithCallback;
    class AudioParameterBoolWithCallback;

    enum ArpMode
    {
        up = 0,
        down,
        upDown,
        asPlayed
    };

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
    void trackHeldNotes (const juce::MidiBuffer& midi);
    void runArpeggiator (juce::MidiBuffer& midi, int numSamples);
    void advanceArpeggiator (int numNotes);
    /** A stored parameter value, written by the parameter classes before `parameterChanged` runs. */
    void storeRawValue (const juce::String& parameterID, float value);

    InstrumentOutputStage output;
    juce::AudioBuffer<float> work;
    PlaitsSynthesizer synthesiser;

    struct Arpeggiator
    {
        // Audio thread only.
        int step = 0, sounding = -1, counter = 0, octave = 0;
        bool directionUp = true;
        std::vector<int> sorted, played; // capacity reserved: no allocation on the audio path
        double sampleRate = 0.0;

        // Written by parameterChanged, read by the audio thread.
        std::atomic<int> mode { 0 }, range { 1 };
        std::atomic<float> rate { 0.1f };
        std::atomic<bool> on { false }, resend { false }, directionReset { false };
    } arp;

    std::atomic<bool> stopAllVoices { false };
    juce::AudioProcessorValueTreeState parameters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeloraProcessor)
};
