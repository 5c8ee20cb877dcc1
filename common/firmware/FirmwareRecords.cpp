#include "common/firmware/FirmwareRecords.h"

#include "common/zerra/Messages.h"
#include "platform/Logging.h"

namespace Dfu
{
juce::String toText (Zerra::Version v) { return juce::String (v.major) + "." + juce::String (v.minor) + "." + juce::String (v.patch); }

bool isBootloaderName (const juce::String& name) { return kindOfBootloaderName (name).has_value(); }

std::optional<DeviceKind> kindOfBootloaderName (const juce::String& name)
{
    if (name == moduleBootloaderName)
        return DeviceKind::outputModule;

    if (name == ringBootloaderName || name == genericBootloaderName)
        return DeviceKind::ring;

    return std::nullopt;
}

juce::String describeResult (int result, int extendedErrorCode)
{
    switch (result)
    {
        case 0x00: return "invalid code";
        case 0x01: return "success";
        case 0x02: return "opcode not supported";
        case 0x03: return "invalid parameter";
        case 0x04: return "insufficient resources";
        case 0x05: return "invalid object";
        case 0x07: return "unsupported type";
        case 0x08: return "operation not permitted";
        case 0x0A: return "operation failed";
        case 0x0B: return "extended error " + juce::String::toHexString (extendedErrorCode).paddedLeft ('0', 2);
        default: break;
    }

    return "result " + juce::String::toHexString (result).paddedLeft ('0', 2);
}

std::optional<Zerra::Version> readVersionAnswer (gsl::span<const std::byte> message)
{
    if (message.size() < Zerra::headerSize)
    {
        Logging::logMessage ("Firmware update: a ring message of {} bytes is shorter than its header: ignored", message.size());
        return std::nullopt;
    }

    const auto id = std::to_integer<int> (message[1]);

    if (id != Zerra::Api::Query::info)
    {
        Logging::logMessage ("Firmware update: ring message 0x{:02x} while waiting for the device information: ignored", id);
        return std::nullopt;
    }

    const auto claimed = (std::size_t) (std::to_integer<unsigned> (message[2]) | (std::to_integer<unsigned> (message[3]) << 8));
    const auto payload = message.subspan (Zerra::headerSize);

    if (claimed != payload.size())
    {
        Logging::logMessage ("Firmware update: device information of {} bytes, its header says {}: ignored", payload.size(), claimed);
        return std::nullopt;
    }

    if (const auto info = Zerra::Messages::readDeviceInfo (payload))
        return info->firmware;

    return std::nullopt;
}
} // namespace Dfu
