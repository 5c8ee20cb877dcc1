#include "common/firmware/FirmwareRecords.h"

#include <gtest/gtest.h>

TEST (FirmwareRecords, AVersionPacksMajorIntoTheLowByteThenMinorThenPatchWithTheTopByteZero)
{
    const struct
    {
        Zerra::Version version;
        std::uint32_t packed;
        const char* text;
    } cases[] = {
        { Dfu::ringImageVersion, 0x00020701u, "1.7.2" },
        { Dfu::moduleImageVersion, 0x00000201u, "1.2.0" },
        { { 0, 0, 0 }, 0x00000000u, "0.0.0" },
        { { 255, 254, 253 }, 0x00fdfeffu, "255.254.253" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (Dfu::pack (c.version), c.packed) << c.text;
        EXPECT_EQ (Dfu::toText (c.version), c.text);
    }

    static_assert (Dfu::pack ({ 1, 7, 2 }) == 0x00020701u);
}

TEST (FirmwareRecords, BootloaderNamesAreMatchedExactlyWithTheirLetterCase)
{
    using Kind = Dfu::DeviceKind;
    const struct
    {
        const char* name;
        std::optional<Kind> kind;
    } cases[] = {
        { "Kerrath Update", Kind::ring },
        { "DfuTarg", Kind::ring },
        { "Pellinor Update", Kind::outputModule },
        { "dfutarg", std::nullopt },
        { "DFUTARG", std::nullopt },
        { "DfuTarG", std::nullopt },
        { "kerrath update", std::nullopt },
        { "Pellinor update", std::nullopt },
        { "DfuTarg ", std::nullopt },
        { " Kerrath Update", std::nullopt },
        { "Kerrath", std::nullopt },
        { "Zerra", std::nullopt },
        { "", std::nullopt },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (Dfu::kindOfBootloaderName (c.name), c.kind) << '"' << c.name << '"';
        EXPECT_EQ (Dfu::isBootloaderName (c.name), c.kind.has_value()) << '"' << c.name << '"';
    }
}
