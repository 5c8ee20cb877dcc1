#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <functional>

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

/** Renders `samples` samples through the instrument block by block as a busy audio thread does and
    returns the heap calls made inside processBlock. Every fourth block is twice `preparedBlockSize`;
    `between` makes each block's parameter writes and MIDI, outside the count, as the message thread
    and the host would; `blockCount` numbers the blocks across calls. */
std::size_t allocationsWhileRendering (juce::AudioProcessor& instrument, int preparedBlockSize, int samples, int& blockCount,
                                       const std::function<void (int block, juce::MidiBuffer&)>& between);

/** What the instrument tests and benchmarks play while they count: chords released and replaced nine
    blocks apart, so that voices come and go. */
void playChords (int block, juce::MidiBuffer& midi);

/** Both pads of the drum sampler hit in turn every six blocks, their sound selectors moving between hits
    (parameters 0 and 1 are the pads, 2 and 3 their sounds). */
void hitPadsInTurn (juce::AudioProcessor& drums, int block);
} // namespace tessel::test
