#include "devicelink/MessageDispatch.h"

#include "vocabulary/Identifiers.h"
#include "platform/Logging.h"
#include "vocabulary/TreeHelpers.h"
#include "platform/ThreadChecks.h"

#include <vector>

namespace Zerra
{
MessageDispatch::MessageDispatch (juce::ValueTree rootNode, juce::ValueTree ringNode,
                                  ConnectionCallbacks connectionCallbacks, ResponseHandler responseHandler)
    : root (std::move (rootNode))
    , ring (std::move (ringNode))
    , callbacks (std::move (connectionCallbacks))
    , onResponse (std::move (responseHandler))
{
}

MessageDispatch::~MessageDispatch() { masterReference.clear(); }

void MessageDispatch::handleIncomingPacket (gsl::span<const std::byte> bytes)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    if (bytes.size() < headerSize)
    {
        Logging::logMessage ("Ring message of {} bytes dropped: shorter than its header", bytes.size());
        return;
    }

    const auto id = static_cast<unsigned> (bytes[1]);
    const auto length = static_cast<unsigned> (bytes[2]) | (static_cast<unsigned> (bytes[3]) << 8);
    const auto payload = bytes.subspan (headerSize);

    if (length != payload.size())
    {
        Logging::logMessage ("Query payload size mismatch (id: {})! Expected: {}, got: {}\n", id, length,
                             payload.size());
        return;
    }

    if (id != Api::Query::battery && id != Query::motion)
        deliverResponse (bytes);

    switch (id)
    {
        case Api::Query::battery:
            if (const auto level = Messages::readBatteryLevel (payload))
                writeToRing ([value = static_cast<double> (*level)] (juce::ValueTree& node)
                             { node.setProperty (ID::battery_level, value, nullptr); });
            break;

        case Query::slots:
            writeToRing ([] (juce::ValueTree& node) { node.setProperty (ID::is_sending_slots, false, nullptr); });
            break;

        case Query::gyro_bias:
            if (const auto bias = Messages::readGyroBias (payload))
            {
                const auto& b = *bias;
                Logging::logMessage ("Gyro bias: {} {} {}, {} {} {}", b[0], b[1], b[2], b[3], b[4], b[5]);
            }
            break;

        case Query::motion:
            handleMotion (payload);
            break;

        case Query::toggle_active:
            writeToRing ([] (juce::ValueTree& node)
                         { node.setProperty (ID::active, ! static_cast<bool> (node[ID::active]), nullptr); });
            break;

        case Query::next_preset:
            ::message (root, ID::INCREMENT_PRESET);
            break;

        case Query::previous_preset:
            ::message (root, ID::DECREMENT_PRESET);
            break;

        default:
            break;
    }
}

void MessageDispatch::deliverResponse (gsl::span<const std::byte> bytes)
{
    // Copies of the header and payload travel with the deferred call: the bytes live in the frame
    // receiver's buffer only while this notification is handled.
    fsm::events::response copy;
    std::copy (bytes.begin(), bytes.begin() + headerSize, copy.header.begin());
    std::vector<std::byte> payload (bytes.begin() + headerSize, bytes.end());

    juce::MessageManager::callAsync (
        [self = juce::WeakReference<MessageDispatch> (this), copy, payload = std::move (payload)]
        {
            if (self == nullptr || ! self->onResponse)
                return;

            auto event = copy;
            event.payload = payload;
            self->onResponse (event);
        });
}

void MessageDispatch::handleMotion (gsl::span<const std::byte> payload)
{
    const auto motion = Messages::readMotion (payload);

    if (motion.partialBytes > 0 || motion.extraBytes > 0 || motion.nonFinite > 0)
    {
        ++malformedMotion;
        const auto now = juce::Time::getMillisecondCounter();

        if (! motionLogged || now - lastMotionLog >= 1000)
        {
            Logging::logMessage (
                "Motion message of {} bytes read as {} whole pairs ({} bytes of a cut pair and {} bytes past "
                "eight pairs left out, {} values not a number; {} such messages so far)",
                payload.size(), std::min<std::size_t> (payload.size() / 8, 8), motion.partialBytes, motion.extraBytes,
                motion.nonFinite, malformedMotion);
            lastMotionLog = now;
            motionLogged = true;
        }
    }

    if (callbacks.onMotion)
        callbacks.onMotion (motion.pairs);
}

void MessageDispatch::writeToRing (std::function<void (juce::ValueTree&)> write)
{
    juce::MessageManager::callAsync ([node = ring, write = std::move (write)]() mutable { write (node); });
}
} // namespace Zerra
