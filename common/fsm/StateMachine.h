#pragma once

#include "common/fsm/TypeName.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

/** Table-driven state machines.

    A machine is described by a definition type `Def`:

        struct my_machine
        {
            using initial_state = idle;                              // required
            using dependencies = fsm::dependencies<Link, Counters>;  // optional: objects held by reference
            using event_queue = fsm::fixed_queue<16, go, stop>;      // optional: fsm::unbounded_queue<...>
            using logger = fsm::FSMDebugLogger;                      // optional

            auto operator()() const
            {
                using namespace fsm;
                return make_table (row<idle, go, busy> (has_work, start_work),
                                   row<busy, stop, idle>(),
                                   entry<idle> (clear));
            }
        };

        fsm::sm<my_machine> machine { link, counters };

    Rows are tried in table order for the current state and the event's type; the first whose guard
    holds fires. A row with a destination sets the state first, then runs its actions in order, then
    the destination's entry rows (with the triggering event). A row with `fsm::internal` as its
    destination only runs its actions. An event that fires no row is dropped. In `fsm::terminate`
    every event is dropped.

    Guards and actions are callables with a fixed parameter list (no `auto` parameters). Each
    parameter is filled by its type: the event being processed, one of the dependencies, or the
    machine's event queue (an action that raises an event pushes it there). Guards combine with
    `fsm::both` and `fsm::negate`. Captured data lives inside the rows, which live inside the
    machine: processing an event allocates nothing (an unbounded queue may grow).

    Events that an action causes on a machine with a queue are queued and processed, in order, after
    the current event; a machine without a queue processes such an event at once, nested, against the
    state its row has already set. The engine has no lock: each machine is driven by one thread at a
    time, which its owner guarantees.
*/
namespace fsm
{
template <class... Ts>
struct type_list
{
};

/** The dependency list of a machine definition. */
template <class... Ds>
using dependencies = type_list<Ds...>;

/** Destination of a row that runs its actions and keeps the state. */
struct internal
{
};

/** The final state: nothing leaves it and every event is dropped in it. */
struct terminate
{
};

namespace events
{
    /** The event with which the initial state is entered when the machine starts. */
    struct initial
    {
    };

    /** The entry pseudo-event; rows made with `fsm::entry` answer to it. */
    struct on_entry
    {
    };
} // namespace events

/** The guard of a row that always fires. */
struct always
{
    constexpr bool operator()() const noexcept { return true; }
};

template <class A, class B>
struct and_
{
    A a;
    B b;
};

template <class G>
struct not_
{
    G g;
};

/** Both guards hold (the second is evaluated only when the first holds). */
template <class A, class B>
constexpr and_<A, B> both (A a, B b)
{
    return { std::move (a), std::move (b) };
}

/** The guard does not hold. */
template <class G>
constexpr not_<G> negate (G g)
{
    return { std::move (g) };
}

template <class Src, class Event, class Dst, class Guard, class... Actions>
struct Row
{
    using source = Src;
    using event = Event;
    using destination = Dst;
    using guard_type = Guard;

    Guard guard;
    std::tuple<Actions...> actions;
};

/** One transition: in Src, on Event, when guard holds, run the actions and go to Dst. */
template <class Src, class Event, class Dst, class Guard = always, class... Actions>
constexpr auto row (Guard guard = {}, Actions... actions)
{
    return Row<Src, Event, Dst, Guard, Actions...> { std::move (guard), { std::move (actions)... } };
}

/** The entry action(s) of a state. */
template <class State, class... Actions>
constexpr auto entry (Actions... actions)
{
    return Row<State, events::on_entry, internal, always, Actions...> { {}, { std::move (actions)... } };
}

template <class... Rows>
constexpr auto make_table (Rows... rows)
{
    return std::tuple<Rows...> { std::move (rows)... };
}

//==============================================================================
/** An event queue of fixed capacity; push fails (and the event is lost) when it is full. */
template <std::size_t Capacity, class... Events>
class fixed_queue
{
public:
    using value_type = std::variant<Events...>;

    template <class E>
    bool push (const E& event)
    {
        if (count == Capacity)
            return false;

        slots[(head + count) % Capacity].emplace (std::in_place_type<E>, event);
        ++count;
        return true;
    }

    bool empty() const noexcept { return count == 0; }
    std::size_t size() const noexcept { return count; }
    static constexpr std::size_t capacity() noexcept { return Capacity; }

    /** Takes the oldest event out. The queue must not be empty. */
    value_type pop()
    {
        auto value = std::move (*slots[head]);
        slots[head].reset();
        head = (head + 1) % Capacity;
        --count;
        return value;
    }

    void clear() noexcept
    {
        while (count > 0)
            pop();
    }

private:
    std::array<std::optional<value_type>, Capacity> slots {};
    std::size_t head = 0, count = 0;
};

/** A first-in-first-out event queue without bound. */
template <class... Events>
class unbounded_queue
{
public:
    using value_type = std::variant<Events...>;

    template <class E>
    bool push (const E& event)
    {
        events.emplace_back (std::in_place_type<E>, event);
        return true;
    }

    bool empty() const noexcept { return events.empty(); }
    std::size_t size() const noexcept { return events.size(); }

    value_type pop()
    {
        auto value = std::move (events.front());
        events.pop_front();
        return value;
    }

    void clear() noexcept { events.clear(); }

private:
    std::deque<value_type> events;
};

/** The logger policy of a machine without logger. */
struct no_logger
{
    template <class SM, class E>
    static void log_process_event()
    {
    }
    template <class SM, class G, class E>
    static void log_guard (bool)
    {
    }
    template <class SM, class A, class E>
    static void log_action()
    {
    }
    template <class SM, class S, class D>
    static void log_state_change()
    {
    }
};

struct no_queue
{
};

//==============================================================================
namespace detail
{
    template <class T, class List>
    struct contains;
    template <class T, class... Ts>
    struct contains<T, type_list<Ts...>> : std::bool_constant<(std::is_same_v<T, Ts> || ...)>
    {
    };

    template <class List, class T>
    struct append_unique;
    template <class... Ts, class T>
    struct append_unique<type_list<Ts...>, T>
    {
        using type = std::conditional_t<contains<T, type_list<Ts...>>::value || std::is_same_v<T, internal>,
                                        type_list<Ts...>, type_list<Ts..., T>>;
    };

    template <class List, class... Rows>
    struct collect_states
    {
        using type = List;
    };
    template <class List, class R, class... Rest>
    struct collect_states<List, R, Rest...>
    {
        using with_source = typename append_unique<List, typename R::source>::type;
        using with_destination = typename append_unique<with_source, typename R::destination>::type;
        using type = typename collect_states<with_destination, Rest...>::type;
    };

    template <class T, class List>
    struct index_of;
    template <class T, class... Ts>
    struct index_of<T, type_list<T, Ts...>> : std::integral_constant<std::size_t, 0>
    {
    };
    template <class T, class U, class... Ts>
    struct index_of<T, type_list<U, Ts...>>
        : std::integral_constant<std::size_t, 1 + index_of<T, type_list<Ts...>>::value>
    {
    };

    template <class List>
    struct list_size;
    template <class... Ts>
    struct list_size<type_list<Ts...>> : std::integral_constant<std::size_t, sizeof...(Ts)>
    {
    };

    // Parameter lists of the callables used as guards and actions.
    template <class F>
    struct callable_traits : callable_traits<decltype (&F::operator())>
    {
    };
    template <class C, class R, class... A>
    struct callable_traits<R (C::*) (A...) const>
    {
        using args = type_list<A...>;
    };
    template <class C, class R, class... A>
    struct callable_traits<R (C::*) (A...) const noexcept>
    {
        using args = type_list<A...>;
    };
    template <class C, class R, class... A>
    struct callable_traits<R (C::*) (A...)>
    {
        using args = type_list<A...>;
    };
    template <class C, class R, class... A>
    struct callable_traits<R (C::*) (A...) noexcept>
    {
        using args = type_list<A...>;
    };
    template <class R, class... A>
    struct callable_traits<R (*) (A...)>
    {
        using args = type_list<A...>;
    };

    template <class T>
    struct is_and : std::false_type
    {
    };
    template <class A, class B>
    struct is_and<and_<A, B>> : std::true_type
    {
    };
    template <class T>
    struct is_not : std::false_type
    {
    };
    template <class G>
    struct is_not<not_<G>> : std::true_type
    {
    };

    template <class Def, class = void>
    struct def_dependencies
    {
        using type = type_list<>;
    };
    template <class Def>
    struct def_dependencies<Def, std::void_t<typename Def::dependencies>>
    {
        using type = typename Def::dependencies;
    };

    template <class Def, class = void>
    struct def_queue
    {
        using type = no_queue;
    };
    template <class Def>
    struct def_queue<Def, std::void_t<typename Def::event_queue>>
    {
        using type = typename Def::event_queue;
    };

    template <class Def, class = void>
    struct def_logger
    {
        using type = no_logger;
    };
    template <class Def>
    struct def_logger<Def, std::void_t<typename Def::logger>>
    {
        using type = typename Def::logger;
    };

    template <class Def, class Table>
    struct states_of;
    template <class Def, class... Rows>
    struct states_of<Def, std::tuple<Rows...>>
    {
        using from_rows = typename collect_states<type_list<>, Rows...>::type;
        using type = typename append_unique<from_rows, typename Def::initial_state>::type;
    };

    template <class Def, class Deps>
    class machine;

    template <class Def, class... Deps>
    class machine<Def, type_list<Deps...>>
    {
    public:
        using table_type = decltype (std::declval<const Def&>()());
        using states = typename states_of<Def, table_type>::type;
        using queue_type = typename def_queue<Def>::type;
        using logger_type = typename def_logger<Def>::type;

        static_assert (list_size<states>::value < 256, "the current state is kept in one byte");

        static constexpr bool hasQueue = ! std::is_same_v<queue_type, no_queue>;

        /** Builds the machine over its dependencies, enters the initial state and runs its entry rows. */
        explicit machine (Deps&... deps)
            : dependencies (&deps...)
            , table (Def {}())
        {
            current = stateIndex<typename Def::initial_state>();
            enter<typename Def::initial_state> (events::initial {});
        }

        machine (const machine&) = delete;
        machine& operator= (const machine&) = delete;

        /** Processes the event and everything queued behind it. True when the event fired a row (or,
        raised from inside an action of a machine with a queue, when it was queued). */
        template <class E>
        bool process_event (const E& event)
        {
            if constexpr (hasQueue)
            {
                if (processing)
                    return queue.push (event);

                processing = true;
                const auto fired = handle (event);

                while (! queue.empty())
                {
                    auto next = queue.pop();
                    std::visit ([&] (const auto& queued) { handle (queued); }, next);
                }

                processing = false;
                return fired;
            }
            else
            {
                return handle (event);
            }
        }

        template <class State>
        bool is() const noexcept
        {
            if constexpr (contains<State, states>::value)
                return current == stateIndex<State>();
            else
                return false;
        }

        bool is_terminated() const noexcept { return is<terminate>(); }

        /** Overwrites the current state without running any row. */
        template <class State>
        void set_current_state() noexcept
        {
            current = stateIndex<State>();
        }

        std::uint8_t current_state_index() const noexcept { return current; }

        template <class State>
        static constexpr std::uint8_t stateIndex() noexcept
        {
            static_assert (contains<State, states>::value, "not a state of this machine");
            return (std::uint8_t) index_of<State, states>::value;
        }

        queue_type& event_queue() noexcept { return queue; }

    private:
        template <class E>
        bool handle (const E& event)
        {
            logger_type::template log_process_event<Def, E>();

            if (is_terminated())
                return false;

            return tryRows (event, std::make_index_sequence<std::tuple_size_v<table_type>> {});
        }

        template <class E, std::size_t... I>
        bool tryRows (const E& event, std::index_sequence<I...>)
        {
            bool fired = false;
            ((fired = fired || tryRow<I> (event)), ...);
            return fired;
        }

        template <std::size_t I, class E>
        bool tryRow (const E& event)
        {
            auto& r = std::get<I> (table);
            using R = std::remove_reference_t<decltype (r)>;

            if constexpr (! std::is_same_v<typename R::event, E>)
            {
                return false;
            }
            else
            {
                if (current != stateIndex<typename R::source>())
                    return false;

                if constexpr (! std::is_same_v<typename R::guard_type, always>)
                {
                    const auto passed = evaluate (r.guard, event);
                    logger_type::template log_guard<Def, typename R::guard_type, E> (passed);

                    if (! passed)
                        return false;
                }

                fire (r, event);
                return true;
            }
        }

        // Fires a row: state first, then the actions, then the destination's entry rows with the same event.
        template <class R, class E>
        void fire (R& r, const E& actionEvent)
        {
            using Dst = typename R::destination;

            if constexpr (! std::is_same_v<Dst, internal>)
            {
                logger_type::template log_state_change<Def, typename R::source, Dst>();
                current = stateIndex<Dst>();
            }

            std::apply ([&] (auto&... action) { (runAction (action, actionEvent), ...); }, r.actions);

            if constexpr (! std::is_same_v<Dst, internal>)
                enter<Dst> (actionEvent);
        }

        template <class Action, class E>
        void runAction (Action& action, const E& event)
        {
            logger_type::template log_action<Def, Action, E>();
            invoke (action, event);
        }

        template <class State, class E>
        void enter (const E& cause)
        {
            logger_type::template log_process_event<Def, events::on_entry>();
            enterRows<State> (cause, std::make_index_sequence<std::tuple_size_v<table_type>> {});
        }

        template <class State, class E, std::size_t... I>
        void enterRows (const E& cause, std::index_sequence<I...>)
        {
            bool fired = false;
            ((fired = fired || tryEntryRow<State, I> (cause)), ...);
        }

        template <class State, std::size_t I, class E>
        bool tryEntryRow (const E& cause)
        {
            auto& r = std::get<I> (table);
            using R = std::remove_reference_t<decltype (r)>;

            if constexpr (std::is_same_v<typename R::event,
                                         events::on_entry> && std::is_same_v<typename R::source, State>)
            {
                std::apply ([&] (auto&... action) { (runAction (action, cause), ...); }, r.actions);
                return true;
            }
            else
            {
                return false;
            }
        }

        template <class G, class E>
        bool evaluate (G& guard, const E& event)
        {
            if constexpr (is_and<G>::value)
                return evaluate (guard.a, event) && evaluate (guard.b, event);
            else if constexpr (is_not<G>::value)
                return ! evaluate (guard.g, event);
            else
                return (bool) invoke (guard, event);
        }

        template <class F, class E>
        decltype (auto) invoke (F& callable, const E& event)
        {
            return invokeWith (callable, event, typename callable_traits<F>::args {});
        }

        template <class F, class E, class... Args>
        decltype (auto) invokeWith (F& callable, const E& event, type_list<Args...>)
        {
            return callable (resolve<Args> (event)...);
        }

        template <class Arg, class E>
        decltype (auto) resolve (const E& event)
        {
            using T = std::remove_cv_t<std::remove_reference_t<Arg>>;

            if constexpr (std::is_same_v<T, E>)
                return (event);
            else if constexpr (std::is_same_v<T, queue_type>)
                return (queue);
            else
            {
                static_assert (
                    (std::is_same_v<T, Deps> || ...),
                    "a guard or action asks for a parameter that is neither the event, the queue nor a dependency");
                return (*std::get<T*> (dependencies));
            }
        }

        std::tuple<Deps*...> dependencies;
        table_type table;
        queue_type queue {};
        std::uint8_t current = 0;
        bool processing = false;
    };
} // namespace detail

/** The machine of a definition, built over the definition's dependencies. */
template <class Def>
using sm = detail::machine<Def, typename detail::def_dependencies<Def>::type>;
} // namespace fsm
