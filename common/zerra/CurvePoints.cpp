#include "common/zerra/CurvePoints.h"

#include "platform/Logging.h"

#include <cmath>

namespace Curve
{
namespace
{
    // Reads one field, the characters from start up to end (a "|" or the end of the text): the
    // framework's leading-number reader, narrowed to float. A field is well formed when it holds a
    // finite number and nothing but white space after it.
    float readField (juce::String::CharPointerType text, juce::String::CharPointerType end, bool& wellFormed)
    {
        while (text != end && text.isWhitespace())
            ++text;

        const auto start = text;
        const auto value = static_cast<float> (juce::CharacterFunctions::readDoubleValue (text));

        auto sawDigit = false;
        for (auto p = start; p != text; ++p)
            sawDigit = sawDigit || juce::CharacterFunctions::isDigit (*p);

        while (text != end && text.isWhitespace())
            ++text;

        if (! std::isfinite (value))
        {
            wellFormed = false;
            return 0.0f;
        }

        wellFormed = wellFormed && sawDigit && text == end;
        return value;
    }
} // namespace

// Read in place, without splitting the text into strings: every motion value of a movement reads
// its function's points, so this runs on the motion path and must not allocate.
Points::Points (const juce::String& text)
{
    if (text.isEmpty())
        return;

    auto wellFormed = true;
    auto fieldStart = text.getCharPointer();
    int fieldCount = 0;

    for (;;)
    {
        auto fieldEnd = fieldStart;
        while (! fieldEnd.isEmpty() && *fieldEnd != '|')
            ++fieldEnd;

        if (fieldCount < numValues)
            (*this)[fieldCount] = readField (fieldStart, fieldEnd, wellFormed);

        ++fieldCount;

        if (fieldEnd.isEmpty())
            break;

        fieldStart = fieldEnd;
        ++fieldStart;
    }

    for (int i = fieldCount; i < numValues; ++i)
        (*this)[i] = 0.0f;

    if (fieldCount != numValues)
        wellFormed = false;

    if (! wellFormed)
        Logging::logMalformedText ("points", text, toString());
}

juce::String Points::toString() const
{
    juce::StringArray fields;

    for (int i = 0; i < numValues; ++i)
        fields.add (juce::String (static_cast<double> ((*this)[i]), 0));

    return fields.joinIntoString ("|");
}
} // namespace Curve
