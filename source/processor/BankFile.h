#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The preset bank file: the XML form of one PRESET_BANK tree, with the standard UTF-8 declaration,
    lines wrapped at 60 columns and CR LF line ends.

    Reading checks everything that comes from outside: a file that is not XML, not a bank, nested
    deeper than any bank can be, or too large is refused with a reason, and nothing is changed. A bank
    read keeps none of the properties that live only while the program runs
    (Model::dropRuntimeProperties). */
class BankFile
{
public:
    struct Outcome
    {
        juce::Result result = juce::Result::ok();
        juce::ValueTree bank;
    };

    /** The text a bank file of this tree holds; empty for an invalid tree. */
    static juce::String toText (const juce::ValueTree& bank);

    /** Parses the bytes of a bank file: UTF-8 text without zero bytes. */
    static Outcome parse (const void* data, size_t size);

    /** Parses the text of a bank file. */
    static Outcome parse (const juce::String& text);

    /** Reads and parses a bank file. */
    static Outcome read (const juce::File& file);

    /** Writes the text to a temporary file beside the target and moves it over the target only once it
        is complete, so a failed write leaves the old file as it was. */
    static juce::Result write (const juce::String& text, const juce::File& target);

    /** Whether a tree can serve as a preset bank: a PRESET_BANK whose children are all presets. */
    static juce::Result checkBank (const juce::ValueTree& tree);

    /** Largest bank file that is read, and deepest element nesting it may hold. */
    static constexpr juce::int64 maximumFileSize = 256 * 1024 * 1024;
    static constexpr int maximumDepth = 32;
};
