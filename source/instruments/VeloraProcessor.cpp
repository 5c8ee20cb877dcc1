#include "instruments/VeloraProcessor.h"

#include "instruments/InstrumentEditors.h"
#include "instruments/InstrumentStateReader.h"
#include "vocabulary/Logging.h"
#include "vocabulary/SynthIdentifiers.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Identifier stateType { "Velora" };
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
    , parameters (*this, nullptr, stateType, createParameters())
{
    synthesiser.setUpVoices();
    arp.sorted.reserve (128);
    arp.played.reserve (128);

    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            parameters.addParameterListener (withId->paramID, this);
}

VeloraProcessor::~VeloraProcessor()
{
    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            parameters.removeParameterListener (withId->paramID, this);
}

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
    synthesiser.setCurrentPlaybackSampleRate (sampleRate);
    work.setSize (2, juce::jmax (1, maximumExpectedSamplesPerBlock), false, false, true);

    const auto raw = [this] (const juce::Identifier& id)
    { return parameters.getRawParameterValue (id.toString())->load(); };
    output.prepare (sampleRate, maximumExpectedSamplesPerBlock, raw (ID::cutoff), raw (ID::resonance), raw (ID::drive),
                    raw (ID::reverb));

    arp.sampleRate = sampleRate;
    arp.sorted.clear();
    arp.played.clear();
    arp.octave = 0;
    arp.step = 0;
    arp.sounding = -1;
    arp.counter = 0;
    arp.resend.store (false);
}

void VeloraProcessor::parameterChanged (const juce::String& parameterID, float v)
{
    const juce::Identifier id (parameterID);

    if (id == ID::arp_range)
        arp.range.store ((int) v);
    else if (id == ID::arp_mode)
    {
        arp.mode.store ((int) v);
        arp.directionReset.store (true);
    }
    else if (id == ID::arp_state)
    {
        stopAllVoices.store (true);
        arp.resend.store (v <= 0.0f && ! arp.on.load());
        arp.on.store (v > 0.0f);
    }
    else if (id == ID::arp_rate)
        arp.rate.store (v);
    else if (id == ID::pitch_bend)
        synthesiser.forEachPlaitsVoice ([v] (PlaitsVoice& voice) { voice.setPitchBend (v); });
    else if (id == ID::drive)
        output.setDrive (v);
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

void VeloraProcessor::trackHeldNotes (const juce::MidiBuffer& midiMessages)
{
    for (const auto metadata : midiMessages)
    {
        if (metadata.numBytes != 3)
            continue;

        const auto message = metadata.getMessage();

        if (message.isControllerOfType (123))
        {
            arp.sorted.clear();
            arp.played.clear();
            return;
        }

        const auto note = message.getNoteNumber();
        const auto held = std::lower_bound (arp.sorted.begin(), arp.sorted.end(), note);
        const auto isHeld = held != arp.sorted.end() && *held == note;

        if (message.isNoteOn())
        {
            if (! isHeld)
            {
                arp.sorted.insert (held, note);
                arp.played.push_back (note);
            }
        }
        else if (message.isNoteOff() && isHeld)
        {
            arp.played.erase (std::remove (arp.played.begin(), arp.played.end(), note), arp.played.end());
            arp.sorted.erase (held);
        }
    }
}

void VeloraProcessor::advanceArpeggiator (int numNotes)
{
    const auto mode = arp.mode.load();
    const auto range = arp.range.load();
    auto& i = arp.step;
    auto& o = arp.octave;

    if (arp.directionUp)
    {
        if (mode == upDown && i == numNotes - 1 && o == range)
        {
            i = i == 0 ? numNotes - 1 : i - 1;
            arp.directionUp = false;
        }
        else
        {
            if (i == numNotes - 1)
                o = (o + 1) % (range + 1);
            i = (i + 1) % numNotes;
        }
    }
    else if (mode == upDown)
    {
        if (i > 0)
            --i;
        else if (o > 0)
        {
            --o;
            i = numNotes - 1;
        }
        else
        {
            i = 1 % numNotes;
            arp.directionUp = true;
        }
    }
    else
    {
        if (i > 0)
            --i;
        else
        {
            o = o == 0 ? range : o - 1;
            i = numNotes - 1;
        }
    }
}

void VeloraProcessor::runArpeggiator (juce::MidiBuffer& midiMessages, int numSamples)
{
    midiMessages.clear();

    const auto length = (int) std::ceil ((1.0 - (double) arp.rate.load() + 0.1) * (arp.sampleRate * 0.25));

    if (length <= 0)
        return;

    if (arp.counter + numSamples >= length)
    {
        const auto offset = juce::jmax (0, length - arp.counter < numSamples ? length - arp.counter : numSamples - 1);

        if (arp.sounding != -1)
        {
            midiMessages.addEvent (juce::MidiMessage::noteOff (1, arp.sounding % 128, (juce::uint8) 0), offset);
            arp.sounding = -1;
        }

        const auto numNotes = (int) arp.sorted.size();

        if (numNotes > 0)
        {
            arp.step = juce::jlimit (0, numNotes - 1, arp.step);
            const auto base =
                arp.mode.load() == asPlayed ? arp.played[(size_t) arp.step] : arp.sorted[(size_t) arp.step];
            arp.sounding = base + 12 * arp.octave;
            midiMessages.addEvent (juce::MidiMessage::noteOn (1, arp.sounding % 128, (juce::uint8) 127), offset);
            advanceArpeggiator (numNotes);
        }
    }

    arp.counter = (arp.counter + numSamples) % length;
}

void VeloraProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    const auto n = buffer.getNumSamples();
    buffer.clear();

    if (stopAllVoices.exchange (false))
        synthesiser.turnOffAllVoices (false);

    if (arp.directionReset.exchange (false))
        arp.directionUp = arp.mode.load() != down;

    output.beginBlock();
    trackHeldNotes (midiMessages);

    if (arp.resend.exchange (false))
        for (const auto note : arp.sorted)
            midiMessages.addEvent (juce::MidiMessage::noteOn (1, note % 128, (juce::uint8) 127), 0);

    if (arp.on.load())
        runArpeggiator (midiMessages, n);

    // A host may hand over a longer block than it prepared for; the work buffer then grows once.
    if (work.getNumSamples() < n)
        work.setSize (2, n, false, false, true);

    work.clear (0, n);
    synthesiser.renderNextBlock (work, midiMessages, 0, n);

    for (int channel = 0; channel < juce::jmin (2, buffer.getNumChannels()); ++channel)
        buffer.addFrom (channel, 0, work, channel, 0, n);

    midiMessages.clear();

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
        parameters.replaceState (tree);
}
