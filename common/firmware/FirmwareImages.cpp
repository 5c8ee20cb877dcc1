#include "common/firmware/FirmwareImages.h"

#include "common/firmware/TestFirmware.h"

#if TESSEL_HAVE_FIRMWARE_IMAGES
#include "BinaryData.h"
#endif

FirmwareImages FirmwareImages::embedded()
{
    FirmwareImages images;

#if TESSEL_HAVE_FIRMWARE_IMAGES
    images.ring = FirmwareImage { juce::MemoryBlock (BinaryData::zerra_dat, BinaryData::zerra_datSize),
                                  juce::MemoryBlock (BinaryData::zerra_bin, BinaryData::zerra_binSize), Dfu::ringImageVersion };
    images.outputModule = FirmwareImage { juce::MemoryBlock (BinaryData::quintor_dat, BinaryData::quintor_datSize),
                                          juce::MemoryBlock (BinaryData::quintor_bin, BinaryData::quintor_binSize), Dfu::moduleImageVersion };
#endif

    return images;
}

FirmwareImages FirmwareImages::forSimulatedDevices()
{
    const auto ring = TestFirmware::make (1, TestFirmware::ringImageSize, Dfu::ringImageVersion.major, Dfu::ringImageVersion.minor,
                                          Dfu::ringImageVersion.patch);
    const auto module = TestFirmware::make (2, TestFirmware::moduleImageSize, Dfu::moduleImageVersion.major,
                                            Dfu::moduleImageVersion.minor, Dfu::moduleImageVersion.patch);
    FirmwareImages images;
    images.ring = FirmwareImage { ring.initPacket, ring.image, Dfu::ringImageVersion };
    images.outputModule = FirmwareImage { module.initPacket, module.image, Dfu::moduleImageVersion };
    return images;
}
