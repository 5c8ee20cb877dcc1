#include "common/firmware/FirmwareImages.h"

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
