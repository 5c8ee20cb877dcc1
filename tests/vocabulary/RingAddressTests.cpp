#include "vocabulary/RingAddress.h"

#include <gtest/gtest.h>

TEST (RingAddress, EveryFormOfOneRingBecomesTheAdapterForm)
{
    const std::vector<std::pair<const char*, const char*>> cases {
        // the adapter's own form stays
        { "00000000-0000-0000-0000-d05a00000001", "00000000-0000-0000-0000-d05a00000001" },
        { "5a455252-4100-4000-8000-000000000001", "5a455252-4100-4000-8000-000000000001" },
        // uuid text in upper case
        { "00000000-0000-0000-0000-D05A00000001", "00000000-0000-0000-0000-d05a00000001" },
        // device addresses of older saved states
        { "D0:5A:00:00:00:01", "00000000-0000-0000-0000-d05a00000001" },
        { "d0-5a-00-00-00-01", "00000000-0000-0000-0000-d05a00000001" },
        // anything else is left as it is
        { "", "" },
        { "D0:5A-00:00:00:01", "D0:5A-00:00:00:01" },
        { "D0:5A:00:00:00:0G", "D0:5A:00:00:00:0G" },
        { "D0:5A:00:00:00", "D0:5A:00:00:00" },
        { "00000000-0000-0000-0000-d05a0000000", "00000000-0000-0000-0000-d05a0000000" },
        { "000000000000000000000000d05a00000001", "000000000000000000000000d05a00000001" },
        { "Zerra 1", "Zerra 1" },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (RingAddress::canonical (text), expected) << text;

    EXPECT_EQ (RingAddress::fromDeviceAddress ("00000000-0000-0000-0000-d05a00000001"), "");
}
