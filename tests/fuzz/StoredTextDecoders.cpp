// Feeds arbitrary bytes, as text, to the readers of the stored MAPPING texts (`points`,
// `button_event`, `aux_midi`) and checks that each gives a defined value that survives its writer.

#include "FuzzCheck.h"
#include "common/zerra/CurvePoints.h"
#include "vocabulary/Identifiers.h"
#include "vocabulary/StoredText.h"

#include <cmath>
#include <cstdint>
#include <vector>

using tessel::fuzz::check;

namespace
{
void decodeAll (const juce::String& text)
{
    const Curve::Points points { text };
    for (int i = 0; i < Curve::Points::numValues; ++i)
        check (std::isfinite (points[i]));

    const Curve::Points again { points.toString() };
    check (Curve::Points { again.toString() }.toString() == again.toString());

    const auto event = Util::decodeButtonEvent (text);
    check (event.reserved == 0 && event.padding[0] == 0 && event.padding[1] == 0);
    check (Util::decodeButtonEvent (Util::encodeButtonEvent (event)) == event);

    juce::ValueTree mapping (ID::MAPPING);
    mapping.setProperty (ID::aux_midi, text, nullptr);
    const auto packed = Util::decodeAuxMidi (mapping);
    check (packed <= 0xffffff);

    if (packed != 0)
    {
        check ((packed & 0x80) != 0 && (packed & 0x8000) == 0 && (packed & 0x800000) == 0);
        check (Util::decodeAuxMidi (Util::encodeAuxMidi (packed)) == packed);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Once as one character per byte, and once as UTF-8 where the bytes are valid UTF-8.
    std::vector<juce::juce_wchar> characters (data, data + size);
    characters.push_back (0);
    decodeAll (juce::String (juce::CharPointer_UTF32 (characters.data())));

    const auto* bytes = reinterpret_cast<const char*> (data);
    if (size > 0 && juce::CharPointer_UTF8::isValidString (bytes, static_cast<int> (size)))
        decodeAll (juce::String::fromUTF8 (bytes, static_cast<int> (size)));

    return 0;
}
