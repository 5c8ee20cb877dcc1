#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Reads a built-in instrument's saved state: the framework's stream form of its parameter tree.

    The bytes come from a preset or a bank file, so they are checked before anything is applied: the
    stream must hold exactly one whole tree (every length and count checked against the bytes really
    there), and every child that names one of the instrument's parameters by its "id" ("PARAM" or not)
    must carry a finite number as its value. The root must be the instrument's own ("Velora", "Tambrel"). */
class InstrumentStateReader
{
public:
    /** The tree to restore, or an invalid tree after a log line that says why the state was refused. */
    static juce::ValueTree read (const juce::String& instrumentName, const void* data, int sizeInBytes,
                                 const juce::AudioProcessorValueTreeState& parameters);

    /** Replaces the block's content with the parameter tree, each "PARAM" holding the parameter's
        current value. The values are read from the parameters themselves: the instruments store a
        new value before the parameter state hears of it, so the state's own copy may lag. */
    static void write (juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destination);
};
