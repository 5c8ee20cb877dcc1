#include "common/firmware/DfuResponseParser.h"

#include "common/firmware/FirmwareRecords.h"
#include "platform/Logging.h"
#include "vocabulary/FirmwareAnalyticsIdentifiers.h"

namespace Dfu
{
namespace
{
int byteAt (gsl::span<const std::byte> bytes, std::size_t index) { return (int) std::to_integer<std::uint8_t> (bytes[index]); }

/** The little-endian 32-bit field at index, kept as a signed value with the same bits. */
int wordAt (gsl::span<const std::byte> bytes, std::size_t index)
{
    std::uint32_t value = 0;

    for (std::size_t i = 0; i < 4; ++i)
        value |= (std::uint32_t) std::to_integer<std::uint8_t> (bytes[index + i]) << (8 * i);

    return (int) (std::int32_t) value;
}

juce::ValueTree dropped (gsl::span<const std::byte> bytes, const char* why)
{
    juce::String hex;

    for (std::size_t i = 0; i < bytes.size() && i < 20; ++i)
        hex << juce::String::toHexString (byteAt (bytes, i)).paddedLeft ('0', 2) << (i + 1 < bytes.size() ? " " : "");

    Logging::logMessage ("Firmware update: dropped a DFU answer ({}): {}", why, hex);
    return {};
}
} // namespace

juce::ValueTree parseNotification (gsl::span<const std::byte> bytes)
{
    if (bytes.size() < 3)
        return dropped (bytes, "shorter than 3 bytes");

    const auto kind = byteAt (bytes, 0);
    const auto opcode = byteAt (bytes, 1);
    const auto result = byteAt (bytes, 2);

    if (kind == buttonlessResponse)
        return juce::ValueTree (ID::DFU_RESPONSE, { { ID::opcode, opcode }, { ID::result, result } });

    if (kind != response)
        return dropped (bytes, "not an answer");

    if (result == extendedError)
    {
        if (bytes.size() < 4)
            return dropped (bytes, "extended error without its code");

        return juce::ValueTree (ID::RESPONSE, { { ID::opcode, opcode }, { ID::result, result }, { ID::extended_error, byteAt (bytes, 3) } });
    }

    if (result == success && opcode == select)
    {
        if (bytes.size() < 15)
            return dropped (bytes, "select answer shorter than 15 bytes");

        return juce::ValueTree (ID::RESPONSE, { { ID::opcode, opcode },
                                                { ID::result, result },
                                                { ID::object_size, wordAt (bytes, 3) },
                                                { ID::offset, wordAt (bytes, 7) },
                                                { ID::checksum, wordAt (bytes, 11) } });
    }

    if (result == success && opcode == calculateChecksum)
    {
        if (bytes.size() < 11)
            return dropped (bytes, "checksum answer shorter than 11 bytes");

        return juce::ValueTree (ID::RESPONSE, { { ID::opcode, opcode },
                                                { ID::result, result },
                                                { ID::offset, wordAt (bytes, 3) },
                                                { ID::checksum, wordAt (bytes, 7) } });
    }

    return juce::ValueTree (ID::RESPONSE, { { ID::opcode, opcode }, { ID::result, result } });
}
} // namespace Dfu
