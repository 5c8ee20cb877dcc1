#include "instruments/TambrelProcessor.h"

#include "instruments/InstrumentStateReader.h"
#include "vocabulary/DrumIdentifiers.h"
#include "vocabulary/SynthIdentifiers.h"

#include <cmath>

namespace
{
const juce::Identifier tambrelStateType { "Tambrel" };
using ID::drum_1;
using ID::drum_2;
using ID::drum_select_1;
using ID::drum_select_2;
} // namespace

/** A float parameter that stores each new value and applies it at once, on the thread that writes it. */
class TambrelProcessor::AudioParameterFloatWithCallback : public juce::AudioParameterFloat
{
public:
    AudioParameterFloatWithCallback (TambrelProcessor& ownerToUse, const juce::Identifier& id,
                                     const juce::String& parameterName, float minimum, float maximum,
                                     float defaultValue)
        : juce::AudioParameterFloat (id.toString(), parameterName, juce::NormalisableRange<float> (minimum, maximum),
                                     defaultValue)
        , owner (&ownerToUse)
    {
    }

protected:
    void valueChanged (float newValue) override
    {
        owner->storeRawValue (paramID, newValue);
        owner->parameterChanged (paramID, newValue);
    }

private:
    TambrelProcessor* owner;
};

class TambrelProcessor::AudioParameterBoolWithCallback : public juce::AudioParameterBool
{
public:
    AudioParameterBoolWithCallback (TambrelProcessor& ownerToUse, const juce::Identifier& id,
                                    const juce::String& parameterName)
        : juce::AudioParameterBool (id.toString(), parameterName, false)
        , owner (&ownerToUse)
    {
    }

protected:
    void valueChanged (bool newValue) override
    {
        const auto plainValue = newValue ? 1.0f : 0.0f;
        owner->storeRawValue (paramID, plainValue);
        owner->parameterChanged (paramID, plainValue);
    }

private:
    TambrelProcessor* owner;
};

juce::PluginDescription TambrelProcessor::getPluginDescription()
{
    return InternalPlugin::getPluginDescription ("Tambrel", true, true, juce::AudioChannelSet::stereo());
}

TambrelProcessor::TambrelProcessor (const juce::PluginDescription& description)
    : InternalPlugin (description, juce::AudioChannelSet::stereo())
    , parameters (*this, nullptr, tambrelStateType, createParameters())
{
    // Not registered with the parameter state as a listener: the parameter classes call
    // parameterChanged on every write themselves, and the parameter state would pass the first
    // write of each parameter on a second time (a second note-on for the first pad tap).
}

TambrelProcessor::~TambrelProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout TambrelProcessor::createParameters()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    const auto addFloat =
        [&] (const juce::Identifier& id, const char* parameterName, float minimum, float maximum, float defaultValue)
    {
        layout.add (std::make_unique<AudioParameterFloatWithCallback> (*this, id, parameterName, minimum, maximum,
                                                                       defaultValue));
    };

    addFloat (drum_1, "Drum #1", 0.0f, 1.0f, 0.0f);
    addFloat (drum_2, "Drum #2", 0.0f, 1.0f, 0.0f);
    addFloat (drum_select_1, "Select Drum #1", 0.0f, 2.99f, 0.0f);
    addFloat (drum_select_2, "Select Drum #2", 0.0f, 2.99f, 0.0f);
    addFloat (ID::cutoff, "Filter - Cutoff", 0.0f, 1.0f, 0.5f);
    addFloat (ID::resonance, "Filter - Resonance", 0.0f, 1.0f, 0.5f);
    addFloat (ID::drive, "Filter - Drive", 0.0f, 1.0f, 0.5f);
    addFloat (ID::reverb, "Reverb - Send", 0.0f, 1.0f, 0.0f);
    addFloat (ID::size, "Reverb - Size", 0.0025f, 4.0f, 2.0f);
    addFloat (ID::reverb_decay, "Reverb - Decay", 0.1f, 0.9999f, 0.2f);
    addFloat (ID::diffusion, "Reveb - Diffusion", 0.0f, 1.0f, 1.0f);
    addFloat (ID::modSpeed, "Reverb - Mod Speed", 0.01f, 10.0f, 1.0f);
    addFloat (ID::modDepth, "Reverb - Mod Depth", 0.0f, 1.0f, 0.0f);
    layout.add (std::make_unique<AudioParameterBoolWithCallback> (*this, ID::freeze, "Reverb - Freeze"));
    return layout;
}

void TambrelProcessor::storeRawValue (const juce::String& parameterID, float value)
{
    if (auto* raw = parameters.getRawParameterValue (parameterID))
        raw->store (value);
}

void TambrelProcessor::triggerPad (const juce::Identifier& selector, float value)
{
    const auto index = juce::jlimit (0, 2, (int) parameters.getRawParameterValue (selector.toString())->load());
    const auto note = DrumSampler::Notes[(size_t) index];
    const auto velocity = juce::jlimit (0, 127, (int) std::nearbyint (127.0f * value));
    const auto status = (juce::uint8) (value > 0.0f ? 0x90 : 0x80);

    const juce::SpinLock::ScopedLockType writer (pendingWriters);
    const auto scope = pendingFifo.write (1);

    // With the queue full (no block has run for a long time) the event is dropped.
    if (scope.blockSize1 > 0)
        pending[(size_t) scope.startIndex1] = { { status, (juce::uint8) (note & 0x7f), (juce::uint8) velocity } };
}

void TambrelProcessor::parameterChanged (const juce::String& parameterID, float v)
{
    const juce::Identifier id (parameterID);

    if (id == drum_1)
        triggerPad (drum_select_1, v);
    else if (id == drum_2)
        triggerPad (drum_select_2, v);
    else
        output.applySharedParameter (id, v);
}

void TambrelProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    preparedBlockSize = juce::jmax (1, maximumExpectedSamplesPerBlock);
    sampler.setCurrentPlaybackSampleRate (sampleRate);
    pendingFifo.reset();
    blockMidi.ensureSize ((sizeof (juce::int32) + sizeof (juce::uint16) + 3) * (size_t) pendingCapacity);

    send.setSize (2, preparedBlockSize, false, false, true);
    send.clear();
    output.prepare (sampleRate, preparedBlockSize, parameters);
}

void TambrelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    const auto n = buffer.getNumSamples();

    // Host MIDI never reaches the sampler; only the pads' events do.
    midiMessages.clear();

    if (preparedBlockSize == 0)
    {
        buffer.clear();
        return;
    }

    // The pads' events since the last block, in the order they were made, at its first sample.
    blockMidi.clear();
    {
        const auto scope = pendingFifo.read (pendingFifo.getNumReady());
        scope.forEach ([&] (int index) { blockMidi.addEvent (pending[(size_t) index].bytes, 3, 0); });
    }

    // A block longer than prepared is rendered in parts of the prepared size, each as a block of
    // its own, so that the send buffer sized in prepareToPlay always suffices.
    for (int start = 0; start < n; start += preparedBlockSize)
    {
        const auto length = juce::jmin (preparedBlockSize, n - start);
        juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        renderPart (part);
        blockMidi.clear();
    }
}

void TambrelProcessor::renderPart (juce::AudioBuffer<float>& buffer)
{
    // The synthesizer's chain: sound source, drive, filters, then the reverb send, whose wet output
    // is added once; nothing of it comes back into the next block.
    const auto n = buffer.getNumSamples();
    output.beginBlock();
    buffer.clear();
    sampler.renderNextBlock (buffer, blockMidi, 0, n);

    output.drive (buffer, n);
    output.filter (buffer, n);
    output.reverbSend (buffer, send, n);

    for (int channel = 0; channel < juce::jmin (2, buffer.getNumChannels()); ++channel)
        buffer.addFrom (channel, 0, send, channel, 0, n);

    InstrumentOutputStage::shape (buffer, n);
}

void TambrelProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    InstrumentStateReader::write (parameters, destination);
}

void TambrelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto tree = InstrumentStateReader::read (getName(), data, sizeInBytes, parameters); tree.isValid())
    {
        parameters.replaceState (tree);
        output.applySharedParameters (parameters);
    }
}
