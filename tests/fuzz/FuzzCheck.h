#pragma once

#include <cstdlib>

namespace tessel::fuzz
{
/** A property every input must keep: a violation stops the run as a crash, which the fuzzer reports
    with the input that caused it. */
inline void check (bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace tessel::fuzz
