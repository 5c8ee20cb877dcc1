#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>

/** Where a ring connection gets its pair of virtual MIDI ports from: the system's MIDI service (the
    ALSA sequencer on Linux) in the application, a recording stand-in in tests.

    A machine without a MIDI service has no ports: isAvailable() is false and every create gives
    nullptr. Message thread, except that an input calls its handler on the system's MIDI thread. */
class VirtualMidiPorts
{
public:
    /** A virtual output: MIDI from the ring to other applications. */
    class Output
    {
    public:
        virtual ~Output() = default;
        virtual juce::String getName() const = 0;
        virtual void send (const juce::MidiMessage& message) = 0;
    };

    /** A virtual input: MIDI from other applications to the ring. Destroying it stops it. */
    class Input
    {
    public:
        virtual ~Input() = default;
        virtual juce::String getName() const = 0;
        virtual void start() = 0;
        virtual void stop() = 0;
    };

    using Handler = std::function<void (const juce::MidiMessage&)>;

    virtual ~VirtualMidiPorts() = default;

    virtual bool isAvailable() const = 0;
    /** The names of the MIDI inputs the system offers now. */
    virtual juce::StringArray getInputDeviceNames() const = 0;
    virtual std::unique_ptr<Output> createOutput (const juce::String& name) = 0;
    /** The input calls handler for every message it receives, on the MIDI thread. */
    virtual std::unique_ptr<Input> createInput (const juce::String& name, Handler handler) = 0;

    /** The ports new connections use: the system's unless a test has set others (null: the system's). */
    static VirtualMidiPorts& getDefault();
    static void setDefault (VirtualMidiPorts* ports);

    /** The system's MIDI service. */
    static VirtualMidiPorts& system();
};
