#pragma once

#include <juce_core/juce_core.h>

/** The framework's "size.base64" text form of a block of bytes (juce::MemoryBlock::toBase64Encoding),
    read from outside text: saved states, binary properties of bank files, stored plug-in states.

    The framework's own reader takes the size before the dot as it stands and allocates it first: a
    negative size becomes a request for nearly all of the address space, and a large one allocates
    gigabytes for a few characters. This reader refuses both before anything is allocated. */
namespace Base64Block
{
/** Decodes text into result. False (and result empty) when the size before the dot is not a plain
    decimal number of at most ten digits, exceeds what an int holds, or promises more bytes than the
    characters after the dot can carry. */
bool decode (const juce::String& text, juce::MemoryBlock& result);
} // namespace Base64Block
