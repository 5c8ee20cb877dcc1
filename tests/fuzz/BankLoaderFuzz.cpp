// A ring's answers to the preset-bank loader, in any order and shape: the input is a sequence of
// records {n, then n bytes of one received message}; the byte after each record is a number of ticks
// of the connection's timer, and its low bits also queue an edit, make the loader finish before the
// ring closes (only the queued edits go from then on) or ask it at once for what the ring has not
// told (as an add refused for want of places does); its high bits tell what became of the oldest send
// not told yet (delivered, refused or unknown). Whatever arrives, the loader never reads past a
// message, inserts only into its bank, sends only well-formed requests and never reads a place past the
// ring's twelve (a check may read the one right after the last).

#include "FuzzCheck.h"
#include "devicelink/PresetBankLoader.h"
#include "vocabulary/Identifiers.h"

#include <cstdint>
#include <vector>

using tessel::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::ValueTree bank (ID::PRESET_BANK);
    bank.appendChild (juce::ValueTree (ID::PRESET), nullptr);
    int sends = 0;
    std::uint8_t reported = 0;
    bool countKnown = false;

    std::vector<std::uint32_t> untold;

    PresetBankLoader loader (bank,
                             [&] (const Zerra::OutgoingMessage& message) -> std::uint32_t
                             {
                                 const auto bytes = message.bytes();
                                 check (bytes.size() >= Zerra::headerSize);
                                 check ((std::size_t) ((std::uint8_t) bytes[2] | ((std::uint8_t) bytes[3] << 8)) == bytes.size() - Zerra::headerSize);

                                 if ((std::uint8_t) bytes[1] == Zerra::Query::preset_update && (std::uint8_t) bytes[4] == Zerra::PresetUpdate::fetch)
                                     check ((int) (std::uint8_t) bytes[5] <= PresetBankLoader::ringCapacity);

                                 ++sends;

                                 if (sends % 7 == 0)
                                     return 0; // now and then the transmit ring is full

                                 untold.push_back ((std::uint32_t) sends);
                                 return (std::uint32_t) sends;
                             });

    std::size_t at = 0;

    while (at < size)
    {
        const std::size_t wanted = data[at++];
        const auto length = std::min (wanted, size - at);
        const gsl::span<const std::byte> message (reinterpret_cast<const std::byte*> (data + at), length);
        at += length;

        if (message.size() >= Zerra::headerSize)
        {
            fsm::events::response event;
            std::copy (message.begin(), message.begin() + Zerra::headerSize, event.header.begin());
            event.payload = message.subspan (Zerra::headerSize);

            // A count is taken while it is asked for, and late, after it was given up, also while an edit
            // is on its way; the loader drops one that answers a request older than its last change or
            // given up long ago. The ring's number is taken as it comes (the loader may fetch at once),
            // and set aside again when the loader did not take it.
            const auto countUnknown = [&] { return (bool) bank[ID::preset_count_unknown]; };
            const auto mayTakeCount = event.id() == Zerra::Query::num_presets && ! event.payload.empty()
                                      && (loader.isRequestingCount() || ((loader.isIdle() || loader.isProcessing()) && countUnknown()));
            const auto knownBefore = countKnown;
            const auto reportedBefore = reported;

            if (mayTakeCount)
            {
                reported = (std::uint8_t) event.payload[0];
                countKnown = true;
            }

            loader.processResponse (event);

            if (mayTakeCount && countUnknown())
            {
                reported = reportedBefore;
                countKnown = knownBefore;
            }
        }

        if (at < size)
        {
            const auto control = data[at++];

            if ((control & 3) == 1)
                loader.pushUpdate ({ Zerra::PresetUpdate::update, (std::uint8_t) (control >> 4), 0 });
            else if ((control & 3) == 2)
                loader.pushUpdate ({ Zerra::PresetUpdate::add, 0, 0 });
            else if ((control & 3) == 3)
                loader.sendQueuedEdits();
            else if ((control & 4) != 0)
                loader.askAgain();

            if (const auto told = control >> 6; told != 0 && ! untold.empty())
            {
                const auto ticket = untold.front();
                untold.erase (untold.begin());
                loader.linkOutcome (ticket, told == 1   ? Zerra::FrameOutcome::delivered
                                            : told == 2 ? Zerra::FrameOutcome::refused
                                                        : Zerra::FrameOutcome::unknown);
            }

            for (int tick = 0; tick < (control >> 2); ++tick)
                loader.tick();
        }
    }

    check (bank.getNumChildren() <= 1 + (int) reported);
    return 0;
}
