#pragma once

#include <array>
#include <cstddef>

namespace Zerra
{
/** A first-in-first-out ring of at most Capacity elements that never allocates and never
    overwrites: a push that does not fit is refused. Indexing counts from the oldest element. */
template <class T, std::size_t Capacity>
class FixedRing
{
public:
    static constexpr std::size_t capacity() noexcept { return Capacity; }
    std::size_t size() const noexcept { return count; }
    std::size_t freeSpace() const noexcept { return Capacity - count; }
    bool empty() const noexcept { return count == 0; }
    bool full() const noexcept { return count == Capacity; }

    bool push_back (const T& value) noexcept
    {
        if (count == Capacity)
            return false;

        items[wrap (head + count)] = value;
        ++count;
        return true;
    }

    T& operator[] (std::size_t index) noexcept { return items[wrap (head + index)]; }
    const T& operator[] (std::size_t index) const noexcept { return items[wrap (head + index)]; }

    T& front() noexcept { return items[head]; }
    const T& front() const noexcept { return items[head]; }

    /** Removes up to n of the oldest elements. */
    void pop_front (std::size_t n = 1) noexcept
    {
        if (n > count)
            n = count;

        head = wrap (head + n);
        count -= n;
    }

    /** Removes n elements starting at offset (clamped to what is there); later elements move up. */
    void erase (std::size_t offset, std::size_t n) noexcept
    {
        if (offset >= count)
            return;

        if (n > count - offset)
            n = count - offset;

        for (auto i = offset; i + n < count; ++i)
            (*this)[i] = (*this)[i + n];

        count -= n;
    }

    /** Copies n elements from offset into out (the caller keeps offset + n within size()). */
    void copyOut (std::size_t offset, std::size_t n, T* out) const noexcept
    {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = (*this)[offset + i];
    }

    void clear() noexcept
    {
        head = 0;
        count = 0;
    }

private:
    static std::size_t wrap (std::size_t index) noexcept { return index >= Capacity ? index - Capacity : index; }

    std::array<T, Capacity> items {};
    std::size_t head = 0, count = 0;
};
} // namespace Zerra
