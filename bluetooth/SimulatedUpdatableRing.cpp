#include "bluetooth/SimulatedUpdatableRing.h"

#include "bluetooth/SimulatedBleBackend.h"

SimulatedUpdatableRing& SimulatedUpdatableRing::addTo (SimulatedBleBackend& backend, int number)
{
    auto& bootloader = backend.add (std::make_unique<Bootloader> (number));
    bootloader.advertising = false;
    return backend.add (std::unique_ptr<SimulatedUpdatableRing> (new SimulatedUpdatableRing (number, bootloader)));
}

SimulatedUpdatableRing::SimulatedUpdatableRing (int number, Bootloader& bootloaderFace)
    : SimulatedRing (number, Offer::both,
                     { { juce::Uuid (SimulatedDfuTarget::dfuService), { { juce::Uuid (SimulatedDfuTarget::buttonless), true, false, true } } } })
    , bootloader (bootloaderFace)
    , core (bootloaderFace.core)
    , self (std::make_shared<SimulatedUpdatableRing*> (this))
{
    core.activated = [weak = std::weak_ptr<SimulatedUpdatableRing*> (self)]
    {
        if (auto ring = weak.lock(); ring != nullptr && *ring != nullptr)
        {
            auto& r = **ring;
            r.firmware = { r.core.installedVersion[0], r.core.installedVersion[1], r.core.installedVersion[2] };
            r.restartInto (false);
        }
    };
}

SimulatedUpdatableRing::~SimulatedUpdatableRing()
{
    *self = nullptr;
}

void SimulatedUpdatableRing::written (const juce::Uuid& characteristic, gsl::span<const std::byte> bytes)
{
    if (characteristic != juce::Uuid (SimulatedDfuTarget::buttonless))
    {
        SimulatedRing::written (characteristic, bytes);
        return;
    }

    if (bytes.size() != 1 || bytes[0] != std::byte { 0x01 })
        return;

    ++switchRequests;
    const std::byte accepted[] { std::byte { 0x20 }, std::byte { 0x01 }, std::byte { 0x01 } };
    notify (juce::Uuid (SimulatedDfuTarget::buttonless), accepted);
    restartInto (true);
}

void SimulatedUpdatableRing::later (int delayMs, std::function<void()> call)
{
    pendingCalls.callAfter (*getTimers(), delayMs, std::move (call));
}

void SimulatedUpdatableRing::restartInto (bool bootloaderMode)
{
    SimulatedPeripheral& leaving = bootloaderMode ? (SimulatedPeripheral&) *this : (SimulatedPeripheral&) bootloader;
    SimulatedPeripheral& arriving = bootloaderMode ? (SimulatedPeripheral&) bootloader : (SimulatedPeripheral&) *this;
    leaving.advertising = false;

    // The device ends its link once its last answer is on its way, then restarts.
    later (20, [this, &leaving, &arriving]
           {
               leaving.disconnectFromCentral (false);
               later (restartDelayMs, [&arriving] { arriving.advertising = true; });
           });
}

//==============================================================================
SimulatedUpdatableRing::Bootloader::Bootloader (int number)
    : SimulatedPeripheral ("5a455252-4200-4000-8000-" + juce::String::toHexString (number).paddedLeft ('0', 12), "Kerrath Update",
                           { { juce::Uuid (SimulatedDfuTarget::dfuService),
                               { { juce::Uuid (SimulatedDfuTarget::controlPoint), true, false, true },
                                 { juce::Uuid (SimulatedDfuTarget::packet), false, true, false } } } })
{
    core.notify = [this] (std::vector<std::byte> bytes) { notify (juce::Uuid (SimulatedDfuTarget::controlPoint), bytes); };
}

void SimulatedUpdatableRing::Bootloader::written (const juce::Uuid& characteristic, gsl::span<const std::byte> bytes)
{
    core.written (characteristic, bytes);
}
