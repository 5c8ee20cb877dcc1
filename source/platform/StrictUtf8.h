#pragma once

#include <cstddef>

/** Strict UTF-8, as outside bytes must be before they become text: no overlong forms, no surrogates,
    nothing above U+10FFFF, no stray or missing continuation bytes.

    The framework's own check lets overlong forms through ("\xC0\x80" for a zero), and its strings
    count and copy such bytes differently; every reader of outside text checks with this instead. */
namespace StrictUtf8
{
/** The length (1 to 4) of the well-formed sequence that starts at bytes[0], or 0 when the bytes there
    are not one. size is the number of bytes that may be read. */
size_t sequenceLength (const unsigned char* bytes, size_t size) noexcept;

/** True when all size bytes are well-formed UTF-8 (a zero byte is well-formed: it is U+0000). */
bool isValid (const char* bytes, size_t size) noexcept;
} // namespace StrictUtf8
