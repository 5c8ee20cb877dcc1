#include "common/zerra/CurvePoints.h"

#include "platform/Logging.h"

#include <cmath>

namespace Curve
{
namespace
{
    // Reads one field: the framework's leading-number reader, narrowed to float. A field is well formed
    // when it holds a finite number and nothing but white space after it.
    float readField (const juce::String& field, bool& wellFormed)
    {
        auto text = field.getCharPointer();
        text.incrementToEndOfWhitespace();
        const auto start = text;
        const auto value = static_cast<float> (juce::CharacterFunctions::readDoubleValue (text));

        auto sawDigit = false;
        for (auto p = start; p != text; ++p)
            sawDigit = sawDigit || juce::CharacterFunctions::isDigit (*p);

        text.incrementToEndOfWhitespace();

        if (! std::isfinite (value))
        {
            wellFormed = false;
            return 0.0f;
        }

        wellFormed = wellFormed && sawDigit && text.isEmpty();
        return value;
    }
} // namespace

Points::Points (const juce::String& text)
{
    if (text.isEmpty())
        return;

    juce::StringArray fields;
    fields.addTokens (text, "|", "");

    auto wellFormed = fields.size() == numValues;

    for (int i = 0; i < numValues; ++i)
        (*this)[i] = readField (i < fields.size() ? fields[i] : juce::String(), wellFormed);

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
