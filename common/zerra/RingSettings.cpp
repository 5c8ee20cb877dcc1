#include "common/zerra/RingSettings.h"

#include "common/zerra/ByteCursor.h"
#include "common/zerra/RecordText.h"
#include "platform/Logging.h"

namespace Zerra
{
namespace
{
    constexpr std::size_t eventSize = 8;
} // namespace

std::size_t writeRingSettings (const RingSettings& settings, gsl::span<std::byte> out)
{
    if (out.size() < RingSettings::fixedSize)
    {
        Logging::logMessage ("No room for the ring settings ({} bytes)", out.size());
        return 0;
    }

    char name[RingSettings::nameFieldSize];
    RecordText::write (settings.name.isEmpty() ? juce::String ("Zerra") : settings.name, name, sizeof (name));

    ByteWriter w (out);
    w.raw (name, sizeof (name));
    w.u8 (settings.orientation);
    w.f32 (settings.brightness);
    w.f32 (settings.second);

    for (std::size_t command = 0; command < settings.buttons.size(); ++command)
    {
        const auto& set = settings.buttons[command];

        if (w.remaining() < 1 + set.size() * eventSize)
        {
            Logging::logMessage ("Ring settings: button sets from command {} on left out (no room)", command + 1);
            break;
        }

        w.u8 (static_cast<std::uint8_t> (set.size()));

        for (const auto& event : set)
        {
            w.u8 (event.button);
            w.u8 (event.kind);
            w.raw (event.padding, sizeof (event.padding));
            w.u32 (event.reserved);
        }
    }

    return w.written();
}

std::optional<RingSettings> readRingSettings (gsl::span<const std::byte> payload)
{
    if (payload.size() < RingSettings::fixedSize)
    {
        Logging::logMessage ("Ring settings of {} bytes dropped: they take at least {}", payload.size(),
                             RingSettings::fixedSize);
        return std::nullopt;
    }

    RingSettings settings;
    ByteReader r (payload);
    char name[RingSettings::nameFieldSize];
    r.raw (name, sizeof (name));
    settings.name = RecordText::read (name, sizeof (name), "Ring name");
    r.u8 (settings.orientation);
    r.f32 (settings.brightness);
    r.f32 (settings.second);

    for (std::size_t command = 0; command < settings.buttons.size() && r.remaining() > 0; ++command)
    {
        std::uint8_t count = 0;
        r.u8 (count);

        if (r.remaining() < count * eventSize)
        {
            Logging::logMessage ("Ring settings: the set of button command {} is cut short ({} events, {} bytes); "
                                 "it and the rest of the record dropped",
                                 command + 1, count, r.remaining());
            return settings;
        }

        auto& set = settings.buttons[command];
        auto overflow = false;

        for (std::uint8_t i = 0; i < count; ++i)
        {
            ButtonEvent event;
            r.u8 (event.button);
            r.u8 (event.kind);
            r.raw (event.padding, sizeof (event.padding));
            r.u32 (event.reserved);

            if (! set.contains (event) && set.full())
                overflow = true;
            else
                set.insert (event);
        }

        if (overflow)
            Logging::logMessage (
                "Ring settings: button command {} lists more than {} different events; the rest left out", command + 1,
                ButtonEventSet::capacity);
    }

    if (r.remaining() > 0)
        Logging::logMessage ("Ring settings: {} bytes after the seventh button set left out", r.remaining());

    return settings;
}
} // namespace Zerra

