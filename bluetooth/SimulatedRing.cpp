#include "bluetooth/SimulatedRing.h"

#include "common/zerra/ByteCursor.h"
#include "common/zerra/FramePacking.h"
#include "platform/Logging.h"

#include <algorithm>
#include <cmath>

namespace
{
using Bytes = SimulatedRing::Bytes;

std::vector<SimulatedPeripheral::Service> ringServices (SimulatedRing::Offer offer, std::vector<SimulatedPeripheral::Service> more)
{
    std::vector<SimulatedPeripheral::Service> services;

    if (offer != SimulatedRing::Offer::midiOnly)
        services.push_back ({ juce::Uuid (SimulatedRing::dataService),
                              { { juce::Uuid (SimulatedRing::dataCharacteristic), true, false, true } } });

    if (offer != SimulatedRing::Offer::ringDataOnly)
        services.push_back ({ juce::Uuid (SimulatedRing::midiService),
                              { { juce::Uuid (SimulatedRing::midiCharacteristic), true, true, true } } });

    services.insert (services.end(), more.begin(), more.end());
    return services;
}

juce::String ringAddress (int number)
{
    return "5a455252-4100-4000-8000-" + juce::String::toHexString (number).paddedLeft ('0', 12);
}

/** Bytes of hexadecimal text; every other character (blanks, "|" between fields) is skipped. */
Bytes hex (const char* text)
{
    Bytes out;
    int high = -1;

    for (auto* c = text; *c != 0; ++c)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *c);

        if (digit < 0)
            continue;

        if (high < 0)
            high = digit;
        else
        {
            out.push_back ((std::byte) ((high << 4) | digit));
            high = -1;
        }
    }

    return out;
}

/** A 17-byte text field: the text's bytes, at most 16, then zero bytes. */
Bytes textField (const juce::String& text)
{
    Bytes field (17);
    const auto utf8 = text.toStdString();
    std::memcpy (field.data(), utf8.data(), std::min<std::size_t> (16, utf8.size()));
    return field;
}

Bytes join (std::initializer_list<Bytes> parts)
{
    Bytes out;

    for (const auto& part : parts)
        out.insert (out.end(), part.begin(), part.end());

    return out;
}

std::uint16_t length16 (gsl::span<const std::byte> message)
{
    return (std::uint16_t) ((std::uint8_t) message[2] | ((std::uint8_t) message[3] << 8));
}
} // namespace

//==============================================================================
Bytes SimulatedRing::cannedSettings (const juce::String& ringName)
{
    return join ({ textField (ringName),
                   hex ("01"            // orientation: right
                        "| 00 00 00 3F" // brightness 0.5
                        "| CD CC CC 3D" // second value 0.1
                        // Button-event sets for commands 1..7: count, then {button, kind, 2 padding, u32 0}.
                        "| 01 | 02 06 00 00 00 00 00 00"   // next preset: down click
                        "| 01 | 00 06 00 00 00 00 00 00"   // previous preset: up click
                        "| 01 | 01 02 00 00 00 00 00 00"   // reset movements: middle long press
                        "| 00"                             // command 4: nothing
                        "| 01 | 00 02 00 00 00 00 00 00"   // edit mode: up long press
                        "| 01 | 01 06 00 00 00 00 00 00"   // activate: middle click
                        "| 00") });                        // show battery: nothing
}

Bytes SimulatedRing::cannedOutputModule()
{
    return hex ("00 | 00 | 01"                             // reserved, accumulative movements, active by default
                "| 0A D7 A3 3D | 00 00 C0 3E | CD CC 4C 3D" // tap settings 0.08, 0.375, 0.05
                // One tap slot: type 3, output 20 (0x14), no velocity output, padding, no extra MIDI.
                "| 03 | 14 00 00 00 | 00 00 00 00 00 00 00 00");
}

Bytes SimulatedRing::cannedPreset (int n)
{
    Bytes header = textField ("Stored " + juce::String (n));
    const auto rest = hex ("00 00"                                    // reserved flag and byte
                           "| 00 | 01"                                // accumulative movements, active by default
                           "| 00"                                     // MIDI channel (set below)
                           "| 00 00 | 00 00 | 05 01"                  // bank MSB, bank LSB absent; program 5
                           "| 0A D7 A3 3D | 00 00 C0 3E | CD CC 4C 3D" // tap settings 0.08, 0.375, 0.05
                           // One movement slot: type 1, output 16 (0x10), axis tilt, 2 padding, centre 0,
                           "| 01 | 10 01 00 00 | 00 00 00 00"
                           // points (0,0) (0.25,0.25) (0.75,0.75) (1,1),
                           "| 00 00 00 00 00 00 00 00 | 00 00 80 3E 00 00 80 3E"
                           "| 00 00 40 3F 00 00 40 3F | 00 00 80 3F 00 00 80 3F"
                           // line curve, 3 padding, extra MIDI B0 07 00, its padding and time, angle 0.
                           "| 01 00 00 00 | B0 07 00 00 00 00 00 00 | 00 00 00 00");
    auto record = join ({ header, rest });
    record[21] = (std::byte) (std::uint8_t) (n & 0x0f);
    return record;
}

void SimulatedRing::setStoredPresetCount (int count)
{
    storedPresets.clear();

    for (int i = 1; i <= count; ++i)
        storedPresets.push_back (cannedPreset (i));
}

//==============================================================================
SimulatedRing::SimulatedRing (int number, Offer offer)
    : SimulatedRing (number, offer, {})
{
}

SimulatedRing::SimulatedRing (int number, Offer offer, std::vector<Service> moreServices)
    : SimulatedPeripheral (ringAddress (number), "Zerra " + juce::String (number), ringServices (offer, std::move (moreServices)))
    , receiver (log, [this] (gsl::span<const std::byte> message) { handle (message); })
{
    mac = { 0xd0, 0x5a, 0, 0, 0, (std::uint8_t) number };
    serialNumber = "ZR-SIM-" + juce::String (number).paddedLeft ('0', 4);
    settingsRecord = cannedSettings (name);
    outputModuleRecord = cannedOutputModule();
    setStoredPresetCount (2);
    maximumWriteLength = 64;
}

SimulatedRing::~SimulatedRing()
{
    motionTimer.reset();
    delayed.clear();
}

void SimulatedRing::connectionChanged (bool isNowConnected)
{
    receiver.clear();

    if (! isNowConnected)
    {
        motionTimer.reset();
        delayed.clear();
        heldReads.clear();
    }
    else if (worn && motionTimer == nullptr)
    {
        // Still worn: it moves again once connected again.
        startMotion (motionPeriodMs);
    }
}

void SimulatedRing::written (const juce::Uuid& characteristic, gsl::span<const std::byte> bytes)
{
    if (characteristic == juce::Uuid (dataCharacteristic))
        receiver.receive (bytes);
    else if (characteristic == juce::Uuid (midiCharacteristic))
        midiWrites.emplace_back (bytes.begin(), bytes.end());
}

bool SimulatedRing::send (const Zerra::OutgoingMessage& message)
{
    if (message.empty())
        return false;

    const auto groups = Zerra::Frame::groupCount (message.size());
    Bytes frame;
    frame.reserve (groups + Zerra::Frame::overhead);
    frame.push_back (Zerra::Frame::start);
    frame.insert (frame.end(), std::begin (Zerra::Frame::manufacturer), std::end (Zerra::Frame::manufacturer));
    frame.resize (frame.size() + groups);
    Zerra::Frame::pack (message.bytes(), frame.data() + 4);
    frame.push_back (Zerra::Frame::end);

    const auto chunk = (std::size_t) juce::jmax (1, maximumWriteLength);
    const juce::Uuid characteristic (dataCharacteristic);

    for (std::size_t offset = 0; offset < frame.size(); offset += chunk)
        if (! notify (characteristic, gsl::span<const std::byte> (frame).subspan (offset, std::min (chunk, frame.size() - offset))))
            return false;

    return true;
}

bool SimulatedRing::sendMidiPacket (gsl::span<const std::byte> packet)
{
    return notify (juce::Uuid (midiCharacteristic), packet);
}

void SimulatedRing::answer (std::uint8_t id, gsl::span<const std::byte> payload)
{
    if (auto drop = answersToDrop.find (id); drop != answersToDrop.end() && drop->second > 0)
    {
        --drop->second;
        return;
    }

    Bytes bytes (payload.begin(), payload.end());

    if (auto bad = malformedAnswer.find (id); bad != malformedAnswer.end())
    {
        bytes = bad->second;
        malformedAnswer.erase (bad);
    }

    auto* timers = getTimers();

    if (answerDelayMs <= 0 || timers == nullptr)
    {
        send (Zerra::Messages::withPayload (id, bytes));
        return;
    }

    // A slow ring: the answer leaves after the delay, once (the timer stays until the link drops).
    auto fired = std::make_shared<bool> (false);
    delayed.push_back (timers->startRepeating (answerDelayMs,
                                               [this, fired, id, bytes]
                                               {
                                                   if (! std::exchange (*fired, true))
                                                       send (Zerra::Messages::withPayload (id, bytes));
                                               }));
}

int SimulatedRing::releaseHeldReads (int index)
{
    std::vector<Bytes> released;

    for (auto it = heldReads.begin(); it != heldReads.end();)
    {
        if (it->first == index)
        {
            released.push_back (std::move (it->second));
            it = heldReads.erase (it);
        }
        else
        {
            ++it;
        }
    }

    for (const auto& payload : released)
        answer (0x7e, payload);

    return (int) released.size();
}

int SimulatedRing::countHeldReads (int index) const
{
    return (int) std::count_if (heldReads.begin(), heldReads.end(), [index] (const auto& held) { return held.first == index; });
}

void SimulatedRing::sendMotion (const std::array<Zerra::SimplePair, 8>& pairs)
{
    std::array<std::byte, 64> payload {};
    Zerra::ByteWriter w (payload);

    for (const auto& pair : pairs)
    {
        w.u8 (pair.id);
        w.u8 (0);
        w.u16 (0);
        w.f32 (pair.value);
    }

    send (Zerra::Messages::withPayload (Zerra::Query::motion, payload));
}

void SimulatedRing::startMotion (int periodMs)
{
    auto* timers = getTimers();

    if (timers == nullptr)
        return;

    worn = true;
    motionPeriodMs = juce::jmax (1, periodMs);
    motionTimer = timers->startRepeating (motionPeriodMs, [this] { streamMotion(); });
}

void SimulatedRing::stopMotion()
{
    worn = false;
    motionTimer.reset();
}

void SimulatedRing::streamMotion()
{
    // The movement slots of the last slot push: after its 22 header bytes, each packed slot is a type
    // byte and a body of 56 (movement), 48 (vibrato), 12 (tap) or 20 (click) bytes; byte 0 of the body
    // is the slot id.
    static constexpr std::size_t bodySize[] { 0, 56, 48, 12, 20 };
    std::vector<std::uint8_t> ids;

    for (std::size_t at = 22; at < lastSlotPush.size();)
    {
        const auto type = (std::size_t) lastSlotPush[at];

        if (type == 0 || type > 4 || at + 1 + bodySize[type] > lastSlotPush.size())
            break;

        if (type == 1)
            ids.push_back ((std::uint8_t) lastSlotPush[at + 1]);

        at += 1 + bodySize[type];
    }

    if (lastSlotPush.empty())
        ids = { 16, 17, 18 };

    motionTimeMs += motionPeriodMs;
    std::array<Zerra::SimplePair, 8> pairs {};

    for (std::size_t i = 0; i < ids.size() && i < pairs.size(); ++i)
    {
        // A slow sine, a quarter period apart per slot, over the whole movement: a motion value is the
        // ring's angle normalised to 0..1 (0 is -90 degrees, 1 is +90 degrees).
        const auto phase = juce::MathConstants<double>::twoPi * (motionTimeMs / 4000.0 + 0.25 * (double) i);
        pairs[i] = { ids[i], (float) (0.5 + 0.5 * std::sin (phase)) };
    }

    sendMotion (pairs);
}

void SimulatedRing::pressButton (Zerra::Query::Id id) { send (Zerra::Messages::request (id)); }

//==============================================================================
void SimulatedRing::handle (gsl::span<const std::byte> message)
{
    if (message.size() < Zerra::headerSize)
    {
        Logging::logMessage ("Simulated ring: message of {} bytes ignored", message.size());
        return;
    }

    const auto id = (std::uint8_t) message[1];

    // A message whose frame lost a piece on the way (a chunk refused or gone) is not taken.
    if (length16 (message) != message.size() - Zerra::headerSize)
    {
        Logging::logMessage ("Simulated ring: message 0x{:02x} of {} bytes, its header says {}: ignored", id,
                             message.size() - Zerra::headerSize, length16 (message));
        return;
    }

    const auto payload = message.subspan (Zerra::headerSize);
    receivedIds.push_back (id);

    if (disconnectOn && *disconnectOn == id)
    {
        disconnectOn.reset();
        disconnectFromCentral (true);
        return;
    }

    switch (id)
    {
        case 0x02: // battery: 4 bytes not read, the level as f32, one byte not read
        {
            std::array<std::byte, 9> level {};
            Zerra::ByteWriter w (level);
            w.u32 (0);
            w.f32 (batteryLevel);
            answer (id, level);
            break;
        }
        case 0x03: // device information: version, 9 bytes, MAC, 17-byte serial field
        {
            Bytes info { (std::byte) firmware.major, (std::byte) firmware.minor, (std::byte) firmware.patch };
            info.resize (12);
            for (auto b : mac)
                info.push_back ((std::byte) b);
            const auto serial = textField (serialNumber);
            info.insert (info.end(), serial.begin(), serial.end());
            answer (id, info);
            break;
        }
        case 0x05: // device mode, answered with the mode in force
            if (! payload.empty())
                deviceMode = (std::uint8_t) payload[0];

            answer (id, std::array<std::byte, 1> { std::byte { deviceMode } });
            break;
        case 0x06:
            ++identifyCount;
            break;
        case 0x65: // slot push, acknowledged without payload
            lastSlotPush.assign (payload.begin(), payload.end());
            answer (id, {});
            break;
        case 0x6a: // gyro bias: six f32
            answer (id, hex ("00 00 80 3F 00 00 00 40 00 00 40 40 00 00 80 BF 00 00 00 C0 00 00 40 C0"));
            break;
        case 0x70:
            ++recenterCount;
            break;
        case 0x71:
            settingsRecord.assign (payload.begin(), payload.end());
            ++settingsWrites;
            break;
        case 0x72:
            answer (id, settingsRecord);
            break;
        case 0x75:
            outputModuleRecord.assign (payload.begin(), payload.end());
            ++outputModuleWrites;
            break;
        case 0x76:
            answer (id, outputModuleRecord);
            break;
        case 0x7c:
            answer (id, std::array<std::byte, 1> { std::byte { (std::uint8_t) storedPresets.size() } });
            break;
        case 0x7e:
            answerPresetUpdate (payload);
            break;
        default:
            Logging::logMessage ("Simulated ring: message 0x{:02x} not understood", id);
            break;
    }
}

void SimulatedRing::answerPresetUpdate (gsl::span<const std::byte> payload)
{
    // {type, index, to}, then for an add or update the stored preset as it travels.
    if (payload.size() < 3)
        return;

    const auto type = (std::uint8_t) payload[0];
    const auto index = (std::size_t) payload[1];
    const auto to = (std::size_t) payload[2];
    const Bytes record (payload.begin() + 3, payload.end());
    Bytes out (payload.begin(), payload.begin() + 3);
    presetRequests.push_back ({ type, (std::uint8_t) index, (std::uint8_t) to });

    switch (type)
    {
        case 0: // add
            if (storedPresets.size() < maxStoredPresets)
                storedPresets.insert (storedPresets.begin() + (std::ptrdiff_t) std::min (index, storedPresets.size()), record);
            break;
        case 1: // update
            if (index < storedPresets.size())
                storedPresets[index] = record;
            break;
        case 2: // remove
            if (index < storedPresets.size())
                storedPresets.erase (storedPresets.begin() + (std::ptrdiff_t) index);
            break;
        case 3: // clear
            storedPresets.clear();
            break;
        case 4: // move
            if (index < storedPresets.size() && to < storedPresets.size())
            {
                auto moved = storedPresets[index];
                storedPresets.erase (storedPresets.begin() + (std::ptrdiff_t) index);
                storedPresets.insert (storedPresets.begin() + (std::ptrdiff_t) to, moved);
            }
            break;
        case 5: // fetch
            if (fetchAnswersLeft == 0)
            {
                if (holdReadsNotAnswered)
                {
                    if (index < storedPresets.size())
                        out.insert (out.end(), storedPresets[index].begin(), storedPresets[index].end());
                    heldReads.emplace_back ((int) index, std::move (out));
                }
                return;
            }

            if (fetchAnswersLeft > 0)
                --fetchAnswersLeft;

            if (index < storedPresets.size())
                out.insert (out.end(), storedPresets[index].begin(), storedPresets[index].end());
            break;
        default:
            break;
    }

    answer (0x7e, out);
}
