#pragma once

#include <cstddef>

namespace tessel::bench
{
/** Number of calls of the global operator new since the program started (every form). The
    benchmark executable replaces operator new with a counting one (AllocationCounter.cpp), so a
    benchmark can show that a path allocates nothing: read the count before and after. Direct calls of
    malloc (JUCE uses them for long MIDI messages and memory blocks) are not counted. */
std::size_t allocationCount() noexcept;
} // namespace tessel::bench
