#include "platform/Base64Block.h"

#include <gtest/gtest.h>

TEST (Base64Block, ReadsTheFrameworksFormAndRefusesSizesTheTextCannotHold)
{
    const juce::MemoryBlock bytes ("\x00\x01\xfe\xff state", 10);
    juce::MemoryBlock decoded;

    ASSERT_TRUE (Base64Block::decode (bytes.toBase64Encoding(), decoded));
    EXPECT_EQ (decoded, bytes);
    EXPECT_TRUE (Base64Block::decode ("0.", decoded));
    EXPECT_EQ (decoded.getSize(), 0u);

    // Each would make the framework's reader ask for the size before the dot first: a negative one
    // for nearly all of memory, a large one for gigabytes out of a few characters.
    for (const char* text : { "", ".", "abc", "-4.3141592653589793", "+4.AAAAAAAA", " 4.AAAAAAAA", "4e3.AAAA",
                              "2000000000.AAAA", "12.abc", "99999999999.AAAA", "4294967300.AAAA" })
    {
        SCOPED_TRACE (text);
        decoded = bytes;
        EXPECT_FALSE (Base64Block::decode (text, decoded));
        EXPECT_EQ (decoded.getSize(), 0u);
    }
}
