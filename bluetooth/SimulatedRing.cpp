#include "bluetooth/SimulatedRing.h"

#include "common/zerra/ByteCursor.h"
#include "common/zerra/FramePacking.h"
#include "platform/Logging.h"

namespace
{
std::vector<SimulatedPeripheral::Service> ringServices()
{
    return {
        { juce::Uuid (SimulatedRing::dataService), { { juce::Uuid (SimulatedRing::dataCharacteristic), true, false, true } } },
        { juce::Uuid (SimulatedRing::midiService), { { juce::Uuid (SimulatedRing::midiCharacteristic), true, true, true } } },
    };
}

juce::String ringAddress (int number)
{
    return "5a455252-4100-4000-8000-" + juce::String::toHexString (number).paddedLeft ('0', 12);
}
} // namespace

SimulatedRing::SimulatedRing (int number)
    : SimulatedPeripheral (ringAddress (number), "Zerra " + juce::String (number), ringServices())
    , receiver (log, [this] (gsl::span<const std::byte> message) { handle (message); })
{
    mac = { 0xd0, 0x5a, 0, 0, 0, (std::uint8_t) number };
    serialNumber = "ZR-SIM-" + juce::String (number).paddedLeft ('0', 4);
    settings.name = name;
    maximumWriteLength = 64;
}

void SimulatedRing::connectionChanged (bool) { receiver.clear(); }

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
    std::vector<std::byte> frame;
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

void SimulatedRing::answer (std::uint8_t id, gsl::span<const std::byte> payload)
{
    send (Zerra::Messages::withPayload (id, payload));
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

    answer (Zerra::Query::motion, payload);
}

void SimulatedRing::pressButton (Zerra::Query::Id id) { send (Zerra::Messages::request (id)); }

void SimulatedRing::handle (gsl::span<const std::byte> message)
{
    if (message.size() < Zerra::headerSize)
    {
        Logging::logMessage ("Simulated ring: message of {} bytes ignored", message.size());
        return;
    }

    const auto id = (std::uint8_t) message[1];
    const auto length = (std::size_t) ((std::uint8_t) message[2] | ((std::uint8_t) message[3] << 8));
    const auto payload = message.subspan (Zerra::headerSize, std::min (length, message.size() - Zerra::headerSize));
    receivedIds.push_back (id);

    switch (id)
    {
        case Zerra::Api::Query::battery:
        {
            std::array<std::byte, 9> answerBytes {};
            Zerra::ByteWriter w (answerBytes);
            w.u32 (0);
            w.f32 (batteryLevel);
            answer (id, answerBytes);
            break;
        }
        case Zerra::Api::Query::info:
        {
            std::array<std::byte, Zerra::DeviceInfo::size> info {};
            Zerra::ByteWriter w (info);
            w.u8 (firmware.major);
            w.u8 (firmware.minor);
            w.u8 (firmware.patch);
            const std::array<std::uint8_t, 9> unread {};
            w.raw (unread.data(), unread.size());
            w.raw (mac.data(), mac.size());
            const auto serial = serialNumber.toStdString().substr (0, 16);
            w.raw (serial.data(), serial.size());
            answer (id, info);
            break;
        }
        case Zerra::Api::Query::device_mode:
            if (! payload.empty())
                deviceMode = (std::uint8_t) payload[0];

            answer (id, std::array<std::byte, 1> { std::byte { deviceMode } });
            break;
        case Zerra::Api::Query::identify:
            ++identifyCount;
            break;
        case Zerra::Query::slots:
            lastSlotPush.assign (payload.begin(), payload.end());
            answer (id, {});
            break;
        case Zerra::Query::gyro_bias:
            answer (id, std::array<std::byte, 24> {});
            break;
        case Zerra::Query::recenter:
            ++recenterCount;
            break;
        case Zerra::Query::write_settings:
            if (auto record = Zerra::readRingSettings (payload))
                settings = *record;
            break;
        case Zerra::Query::read_settings:
        {
            std::array<std::byte, Zerra::maxPayload> record {};
            answer (id, gsl::span<const std::byte> (record).first (Zerra::writeRingSettings (settings, record)));
            break;
        }
        case Zerra::Query::write_quintor:
            if (auto record = Zerra::readQuintor (payload))
                outputModule = *record;
            break;
        case Zerra::Query::read_quintor:
        {
            std::array<std::byte, Zerra::maxQuintorWireSize> record {};
            answer (id, gsl::span<const std::byte> (record).first (Zerra::writeQuintor (outputModule, record)));
            break;
        }
        case Zerra::Query::num_presets:
            answer (id, std::array<std::byte, 1> { std::byte { (std::uint8_t) storedPresets.size() } });
            break;
        case Zerra::Query::preset_update:
            answerPresetUpdate (payload);
            break;
        default:
            Logging::logMessage ("Simulated ring: message 0x{:02x} not understood", id);
            break;
    }
}

void SimulatedRing::answerPresetUpdate (gsl::span<const std::byte> payload)
{
    const auto update = Zerra::Messages::readPresetUpdate (payload);

    if (! update)
        return;

    const auto record = payload.size() > Zerra::PresetUpdate::wireSize
                            ? Zerra::action::readStandalone (payload.subspan (Zerra::PresetUpdate::wireSize))
                            : std::nullopt;
    const auto index = (std::size_t) update->index;
    std::array<std::byte, Zerra::maxPayload> out {};
    std::size_t length = Zerra::PresetUpdate::wireSize;
    out[0] = std::byte { update->type };
    out[1] = std::byte { update->index };
    out[2] = std::byte { update->to };

    switch (update->type)
    {
        case Zerra::PresetUpdate::add:
            if (record)
                storedPresets.insert (storedPresets.begin() + (std::ptrdiff_t) std::min (index, storedPresets.size()), *record);
            break;
        case Zerra::PresetUpdate::update:
            if (record && index < storedPresets.size())
                storedPresets[index] = *record;
            break;
        case Zerra::PresetUpdate::remove:
            if (index < storedPresets.size())
                storedPresets.erase (storedPresets.begin() + (std::ptrdiff_t) index);
            break;
        case Zerra::PresetUpdate::clear:
            storedPresets.clear();
            break;
        case Zerra::PresetUpdate::move:
            if (index < storedPresets.size() && update->to < storedPresets.size())
            {
                auto moved = storedPresets[index];
                storedPresets.erase (storedPresets.begin() + (std::ptrdiff_t) index);
                storedPresets.insert (storedPresets.begin() + update->to, moved);
            }
            break;
        case Zerra::PresetUpdate::fetch:
            if (index < storedPresets.size())
                length += Zerra::action::writeStandalone (storedPresets[index], gsl::span<std::byte> (out).subspan (length));
            break;
        default:
            break;
    }

    answer (Zerra::Query::preset_update, gsl::span<const std::byte> (out).first (length));
}
