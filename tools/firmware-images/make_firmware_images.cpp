// Writes test firmware files into a folder: zerra.dat and zerra.bin (ring, 1.7.2), quintor.dat and
// quintor.bin (output module, 1.2.0), of the sizes of the devices' own files. They update only the
// simulated devices; build with -DTESSEL_FIRMWARE_DIR=<folder of real files> to carry real ones.

#include "common/firmware/TestFirmware.h"

#include <iostream>

int main (int argc, char* argv[])
{
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "."));

    if (! folder.createDirectory())
    {
        std::cerr << "Cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    const auto write = [&] (const char* name, const juce::MemoryBlock& bytes)
    {
        if (! folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize()))
        {
            std::cerr << "Cannot write " << name << "\n";
            return false;
        }
        return true;
    };

    const auto ring = TestFirmware::ring();
    const auto module = TestFirmware::outputModule();

    return write ("zerra.dat", ring.initPacket) && write ("zerra.bin", ring.image) && write ("quintor.dat", module.initPacket)
                   && write ("quintor.bin", module.image)
               ? 0
               : 1;
}
