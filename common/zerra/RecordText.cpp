#include "common/zerra/RecordText.h"

#include "platform/Logging.h"

#include <cstdint>
#include <cstring>

namespace Zerra::RecordText
{
namespace
{
    bool isContinuation (std::uint8_t byte) noexcept { return (byte & 0xc0) == 0x80; }

    // The length of the well-formed character starting at bytes[0], or 0 when there is none.
    std::size_t characterLength (const std::uint8_t* bytes, std::size_t available) noexcept
    {
        const auto lead = bytes[0];
        std::size_t length = 0;
        std::uint32_t minimum = 0, code = 0;

        if (lead < 0x80)
            return 1;

        if ((lead & 0xe0) == 0xc0)
        {
            length = 2;
            minimum = 0x80;
            code = lead & 0x1fu;
        }
        else if ((lead & 0xf0) == 0xe0)
        {
            length = 3;
            minimum = 0x800;
            code = lead & 0x0fu;
        }
        else if ((lead & 0xf8) == 0xf0)
        {
            length = 4;
            minimum = 0x10000;
            code = lead & 0x07u;
        }
        else
        {
            return 0;
        }

        if (available < length)
            return 0;

        for (std::size_t i = 1; i < length; ++i)
        {
            if (! isContinuation (bytes[i]))
                return 0;

            code = (code << 6) | (bytes[i] & 0x3fu);
        }

        // Overlong forms, surrogates and code points past U+10FFFF are not well-formed.
        if (code < minimum || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
            return 0;

        return length;
    }
} // namespace

void write (const juce::String& text, char* field, std::size_t fieldSize) noexcept
{
    if (fieldSize == 0)
        return;

    std::memset (field, 0, fieldSize);
    const auto utf8 = text.toRawUTF8();
    auto length = std::strlen (utf8);

    if (length > fieldSize - 1)
    {
        length = fieldSize - 1;

        // Back up to the start of the character the cut falls into.
        while (length > 0 && isContinuation (static_cast<std::uint8_t> (utf8[length])))
            --length;
    }

    std::memcpy (field, utf8, length);
}

juce::String decodeUtf8 (const char* bytes, std::size_t size, bool& clean)
{
    juce::HeapBlock<char> valid (size + 1, true);
    std::size_t validLength = 0;
    const auto* data = reinterpret_cast<const std::uint8_t*> (bytes);

    for (std::size_t i = 0; i < size;)
    {
        const auto length = characterLength (data + i, size - i);

        if (length == 0)
        {
            clean = false;
            ++i;
            continue;
        }

        std::memcpy (valid.get() + validLength, data + i, length);
        validLength += length;
        i += length;
    }

    return juce::String::fromUTF8 (valid.get(), static_cast<int> (validLength));
}

juce::String read (const char* field, std::size_t fieldSize, const char* what)
{
    if (fieldSize == 0)
        return {};

    const auto* end = static_cast<const char*> (std::memchr (field, 0, fieldSize));
    const auto terminated = end != nullptr;
    const auto length = terminated ? static_cast<std::size_t> (end - field) : fieldSize - 1;

    auto clean = true;
    const auto text = decodeUtf8 (field, length, clean);

    if (! terminated)
        Logging::logMessage ("{} without an end in its {} bytes, read as \"{}\"", juce::String (what), fieldSize, text);
    else if (! clean)
        Logging::logMessage ("{} with bytes that are not UTF-8 text, read as \"{}\"", juce::String (what), text);

    return text;
}
} // namespace Zerra::RecordText
