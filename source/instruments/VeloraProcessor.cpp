#include "instruments/VeloraProcessor.h"

#include "instruments/InstrumentEditors.h"
#include "instruments/InstrumentStateReader.h"
#include "platform/Logging.h"
#include "vocabulary/SynthIdentifiers.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Identifier veloraStateType { "Velora" };
} // namespace

/** A float parameter that stores each new value and applies it to the sound at once, on the thread
    that writes it; an open editor then refreshes its controls. */
class VeloraProcessor::AudioParameterFloatWithCallback : public juce::AudioParameterFloat
{
public:
    AudioParameterFloatWithCallback (VeloraProcessor& ownerToUse, const juce::Identifier& id,
                                     const juce::String& parameterName, float minimum, float maximum,
                                     float defaultValue)
        : juce::AudioParameterFloat (id.toString(), parameterName,
                                     juce::NormalisableRange<float> (minimum, maximum, 0.01f), defaultValue)
        , owner (ownerToUse)
    {
    }

protected:
    void valueChanged (float newValue) override
    {
        owner.storeRawValue (paramID, newValue);
        owner.parameterChanged (paramID, newValue);
        owner.refreshEditor();
    }

private:
    VeloraProcessor& owner;
};

class VeloraProcessor::AudioParameterBoolWithCallback : public juce::AudioParameterBool
{
public:
    AudioParameterBoolWithCallback (VeloraProcessor& ownerToUse, const juce::Identifier& id,
                                    const juce::String& parameterName)
        : juce::AudioParameterBool (id.toString(), parameterName, false)
        , owner (ownerToUse)
    {
    }

protected:
    void valueChanged (bool newValue) override
    {
        const auto plainValue = newValue ? 1.0f : 0.0f;
        owner.storeRawValue (paramID, plainValue);
        owner.parameterChanged (paramID, plainValue);
        owner.refreshEditor();
    }

private:
    VeloraProcessor& owner;
};

juce::PluginDescription VeloraProcessor::getPluginDescription()
{
    return InternalPlugin::getPluginDescription ("Velora", true, true, juce::AudioChannelSet::stereo());
}

VeloraProcessor::VeloraProcessor (const juce::PluginDescription& description)
    : InternalPlugin (description, juce::AudioChannelSet::stereo())
    , parameters (*this, nullptr, veloraStateType, createParameters())
{
    synthesiser.setUpVoices();

    // Not registered with the parameter state as a listener: the parameter classes call
    // parameterChanged on every write themselves, and the parameter state would pass the first
    // write of each parameter on a second time.
}

VeloraProcessor::~VeloraProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout VeloraProcessor::createParameters()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    const auto addFloat =
        [&] (const juce::Identifier& id, const char* parameterName, float minimum, float maximum, float defaultValue)
    {
        layout.add (std::make_unique<AudioParameterFloatWithCallback> (*this, id, parameterName, minimum, maximum,
                                                                       defaultValue));
    };
    const auto addBool = [&] (const juce::Identifier& id, const char* parameterName)
    { layout.add (std::make_unique<AudioParameterBoolWithCallback> (*this, id, parameterName)); };

    addFloat (ID::arp_mode, "Arp - Mode", 0.0f, 3.0f, 0.0f);
    addFloat (ID::arp_range, "Arp - Range", 0.0f, 2.0f, 1.0f);
    addFloat (ID::arp_rate, "Arp - Rate", 0.0f, 1.0f, 0.1f);
    addBool (ID::arp_state, "Arp - On/Off");
    addFloat (ID::engine, "Sound Engine", 0.0f, 5.99f, 0.0f);
    addFloat (ID::harmonics, "Harmonics", 0.0f, 1.0f, 0.5f);
    addFloat (ID::timbre, "Timbre", 0.0f, 1.0f, 0.5f);
    addFloat (ID::morph, "Morph", 0.0f, 1.0f, 0.5f);
    addFloat (ID::pitch_bend, "Pitch Bend", -48.0f, 48.0f, 0.0f);
    addFloat (ID::cutoff, "Filter - Cutoff", 0.0f, 1.0f, 0.5f);
    addFloat (ID::resonance, "Filter - Resonance", 0.0f, 1.0f, 0.5f);
    addFloat (ID::drive, "Filter - Drive", 0.0f, 1.0f, 0.5f);
    addFloat (ID::reverb, "Reverb - Send", 0.0f, 1.0f, 0.0f);
    addFloat (ID::size, "Reverb - Size", 0.0025f, 4.0f, 2.0f);
    addFloat (ID::reverb_decay, "Reverb - Decay", 0.1f, 0.9999f, 0.2f);
    addFloat (ID::diffusion, "Reveb - Diffusion", 0.0f, 1.0f, 1.0f);
    addFloat (ID::modSpeed, "Reverb - Mod Speed", 0.01f, 10.0f, 1.0f);
    addFloat (ID::modDepth, "Reverb - Mod Depth", 0.0f, 1.0f, 0.0f);
    addBool (ID::freeze, "Reverb - Freeze");
    addFloat (ID::attack, "Attack", 0.01f, 1.0f, 0.1f);
    addFloat (ID::decay, "Decay", 0.01f, 1.0f, 0.1f);
    addFloat (ID::sustain, "Sustain", 0.0f, 1.0f, 1.0f);
    addFloat (ID::release, "Release", 0.01f, 2.0f, 0.1f);
    return layout;
}

void VeloraProcessor::storeRawValue (const juce::String& parameterID, float value)
{
    if (auto* raw = parameters.getRawParameterValue (parameterID))
        raw->store (value);
}

void VeloraProcessor::setEditorRefresh (juce::AsyncUpdater* refresh)
{
    const juce::ScopedLock lock (editorLock);
    editorRefresh = refresh;
}

void VeloraProcessor::removeEditorRefresh (juce::AsyncUpdater* refresh)
{
    const juce::ScopedLock lock (editorLock);

    if (editorRefresh == refresh)
        editorRefresh = nullptr;
}

void VeloraProcessor::refreshEditor()
{
    const juce::ScopedLock lock (editorLock);

    if (editorRefresh != nullptr)
        editorRefresh->triggerAsyncUpdate();
}

void VeloraProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    preparedBlockSize = juce::jmax (1, maximumExpectedSamplesPerBlock);
    synthesiser.setCurrentPlaybackSampleRate (sampleRate);
    work.setSize (2, preparedBlockSize, false, false, true);
    blockMidi.ensureSize (
        midiBytesPerEvent
        * (size_t) (hostEventsPerBlock + Arpeggiator::eventsPerBlock (sampleRate, preparedBlockSize)));
    output.prepare (sampleRate, preparedBlockSize, parameters);
    arp.prepare (sampleRate);
}

void VeloraProcessor::parameterChanged (const juce::String& parameterID, float v)
{
    const juce::Identifier id (parameterID);

    if (id == ID::arp_range)
        arp.setRange ((int) v);
    else if (id == ID::arp_mode)
        arp.setMode ((int) v);
    else if (id == ID::arp_state)
    {
        stopAllVoices.store (true);
        arp.setOn (v > 0.0f);
    }
    else if (id == ID::arp_rate)
        arp.setRate (v);
    else if (id == ID::pitch_bend)
        synthesiser.forEachPlaitsVoice ([v] (PlaitsVoice& voice) { voice.setPitchBend (v); });
    else if (id == ID::engine)
        synthesiser.forEachPlaitsVoice ([v] (PlaitsVoice& voice) { voice.setEngine ((int) v); });
    else if (id == ID::harmonics)
        synthesiser.forEachPlaitsVoice ([v] (PlaitsVoice& voice) { voice.setHarmonics (v); });
    else if (id == ID::timbre)
        synthesiser.forEachPlaitsVoice ([v] (PlaitsVoice& voice) { voice.setTimbre (v); });
    else if (id == ID::morph)
        synthesiser.forEachPlaitsVoice ([v] (PlaitsVoice& voice) { voice.setMorph (v); });
    else if (id == ID::attack)
        synthesiser.forEachPlaitsVoice ([v] (PlaitsVoice& voice) { voice.setAttack (v); });
    else if (id == ID::decay)
        synthesiser.forEachPlaitsVoice ([v] (PlaitsVoice& voice) { voice.setDecay (v); });
    else if (id == ID::sustain)
        synthesiser.forEachPlaitsVoice ([v] (PlaitsVoice& voice) { voice.setSustain (v); });
    else if (id == ID::release)
        synthesiser.forEachPlaitsVoice ([v] (PlaitsVoice& voice) { voice.setRelease (v); });
    else
        output.applySharedParameter (id, v);
}

void VeloraProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    const auto n = buffer.getNumSamples();

    if (preparedBlockSize == 0)
    {
        buffer.clear();
        midiMessages.clear();
        return;
    }

    // A block longer than prepared is rendered in parts of the prepared size, each as a block of
    // its own, so that the work buffer and the MIDI room sized in prepareToPlay always suffice.
    for (int start = 0; start < n; start += preparedBlockSize)
    {
        const auto length = juce::jmin (preparedBlockSize, n - start);
        juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        renderPart (part, midiMessages, start);
    }

    midiMessages.clear();
}

void VeloraProcessor::renderPart (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& incoming, int start)
{
    const auto n = buffer.getNumSamples();
    buffer.clear();

    if (stopAllVoices.exchange (false))
        synthesiser.turnOffAllVoices (false);

    output.beginBlock();

    blockMidi.clear();
    blockMidi.addEvents (incoming, start, n, -start);
    arp.process (blockMidi, n);

    work.clear (0, n);
    synthesiser.renderNextBlock (work, blockMidi, 0, n);
    blockMidi.clear();

    for (int channel = 0; channel < juce::jmin (2, buffer.getNumChannels()); ++channel)
        buffer.addFrom (channel, 0, work, channel, 0, n);

    output.drive (buffer, n);
    output.filter (buffer, n);
    output.reverbSend (buffer, work, n);

    for (int channel = 0; channel < juce::jmin (2, buffer.getNumChannels()); ++channel)
        buffer.addFrom (channel, 0, work, channel, 0, n);

    InstrumentOutputStage::shape (buffer, n);
}

juce::AudioProcessorEditor* VeloraProcessor::createEditor()
{
    if (auto editor = InstrumentEditors::create (getName(), *this))
        return editor.release();

    return new juce::GenericAudioProcessorEditor (*this);
}

void VeloraProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    InstrumentStateReader::write (parameters, destination);
}

void VeloraProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto tree = InstrumentStateReader::read (getName(), data, sizeInBytes, parameters); tree.isValid())
    {
        parameters.replaceState (tree);
        output.applySharedParameters (parameters);
    }
}
