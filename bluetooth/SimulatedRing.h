#pragma once

#include "bluetooth/SimulatedPeripheral.h"
#include "common/zerra/DeferredLog.h"
#include "common/zerra/FrameReceiver.h"
#include "common/zerra/Messages.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

/** A simulated ring: advertises the ring's data service and the BLE-MIDI service (or one of them),
    takes ring frames written to the data characteristic apart, answers the ring messages as a ring
    does, and frames its answers, motion and button messages into notifications of at most the
    maximum write length.

    It keeps what a ring keeps as the bytes that travel: its settings record, its output-module
    record and a stored bank of up to 12 presets. Its own answers are written byte by byte from the
    ring's message tables (cannedSettings, cannedOutputModule, cannedPreset), never by the
    application's record code, so that a fault shared by both sides shows. Writes are kept as they
    came and read back as they were written.

    Faults on demand: old firmware, 0 or 12 stored presets, a malformed answer, answers lost, writes
    refused (SimulatedPeripheral::writesToFail), a disconnection when a given request arrives, slow
    answers, and reads of stored presets that stop being answered, or are answered only when the test
    releases them. Message thread only. */
class SimulatedRing : public SimulatedPeripheral
{
public:
    static constexpr auto dataService = "65e9296c-8dfb-11ea-bc55-0242ac130003";
    static constexpr auto dataCharacteristic = "65e92bb0-8dfb-11ea-bc55-0242ac130003";
    static constexpr auto midiService = "03b80e5a-ede8-4b33-a751-6ce34ec4c700";
    static constexpr auto midiCharacteristic = "7772e5db-3868-4112-a1a9-f2669d106bf3";
    static constexpr std::size_t maxStoredPresets = 12;

    /** Which services the device offers. */
    enum class Offer
    {
        both,
        ringDataOnly,
        midiOnly
    };

    /** A ring numbered n (1, 2, ...) gets the address 5a455252-4100-4000-8000-0000000000nn, the
        name "Zerra n", the MAC address D0:5A:00:00:00:nn and two stored presets. */
    explicit SimulatedRing (int number, Offer offer = Offer::both);
    ~SimulatedRing() override;

    using Bytes = std::vector<std::byte>;

    // What the ring holds and reports.
    Zerra::Version firmware { 1, 7, 2 };
    std::array<std::uint8_t, 6> mac {};
    juce::String serialNumber;
    float batteryLevel = 87.6f; // percent, as the ring reports it
    std::uint8_t deviceMode = 0x64;
    Bytes settingsRecord;             // the answer to 0x72; a 0x71 replaces it
    Bytes outputModuleRecord;         // the answer to 0x76; a 0x75 replaces it
    std::vector<Bytes> storedPresets; // each stored preset as it travels: 40 header bytes, packed slots

    // What the ring received.
    std::vector<std::uint8_t> receivedIds;          // ids of the messages taken, in order
    Bytes lastSlotPush;                             // payload of the last 0x65
    int identifyCount = 0, recenterCount = 0;
    std::vector<Bytes> midiWrites;                  // values written to the BLE-MIDI characteristic
    int settingsWrites = 0, outputModuleWrites = 0; // 0x71 and 0x75 taken
    std::vector<std::array<std::uint8_t, 3>> presetRequests; // {type, index, to} of every 0x7e taken

    // Faults.
    std::map<std::uint8_t, int> answersToDrop;     // the next n answers to a request id are lost
    std::map<std::uint8_t, Bytes> malformedAnswer; // the next answer to a request id has this payload
    std::optional<std::uint8_t> disconnectOn;      // the ring goes out of range when this request arrives
    int answerDelayMs = 0;                         // answers leave this long after their request
    int fetchAnswersLeft = -1;                     // stored-preset reads still answered, then none (-1: all)
    bool holdReadsNotAnswered = false;             // those reads are answered late: held until released

    /** The records the ring starts with, written from the message tables. */
    static Bytes cannedSettings (const juce::String& name);
    static Bytes cannedOutputModule();
    /** Stored preset n: name "Stored n", MIDI channel n, one tilt movement routed to output 16. */
    static Bytes cannedPreset (int n);
    void setStoredPresetCount (int count);

    /** Sends the held answers to reads of that position, oldest first, each with the preset the ring
        held there when the read came (holdReadsNotAnswered); returns how many went. */
    int releaseHeldReads (int index);
    int countHeldReads (int index) const;

    /** Sends a motion message (0x78) of eight pairs. */
    void sendMotion (const std::array<Zerra::SimplePair, 8>& pairs);
    /** Streams motion every periodMs: a slow sine on each movement slot of the last slot push (slot
        ids 16, 17 and 18 before any push); a disconnection pauses it until the ring is connected
        again. */
    void startMotion (int periodMs = 20);
    void stopMotion();
    /** Sends a button message: next preset (0x7a), previous preset (0x7b) or active toggle (0x79). */
    void pressButton (Zerra::Query::Id id);
    /** Notifies one BLE-MIDI packet on the MIDI characteristic. */
    bool sendMidiPacket (gsl::span<const std::byte> packet);
    /** Frames a message and notifies it in chunks; false when nobody is subscribed. */
    bool send (const Zerra::OutgoingMessage& message);

protected:
    /** A ring that offers further services after the ones of its offer. */
    SimulatedRing (int number, Offer offer, std::vector<Service> moreServices);

    void written (const juce::Uuid& characteristic, gsl::span<const std::byte> bytes) override;
    void connectionChanged (bool isNowConnected) override;

private:
    void handle (gsl::span<const std::byte> message);
    void answer (std::uint8_t id, gsl::span<const std::byte> payload);
    void answerPresetUpdate (gsl::span<const std::byte> payload);
    void streamMotion();

    Zerra::DeferredLog log;
    Zerra::FrameReceiver receiver;
    std::vector<std::unique_ptr<TimerSource::Timer>> delayed; // answers waiting for answerDelayMs
    std::vector<std::pair<int, Bytes>> heldReads;              // position read, and the answer's payload
    std::unique_ptr<TimerSource::Timer> motionTimer;
    int motionPeriodMs = 20;
    bool worn = false; // streams motion whenever connected
    double motionTimeMs = 0.0;
};
