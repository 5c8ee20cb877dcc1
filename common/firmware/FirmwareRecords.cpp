#include "common/firmware/FirmwareRecords.h"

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
} // namespace Dfu
