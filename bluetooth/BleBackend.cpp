#include "bluetooth/BleBackend.h"

#include "bluetooth/SimulatedBleBackend.h"

#if TESSEL_HAVE_BLUEZ
 #include "bluetooth/BlueZBleBackend.h"
#endif
#include "bluetooth/SimulatedRing.h"
#include "bluetooth/SimulatedUpdatableRing.h"
#include "platform/Logging.h"

std::unique_ptr<BleBackend> BleBackend::createDefault()
{
    auto backend = std::make_unique<SimulatedBleBackend>();
    const auto setting = juce::SystemStats::getEnvironmentVariable ("TESSEL_SIMULATED_RINGS", {});
    const auto rings = setting.getIntValue();

    // Set at all (also to 0: a simulated adapter without rings, as the view tests use), the variable
    // replaces the system's Bluetooth service.
    if (setting.trim().isNotEmpty())
    {
        Logging::logMessage ("Bluetooth: simulating {} ring(s)", rings);

        // Words after the count, separated by commas: "off" switches the simulated adapter off, as a
        // person switches off the computer's Bluetooth; "old" gives the first ring firmware older than
        // the connection takes, and the bootloader to update it in.
        auto options = juce::StringArray::fromTokens (setting.fromFirstOccurrenceOf (",", false, false), ",", {});
        options.trim();

        for (int number = 1; number <= juce::jmin (rings, 16); ++number)
        {
            if (number == 1 && options.contains ("old"))
            {
                auto& ring = SimulatedUpdatableRing::addTo (*backend, number);
                ring.firmware = { 1, 6, 0 };
                ring.startMotion();
                continue;
            }

            backend->add (std::make_unique<SimulatedRing> (number)).startMotion(); // worn rings move
        }

        if (options.contains ("off"))
            backend->setPower (Power::off);

        return backend;
    }

#if TESSEL_HAVE_BLUEZ
    if (auto bluez = BlueZBleBackend::create())
        return bluez;
#endif

    // Without the system's Bluetooth service the adapter reports itself unsupported.
    backend->setPower (Power::other);
    return backend;
}
