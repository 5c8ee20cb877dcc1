#pragma once

#include "common/fsm/Events.h"
#include "common/zerra/Query.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <gsl/span>

#include <cstddef>
#include <cstdint>
#include <optional>

/** The records every part of the firmware update shares: versions, bootloader names, the DFU service
    and its characteristics, the request and answer codes, the image views handed to the machines and
    the machines' own events. */
namespace Dfu
{
/** The version as one value: major in the low byte, then minor, then patch (1.7.2 is 0x00020701). */
constexpr std::uint32_t pack (Zerra::Version v) noexcept
{
    return (std::uint32_t) v.major | ((std::uint32_t) v.minor << 8) | ((std::uint32_t) v.patch << 16);
}

/** "1.7.2". */
juce::String toText (Zerra::Version v);

/** The version the embedded ring image installs, and the output module's. */
inline constexpr Zerra::Version ringImageVersion { 1, 7, 2 };
inline constexpr Zerra::Version moduleImageVersion { 1, 2, 0 };
} // namespace Dfu

namespace Dfu
{
/** Which device an image belongs to. */
enum class DeviceKind
{
    ring,
    outputModule
};

/** Names under which a device in its DFU bootloader advertises (compared exactly). */
inline constexpr const char* ringBootloaderName = "Kerrath Update";
inline constexpr const char* moduleBootloaderName = "Pellinor Update";
inline constexpr const char* genericBootloaderName = "DfuTarg";

/** True for one of the three bootloader names, letter case included. */
bool isBootloaderName (const juce::String& name);

/** The kind of device a bootloader name stands for: the output module for its own name, a ring for
    the two others; nothing for a name that is no bootloader name. */
std::optional<DeviceKind> kindOfBootloaderName (const juce::String& name);

/** The DFU service (16-bit FE59 on the Bluetooth base uuid) and its three characteristics. */
inline constexpr const char* serviceUuid = "0000fe59-0000-1000-8000-00805f9b34fb";
inline constexpr const char* buttonlessUuid = "8ec90003-f315-4f60-9fb8-838830daea50";
inline constexpr const char* controlPointUuid = "8ec90001-f315-4f60-9fb8-838830daea50";
inline constexpr const char* packetUuid = "8ec90002-f315-4f60-9fb8-838830daea50";

/** Request opcodes of the control point; the object type follows Create and Select. */
enum Opcode : std::uint8_t
{
    create = 0x01,
    setPrn = 0x02,
    calculateChecksum = 0x03,
    execute = 0x04,
    select = 0x06,
    response = 0x60
};

enum ObjectType : std::uint8_t
{
    commandObject = 0x01,
    dataObject = 0x02
};

/** Buttonless DFU: the request that restarts the device in its bootloader, and the answer's code. */
inline constexpr std::uint8_t enterBootloader = 0x01;
inline constexpr std::uint8_t buttonlessResponse = 0x20;

/** Result codes of an answer. */
enum Result : std::uint8_t
{
    success = 0x01,
    extendedError = 0x0B
};

/** The extended error the device gives when an executed image fails its verification. */
inline constexpr std::uint8_t verificationFailed = 0x0C;

/** A result code as text, for log lines. */
juce::String describeResult (int result, int extendedErrorCode);

/** The firmware version in a ring's device information answer (Api::Query 0x03), given as one whole
    unpacked message: header, then the payload its length field gives. Nothing for another message,
    a header whose length does not match the bytes that came, or a payload too short for the
    information (each logged). */
std::optional<Zerra::Version> readVersionAnswer (gsl::span<const std::byte> message);
} // namespace Dfu

namespace fsm
{
/** The init packet and the firmware image, viewed read-only; the updater owns the bytes. */
struct Binaries
{
    gsl::span<const std::byte> initPacket;
    gsl::span<const std::byte> image;
};

namespace events
{
    /** The update is to start (the user's start for the entry machine; the device ready for the transfer
        machine). */
    struct start_update
    {
    };

    /** One parsed answer of the device: a DFU_RESPONSE or RESPONSE tree. */
    struct dfu_response
    {
        juce::ValueTree& tree;
    };

    struct child_removed
    {
        juce::ValueTree& parent;
        juce::ValueTree& child;
    };

    /** The state the machine is in has waited longer than it may. */
    struct timeout
    {
    };

    /** A write with response that the device refused or that could not be made. */
    struct write_failed
    {
    };

    /** The link to the device being updated ended (its node left the adapter tree). */
    struct link_lost
    {
    };

    /** The transfer could not learn whether the device took the image: find out from the device. */
    struct start_check
    {
    };

    /** The firmware version the device reported. */
    struct version_read
    {
        Zerra::Version version;
    };
} // namespace events
} // namespace fsm
