#pragma once

#include "bluetooth/SimulatedDfuTarget.h"
#include "bluetooth/SimulatedRing.h"

#include <functional>
#include <memory>

class SimulatedBleBackend;

/** A simulated ring whose firmware can be updated as a ring's is: besides the ring's services it
    offers the DFU service with the buttonless characteristic, and it has a bootloader face living in
    the same backend ("Kerrath Update", address 5a455252-4200-4000-8000-0000000000nn for ring n) with
    the control point and packet characteristics of a DfuBootloaderCore.

    Writing 01 to the buttonless characteristic, after subscribing to its indications, is answered
    20 01 01; the ring ends its link and after restartDelayMs its bootloader face advertises. Once the
    bootloader has verified and activated an image it ends its link, and after restartDelayMs the ring
    advertises again under its own address, reporting the installed version in its device information.
    Message thread only. */
class SimulatedUpdatableRing final : public SimulatedRing
{
public:
    class Bootloader;

    /** Adds ring n and its bootloader face (not advertising) to the backend, which owns both. */
    static SimulatedUpdatableRing& addTo (SimulatedBleBackend& backend, int number);

    ~SimulatedUpdatableRing() override;

    Bootloader& bootloader;
    DfuBootloaderCore& core;
    int restartDelayMs = 150; // between leaving one face and advertising the other
    int switchRequests = 0;   // enter-bootloader requests taken

protected:
    void written (const juce::Uuid& characteristic, gsl::span<const std::byte> bytes) override;

private:
    SimulatedUpdatableRing (int number, Bootloader& bootloaderFace);

    /** The face that is connected ends its link, and after restartDelayMs the other one advertises. */
    void restartInto (bool bootloaderMode);
    /** Runs the call after the delay on the backend's clock, unless this ring is gone by then. */
    void later (int delayMs, std::function<void()> call);

    OneShotCalls pendingCalls; // dropped with the ring

    // The bootloader face may outlive this ring in the backend: its activation reaches the ring
    // through here.
    std::shared_ptr<SimulatedUpdatableRing*> self;
};

class SimulatedUpdatableRing::Bootloader final : public SimulatedPeripheral
{
public:
    explicit Bootloader (int number);

    DfuBootloaderCore core { DfuBootloaderCore::Kind::ring };

protected:
    void written (const juce::Uuid& characteristic, gsl::span<const std::byte> bytes) override;
};
