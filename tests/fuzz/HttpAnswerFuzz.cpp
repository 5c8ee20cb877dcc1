// Answers of HTTP servers: the status line and the chunked transfer coding must be read or refused,
// never crash, and a decoded body is never longer than its coding.

#include "platform/HttpRequest.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const juce::MemoryBlock coded (data, size);
    juce::MemoryBlock decoded;

    if (HttpRequest::decodeChunked (coded, decoded) && decoded.getSize() > coded.getSize())
        __builtin_trap();

    // The status line is only ever made from printable ASCII bytes.
    juce::String line;
    for (size_t i = 0; i < size && i < 64 && data[i] >= 0x20 && data[i] < 0x80; ++i)
        line += (juce::juce_wchar) data[i];

    const auto status = HttpRequest::parseStatusLine (line);

    if (status != 0 && (status < 100 || status > 599))
        __builtin_trap();

    return 0;
}
