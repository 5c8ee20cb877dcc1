#include "bluetooth/BleBackend.h"

#include "bluetooth/SimulatedBleBackend.h"
#include "bluetooth/SimulatedRing.h"
#include "vocabulary/Logging.h"

std::unique_ptr<BleBackend> BleBackend::createDefault()
{
    auto backend = std::make_unique<SimulatedBleBackend>();
    const auto rings = juce::SystemStats::getEnvironmentVariable ("TESSEL_SIMULATED_RINGS", {}).getIntValue();

    if (rings > 0)
    {
        Logging::logMessage ("Bluetooth: simulating {} ring(s)", rings);

        for (int number = 1; number <= juce::jmin (rings, 16); ++number)
            backend->add (std::make_unique<SimulatedRing> (number));

        return backend;
    }

    // No system Bluetooth service is bound in this build: the adapter reports itself unsupported.
    backend->setPower (Power::other);
    return backend;
}
