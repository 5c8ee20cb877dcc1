#include "platform/StrictUtf8.h"

namespace StrictUtf8
{
size_t sequenceLength (const unsigned char* bytes, size_t size) noexcept
{
    if (size == 0)
        return 0;

    const auto c = bytes[0];

    if (c < 0x80)
        return 1;

    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf; // allowed range of the second byte

    if (c >= 0xc2 && c <= 0xdf)
        length = 2;
    else if (c >= 0xe0 && c <= 0xef)
    {
        length = 3;
        low = c == 0xe0 ? 0xa0 : 0x80;  // shorter forms would be overlong
        high = c == 0xed ? 0x9f : 0xbf; // U+D800..U+DFFF are surrogates
    }
    else if (c >= 0xf0 && c <= 0xf4)
    {
        length = 4;
        low = c == 0xf0 ? 0x90 : 0x80;
        high = c == 0xf4 ? 0x8f : 0xbf; // nothing above U+10FFFF
    }
    else
        return 0;

    if (size < length || bytes[1] < low || bytes[1] > high)
        return 0;

    for (size_t k = 2; k < length; ++k)
        if ((bytes[k] & 0xc0) != 0x80)
            return 0;

    return length;
}

bool isValid (const char* bytes, size_t size) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (bytes);

    for (size_t i = 0; i < size;)
    {
        const auto length = sequenceLength (p + i, size - i);

        if (length == 0)
            return false;

        i += length;
    }

    return true;
}
} // namespace StrictUtf8
