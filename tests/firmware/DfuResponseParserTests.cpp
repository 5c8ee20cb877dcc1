#include "ByteSupport.h"
#include "LogCapture.h"

#include "common/firmware/DfuResponseParser.h"
#include "vocabulary/FirmwareAnalyticsIdentifiers.h"

#include <gtest/gtest.h>

using namespace tessel::test;

namespace
{
struct ParseCase
{
    const char* bytes;
    const char* expected; // the tree as "TYPE k=v ..." in the parser's property order; "" when dropped
};

juce::String describe (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return {};

    juce::String text = tree.getType().toString();

    for (int i = 0; i < tree.getNumProperties(); ++i)
        text << " " << tree.getPropertyName (i).toString() << "=" << tree[tree.getPropertyName (i)].toString();

    return text;
}
} // namespace

TEST (DfuResponseParser, TurnsEachKindOfAnswerIntoItsTreeAndDropsMalformedOnesWithALogLine)
{
    const ParseCase cases[] = {
        { "20 01 01", "DFU_RESPONSE opcode=1 result=1" },
        { "20 01 04", "DFU_RESPONSE opcode=1 result=4" },
        { "60 02 01", "RESPONSE opcode=2 result=1" },
        { "60 06 01 | 00 10 00 00 | 00 00 00 00 | 00 00 00 00", "RESPONSE opcode=6 result=1 object_size=4096 offset=0 checksum=0" },
        { "60 06 01 | 00 02 00 00 | 8E 00 00 00 | FF FF FF FF | 99", "RESPONSE opcode=6 result=1 object_size=512 offset=142 checksum=-1" },
        { "60 03 01 | 8E 00 00 00 | 78 56 34 12", "RESPONSE opcode=3 result=1 offset=142 checksum=305419896" },
        { "60 03 01 | 00 00 00 80 | 00 00 00 80", "RESPONSE opcode=3 result=1 offset=-2147483648 checksum=-2147483648" },
        { "60 01 0B 07", "RESPONSE opcode=1 result=11 extended_error=7" },
        { "60 04 0B 0C", "RESPONSE opcode=4 result=11 extended_error=12" },
        { "60 04 01", "RESPONSE opcode=4 result=1" },
        // An error result is kept, so that the update ends on it instead of waiting for ever.
        { "60 04 05", "RESPONSE opcode=4 result=5" },
        { "60 01 04", "RESPONSE opcode=1 result=4" },
        // Too short for their case, or no answer at all.
        { "", "" },
        { "60 02", "" },
        { "10 00 00", "" },
        { "60 01 0B", "" },
        { "60 06 01 | 00 10 00 00 | 00 00 00 00 | 00 00", "" },
        { "60 03 01 | 8E 00 00 00 | 78 56 34", "" },
    };

    for (const auto& c : cases)
    {
        LogCapture log;
        const auto bytes = hex (c.bytes);
        const auto tree = Dfu::parseNotification (bytes);

        EXPECT_EQ (describe (tree), juce::String (c.expected)) << c.bytes;
        EXPECT_EQ (log.contains ("dropped a DFU answer"), juce::String (c.expected).isEmpty()) << c.bytes;
        EXPECT_FALSE (tree.getParent().isValid());
    }
}
