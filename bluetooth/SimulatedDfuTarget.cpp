#include "bluetooth/SimulatedDfuTarget.h"

#include "bluetooth/SimulatedBleBackend.h"
#include "common/zerra/FramePacking.h"

#include <juce_events/juce_events.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
std::uint8_t byteAt (gsl::span<const std::byte> bytes, std::size_t index)
{
    return index < bytes.size() ? std::to_integer<std::uint8_t> (bytes[index]) : 0;
}

std::uint32_t wordAt (gsl::span<const std::byte> bytes, std::size_t index)
{
    return (std::uint32_t) byteAt (bytes, index) | ((std::uint32_t) byteAt (bytes, index + 1) << 8)
           | ((std::uint32_t) byteAt (bytes, index + 2) << 16) | ((std::uint32_t) byteAt (bytes, index + 3) << 24);
}

// Result codes of the control point, and the one extended error the init packet check gives.
constexpr std::uint8_t success = 0x01, opcodeNotSupported = 0x02, invalidParameter = 0x03,
                       insufficientResources = 0x04, unsupportedType = 0x07, notPermitted = 0x08, extendedError = 0x0B;
constexpr std::uint8_t initCommandInvalid = 0x04, verificationFailed = 0x0C;
} // namespace

const juce::Uuid DfuBootloaderCore::controlPoint { SimulatedDfuTarget::controlPoint };
const juce::Uuid DfuBootloaderCore::packet { SimulatedDfuTarget::packet };

DfuBootloaderCore::DfuBootloaderCore (Kind kindOfDevice)
    : kind (kindOfDevice)
{
}

void DfuBootloaderCore::written (const juce::Uuid& characteristic, gsl::span<const std::byte> bytes)
{
    if (characteristic == controlPoint)
        request (bytes);
    else if (characteristic == packet)
        packetArrived (bytes);
}

std::uint32_t DfuBootloaderCore::crcOf (const std::vector<std::byte>& data, std::size_t n) const
{
    return (std::uint32_t) crc32 (crc32 (0L, Z_NULL, 0), reinterpret_cast<const Bytef*> (data.data()), (uInt) std::min (n, data.size()));
}

void DfuBootloaderCore::answer (std::uint8_t opcode, std::uint8_t result, std::initializer_list<std::uint32_t> words, int extended)
{
    if (faults.wrongOpcodeFor == opcode)
        opcode = opcode == 0x04 ? 0x01 : 0x04;

    std::vector<std::byte> bytes { std::byte { 0x60 }, std::byte { opcode }, std::byte { result } };

    if (extended >= 0)
        bytes.push_back (std::byte { (std::uint8_t) extended });

    for (auto word : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back (std::byte { (std::uint8_t) (word >> (8 * i)) });

    if (notify)
        notify (std::move (bytes));
}

void DfuBootloaderCore::request (gsl::span<const std::byte> bytes)
{
    const auto opcode = byteAt (bytes, 0);

    if (opcode != 0 && faults.errorOpcode == opcode)
    {
        answer (opcode, (std::uint8_t) faults.errorResult, {}, faults.errorResult == extendedError ? faults.errorExtended : -1);
        return;
    }

    switch (opcode)
    {
        case 0x02: // Set PRN: a little-endian count of up to four bytes
            prn = bytes.size() >= 5 ? wordAt (bytes, 1) : (std::uint32_t) byteAt (bytes, 1) | ((std::uint32_t) byteAt (bytes, 2) << 8);
            packetsSincePrn = 0;
            answer (0x02, success);
            return;

        case 0x06: // Select: the object type that later requests refer to
            if (byteAt (bytes, 1) == 0x01 || byteAt (bytes, 1) == 0x02)
                currentType = byteAt (bytes, 1);

            if (byteAt (bytes, 1) == 0x01)
                answer (0x06, success, { (std::uint32_t) commandObjectSize, (std::uint32_t) command.size(), crcOf (command, command.size()) });
            else if (byteAt (bytes, 1) == 0x02)
                answer (0x06, success, { faults.zeroObjectSize ? 0u : (std::uint32_t) dataObjectSize, (std::uint32_t) image.size(), crcOf (image, image.size()) });
            else
                answer (0x06, unsupportedType);
            return;

        case 0x01: // Create
        {
            if (bytes.size() < 6)
            {
                answer (0x01, invalidParameter);
                return;
            }

            const auto size = (std::size_t) wordAt (bytes, 2);

            if (byteAt (bytes, 1) == 0x01)
            {
                if (size == 0 || size > (std::size_t) commandObjectSize)
                    return answer (0x01, insufficientResources);

                command.clear();
                commandExpected = size;
                commandValid = false;
                currentType = 0x01;
            }
            else if (byteAt (bytes, 1) == 0x02)
            {
                if (! commandValid)
                    return answer (0x01, notPermitted);

                if (size == 0 || size > (std::size_t) dataObjectSize)
                    return answer (0x01, insufficientResources);

                image.resize (executedBytes); // a new object replaces an unfinished one
                objectEnd = executedBytes + size;
                currentType = 0x02;
            }
            else
            {
                return answer (0x01, unsupportedType);
            }

            packetsSincePrn = 0;
            answer (0x01, success);
            return;
        }

        case 0x03: // Calculate Checksum
            if (currentType == 0x01)
                answer (0x03, success, { (std::uint32_t) command.size(), crcOf (command, command.size()) });
            else
                answer (0x03, success, { (std::uint32_t) image.size(), crcOf (image, image.size()) });
            return;

        case 0x04:
            execute (opcode);
            return;

        default:
            answer (opcode, opcodeNotSupported);
            return;
    }
}

void DfuBootloaderCore::packetArrived (gsl::span<const std::byte> bytes)
{
    if (currentType == 0x01)
    {
        const auto room = commandExpected - std::min (commandExpected, command.size());
        const auto first = command.size();
        command.insert (command.end(), bytes.begin(), bytes.begin() + (std::ptrdiff_t) std::min (room, bytes.size()));

        if (faults.corruptInitPacket && ! initCorrupted && command.size() > first)
        {
            initCorrupted = true;
            command[first] ^= std::byte { 0x5a };
        }
    }
    else if (currentType == 0x02)
    {
        const auto index = imagePackets++;

        if (index == faults.dropPacket && ! packetDropped)
        {
            packetDropped = true; // lost on the air: the device never sees it
            return;
        }

        const auto first = image.size();
        const auto room = objectEnd - std::min (objectEnd, image.size());
        image.insert (image.end(), bytes.begin(), bytes.begin() + (std::ptrdiff_t) std::min (room, bytes.size()));
        ++packetsReceived;

        const auto object = (int) (executedBytes / (std::size_t) dataObjectSize);

        if (object == faults.corruptDataObject && first == executedBytes && image.size() > first
            && std::find (corruptedObjects.begin(), corruptedObjects.end(), object) == corruptedObjects.end())
        {
            corruptedObjects.push_back (object);
            image[first] ^= std::byte { 0xa5 };
        }

        if (faults.dropLinkAfterImageBytes >= 0 && ! linkDropped && image.size() >= (std::size_t) faults.dropLinkAfterImageBytes)
        {
            linkDropped = true;

            if (dropLink)
                dropLink();

            return;
        }
    }
    else
    {
        return;
    }

    if (prn > 0 && ++packetsSincePrn >= (int) prn)
    {
        packetsSincePrn = 0;

        if (currentType == 0x01)
            answer (0x03, success, { (std::uint32_t) command.size(), crcOf (command, command.size()) });
        else
            answer (0x03, success, { (std::uint32_t) image.size(), crcOf (image, image.size()) });
    }
}

void DfuBootloaderCore::execute (std::uint8_t opcode)
{
    if (currentType == 0x01)
    {
        if (command.size() != commandExpected)
            return answer (opcode, notPermitted);

        const bool wellFormed = command.size() == 142 && std::memcmp (command.data(), "TSLI", 4) == 0
                                && byteAt (command, 4) == (std::uint8_t) kind;

        if (! wellFormed)
            return answer (opcode, extendedError, {}, initCommandInvalid);

        commandValid = true;
        currentType = 0;

        // The same init packet again (a resumed update) keeps the image received so far.
        static_assert (sizeof (std::byte) == 1);
        if (acceptedCommand != command)
        {
            acceptedCommand = command;
            image.clear();
            executedBytes = 0;
            objectEnd = 0;
        }

        return answer (opcode, success);
    }

    if (currentType != 0x02 || image.size() != objectEnd)
        return answer (opcode, notPermitted);

    executedBytes = image.size();
    ++objectsExecuted;

    const auto declaredSize = (std::size_t) wordAt (acceptedCommand, 8);

    if (executedBytes < declaredSize)
        return answer (opcode, success);

    if (faults.failVerification || executedBytes != declaredSize || crcOf (image, image.size()) != wordAt (acceptedCommand, 12))
        return answer (opcode, extendedError, {}, verificationFailed);

    installed = image;
    installedVersion[0] = byteAt (acceptedCommand, 5);
    installedVersion[1] = byteAt (acceptedCommand, 6);
    installedVersion[2] = byteAt (acceptedCommand, 7);
    answer (opcode, success);

    image.clear();
    command.clear();
    acceptedCommand.clear();
    executedBytes = objectEnd = 0;
    commandValid = false;
    currentType = 0;

    if (activated)
        activated();
}

//==============================================================================
namespace
{
juce::String addressOf (int number, const char* face)
{
    return juce::String ("5a455252-") + face + "-4000-8000-0000000000" + juce::String::toHexString (number & 0xff).paddedLeft ('0', 2);
}
} // namespace

SimulatedDfuTarget::SimulatedDfuTarget (SimulatedBleBackend& backend, int number, DfuBootloaderCore::Kind kind, bool inBootloader)
    : application (backend.add (std::make_unique<Application> (
          std::make_shared<SimulatedDfuTarget*> (this), addressOf (number, "4400"),
          (kind == DfuBootloaderCore::Kind::ring ? "Zerra " : "Quintor ") + juce::String (number))))
    , bootloader (backend.add (std::make_unique<Bootloader> (
          nullptr, addressOf (number, "4c00"), kind == DfuBootloaderCore::Kind::ring ? "Kerrath Update" : "Pellinor Update", kind)))
    , core (bootloader.core)
    , backendTimers (backend.getTimers())
{
    self = application.owner;
    bootloader.owner = self;
    application.advertising = ! inBootloader;
    bootloader.advertising = inBootloader;

    core.dropLink = [weak = std::weak_ptr<SimulatedDfuTarget*> (self)]
    {
        if (auto target = weak.lock(); target != nullptr && *target != nullptr)
            (*target)->bootloader.disconnectFromCentral (true);
    };
    core.activated = [weak = std::weak_ptr<SimulatedDfuTarget*> (self)]
    {
        if (auto target = weak.lock(); target != nullptr && *target != nullptr)
        {
            auto& t = **target;
            std::copy (std::begin (t.core.installedVersion), std::end (t.core.installedVersion), std::begin (t.version));
            t.restartInto (false);
        }
    };
}

SimulatedDfuTarget::~SimulatedDfuTarget() { *self = nullptr; }

void SimulatedDfuTarget::callLater (int delayMs, std::function<void (SimulatedDfuTarget&)> call)
{
    if (! facesGone)
        pendingCalls.callAfter (backendTimers, delayMs, [this, call = std::move (call)] { call (*this); });
}

void SimulatedDfuTarget::faceGone()
{
    facesGone = true;
    pendingCalls.cancelAll();
}

void SimulatedDfuTarget::restartInto (bool bootloaderMode)
{
    SimulatedPeripheral& leaving = bootloaderMode ? (SimulatedPeripheral&) application : (SimulatedPeripheral&) bootloader;
    leaving.advertising = false;

    // The bootloader's last answer may still be held back on its link: the device waits until it has
    // left, as a device lets its radio send its last packet before it resets.
    if (bootloaderMode)
        endLinkAndRestart (bootloaderMode);
    else
        bootloader.whenNothingHeld ([weak = std::weak_ptr<SimulatedDfuTarget*> (self)]
                                    {
                                        if (auto target = weak.lock(); target != nullptr && *target != nullptr)
                                            (*target)->endLinkAndRestart (false);
                                    });
}

void SimulatedDfuTarget::endLinkAndRestart (bool bootloaderMode)
{
    // The device ends its link once its last answer is on its way, then restarts.
    callLater (20, [bootloaderMode] (SimulatedDfuTarget& target)
           {
               SimulatedPeripheral& from = bootloaderMode ? (SimulatedPeripheral&) target.application : (SimulatedPeripheral&) target.bootloader;
               from.disconnectFromCentral (false);

               target.callLater (target.restartDelayMs, [bootloaderMode] (SimulatedDfuTarget& restarted)
                      {
                          if (bootloaderMode && restarted.neverReturns)
                              return;

                          (bootloaderMode ? (SimulatedPeripheral&) restarted.bootloader : (SimulatedPeripheral&) restarted.application).advertising = true;
                      });
           });
}

//==============================================================================
SimulatedDfuTarget::Application::Application (std::shared_ptr<SimulatedDfuTarget*> target, juce::String addressText, juce::String advertisedName)
    : SimulatedPeripheral (std::move (addressText), std::move (advertisedName),
                           { { juce::Uuid (ringDataService), { { juce::Uuid (ringDataCharacteristic), true, false, true } } },
                             { juce::Uuid (dfuService), { { juce::Uuid (buttonless), true, false, true } } } })
    , owner (std::move (target))
{
}

SimulatedDfuTarget::Application::~Application()
{
    if (*owner != nullptr)
        (*owner)->faceGone();
}

void SimulatedDfuTarget::Application::written (const juce::Uuid& characteristic, gsl::span<const std::byte> bytes)
{
    if (characteristic == juce::Uuid (ringDataCharacteristic))
    {
        ringFrames.receive (bytes);
        return;
    }

    if (*owner == nullptr || characteristic != juce::Uuid (buttonless) || bytes.size() != 1 || bytes[0] != std::byte { 0x01 })
        return;

    auto& target = **owner;
    ++target.switchRequests;

    const std::byte refused[] { std::byte { 0x20 }, std::byte { 0x01 }, std::byte { 0x04 } };
    const std::byte accepted[] { std::byte { 0x20 }, std::byte { 0x01 }, std::byte { 0x01 } };

    if (target.refuseSwitch)
    {
        notify (juce::Uuid (buttonless), refused);
        return;
    }

    notify (juce::Uuid (buttonless), accepted);
    target.restartInto (true);
}

void SimulatedDfuTarget::Application::ringMessage (gsl::span<const std::byte> message)
{
    // Only a ring's application tells its version, and only the device information request (01 03
    // 00 00) is answered: 01 03 23 00, then the version, nine bytes, the MAC and a 17-byte serial field.
    if (*owner == nullptr || message.size() != 4 || message[0] != std::byte { 0x01 } || message[1] != std::byte { 0x03 })
        return;

    auto& target = **owner;
    ++target.versionRequests;

    if (target.core.getKind() != DfuBootloaderCore::Kind::ring || ! target.tellsVersion)
        return;

    std::vector<std::byte> answer { std::byte { 0x01 }, std::byte { 0x03 }, std::byte { 35 }, std::byte { 0x00 } };

    for (auto part : target.version)
        answer.push_back (std::byte { part });

    answer.resize (answer.size() + 9);
    for (std::uint8_t b : { 0xd0, 0x5a, 0x00, 0x00, 0x00, 0x01 })
        answer.push_back (std::byte { b });

    const char serial[17] = "ZR-DFU-0001";
    for (auto c : serial)
        answer.push_back (std::byte { (std::uint8_t) c });

    std::vector<std::byte> frame { Zerra::Frame::start, Zerra::Frame::manufacturer[0], Zerra::Frame::manufacturer[1], Zerra::Frame::manufacturer[2] };
    frame.resize (frame.size() + Zerra::Frame::groupCount (answer.size()));
    Zerra::Frame::pack (answer, frame.data() + 4);
    frame.push_back (Zerra::Frame::end);

    const auto chunk = (std::size_t) std::max (1, maximumWriteLength);

    for (std::size_t offset = 0; offset < frame.size(); offset += chunk)
        notify (juce::Uuid (ringDataCharacteristic), gsl::span<const std::byte> (frame).subspan (offset, std::min (chunk, frame.size() - offset)));
}

SimulatedDfuTarget::Bootloader::Bootloader (std::shared_ptr<SimulatedDfuTarget*> target, juce::String addressText, juce::String advertisedName,
                                            DfuBootloaderCore::Kind kind)
    : SimulatedPeripheral (std::move (addressText), std::move (advertisedName),
                           { { juce::Uuid (dfuService),
                               { { juce::Uuid (controlPoint), true, false, true }, { juce::Uuid (packet), false, true, false } } } })
    , core (kind)
    , owner (std::move (target))
{
    core.notify = [this] (std::vector<std::byte> bytes) { send (std::move (bytes)); };
}

SimulatedDfuTarget::Bootloader::~Bootloader()
{
    if (owner != nullptr && *owner != nullptr)
        (*owner)->faceGone();
}

void SimulatedDfuTarget::Bootloader::written (const juce::Uuid& characteristic, gsl::span<const std::byte> bytes)
{
    const juce::Uuid packetCharacteristic (packet);

    // Create data object (01 02 ...): the receipts of the new object are counted from 1.
    if (characteristic != packetCharacteristic && bytes.size() >= 2 && bytes[0] == std::byte { 0x01 } && bytes[1] == std::byte { 0x02 })
        receiptsInObject = 0;

    // What the core notifies while it takes a packet is a receipt; while it takes a request, an answer.
    writingPacket = characteristic == packetCharacteristic;
    core.written (characteristic, bytes);
    writingPacket = false;
}

void SimulatedDfuTarget::Bootloader::connectionChanged (bool isNowConnected)
{
    if (! isNowConnected)
    {
        held.clear(); // lost with the link
        nothingHeld();
    }
}

void SimulatedDfuTarget::Bootloader::whenNothingHeld (std::function<void()> call)
{
    onNothingHeld = std::move (call);

    if (held.empty())
        nothingHeld();
}

void SimulatedDfuTarget::Bootloader::nothingHeld()
{
    if (auto call = std::exchange (onNothingHeld, nullptr))
        call();
}

void SimulatedDfuTarget::Bootloader::send (std::vector<std::byte> bytes)
{
    LinkFault fault;

    if (linkFaults)
    {
        if (writingPacket)
            ++receiptsInObject;

        fault = linkFaults ({ bytes, writingPacket, core.objectsExecuted, writingPacket ? receiptsInObject : 0 });
    }

    if (fault.lost)
    {
        ++notificationsLost;
        return;
    }

    const int copies = fault.doubled ? 2 : 1;
    notificationsDoubled += copies - 1;

    if (fault.lateMs <= 0 && held.empty())
    {
        for (int i = 0; i < copies; ++i)
            notify (juce::Uuid (controlPoint), bytes);

        return;
    }

    // Held in order: due no earlier than what is held before it.
    notificationsHeld += fault.lateMs > 0 ? 1 : 0;
    const auto due = std::max (linkMs + std::max (0, fault.lateMs), held.empty() ? linkMs : held.back().dueMs);

    for (int i = 0; i < copies; ++i)
        held.push_back ({ bytes, due });

    if (linkClock == nullptr)
        if (auto* timers = getTimers())
            linkClock = timers->startRepeating (1, [this]
                                                {
                                                    ++linkMs;
                                                    release();
                                                });
}

void SimulatedDfuTarget::Bootloader::release()
{
    while (! held.empty() && held.front().dueMs <= linkMs)
    {
        auto bytes = std::move (held.front().bytes);
        held.pop_front();
        notify (juce::Uuid (controlPoint), bytes);
    }

    if (held.empty())
        nothingHeld();
}
