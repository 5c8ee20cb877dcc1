#pragma once

#include <cstdint>

namespace Zerra
{
/** The three buttons of a ring, as the ring numbers them and as a BUTTON node's `id` holds them. */
enum class ButtonId : std::uint8_t
{
    up = 0,
    middle = 1,
    down = 2
};

/** What a ring button can be bound to; the codes stored in a BUTTON node's `click` and `hold`.
    Code 4 exists on the ring but is not offered. */
enum class ButtonCommand : std::uint8_t
{
    nextPreset = 1,
    previousPreset = 2,
    resetMovements = 3,
    editMode = 5,
    activate = 6,
    showBattery = 7
};

/** Number of button commands the ring knows (codes 1 to 7): the size of a button configuration. */
inline constexpr int numButtonCommands = 7;

/** Press kinds of a button event. The ring's own button configuration also uses 0 and 5 beside a
    momentary hold binding. */
namespace ButtonEventKind
{
    inline constexpr std::uint8_t momentoggle = 1;
    inline constexpr std::uint8_t longPress = 2;
    inline constexpr std::uint8_t momentary = 3;
    inline constexpr std::uint8_t click = 6;
} // namespace ButtonEventKind

/** One button event as the ring stores and sends it: 8 bytes {u8 button, u8 kind, 2 padding bytes,
    u32 0}. Only button and kind take part in order and equality. */
struct ButtonEvent
{
    std::uint8_t button = 0;
    std::uint8_t kind = 0;
    std::uint8_t padding[2] {};
    std::uint32_t reserved = 0;

    constexpr ButtonEvent() = default;
    constexpr ButtonEvent (std::uint8_t buttonNumber, std::uint8_t kindCode) noexcept
        : button (buttonNumber)
        , kind (kindCode)
    {
    }

    friend constexpr bool operator== (const ButtonEvent& a, const ButtonEvent& b) noexcept
    {
        return a.button == b.button && a.kind == b.kind;
    }

    friend constexpr bool operator!= (const ButtonEvent& a, const ButtonEvent& b) noexcept { return ! (a == b); }

    friend constexpr bool operator<(const ButtonEvent& a, const ButtonEvent& b) noexcept
    {
        return a.button != b.button ? a.button < b.button : a.kind < b.kind;
    }
};

static_assert (sizeof (ButtonEvent) == 8, "a button event is 8 bytes on the wire");
} // namespace Zerra
