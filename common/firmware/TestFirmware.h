#pragma once

#include <juce_core/juce_core.h>

#include <zlib.h>

#include <cstdint>

/** Test firmware: an image of pseudo-random bytes and its 142-byte init packet, the same for the same
    arguments. The init packet reads "TSLI", the device kind (1 ring, 2 output module), the version
    (major, minor, patch), the image size and the image's CRC-32 (little-endian), then filler bytes.
    These files stand in for the devices' own firmware builds, which are not part of this project. */
namespace TestFirmware
{
struct Files
{
    juce::MemoryBlock initPacket, image;
};

inline constexpr std::size_t initPacketSize = 142;
inline constexpr std::size_t ringImageSize = 176256;
inline constexpr std::size_t moduleImageSize = 66720;

inline Files make (int kind, std::size_t imageSize, std::uint8_t major, std::uint8_t minor, std::uint8_t patch)
{
    Files files;
    files.image.setSize (imageSize);
    auto* image = static_cast<std::uint8_t*> (files.image.getData());
    std::uint32_t state = 0x9e3779b9u * (std::uint32_t) (kind + 1);

    for (std::size_t i = 0; i < imageSize; ++i)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        image[i] = (std::uint8_t) state;
    }

    const auto crc = (std::uint32_t) crc32 (crc32 (0L, Z_NULL, 0), image, (uInt) imageSize);

    files.initPacket.setSize (initPacketSize, true);
    auto* init = static_cast<std::uint8_t*> (files.initPacket.getData());
    init[0] = 'T';
    init[1] = 'S';
    init[2] = 'L';
    init[3] = 'I';
    init[4] = (std::uint8_t) kind;
    init[5] = major;
    init[6] = minor;
    init[7] = patch;

    for (int i = 0; i < 4; ++i)
    {
        init[8 + i] = (std::uint8_t) (imageSize >> (8 * i));
        init[12 + i] = (std::uint8_t) (crc >> (8 * i));
    }

    for (std::size_t i = 16; i < initPacketSize; ++i)
        init[i] = (std::uint8_t) (i * 7);

    return files;
}

/** The ring's test firmware (1.7.2) and the output module's (1.2.0), of the embedded files' sizes. */
inline Files ring() { return make (1, ringImageSize, 1, 7, 2); }
inline Files outputModule() { return make (2, moduleImageSize, 1, 2, 0); }
} // namespace TestFirmware
