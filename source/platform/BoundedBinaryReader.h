#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Reads the framework's binary stream form of one value tree from bytes that come from outside (the
    saved processor state, an instrument's saved state).

    The bytes may be truncated or damaged, so they are walked once
    with every length and count checked against the bytes that are really there, before the
    framework's reader (which trusts its input: it reserves room for any child count it reads) sees
    them. A blob is accepted only when it holds exactly one whole tree and nothing after it. */
class BoundedBinaryReader
{
public:
    struct Outcome
    {
        juce::Result result = juce::Result::ok();
        juce::ValueTree tree;
    };

    /** The tree of the blob, or a failed result that says what is wrong and an invalid tree. */
    static Outcome read (const void* data, size_t size);

    /** Deepest nesting of trees and arrays that a blob may hold. */
    static constexpr int maximumDepth = 64;
};
