#pragma once

#include <juce_core/juce_core.h>

#include <gsl/span>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

namespace tessel::test
{
using Bytes = std::vector<std::byte>;

/** Bytes from hexadecimal text such as "F0 00 21 40"; anything but hex digits is skipped, so vectors
    can be laid out field by field with "|" between fields. */
inline Bytes hex (const std::string& text)
{
    Bytes out;
    int high = -1;

    for (auto c : text)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue (static_cast<juce::juce_wchar> (c));

        if (digit < 0)
            continue;

        if (high < 0)
        {
            high = digit;
        }
        else
        {
            out.push_back (static_cast<std::byte> ((high << 4) | digit));
            high = -1;
        }
    }

    return out;
}

inline Bytes concat (std::initializer_list<Bytes> parts)
{
    Bytes out;

    for (const auto& part : parts)
        out.insert (out.end(), part.begin(), part.end());

    return out;
}

inline Bytes repeat (const Bytes& block, size_t times)
{
    Bytes out;

    for (size_t i = 0; i < times; ++i)
        out.insert (out.end(), block.begin(), block.end());

    return out;
}

inline Bytes toBytes (gsl::span<const std::byte> span) { return { span.begin(), span.end() }; }

/** Upper-case hexadecimal digits, two per byte, separated by single spaces. */
inline std::string toHex (gsl::span<const std::byte> bytes)
{
    std::string out;

    for (auto b : bytes)
    {
        if (! out.empty())
            out += ' ';

        out += juce::String::toHexString (static_cast<int> (b)).paddedLeft ('0', 2).toUpperCase().toStdString();
    }

    return out;
}
} // namespace tessel::test
