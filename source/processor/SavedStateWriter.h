#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Writes a value tree in the framework's binary stream form, byte for byte as
    juce::ValueTree::writeToStream does, but without the framework's per-character copy of every text
    value: a saved state holds each hosted plug-in's state as a long base-64 text, and saving must stay
    cheap on the message thread. */
class SavedStateWriter
{
public:
    static void write (const juce::ValueTree& tree, juce::OutputStream& output);
};
