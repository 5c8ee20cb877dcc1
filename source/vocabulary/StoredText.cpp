#include "vocabulary/StoredText.h"

#include "vocabulary/Identifiers.h"
#include "platform/Logging.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>

namespace Util
{
namespace
{
    // A decimal integer field of a button-event text. The value wraps like the framework's integer
    // reader; the field is clean when it is one integer in 0..255 with nothing else but white space.
    std::uint8_t readByteField (const juce::String& field, bool& clean)
    {
        const auto trimmed = field.trim();
        const auto digits =
            trimmed.startsWithChar ('-') || trimmed.startsWithChar ('+') ? trimmed.substring (1) : trimmed;
        const auto value = field.getIntValue();

        // The length guard keeps a huge number that wraps into 0..255 from passing as clean.
        clean = clean && digits.isNotEmpty() && digits.containsOnly ("0123456789")
                && (digits.trimCharactersAtStart ("0").length() <= 3) && value >= 0 && value <= 255;
        return static_cast<std::uint8_t> (value & 0xff);
    }

    int hexDigitValue (juce::juce_wchar c) noexcept
    {
        if (c >= '0' && c <= '9')
            return static_cast<int> (c - '0');
        if (c >= 'a' && c <= 'f')
            return static_cast<int> (c - 'a') + 10;
        if (c >= 'A' && c <= 'F')
            return static_cast<int> (c - 'A') + 10;
        return -1;
    }

    juce::String describeButtonEvent (const Zerra::ButtonEvent& event)
    {
        return "button " + juce::String (event.button) + ", kind " + juce::String (event.kind);
    }
} // namespace

Zerra::ButtonEvent decodeButtonEvent (const juce::String& text)
{
    // The form every writer gives, "button|kind" in plain decimal, is read in place: click functions
    // read it for every motion value, so it must not allocate. Anything else takes the careful road.
    {
        auto p = text.getCharPointer();
        int values[2] {};
        auto plain = true;

        for (int field = 0; field < 2 && plain; ++field)
        {
            int digits = 0;

            while (juce::CharacterFunctions::isDigit (*p) && digits <= 3)
            {
                values[field] = values[field] * 10 + static_cast<int> (*p - '0');
                ++p;
                ++digits;
            }

            plain = digits > 0 && digits <= 3 && values[field] <= 255;

            if (plain && field == 0)
            {
                plain = *p == '|';

                if (plain)
                    ++p;
            }
        }

        if (plain && p.isEmpty())
            return { static_cast<std::uint8_t> (values[0]), static_cast<std::uint8_t> (values[1]) };
    }

    juce::StringArray fields;
    fields.addTokens (text, "|", "");

    if (fields.size() != 2)
    {
        if (text.isNotEmpty())
            Logging::logMalformedText ("button_event", text, describeButtonEvent ({}));

        return {};
    }

    auto clean = true;
    const auto button = readByteField (fields[0], clean);
    const auto kind = readByteField (fields[1], clean);
    const Zerra::ButtonEvent event { button, kind };

    if (! clean)
        Logging::logMalformedText ("button_event", text, describeButtonEvent (event));

    return event;
}

juce::String encodeButtonEvent (const Zerra::ButtonEvent& event)
{
    return juce::String (fmt::format ("{}|{}", event.button, event.kind));
}

std::uint32_t decodeAuxMidi (const juce::ValueTree& mapping)
{
    return decodeAuxMidi (mapping[ID::aux_midi].toString());
}

std::uint32_t decodeAuxMidi (const juce::String& text)
{
    if (text.isEmpty())
        return 0;

    // Pairs of hexadecimal digits; characters between digits are skipped and a last unpaired digit is
    // dropped. Only the first three bytes are kept; the count tells whether there were more.
    std::uint8_t bytes[3] {};
    int count = 0, pending = -1;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto digit = hexDigitValue (*p);

        if (digit < 0)
            continue;

        if (pending < 0)
        {
            pending = digit;
            continue;
        }

        if (count < 3)
            bytes[count] = static_cast<std::uint8_t> ((pending << 4) | digit);

        ++count;
        pending = -1;
    }

    const auto packed = static_cast<std::uint32_t> (bytes[0] | (bytes[1] << 8) | (bytes[2] << 16));

    if (count == 3 && packed == 0)
        return 0; // the stored form of "no extra message"

    if (count != 3 || bytes[0] < 0x80 || bytes[1] > 0x7f || bytes[2] > 0x7f)
    {
        Logging::logMalformedText ("aux_midi", text, "no extra message");
        return 0;
    }

    return packed;
}

juce::String encodeAuxMidi (std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    return juce::String (fmt::format ("{:02x} {:02x} {:02x}", status, data1, data2));
}

juce::String encodeAuxMidi (std::uint32_t packed)
{
    return encodeAuxMidi (static_cast<std::uint8_t> (packed & 0xff), static_cast<std::uint8_t> ((packed >> 8) & 0xff),
                          static_cast<std::uint8_t> ((packed >> 16) & 0xff));
}

std::vector<std::pair<unsigned int, juce::String>> getMidiNotes()
{
    std::vector<std::pair<unsigned int, juce::String>> notes;
    notes.reserve (128);

    for (unsigned int note = 0; note < 128; ++note)
        notes.emplace_back (note, juce::MidiMessage::getMidiNoteName (static_cast<int> (note), true, true, 3));

    return notes;
}

} // namespace Util
