#pragma once

#include <string_view>

namespace fsm
{
namespace detail
{
    template <class T>
    constexpr const char* prettyFunction()
    {
        return __PRETTY_FUNCTION__;
    }

    // gcc writes "... [with T = name]", clang "... [T = name]": the name runs from "T = " to the final "]".
    template <class T>
    constexpr std::string_view extractTypeName()
    {
        constexpr std::string_view text { prettyFunction<T>() };
        constexpr auto start = text.find ("T = ") + 4;
        constexpr auto end = text.rfind (']');
        return text.substr (start, end - start);
    }
} // namespace detail

/** The compiler's text for a type, with namespaces and template arguments, for log lines.
    Computed at compile time; the view points into a static string. */
template <class T>
constexpr std::string_view type_name()
{
    constexpr auto name = detail::extractTypeName<T>();
    return name;
}
} // namespace fsm
