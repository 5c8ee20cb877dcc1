#pragma once

#include "processor/MidiThruQueue.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <functional>

/** Sorts the messages of every enabled MIDI input by the device they came from. Messages from the
    input that bears the name of the chosen MIDI output are used for learning only: a preset in learn
    mode (midi_learn) takes its bank select and program change from them, a function in learn mode its
    extra MIDI message (aux_midi): a control change or pitch bend, or for tap and click a note-on;
    any other message leaves the function learning. Messages from every other input go to the pass-through queue.

    Threads. handleIncomingMidiMessage runs on the MIDI input thread and neither reads the state tree
    nor allocates. The name of the learn device is published by the message thread under a spin lock
    that the MIDI thread holds only to compare two names. Program changes, control changes, pitch
    bends and note-ons from the learn device go through a fixed-capacity single-producer single-consumer queue
    (AbstractFifo: the MIDI thread publishes with the write index, the message thread takes with the
    read index) to the message thread, which looks up the current preset and writes what was learned.
    Pass-through messages go to the MidiThruQueue, which the audio callback empties. */
class MidiLearn
    : private juce::Timer
    , private juce::ChangeListener
{
public:
    MidiLearn (MidiThruQueue& thruQueue, std::function<juce::ValueTree()> getCurrentPreset);
    ~MidiLearn() override;

    /** Follows the device manager's default MIDI output as the learn device; message thread. */
    void attach (juce::AudioDeviceManager& deviceManager);
    void detach();

    /** Sets the name of the learn device directly (empty: none, every message passes through). */
    void setLearnDeviceName (const juce::String& name);

    /** The MIDI input callback's work, for a message from the given input (null counts as another input). */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message);

    /** Same, with the input's name given. */
    void handleIncomingMidiMessage (const juce::String& sourceName, const juce::MidiMessage& message);

    /** Message thread: learns from the queued messages now (a timer does this every 10 ms). */
    void handlePendingLearnMessages();

    /** Message thread: what one message from the learn device does to the preset and its functions. */
    static void learn (juce::ValueTree preset, const juce::MidiMessage& message);

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    void followDefaultOutput();

    MidiThruQueue& thru;
    std::function<juce::ValueTree()> currentPreset;
    juce::AudioDeviceManager* devices = nullptr;

    juce::SpinLock learnDeviceLock;
    juce::String learnDeviceName;

    struct ShortMessage
    {
        std::array<juce::uint8, 3> bytes {};
        int size = 0;
    };
    static constexpr int learnCapacity = 128;
    juce::AbstractFifo learnFifo { learnCapacity };
    std::array<ShortMessage, (size_t) learnCapacity> learnMessages {};

    JUCE_DECLARE_NON_COPYABLE (MidiLearn)
};
