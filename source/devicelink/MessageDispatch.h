#pragma once

#include "common/zerra/Messages.h"
#include "common/zerra/QueryEvents.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <gsl/span>

#include <functional>

namespace Zerra
{
/** What the processor hands a ring connection: the motion handler, called on the message thread with
    the eight pairs of every motion message. The connection object takes this as its Callbacks. */
struct ConnectionCallbacks
{
    std::function<void (const MotionPairs&)> onMotion;
};

/** The receiving side of the ring message table: every unpacked message from a ring passes
    handleIncomingPacket, which checks it and sends it on.

    - A message shorter than its header, or whose header length disagrees with its size, is logged and
      dropped.
    - Motion (0x78) goes to the motion handler at once; next and previous preset (0x7a, 0x7b) send
      INCREMENT_PRESET and DECREMENT_PRESET to the state-tree root at once.
    - Every other message reaches the state machines as an fsm::events::response, on a later turn of the
      message loop, and only while this object still exists (a weak reference is checked).
    - Ring state is written into the ring node on a later turn, without undo: the battery level (0x02),
      is_sending_slots = false (0x65), active negated (0x79). These writes hold a copy of the ring node
      and happen even when this object has gone.
    - The gyro bias (0x6a) is logged.

    Threads: everything runs on the message thread (the device callbacks that deliver the bytes, the
    deferred calls posted with MessageManager::callAsync, which run in the order they were posted).
*/
class MessageDispatch
{
public:
    using ResponseHandler = std::function<void (const fsm::events::response&)>;

    /** root: the state tree's root; ring: the ring's ZERRA node; onResponse: delivers an answer to the
        connection machine and then to the preset-bank loader. */
    MessageDispatch (juce::ValueTree root, juce::ValueTree ring, ConnectionCallbacks callbacks,
                     ResponseHandler onResponse);
    ~MessageDispatch();

    void handleIncomingPacket (gsl::span<const std::byte> bytes);

    /** Motion payloads that were not 64 well-formed bytes are logged at most once a second; this counts
        every one of them. */
    int getMalformedMotionCount() const noexcept { return malformedMotion; }

private:
    void deliverResponse (gsl::span<const std::byte> bytes);
    void handleMotion (gsl::span<const std::byte> payload);
    void writeToRing (std::function<void (juce::ValueTree&)> write);

    juce::ValueTree root, ring;
    ConnectionCallbacks callbacks;
    ResponseHandler onResponse;
    int malformedMotion = 0;
    juce::uint32 lastMotionLog = 0;
    bool motionLogged = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MessageDispatch)
    JUCE_DECLARE_NON_COPYABLE (MessageDispatch)
};
} // namespace Zerra
