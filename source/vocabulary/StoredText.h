#pragma once

#include "common/zerra/ButtonEvent.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <utility>
#include <vector>

/** Readers and writers of the structured texts stored in MAPPING properties: `button_event` (a ring
    button and press kind, "1|6") and `aux_midi` (an extra MIDI message, "b0 0f 00"); the `points`
    text is read and written by Curve::Points. Also the table of MIDI note names offered for notes.

    None of the readers fails: a malformed text gives a defined fallback and a log line. They run on
    the message thread (they may log, which writes to disk); never call them from the audio or MIDI
    threads. */
namespace Util
{
/** Reads "button|kind" (two decimal integers, each cut to its low 8 bits). Any other number of
    "|"-separated fields gives button 0, kind 0. */
Zerra::ButtonEvent decodeButtonEvent (const juce::String& text);

/** Writes an event as "button|kind" in decimal. */
juce::String encodeButtonEvent (const Zerra::ButtonEvent& event);

/** Reads the MAPPING's `aux_midi` text: three bytes b0, b1, b2 packed as b0 | b1 << 8 | b2 << 16, or
    0 ("no extra message") when the property is absent or does not hold a MIDI message. */
std::uint32_t decodeAuxMidi (const juce::ValueTree& mapping);

/** The same for the text itself. Pairs of hexadecimal digits are read in either case and other
    characters between them are skipped ("b00f00" reads like "b0 0f 00"). Anything other than
    exactly three bytes, or three bytes that are not a MIDI message (a status byte below 0x80 or a
    data byte above 0x7f), gives 0; the all-zero message "00 00 00" is the stored form of "none". */
std::uint32_t decodeAuxMidi (const juce::String& text);

/** Writes three bytes as lower-case two-digit hexadecimal numbers separated by single spaces. */
juce::String encodeAuxMidi (std::uint8_t status, std::uint8_t data1, std::uint8_t data2);

/** Writes a packed message (b0 | b1 << 8 | b2 << 16) as above. */
juce::String encodeAuxMidi (std::uint32_t packed);

/** The 128 MIDI notes in ascending order with their sharp names, middle C (60) being "C3". */
std::vector<std::pair<unsigned int, juce::String>> getMidiNotes();

} // namespace Util
