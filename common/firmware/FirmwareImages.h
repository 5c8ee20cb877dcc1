#pragma once

#include "common/firmware/FirmwareRecords.h"

#include <juce_core/juce_core.h>

#include <optional>

/** The firmware the application can install: per kind of device an init packet, an image and the
    version they install. */
struct FirmwareImage
{
    juce::MemoryBlock initPacket, image;
    Zerra::Version version;
};

struct FirmwareImages
{
    std::optional<FirmwareImage> ring, outputModule;

    const std::optional<FirmwareImage>& forKind (Dfu::DeviceKind kind) const
    {
        return kind == Dfu::DeviceKind::outputModule ? outputModule : ring;
    }

    /** The images built into the application (zerra.* and quintor.*, with TESSEL_FIRMWARE_DIR); none
        in a build without them, which then offers no update. */
    static FirmwareImages embedded();

    /** Test firmware for the simulated devices' bootloaders (their init packets are of the simulated
        bootloaders' test form, which a real device refuses), at the versions of the embedded files. */
    static FirmwareImages forSimulatedDevices();
};
