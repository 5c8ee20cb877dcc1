#pragma once

#include "bluetooth/SimulatedPeripheral.h"
#include "common/zerra/DeferredLog.h"
#include "common/zerra/FrameReceiver.h"
#include "common/zerra/Messages.h"

#include <cstdint>
#include <vector>

/** A simulated ring: advertises the ring's data service and the BLE-MIDI service, takes ring frames
    written to the data characteristic apart with the real frame receiver, answers the ring messages
    as a ring does, and frames its answers, motion and button messages into notifications of at most
    the maximum write length. Writes to the BLE-MIDI characteristic are kept, not interpreted. */
class SimulatedRing : public SimulatedPeripheral
{
public:
    static constexpr auto dataService = "65e9296c-8dfb-11ea-bc55-0242ac130003";
    static constexpr auto dataCharacteristic = "65e92bb0-8dfb-11ea-bc55-0242ac130003";
    static constexpr auto midiService = "03b80e5a-ede8-4b33-a751-6ce34ec4c700";
    static constexpr auto midiCharacteristic = "7772e5db-3868-4112-a1a9-f2669d106bf3";

    /** A ring numbered n (1, 2, ...) gets the address 5a455252-4100-4000-8000-0000000000nn, the
        name "Zerra n" and the MAC address D0:5A:00:00:00:nn. */
    explicit SimulatedRing (int number);

    // What the ring holds and reports.
    Zerra::Version firmware { 1, 7, 2 };
    std::array<std::uint8_t, 6> mac {};
    juce::String serialNumber;
    float batteryLevel = 0.87f;
    std::uint8_t deviceMode = (std::uint8_t) Zerra::DeviceMode::standalone;
    Zerra::RingSettings settings;
    Zerra::quintor outputModule {};
    std::vector<Zerra::action::Standalone> storedPresets;

    // What the ring received.
    std::vector<std::uint8_t> receivedIds;          // ids of the messages taken, in order
    std::vector<std::byte> lastSlotPush;            // payload of the last 0x65
    int identifyCount = 0, recenterCount = 0;
    std::vector<std::vector<std::byte>> midiWrites; // values written to the BLE-MIDI characteristic

    /** Sends a motion message (0x78) of eight pairs. */
    void sendMotion (const std::array<Zerra::SimplePair, 8>& pairs);
    /** Sends a button message: next preset (0x7a), previous preset (0x7b) or active toggle (0x79). */
    void pressButton (Zerra::Query::Id id);
    /** Frames a message and notifies it in chunks; false when nobody is subscribed. */
    bool send (const Zerra::OutgoingMessage& message);

protected:
    void written (const juce::Uuid& characteristic, gsl::span<const std::byte> bytes) override;
    void connectionChanged (bool isNowConnected) override;

private:
    void handle (gsl::span<const std::byte> message);
    void answer (std::uint8_t id, gsl::span<const std::byte> payload);
    void answerPresetUpdate (gsl::span<const std::byte> payload);

    Zerra::DeferredLog log;
    Zerra::FrameReceiver receiver;
};
