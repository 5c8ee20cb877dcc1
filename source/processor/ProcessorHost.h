#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** What the shell that creates the processor offers it. Declared here, below the shell, so that the
    processor never reaches up into the window or holder that owns it.

    The host outlives the processor it is given to: the device holder deletes its processor before
    itself. */
class ProcessorHost
{
public:
    virtual ~ProcessorHost() = default;

    /** The audio device manager whose MIDI inputs feed the processor. */
    virtual juce::AudioDeviceManager& getDeviceManager() = 0;

    /** Writes the processor's saved state to disk at once, as the periodic save does, so that what the
        processor is about to do (make a plug-in that may crash the program) starts from a state that
        the next start finds. A host that keeps no saved state, or has not restored it yet, does
        nothing. Message thread. */
    virtual void saveStateNow() {}
};
