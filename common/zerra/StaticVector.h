#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

namespace Zerra
{
/** A vector of at most Capacity values held inside the object: pushing never allocates, and a push
    into a full vector stores nothing and answers false. */
template <class T, std::size_t Capacity>
class StaticVector
{
public:
    static_assert (std::is_trivially_copyable_v<T>);

    using value_type = T;
    using const_iterator = const T*;

    constexpr bool push_back (const T& value) noexcept
    {
        if (count == Capacity)
            return false;

        values[count++] = value;
        return true;
    }

    constexpr void clear() noexcept { count = 0; }

    constexpr std::size_t size() const noexcept { return count; }
    constexpr bool empty() const noexcept { return count == 0; }
    static constexpr std::size_t capacity() noexcept { return Capacity; }

    constexpr const T& operator[] (std::size_t index) const noexcept { return values[index]; }
    constexpr T& operator[] (std::size_t index) noexcept { return values[index]; }

    constexpr const T* begin() const noexcept { return values.data(); }
    constexpr const T* end() const noexcept { return values.data() + count; }

private:
    std::array<T, Capacity> values {};
    std::size_t count = 0;
};
} // namespace Zerra
