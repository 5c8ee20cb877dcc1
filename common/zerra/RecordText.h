#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** The fixed-size text fields of ring records (preset and ring names): UTF-8, at most fieldSize - 1
    bytes of text, then zero bytes. */
namespace Zerra::RecordText
{
/** Writes the text's UTF-8 form into the field, cut to fieldSize - 1 bytes at a character boundary
    (a character that does not fit whole is left out), and fills the rest with zeros. */
void write (const juce::String& text, char* field, std::size_t fieldSize) noexcept;

/** Reads the text up to the first zero byte. A field without one is read up to fieldSize - 1 bytes,
    the most the field holds. Bytes that are not well-formed UTF-8 (among them a character cut short
    at the end) are left out. Either repair is logged, naming what the field is. Never reads past the
    field. */
juce::String read (const char* field, std::size_t fieldSize, const char* what);

/** Reads the valid UTF-8 of the bytes, leaving out bytes that do not form a whole, well-formed
    character; sets clean to false when any were left out. */
juce::String decodeUtf8 (const char* bytes, std::size_t size, bool& clean);
} // namespace Zerra::RecordText
