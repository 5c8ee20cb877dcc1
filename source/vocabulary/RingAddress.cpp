#include "vocabulary/RingAddress.h"

namespace
{
bool isHex (juce::juce_wchar c) { return juce::CharacterFunctions::getHexDigitValue (c) >= 0; }

/** True for 8-4-4-4-12 hexadecimal digits joined by '-'. */
bool isUuidText (const juce::String& text)
{
    if (text.length() != 36)
        return false;

    for (int i = 0; i < 36; ++i)
    {
        const auto dash = i == 8 || i == 13 || i == 18 || i == 23;

        if (dash ? text[i] != '-' : ! isHex (text[i]))
            return false;
    }

    return true;
}
} // namespace

juce::String RingAddress::fromDeviceAddress (const juce::String& deviceAddress)
{
    if (deviceAddress.length() != 17)
        return {};

    const auto separator = deviceAddress[2];

    if (separator != ':' && separator != '-')
        return {};

    juce::String digits;

    for (int i = 0; i < 17; ++i)
    {
        const auto c = deviceAddress[i];

        if (i % 3 == 2 ? c != separator : ! isHex (c))
            return {};

        if (i % 3 != 2)
            digits += juce::String::charToString (c);
    }

    return "00000000-0000-0000-0000-" + digits.toLowerCase();
}

juce::String RingAddress::canonical (const juce::String& address)
{
    if (isUuidText (address))
        return address.toLowerCase();

    if (const auto fromDevice = fromDeviceAddress (address); fromDevice.isNotEmpty())
        return fromDevice;

    return address;
}
