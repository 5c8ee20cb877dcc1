#include "processor/MidiLearn.h"

#include "vocabulary/Identifiers.h"

namespace
{
bool isProgramChange (const juce::uint8* data) { return (data[0] & 0xf0) == 0xc0; }
bool isControlChange (const juce::uint8* data) { return (data[0] & 0xf0) == 0xb0; }
bool isPitchBend (const juce::uint8* data) { return (data[0] & 0xf0) == 0xe0; }
bool isNoteOn (const juce::uint8* data, int size) { return (data[0] & 0xf0) == 0x90 && size >= 3 && data[2] != 0; }

// What a function can send as its extra message: a controller or pitch bend, and for tap and click
// (which fire once) also a note.
bool canLearn (const juce::ValueTree& mapping, const juce::uint8* data, int size)
{
    if (size < 3)
        return false;

    if (isControlChange (data) || isPitchBend (data))
        return true;

    const auto type = static_cast<int> (mapping[ID::type]);
    return isNoteOn (data, size) && (type == 20 || type == 21);
}

juce::String toHexBytes (const juce::uint8* data, int size)
{
    juce::StringArray bytes;

    for (int i = 0; i < 3; ++i)
        bytes.add (juce::String::toHexString (i < size ? (int) data[i] : 0).paddedLeft ('0', 2));

    return bytes.joinIntoString (" ");
}
} // namespace

MidiLearn::MidiLearn (MidiThruQueue& thruQueue, std::function<juce::ValueTree()> getCurrentPreset)
    : thru (thruQueue)
    , currentPreset (std::move (getCurrentPreset))
{
    startTimer (10);
}

MidiLearn::~MidiLearn() { detach(); }

void MidiLearn::attach (juce::AudioDeviceManager& deviceManager)
{
    detach();
    devices = &deviceManager;
    devices->addChangeListener (this);
    followDefaultOutput();
}

void MidiLearn::detach()
{
    if (devices != nullptr)
        devices->removeChangeListener (this);

    devices = nullptr;
}

void MidiLearn::changeListenerCallback (juce::ChangeBroadcaster*) { followDefaultOutput(); }

void MidiLearn::followDefaultOutput()
{
    auto* output = devices != nullptr ? devices->getDefaultMidiOutput() : nullptr;
    setLearnDeviceName (output != nullptr ? output->getName() : juce::String());
}

void MidiLearn::setLearnDeviceName (const juce::String& name)
{
    const juce::SpinLock::ScopedLockType lock (learnDeviceLock);
    learnDeviceName = name;
}

void MidiLearn::handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message)
{
    handleIncomingMidiMessage (source != nullptr ? source->getName() : juce::String(), message);
}

void MidiLearn::handleIncomingMidiMessage (const juce::String& sourceName, const juce::MidiMessage& message)
{
    bool fromLearnDevice;

    {
        const juce::SpinLock::ScopedLockType lock (learnDeviceLock);
        fromLearnDevice = learnDeviceName.isNotEmpty() && sourceName == learnDeviceName;
    }

    if (! fromLearnDevice)
    {
        thru.push (message);
        return;
    }

    // Only these can be learned; anything else from the learn device is dropped.
    const auto* data = message.getRawData();
    const auto size = message.getRawDataSize();

    if (size < 2 || ! (isProgramChange (data) || isControlChange (data) || isPitchBend (data) || isNoteOn (data, size)))
        return;

    const auto scope = learnFifo.write (1);

    if (scope.blockSize1 > 0)
    {
        auto& slot = learnMessages[(size_t) scope.startIndex1];
        slot.size = juce::jmin (size, 3);
        std::copy_n (data, slot.size, slot.bytes.begin());
    }
}

void MidiLearn::timerCallback() { handlePendingLearnMessages(); }

void MidiLearn::handlePendingLearnMessages()
{
    for (;;)
    {
        ShortMessage message;

        {
            const auto scope = learnFifo.read (1);

            if (scope.blockSize1 == 0)
                break;

            message = learnMessages[(size_t) scope.startIndex1];
        }

        learn (currentPreset(), juce::MidiMessage (message.bytes.data(), message.size));
    }
}

void MidiLearn::learn (juce::ValueTree preset, const juce::MidiMessage& message)
{
    if (! preset.isValid())
        return;

    const auto* data = message.getRawData();
    const auto size = message.getRawDataSize();
    const auto isBankSelect = isControlChange (data) && size >= 3 && (data[1] == 0 || data[1] == 32);

    if (preset.hasProperty (ID::midi_learn) && (isProgramChange (data) || isBankSelect))
    {
        if (isProgramChange (data))
        {
            preset.setProperty (ID::midi_program, (int) data[1], nullptr);
            preset.removeProperty (ID::midi_learn, nullptr);
        }
        else
        {
            preset.setProperty (data[1] == 0 ? ID::midi_bank_msb : ID::midi_bank_lsb, (int) data[2], nullptr);
        }

        return;
    }

    // Only channel messages a function can send end its learning; anything else (system and
    // real-time bytes among them) leaves it learning.
    for (auto mapping : preset)
    {
        if (static_cast<bool> (mapping[ID::midi_learn]))
        {
            if (! canLearn (mapping, data, size))
                return;

            mapping.setProperty (ID::aux_midi, toHexBytes (data, size), nullptr);
            mapping.removeProperty (ID::midi_learn, nullptr);
            return;
        }
    }
}
