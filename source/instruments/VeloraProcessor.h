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

    /** The editor registered for "Velora" (InstrumentEditors), or the framework's generic editor. */
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    juce::AudioProcessorValueTreeState& getParameterState() noexcept { return parameters; }
    const InstrumentOutputStage& getOutputStage() const noexcept { return output; }

    /** The refresh of an open editor, triggered after every parameter write, from whichever thread
        writes. An editor sets itself here while it lives and takes itself out (removeEditorRefresh)
        first thing in its destructor, before its refresh part is gone. */
    void setEditorRefresh (juce::AsyncUpdater* refresh);
    void removeEditorRefresh (juce::AsyncUpdater* refresh);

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

    /** Asks the open editor, if any, to refresh its controls on the message thread. */
    void refreshEditor();

    InstrumentOutputStage output;
    int preparedBlockSize = 0;
    juce::AudioBuffer<float> work;
    juce::MidiBuffer blockMidi; // the events a part renders from: the host's, the arpeggiator's
    PlaitsSynthesizer synthesiser;

    Arpeggiator arp;

    std::atomic<bool> stopAllVoices { false };

    // The editor's refresh is set and removed on the message thread and triggered by parameter writes
    // on any thread; the lock keeps a write from triggering an editor that is being destroyed.
    juce::CriticalSection editorLock;
    juce::AsyncUpdater* editorRefresh = nullptr;

    juce::AudioProcessorValueTreeState parameters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeloraProcessor)
};
