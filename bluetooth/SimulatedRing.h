#pragma once

#include "bluetooth/SimulatedPeripheral.h"
#include "common/zerra/DeferredLog.h"
#include "common/zerra/FrameReceiver.h"
#include "common/zerra/Messages.h"

#include <cstdint>
#include <deque>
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

    It answers the requests in the order they arrived, as a ring does over one link: an answer held
    back (slow, or a read held until the test releases it) holds back every answer after it. A message
    whose header gives another payload length than the bytes that arrived (a frame that lost a chunk
    on the way) is ignored.

    Faults on demand: old firmware, 0 or 12 stored presets, a malformed answer, answers lost or sent
    twice, writes refused (SimulatedPeripheral::writesToFail) or never answered (writesUnanswered), a
    disconnection when a given request arrives, slow answers, and reads of stored presets that stop
    being answered, or are answered only when the test releases them. Message thread only. */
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
    std::map<std::uint8_t, int> answersToDouble;   // the next n answers to a request id are sent twice
    int ignoredMessages = 0;                       // messages taken apart whose length did not hold
    std::map<std::uint8_t, Bytes> malformedAnswer; // the next answer to a request id has this payload
    std::optional<std::uint8_t> disconnectOn;      // the ring goes out of range when this request arrives
    int answerDelayMs = 0;                         // answers leave this long after their request (and
                                                   // never before an answer to an earlier request)
    int lateReads = 0, lateReadMs = 0;             // the next n answers to stored-preset reads leave this
                                                   // much later (and hold back every answer after them)
    int fetchAnswersLeft = -1;                     // stored-preset reads still answered, then none (-1: all)
    bool holdReadsNotAnswered = false;             // those reads are answered late: held until released

    /** The records the ring starts with, written from the message tables. */
    static Bytes cannedSettings (const juce::String& name);
    static Bytes cannedOutputModule();
    /** Stored preset n: name "Stored n", MIDI channel n, one tilt movement routed to output 16. */
    static Bytes cannedPreset (int n);
    void setStoredPresetCount (int count);

    /** Lets the held answers to reads of that position go, each with the preset the ring held there
        when the read came (holdReadsNotAnswered), and with them the answers queued behind them up to
        the next answer still held; returns how many reads were released. */
    int releaseHeldReads (int index);
    int countHeldReads (int index) const;
    /** Answers queued and not sent yet (held or slow). */
    int countQueuedAnswers() const noexcept { return (int) outgoing.size(); }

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
    /** One answer on its way: it leaves once ready and every answer before it has left. */
    struct Outgoing
    {
        Zerra::OutgoingMessage message;
        bool ready = false;
        int heldRead = -1; // a read held until released: its position
        std::unique_ptr<TimerSource::Timer> timer;
    };

    void handle (gsl::span<const std::byte> message);
    void answer (std::uint8_t id, gsl::span<const std::byte> payload, int heldRead = -1, int extraDelayMs = 0);
    void queueAnswer (Zerra::OutgoingMessage message, int heldRead, int delayMs);
    /** Sends the answers at the front of the queue that are ready. */
    void sendReady();
    void answerPresetUpdate (gsl::span<const std::byte> payload);
    void streamMotion();

    Zerra::DeferredLog log;
    Zerra::FrameReceiver receiver;
    std::deque<std::unique_ptr<Outgoing>> outgoing;  // answers not sent yet, in the order of their requests
    std::vector<std::unique_ptr<Outgoing>> spent;    // sent from inside their own timer: dropped later
    std::unique_ptr<TimerSource::Timer> motionTimer;
    int motionPeriodMs = 20;
    bool worn = false; // streams motion whenever connected
    double motionTimeMs = 0.0;
};
