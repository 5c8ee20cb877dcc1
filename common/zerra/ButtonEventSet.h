#pragma once

#include "common/zerra/ButtonEvent.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <type_traits>
#include <utility>

namespace Zerra
{
/** The events bound to one button command: a sorted set of at most 12 button events, held inside
    the object (inserting never allocates). Ordered by button, then kind; an event equal in button
    and kind to a stored one is not stored again.

    The set is filled from ring input, whose count byte may claim more events than fit: an insert
    into a full set stores nothing and answers (end(), false), so nothing is ever written past the
    12 places. */
class ButtonEventSet
{
public:
    static constexpr std::size_t capacity = 12;

    using value_type = ButtonEvent;
    using const_iterator = const ButtonEvent*;
    using iterator = const_iterator;

    constexpr ButtonEventSet() = default;

    constexpr ButtonEventSet (std::initializer_list<ButtonEvent> list)
    {
        for (const auto& event : list)
            insert (event);
    }

    /** Inserts a copy of the event at its sorted place. Returns the position of the event in the set
        and true when it was stored; the position of the equal stored event and false when there was
        one; end() and false when the set is full. */
    constexpr std::pair<const_iterator, bool> insert (const ButtonEvent& event)
    {
        // Bisection for the first stored event that is not less than the new one.
        std::size_t low = 0, high = count;

        while (low < high)
        {
            const auto middle = low + (high - low) / 2;

            if (events[middle] < event)
                low = middle + 1;
            else
                high = middle;
        }

        if (low < count && events[low] == event)
            return { begin() + low, false };

        if (count == capacity)
            return { end(), false };

        for (auto i = count; i > low; --i)
            events[i] = events[i - 1];

        events[low] = event;
        ++count;
        return { begin() + low, true };
    }

    constexpr std::pair<const_iterator, bool> insert (ButtonEvent&& event)
    {
        return insert (static_cast<const ButtonEvent&> (event));
    }

    constexpr bool contains (const ButtonEvent& event) const noexcept
    {
        for (std::size_t i = 0; i < count; ++i)
            if (events[i] == event)
                return true;

        return false;
    }

    constexpr void clear() noexcept { count = 0; }

    constexpr const_iterator begin() const noexcept { return events.data(); }
    constexpr const_iterator end() const noexcept { return events.data() + count; }
    constexpr std::size_t size() const noexcept { return count; }
    constexpr bool empty() const noexcept { return count == 0; }
    constexpr bool full() const noexcept { return count == capacity; }

    friend constexpr bool operator== (const ButtonEventSet& a, const ButtonEventSet& b) noexcept
    {
        if (a.count != b.count)
            return false;

        for (std::size_t i = 0; i < a.count; ++i)
            if (a.events[i] != b.events[i])
                return false;

        return true;
    }

    friend constexpr bool operator!= (const ButtonEventSet& a, const ButtonEventSet& b) noexcept { return ! (a == b); }

private:
    std::array<ButtonEvent, capacity> events {};
    std::size_t count = 0;
};

static_assert (std::is_trivially_copyable_v<ButtonEventSet>, "a set holds its events inside itself");

/** A ring's whole button configuration: set i holds the events of button command i + 1. */
using ButtonConfig = std::array<ButtonEventSet, numButtonCommands>;
} // namespace Zerra
