#pragma once

#include "common/fsm/TypeName.h"

#include <juce_core/juce_core.h>

#include <fmt/format.h>

namespace fsm
{
/** Discards its argument: the sink of FSMDebugLogger. */
void jdebug (juce::String const& text);

/** Hands a line to the application's log file (Logging::logMessage). */
void logToFile (juce::String const& text);

/** Logger policy of a machine: one line per processed event, evaluated guard, action and state
    change, in the formats below, handed to Sink. Type names are the compiler's, computed at compile
    time. Enabled = false turns every hook into nothing. */
template <void (*Sink) (juce::String const&), bool Enabled>
struct FSMLogger
{
    template <class SM, class E>
    static void log_process_event()
    {
        if constexpr (Enabled)
            emit (fmt::format ("[{}][process_event] {}", type_name<SM>(), type_name<E>()));
    }

    template <class SM, class G, class E>
    static void log_guard (bool result)
    {
        if constexpr (Enabled)
            emit (fmt::format ("[{}][guard] {} {} {}", type_name<SM>(), type_name<G>(), type_name<E>(),
                               result ? "[OK]" : "[Reject]"));
    }

    template <class SM, class A, class E>
    static void log_action()
    {
        if constexpr (Enabled)
            emit (fmt::format ("[{}][action] {} {}", type_name<SM>(), type_name<A>(), type_name<E>()));
    }

    template <class SM, class S, class D>
    static void log_state_change()
    {
        if constexpr (Enabled)
            emit (fmt::format ("[{}][transition] {} -> {}", type_name<SM>(), type_name<S>(), type_name<D>()));
    }

private:
    static void emit (const std::string& line) { Sink (juce::String::fromUTF8 (line.data(), (int) line.size())); }
};

using FSMDebugLogger = FSMLogger<jdebug, true>;
using FSMFileLogger = FSMLogger<logToFile, true>;
} // namespace fsm
