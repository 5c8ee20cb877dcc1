#include "platform/Base64Block.h"

#include <limits>

bool Base64Block::decode (const juce::String& text, juce::MemoryBlock& result)
{
    result.reset();
    const auto dot = text.indexOfChar ('.');

    if (dot <= 0 || dot > 10 || ! text.substring (0, dot).containsOnly ("0123456789"))
        return false;

    // Six bits a character: the characters after the dot hold at most this many whole bytes, and
    // the framework's writer never declares more.
    const auto declaredBytes = text.substring (0, dot).getLargeIntValue();
    const auto characters = static_cast<juce::int64> (text.length() - dot - 1);

    if (declaredBytes > std::numeric_limits<int>::max() || declaredBytes > characters * 6 / 8 + 1)
        return false;

    return result.fromBase64Encoding (text);
}
