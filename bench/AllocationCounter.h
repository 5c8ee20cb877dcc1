#pragma once

#include <cstddef>

namespace tessel::bench
{
/** Number of calls into the heap allocator since the program started: malloc, calloc, realloc and
    the aligned forms, which is where operator new and JUCE's own blocks (HeapBlock, MidiBuffer,
    AudioBuffer) get their memory. The benchmark executable replaces these functions with counting
    ones (AllocationCounter.cpp), so a benchmark can show that a path allocates nothing: read the
    count before and after. A realloc counts even when it shrinks in place: it still takes the
    allocator's lock. Under a sanitizer, which brings its own allocator, only operator new is counted. */
std::size_t allocationCount() noexcept;
} // namespace tessel::bench
