#pragma once

#include "bluetooth/SimulatedPeripheral.h"
#include "bluetooth/TimerSource.h"
#include "common/zerra/DeferredLog.h"
#include "common/zerra/FrameReceiver.h"

#include <juce_core/juce_core.h>

#include <gsl/span>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class SimulatedBleBackend;

/** The bootloader side of a device's firmware update over the DFU service: Set PRN, Select, Create,
    packets, Calculate Checksum and Execute on the control point and packet characteristics, with
    receipt notifications, CRC-32 checksums, objects kept across a lost link (so a transfer resumes)
    and verification of the whole image against the init packet when its last object is executed.

    The answers are written here byte by byte from the protocol's tables (0x60, the request's opcode,
    the result, then little-endian fields), independently of the application's own parser.

    Test init packets are 142 bytes: "TSLI", the device kind (1 ring, 2 output module), the version
    (major, minor, patch), the image size and the image's CRC-32 (both little-endian), then filler. An
    init packet that is not of that form, or for another kind of device, is refused on Execute with
    extended error 0x04 (invalid init command).

    Faults on demand make the device misbehave once or always, as each field says. */
class DfuBootloaderCore
{
public:
    enum class Kind : std::uint8_t
    {
        ring = 1,
        outputModule = 2
    };

    struct Faults
    {
        int corruptDataObject = -1;       // a byte of data object k arrives flipped, the first time it is sent
        int dropPacket = -1;              // image packet n (counted from 0) is lost, once
        bool corruptInitPacket = false;   // a byte of the init packet arrives flipped, the first time
        bool failVerification = false;    // the complete image fails its verification (extended error 0x0C)
        int errorOpcode = 0;              // requests with this opcode are answered with errorResult ...
        int errorResult = 0;              // ... (0x0B: extended error errorExtended)
        int errorExtended = 0;
        int wrongOpcodeFor = 0;           // requests with this opcode are answered under another opcode
        bool zeroObjectSize = false;      // Select of a data object reports a maximum size of 0
        int dropLinkAfterImageBytes = -1; // the link drops once, when this many image bytes have arrived
    };

    explicit DfuBootloaderCore (Kind kind);

    Kind getKind() const noexcept { return kind; }

    /** A write to the control point or the packet characteristic. */
    void written (const juce::Uuid& characteristic, gsl::span<const std::byte> bytes);

    /** Called with each control-point notification (the answer bytes). */
    std::function<void (std::vector<std::byte>)> notify;
    /** Called once the image is verified and activated. */
    std::function<void()> activated;
    /** Called when a fault asks the link to drop. */
    std::function<void()> dropLink;

    Faults faults;
    int commandObjectSize = 512;
    int dataObjectSize = 4096;

    /** The image bytes received so far (executed objects and the current partial object). */
    const std::vector<std::byte>& getReceivedImage() const noexcept { return image; }
    const std::vector<std::byte>& getInitPacket() const noexcept { return command; }
    /** The image installed by the last successful update. */
    const std::vector<std::byte>& getInstalledImage() const noexcept { return installed; }
    std::uint8_t installedVersion[3] {};
    int packetsReceived = 0, objectsExecuted = 0;

    static const juce::Uuid controlPoint, packet;

private:
    void request (gsl::span<const std::byte> bytes);
    void packetArrived (gsl::span<const std::byte> bytes);
    void answer (std::uint8_t opcode, std::uint8_t result, std::initializer_list<std::uint32_t> words = {}, int extended = -1);
    std::uint32_t crcOf (const std::vector<std::byte>& data, std::size_t n) const;
    void execute (std::uint8_t opcode);

    const Kind kind;
    std::uint32_t prn = 0;
    int packetsSincePrn = 0;
    std::uint8_t currentType = 0;    // the object type last created (0: none)
    std::size_t commandExpected = 0;
    std::vector<std::byte> command;  // the command object as received
    std::vector<std::byte> acceptedCommand; // the init packet last executed
    bool commandValid = false;
    std::vector<std::byte> image;    // executed objects, then the current object's bytes
    std::size_t executedBytes = 0;   // image bytes in executed objects
    std::size_t objectEnd = 0;       // end of the current data object in the image
    std::vector<std::byte> installed;
    bool initCorrupted = false, linkDropped = false, packetDropped = false;
    std::vector<int> corruptedObjects;
    int imagePackets = 0;
};

/** A device that updates over the DFU service, living in SimulatedBleBackend as two peripherals: its
    application face (a ring or an output module, offering the ring's data service and the DFU service
    with the buttonless characteristic) and its bootloader face (advertising a bootloader name under
    another address, offering the control point and packet characteristics). The application face of
    a ring answers the device information request (Api::Query 0x03) on the ring data characteristic
    with its version, as a ring does, unless tellsVersion is false; other ring messages it ignores.

    Writing 01 to the buttonless characteristic, after subscribing to its indications, makes the
    application answer 20 01 01, end the link and restart in its bootloader after restartDelayMs. When
    the bootloader has verified a new image it ends its link once its answer has left (an answer the
    link holds back leaves first) and the application comes back with the new version. Every delay
    runs on the backend's timers: a test's hand-moved clock, or the message thread's. Message thread
    only. */
class SimulatedDfuTarget
{
public:
    static constexpr auto dfuService = "0000fe59-0000-1000-8000-00805f9b34fb";
    static constexpr auto buttonless = "8ec90003-f315-4f60-9fb8-838830daea50";
    static constexpr auto controlPoint = "8ec90001-f315-4f60-9fb8-838830daea50";
    static constexpr auto packet = "8ec90002-f315-4f60-9fb8-838830daea50";
    static constexpr auto ringDataService = "65e9296c-8dfb-11ea-bc55-0242ac130003";
    static constexpr auto ringDataCharacteristic = "65e92bb0-8dfb-11ea-bc55-0242ac130003";

    class Application;
    class Bootloader;

    /** A device numbered n: application address 5a455252-4400-4000-8000-0000000000nn named "Zerra n"
        (ring) or "Quintor n" (output module), bootloader address 5a455252-4c00-4000-8000-0000000000nn
        named "Kerrath Update" (ring) or "Pellinor Update" (output module). It starts in its bootloader
        when inBootloader is true. The faces are added to the backend, which owns them. */
    SimulatedDfuTarget (SimulatedBleBackend& backend, int number, DfuBootloaderCore::Kind kind, bool inBootloader = false);
    ~SimulatedDfuTarget();

    Application& application;
    Bootloader& bootloader;
    DfuBootloaderCore& core;

    std::uint8_t version[3] { 1, 0, 0 }; // the application's firmware version
    int restartDelayMs = 150;            // between leaving one face and advertising the other
    bool neverReturns = false;           // the bootloader never shows after the switch
    bool refuseSwitch = false;           // the enter-bootloader request is answered 20 01 04
    bool tellsVersion = true;            // a ring's application answers the device information request
    int versionRequests = 0;             // device information requests its application took
    int switchRequests = 0;

private:
    friend class Application;
    friend class Bootloader;

    /** The face that is connected ends its link, 20 ms after its last answer has left it, and after
        restartDelayMs the other one advertises. */
    void restartInto (bool bootloaderMode);
    void endLinkAndRestart (bool bootloaderMode);

    /** Runs the call after the delay on the backend's timers, unless this target or one of its faces
        is gone by then. */
    void callLater (int delayMs, std::function<void (SimulatedDfuTarget&)> call);

    /** A face goes (with its backend): the delayed calls, which reach both faces, end first. */
    void faceGone();

    // The backend's clock. It outlives the delayed calls: they are dropped when a face goes, and the
    // faces go with the backend.
    TimerSource& backendTimers;

    // Delayed calls, owned here so that none outlives the target, and dropped when a face goes.
    OneShotCalls pendingCalls;
    bool facesGone = false;

    // The faces live in the backend and may outlive this object: they reach it through here.
    std::shared_ptr<SimulatedDfuTarget*> self;
};

class SimulatedDfuTarget::Application final : public SimulatedPeripheral
{
public:
    friend class SimulatedDfuTarget;
    Application (std::shared_ptr<SimulatedDfuTarget*> owner, juce::String address, juce::String advertisedName);
    ~Application() override;

protected:
    void written (const juce::Uuid& characteristic, gsl::span<const std::byte> bytes) override;

private:
    /** A ring message taken from the frames written to the ring data characteristic. */
    void ringMessage (gsl::span<const std::byte> message);

    std::shared_ptr<SimulatedDfuTarget*> owner;
    Zerra::DeferredLog ringDataLog;
    Zerra::FrameReceiver ringFrames { ringDataLog, [this] (gsl::span<const std::byte> message) { ringMessage (message); } };
};

/** The bootloader face. Its control-point notifications (the core's answers, as the core wrote them)
    cross a radio link that can lose, hold back or double each one, as linkFaults decides. A held
    notification is delivered lateMs later, and every notification after it waits behind it: a later
    notification never overtakes an earlier one, as on a stalled link. What is still held when the
    link ends is lost with it. */
class SimulatedDfuTarget::Bootloader final : public SimulatedPeripheral
{
public:
    friend class SimulatedDfuTarget;
    Bootloader (std::shared_ptr<SimulatedDfuTarget*> owner, juce::String address, juce::String advertisedName, DfuBootloaderCore::Kind kind);
    ~Bootloader() override;

    DfuBootloaderCore core;

    /** What the link does with one control-point notification. */
    struct LinkFault
    {
        bool lost = false;    // never arrives
        int lateMs = 0;       // held this long on the backend's clock
        bool doubled = false; // arrives twice, one copy right after the other
    };

    /** One control-point notification as it leaves the device. */
    struct Notification
    {
        gsl::span<const std::byte> bytes;
        bool receipt = false;    // a packet receipt notification (sent unasked), not an answer to a request
        int dataObject = 0;      // data objects executed so far: the index of the object being sent
        int receiptInObject = 0; // for a receipt: its number since the object was last created, from 1
    };

    /** Decides each notification's fault; every notification arrives once and at once when empty. */
    std::function<LinkFault (const Notification&)> linkFaults;

    // Notifications lost, held back by a fault (not counting those that only waited behind one), doubled.
    int notificationsLost = 0, notificationsHeld = 0, notificationsDoubled = 0;

protected:
    void written (const juce::Uuid& characteristic, gsl::span<const std::byte> bytes) override;
    void connectionChanged (bool isNowConnected) override;

private:
    /** A notification of the core, on its way through the link. */
    void send (std::vector<std::byte> bytes);
    void release();
    /** Calls `call` once the link holds no notification back (at once when it holds none): when the
        last held one has left, or when the link ends and takes them with it. */
    void whenNothingHeld (std::function<void()> call);
    void nothingHeld();

    struct Held
    {
        std::vector<std::byte> bytes;
        std::int64_t dueMs = 0;
    };

    std::shared_ptr<SimulatedDfuTarget*> owner;
    bool writingPacket = false; // a notification made now is a receipt
    int receiptsInObject = 0;
    std::deque<Held> held;
    std::function<void()> onNothingHeld;
    std::int64_t linkMs = 0;                       // the link's clock, moved by linkClock
    std::unique_ptr<TimerSource::Timer> linkClock; // a 1 ms tick, from the first held notification on
};
