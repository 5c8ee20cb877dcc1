#include "processor/RingAddress.h"

juce::String RingAddress::canonical (const juce::String& address)
{
    if (address.length() != 17)
        return address;

    juce::StringArray bytes;

    for (int i = 0; i < 6; ++i)
    {
        const auto pair = address.substring (i * 3, i * 3 + 2);

        if (! pair.containsOnly ("0123456789abcdefABCDEF"))
            return address;

        if (i < 5 && address[i * 3 + 2] != ':' && address[i * 3 + 2] != '-')
            return address;

        bytes.add (pair.toUpperCase());
    }

    return bytes.joinIntoString (":");
}
