#include "AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
        #define TESSEL_SANITIZED_ALLOCATOR 1
    #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define TESSEL_SANITIZED_ALLOCATOR 1
#endif

namespace
{
// One count per thread: what the thread under measurement allocates, not what the framework's timer
// or any other thread of the process happens to allocate meanwhile. A plain zero-initialised
// thread-local needs no constructor, so reading it inside malloc allocates nothing itself.
thread_local std::size_t allocations = 0;

void count() noexcept { ++allocations; }
} // namespace

std::size_t tessel::test::allocationCount() noexcept { return allocations; }

void tessel::test::playChords (int block, juce::MidiBuffer& midi)
{
    if (block % 9 != 0)
        return;

    const auto root = 48 + (block / 9) % 12;
    for (const auto offset : { 0, 4, 7 })
    {
        midi.addEvent (juce::MidiMessage::noteOff (1, root - 1 + offset), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, root + offset, (juce::uint8) 100), 1);
    }
}

void tessel::test::hitPadsInTurn (juce::AudioProcessor& drums, int block)
{
    if (block % 6 != 0)
        return;

    auto& parameters = drums.getParameters();
    const auto pad = (block / 6) % 2;
    parameters[2 + pad]->setValueNotifyingHost ((float) ((block / 12) % 3) / 2.99f);
    parameters[pad]->setValueNotifyingHost (0.0f);
    parameters[pad]->setValueNotifyingHost (0.8f);
}

std::size_t tessel::test::allocationsWhileRendering (juce::AudioProcessor& instrument, int preparedBlockSize, int samples,
                                                     int& blockCount,
                                                     const std::function<void (int block, juce::MidiBuffer&)>& between)
{
    juce::AudioBuffer<float> buffer (2, 2 * preparedBlockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    std::size_t counted = 0;

    for (int done = 0, block = 0; done < samples; ++block, ++blockCount)
    {
        const auto n = block % 4 == 3 ? 2 * preparedBlockSize : preparedBlockSize;
        buffer.setSize (2, n, false, false, true);
        midi.clear();
        between (blockCount, midi);

        const auto before = allocationCount();
        instrument.processBlock (buffer, midi);
        counted += allocationCount() - before;
        done += n;
    }

    return counted;
}

#if ! defined(TESSEL_SANITIZED_ALLOCATOR)

// glibc's own entry points: the definitions below take the place of malloc and its relatives for the
// whole process (the C and C++ runtimes and JUCE call them through the dynamic linker), count the
// call and hand it on. free stays glibc's: the memory comes from the same allocator.
extern "C"
{
    void* __libc_malloc (std::size_t size);
    void* __libc_calloc (std::size_t number, std::size_t size);
    void* __libc_realloc (void* pointer, std::size_t size);
    void* __libc_memalign (std::size_t alignment, std::size_t size);

    void* malloc (std::size_t size) noexcept
    {
        count();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t number, std::size_t size) noexcept
    {
        count();
        return __libc_calloc (number, size);
    }

    void* realloc (void* pointer, std::size_t size) noexcept
    {
        count();
        return __libc_realloc (pointer, size);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        count();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        count();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        count();
        auto* p = __libc_memalign (alignment, size);

        if (p == nullptr)
            return ENOMEM;

        *result = p;
        return 0;
    }
}

#else

// The sanitizer's allocator cannot be wrapped this way; operator new alone is counted.
namespace
{
void* allocate (std::size_t size)
{
    count();

    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

#endif
