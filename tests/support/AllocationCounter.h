#pragma once

#include <cstddef>

namespace tessel::test
{
/** Number of calls into the heap allocator that the calling thread has made since it started:
    malloc, calloc, realloc and the aligned forms, which is where operator new and JUCE's own blocks
    (HeapBlock, MidiBuffer, AudioBuffer) get their memory. A program that links AllocationCounter.cpp
    (the benchmarks, the instrument tests) replaces these functions with counting ones, so it can show
    that a path allocates nothing: read the count before and after. A realloc counts even when it
    shrinks in place: it still takes the allocator's lock. Under a sanitizer, which brings its own
    allocator, only operator new is counted. */
std::size_t allocationCount() noexcept;
} // namespace tessel::test
