#pragma once

#include <juce_core/juce_core.h>

/** The one text form of a ring's address, wherever it is stored, compared or shown: the adapter's
    identifier of the peripheral as 36-character lower-case uuid text with dashes (8-4-4-4-12), as
    the adapter tree's `address` carries it. On BlueZ the identifier holds the Bluetooth device
    address in its last twelve digits: "00000000-0000-0000-0000-d05a00000001".

    Texts from elsewhere are brought to that form where they enter: a device address written as six
    hexadecimal bytes joined by ':' or '-' (as older saved states hold it), in either case, and uuid
    text in upper case. Any other text is left as it is. */
namespace RingAddress
{
juce::String canonical (const juce::String& address);

/** The canonical form of a device address of six hexadecimal bytes joined by ':' (or '-'), in
    either case; empty for any other text. */
juce::String fromDeviceAddress (const juce::String& deviceAddress);
} // namespace RingAddress
