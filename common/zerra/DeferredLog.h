#pragma once

#include <juce_events/juce_events.h>

#include <fmt/format.h>

#include <array>
#include <cstddef>

namespace Zerra
{
/** Log lines from the byte paths of the device link, written to the log file later.

    The transport and BLE-MIDI paths must not write to disk while they run. They format their line
    into a fixed slot here (no allocation) and the lines reach Logging::logMessage on a later turn
    of the message loop, or when flush() is called, stamped with the time they were added. When all slots are taken, further lines are
    counted and the count is logged with the next flush.

    Hand-over: add() may run on any thread; the slots are guarded by a spin lock that is held only
    to copy one formatted line in or out.
*/
class DeferredLog : private juce::AsyncUpdater
{
public:
    static constexpr std::size_t slotCount = 8;
    static constexpr std::size_t lineLength = 160;

    DeferredLog() = default;
    ~DeferredLog() override;

    template <typename... Args>
    void add (fmt::format_string<Args...> format, Args&&... args)
    {
        std::array<char, lineLength> line;
        const auto result = fmt::format_to_n (line.data(), line.size(), format, std::forward<Args> (args)...);
        store (line.data(), result.size < line.size() ? result.size : line.size());
    }

    /** Writes the waiting lines to the log, oldest first. Message thread. */
    void flush();

    /** Lines waiting to be written (for tests). */
    std::size_t pending() const;

private:
    void store (const char* text, std::size_t length);
    void handleAsyncUpdate() override { flush(); }

    struct Slot
    {
        std::array<char, lineLength> text;
        std::size_t length = 0;
        juce::int64 millisecondsSinceEpoch = 0; // when the line was added: the log shows that time
    };

    mutable juce::SpinLock lock;
    std::array<Slot, slotCount> slots {};
    std::size_t first = 0, used = 0, lost = 0;

    JUCE_DECLARE_NON_COPYABLE (DeferredLog)
};
} // namespace Zerra
