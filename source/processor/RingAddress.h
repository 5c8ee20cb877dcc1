#pragma once

#include <juce_core/juce_core.h>

/** The text form of a ring's Bluetooth address as the adapter on this system reports it.

    BlueZ reports an address as six upper-case hexadecimal bytes joined by ':'. States saved elsewhere
    may hold the same address with '-' or in lower case; such texts are brought to the adapter's form so
    that a remembered ring still matches the ring the adapter sees. Texts that are not six bytes (a
    platform's opaque device identifier, for example) are left as they are. */
namespace RingAddress
{
juce::String canonical (const juce::String& address);
} // namespace RingAddress
