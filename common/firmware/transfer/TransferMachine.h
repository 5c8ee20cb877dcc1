#pragma once

#include "common/firmware/FirmwareRecords.h"
#include "common/fsm/FsmUtils.h"
#include "platform/Logging.h"
#include "vocabulary/FirmwareAnalyticsIdentifiers.h"
#include "vocabulary/TreeHelpers.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>

/** The object transfer of a device in its DFU bootloader.

    Requests go to the control point (with response), firmware bytes to the packet characteristic
    (without response). The init packet is sent as one command object, the image as data objects of
    the device's maximum object size; each object is checksummed (CRC-32) before it is executed, and a
    transfer of which the device already holds a verified part resumes there. All progress lives in the
    FIRMWARE_UPDATE node (offset, object_size, num_confirmed_objects), which the dialog follows.

    The machine ends in `terminate` after posting UPDATE_FINISHED, or in `failed` after posting
    UPDATE_FAILED with a log line: on an error result, an answer to another request than the one
    outstanding, a Select answer without a usable object size, a verification failure, a refused write,
    a time-out, a lost link, or an object whose checksum failed more often than the retries allow. An
    error result while a data object's packets go is the exception: the object is created and sent
    again, within the same retries. Checksum answers are the one kind of answer that may come unasked
    (packet receipt notifications), so a late one is ignored. Buttonless answers (DFU_RESPONSE) are
    not meant for this machine and are ignored.

    A link may deliver an answer twice. A success answer with the opcode of the request whose answer
    the machine acted on last (LastAnswer: Set PRN, Select, Create or Execute) is such a copy and is
    passed over, after the rows that take the answer the machine waits for: that answer is still
    recognised, and an answer of any other opcode is still a fault.

    The last Execute is the one request whose missing answer says nothing of the outcome: the device
    verifies the whole image then, and a device that took it restarts into the new firmware at once,
    ending the link, possibly before its answer left. When that answer does not come in time, or the
    link ends while it is awaited, the machine goes to `confirming_installation` and posts nothing:
    the updater then asks the device which firmware it runs (the check machine), and the answer,
    should it still come, ends the update as it would have.

    Packets go once. The machine keeps how far it has sent the current object (TransferWindow) apart
    from the offset the device has confirmed (the node's offset): a checksum answer that confirms more
    than before opens the window up to prn_value packets past that offset, and only what lies beyond
    what was already sent goes out. A checksum answer for an offset already acted on (a receipt that
    came late, after the time-out asked for the checksum; a doubled one; the answer to that question)
    is stale and sends nothing. A receipt that does not come within its wait makes the updater ask for
    the checksum, which answers with how far the device got; after as many unanswered waits as the
    retries allow, the object is created again, which replaces whatever of it the device holds. */
namespace fsm
{
/** The retries of the object being sent, and their limit. */
struct TransferRetries
{
    int used = 0;
    int limit = 3;
};

/** How far the current object (of the init packet or of the image) has been sent, and the waits
    for a receipt since the device last confirmed more of it. */
struct TransferWindow
{
    std::size_t sent = 0;
    int waits = 0;
};

/** The opcode of the request (Set PRN, Select, Create or Execute) whose answer the machine acted on
    last; 0 before the first. Checksum answers are judged by their offset instead. */
struct LastAnswer
{
    int opcode = 0;
};

namespace dfu
{
    // States
    struct idle {};
    struct setting_prn {};
    struct setup_init_packet {};
    struct init_waiting_for_create {};
    struct init_waiting_for_prn {};
    struct init_waiting_for_execute {};
    struct setup_firmware_image {};
    struct firmware_creating_object {};
    struct firmware_waiting_for_prn {};
    struct firmware_waiting_for_execute {};
    struct confirming_installation {};
    struct failed {};

    inline int readInt (const juce::ValueTree& tree, const juce::Identifier& id) { return (int) tree.getProperty (id, 0); }
    inline std::uint32_t readWord (const juce::ValueTree& tree, const juce::Identifier& id)
    {
        return (std::uint32_t) (std::int32_t) (juce::int64) tree.getProperty (id, 0);
    }
    /** An offset as a non-negative count; a negative stored value (top bit set) reads as far beyond any data. */
    inline std::size_t readOffset (const juce::ValueTree& tree, const juce::Identifier& id) { return (std::size_t) readWord (tree, id); }

    /** CRC-32 (zlib, start 0) of the first n bytes; false when n reaches past the data. */
    inline bool checksumMatches (gsl::span<const std::byte> data, const juce::ValueTree& answer)
    {
        const auto n = readOffset (answer, ID::offset);

        if (n > data.size())
            return false;

        auto crc = crc32 (0L, Z_NULL, 0);
        crc = crc32 (crc, reinterpret_cast<const Bytef*> (data.data()), (uInt) n);
        return (std::uint32_t) crc == readWord (answer, ID::checksum);
    }

    template <class Transport>
    void writeRequest (Transport& transport, std::initializer_list<std::uint8_t> head, std::optional<std::uint32_t> word = {})
    {
        std::array<std::byte, 8> bytes {};
        std::size_t size = 0;

        for (auto b : head)
            bytes[size++] = std::byte { b };

        if (word)
            for (int i = 0; i < 4; ++i)
                bytes[size++] = std::byte { (std::uint8_t) (*word >> (8 * i)) };

        transport.write (transport.controlPoint, gsl::span<const std::byte> (bytes.data(), size), true);
    }

    /** Logs the failure and posts UPDATE_FAILED on the node. */
    inline void reportFailure (juce::ValueTree& node, const juce::String& why)
    {
        Logging::logMessage ("Firmware update failed: {}", why);
        message (node, ID::UPDATE_FAILED);
    }
} // namespace dfu

/** Sends what the window allows of the current object: the bytes from how far it was sent (never
    before the node's offset, which the device confirmed) up to prn_value packets of packet_size bytes
    past the node's offset, never past the end of the object (the node's object_size) or of the data,
    in packets of at most packet_size bytes. A prn_value of 0 means the device sends no receipt
    notifications: the rest of the object goes at once. Nothing is sent twice: when the window reaches
    no further than what was sent, nothing goes. Returns true when this call sent the object's last
    byte, so that its checksum is due. A packet_size of 0 is taken as 20, the smallest a connection
    carries. */
template <class Transport>
bool transfer (Transport& transport, const juce::ValueTree& node, gsl::span<const std::byte> bytes, TransferWindow& window)
{
    const auto p = dfu::readOffset (node, ID::offset);
    const auto s = (std::size_t) std::max (1, dfu::readInt (node, ID::object_size));
    const auto prn = (std::size_t) std::max (0, dfu::readInt (node, ID::prn_value));
    const auto packet = (std::size_t) (dfu::readInt (node, ID::packet_size) > 0 ? dfu::readInt (node, ID::packet_size) : 20);

    const auto end = std::min ((p / s + 1) * s, bytes.size());

    if (p >= end)
        return false;

    const auto until = prn == 0 ? end : std::min (end, p + prn * packet);
    auto from = std::clamp (window.sent, p, end);

    if (from >= until)
        return false;

    while (from < until)
    {
        const auto n = std::min (until - from, packet);
        transport.write (transport.packet, bytes.subspan (from, n), false);
        from += n;
    }

    window.sent = from;
    return from == end;
}

/** The transfer machine over a transport that offers write (uuid, bytes, withResponse) and the
    control point and packet characteristic uuids. Message thread only. */
template <class Transport>
struct update_in_progress
{
    using initial_state = dfu::idle;
    using dependencies = fsm::dependencies<juce::ValueTree, Transport, Binaries, TransferRetries, TransferWindow, LastAnswer>;
    using logger = FSMDebugLogger;

    auto operator()() const
    {
        using namespace dfu;
        using events::dfu_response;
        using events::link_lost;
        using events::start_update;
        using events::timeout;
        using events::write_failed;

        //==============================================================================
        // Guards
        const auto is_answer = [] (const dfu_response& e) { return e.tree.hasType (ID::RESPONSE); };
        const auto result_success = [] (const dfu_response& e) { return (readInt (e.tree, ID::result) & 0xff) == Dfu::success; };
        struct response_to
        {
            int op;
            bool operator() (const dfu_response& e) const { return e.tree.hasType (ID::RESPONSE) && (readInt (e.tree, ID::opcode) & 0xff) == op; }
        };
        struct extended_error_is
        {
            int error;
            bool operator() (const dfu_response& e) const
            {
                return (readInt (e.tree, ID::result) & 0xff) == Dfu::extendedError && (readInt (e.tree, ID::extended_error) & 0xff) == error;
            }
        };
        // An answer that is neither the one outstanding nor a (possibly unasked) checksum answer.
        const auto not_a_checksum = [] (const dfu_response& e)
        { return ! ((readInt (e.tree, ID::opcode) & 0xff) == Dfu::calculateChecksum && (readInt (e.tree, ID::result) & 0xff) == Dfu::success); };
        const auto init_complete = [] (const dfu_response& e, const Binaries& b) { return readOffset (e.tree, ID::offset) == b.initPacket.size(); };
        const auto init_crc_matches = [] (const dfu_response& e, const Binaries& b) { return checksumMatches (b.initPacket, e.tree); };
        const auto image_partly_received = [] (const dfu_response& e, const Binaries& b)
        {
            const auto offset = readOffset (e.tree, ID::offset);
            return offset != 0 && offset < b.image.size();
        };
        const auto image_crc_matches = [] (const dfu_response& e, const Binaries& b) { return checksumMatches (b.image, e.tree); };
        // A checksum answer can only confirm what was sent of the current object; one that claims
        // more does not describe this object's bytes.
        const auto within_sent = [] (const dfu_response& e, const TransferWindow& w) { return readOffset (e.tree, ID::offset) <= w.sent; };
        // An offset beyond the one the machine last acted on: the device got further. Anything else
        // is stale (late, doubled, or the answer to a question a receipt has meanwhile answered).
        const auto confirms_more = [] (const dfu_response& e, const juce::ValueTree& node) { return readOffset (e.tree, ID::offset) > readOffset (node, ID::offset); };
        const auto object_size_usable = [] (const dfu_response& e) { return readInt (e.tree, ID::object_size) > 0; };
        // The boundary of a resumed image is judged with the data object's own size, which the Select
        // answer carries: with the command object's size a partial object could be executed.
        const auto resumed_at_boundary = [] (const dfu_response& e, const Binaries& b)
        {
            const auto offset = readOffset (e.tree, ID::offset);
            return offset % (std::size_t) readInt (e.tree, ID::object_size) == 0 || offset == b.image.size();
        };
        const auto object_boundary_reached = [] (const dfu_response& e, const juce::ValueTree& node, const Binaries& b)
        {
            const auto offset = readOffset (e.tree, ID::offset);
            return offset % (std::size_t) std::max (1, readInt (node, ID::object_size)) == 0 || offset == b.image.size();
        };
        const auto image_complete = [] (const juce::ValueTree& node, const Binaries& b) { return readOffset (node, ID::offset) == b.image.size(); };
        // A second success answer to the request just acted on: the link doubled it.
        const auto is_copy = [] (const dfu_response& e, const LastAnswer& last)
        {
            return e.tree.hasType (ID::RESPONSE) && last.opcode != 0 && (readInt (e.tree, ID::result) & 0xff) == Dfu::success
                   && (readInt (e.tree, ID::opcode) & 0xff) == last.opcode;
        };
        const auto may_retry = [] (const TransferRetries& r) { return r.used < r.limit; };
        const auto may_wait_again = [] (const TransferRetries& r, const TransferWindow& w) { return w.waits < r.limit; };
        // A checksum answer whose checksum holds for bytes that were sent.
        const auto init_verified = both (response_to { Dfu::calculateChecksum }, both (result_success, both (init_crc_matches, within_sent)));
        const auto image_verified = both (response_to { Dfu::calculateChecksum }, both (result_success, both (image_crc_matches, within_sent)));

        //==============================================================================
        // Actions
        const auto set_prn = [] (const juce::ValueTree& node, Transport& t) { writeRequest (t, { Dfu::setPrn }, (std::uint32_t) std::max (0, readInt (node, ID::prn_value))); };
        const auto select_command_object = [] (Transport& t) { writeRequest (t, { Dfu::select, Dfu::commandObject }); };
        const auto select_data_object = [] (Transport& t) { writeRequest (t, { Dfu::select, Dfu::dataObject }); };
        const auto create_command_object = [] (Transport& t, const Binaries& b) { writeRequest (t, { Dfu::create, Dfu::commandObject }, (std::uint32_t) b.initPacket.size()); };
        const auto create_data_object = [] (const juce::ValueTree& node, Transport& t, const Binaries& b)
        {
            const auto offset = std::min (readOffset (node, ID::offset), b.image.size());
            const auto size = std::min (b.image.size() - offset, (std::size_t) readInt (node, ID::object_size));
            writeRequest (t, { Dfu::create, Dfu::dataObject }, (std::uint32_t) size);
        };
        const auto send_init_packets = [] (const juce::ValueTree& node, Transport& t, const Binaries& b, TransferWindow& w)
        {
            if (fsm::transfer (t, node, b.initPacket, w))
                writeRequest (t, { Dfu::calculateChecksum });
        };
        const auto send_image_packets = [] (const juce::ValueTree& node, Transport& t, const Binaries& b, TransferWindow& w)
        {
            if (fsm::transfer (t, node, b.image, w))
                writeRequest (t, { Dfu::calculateChecksum });
        };
        // The object is sent from the node's offset on: from its start after a Create, from the
        // device's own offset on a resume.
        const auto open_window = [] (const juce::ValueTree& node, TransferWindow& w)
        {
            w.sent = readOffset (node, ID::offset);
            w.waits = 0;
        };
        const auto count_wait = [] (TransferWindow& w) { ++w.waits; };
        const auto waits_answered = [] (TransferWindow& w) { w.waits = 0; };
        const auto execute_object = [] (Transport& t) { writeRequest (t, { Dfu::execute }); };
        const auto store_object_size = [] (const dfu_response& e, juce::ValueTree& node) { node.setProperty (ID::object_size, readInt (e.tree, ID::object_size), nullptr); };
        const auto store_offset = [] (const dfu_response& e, juce::ValueTree& node) { node.setProperty (ID::offset, readInt (e.tree, ID::offset), nullptr); };
        const auto restart_init_packet = [] (juce::ValueTree& node) { node.setProperty (ID::offset, 0, nullptr); };
        const auto rewind_to_object_start = [] (juce::ValueTree& node)
        { node.setProperty (ID::offset, readInt (node, ID::num_confirmed_objects) * readInt (node, ID::object_size), nullptr); };
        const auto reset_progress = [] (juce::ValueTree& node)
        {
            node.setProperty (ID::num_confirmed_objects, 0, nullptr);
            node.setProperty (ID::offset, 0, nullptr);
        };
        const auto count_confirmed_objects = [] (juce::ValueTree& node)
        { node.setProperty (ID::num_confirmed_objects, (int) (readOffset (node, ID::offset) / (std::size_t) std::max (1, readInt (node, ID::object_size))), nullptr); };
        const auto count_retry = [] (TransferRetries& r) { ++r.used; };
        const auto object_done = [] (TransferRetries& r) { r.used = 0; };
        // A receipt notification that does not come (lost, or held on a stalled link): asking for the
        // checksum tells how far the device got. It sends nothing again: a receipt that comes late
        // and the answer then report the same offset, and only the first of them is acted on.
        const auto ask_checksum = [] (Transport& t) { writeRequest (t, { Dfu::calculateChecksum }); };
        const auto post_update_finished = [] (juce::ValueTree& node) { message (node, ID::UPDATE_FINISHED); };
        // The answer now acted on, so that a copy of it is known for one.
        const auto acted_on = [] (const dfu_response& e, LastAnswer& last) { last.opcode = readInt (e.tree, ID::opcode) & 0xff; };
        struct unanswered
        {
            const char* why;
            void operator() () const
            {
                Logging::logMessage ("Firmware update: {}; asking the device which firmware it runs", why);
            }
        };
        const auto late_answer_confirms = []
        { Logging::logMessage ("Firmware update: the answer to the last Execute came late and confirms the update"); };

        struct fail
        {
            const char* why;
            void operator() (juce::ValueTree& node) const { reportFailure (node, why); }
        };
        struct fail_on_answer
        {
            const char* why;
            void operator() (const dfu_response& e, juce::ValueTree& node) const
            {
                reportFailure (node, juce::String (why) + " (opcode " + juce::String (readInt (e.tree, ID::opcode)) + ", "
                                         + Dfu::describeResult (readInt (e.tree, ID::result), readInt (e.tree, ID::extended_error)) + ")");
            }
        };

        const auto unexpected = both (is_answer, not_a_checksum);
        const fail_on_answer refused { "the device refused a request or answered another one" };
        const fail timedOut { "the device did not answer in time" };
        const fail writeFailed { "a request could not be written" };
        const fail lost { "the device was lost during the transfer" };

        // clang-format off
        return make_table (
            row<idle, start_update, setting_prn> ({}, set_prn),

            row<setting_prn, dfu_response, setup_init_packet> (both (response_to { Dfu::setPrn }, result_success), acted_on),
            row<setting_prn, dfu_response, failed> (unexpected, refused),

            row<setup_init_packet, dfu_response, failed> (both (response_to { Dfu::select }, both (result_success, negate (object_size_usable))),
                                                          fail_on_answer { "the device offers no room for the init packet" }),
            row<setup_init_packet, dfu_response, init_waiting_for_execute> (both (response_to { Dfu::select }, both (result_success, both (init_complete, init_crc_matches))),
                                                                             acted_on, store_object_size, execute_object),
            row<setup_init_packet, dfu_response, init_waiting_for_create> (both (response_to { Dfu::select }, result_success),
                                                                           acted_on, store_object_size, restart_init_packet, create_command_object),
            row<setup_init_packet, dfu_response, internal> (is_copy),
            row<setup_init_packet, dfu_response, failed> (unexpected, refused),

            row<init_waiting_for_create, dfu_response, init_waiting_for_prn> (both (response_to { Dfu::create }, result_success),
                                                                              acted_on, open_window, send_init_packets),
            row<init_waiting_for_create, dfu_response, internal> (is_copy),
            row<init_waiting_for_create, dfu_response, failed> (unexpected, refused),

            row<init_waiting_for_prn, dfu_response, init_waiting_for_execute> (both (init_verified, init_complete),
                                                                               execute_object),
            row<init_waiting_for_prn, dfu_response, internal> (both (init_verified, confirms_more),
                                                               store_offset, waits_answered, send_init_packets),
            row<init_waiting_for_prn, dfu_response, internal> (init_verified), // stale: already acted on
            row<init_waiting_for_prn, dfu_response, init_waiting_for_create> (both (response_to { Dfu::calculateChecksum }, both (result_success, may_retry)),
                                                                              count_retry, restart_init_packet, create_command_object),
            row<init_waiting_for_prn, dfu_response, failed> (both (response_to { Dfu::calculateChecksum }, result_success),
                                                             fail_on_answer { "the init packet's checksum kept failing" }),
            row<init_waiting_for_prn, dfu_response, internal> (is_copy),
            row<init_waiting_for_prn, dfu_response, failed> (is_answer, refused),

            row<init_waiting_for_execute, dfu_response, setup_firmware_image> (both (response_to { Dfu::execute }, result_success), acted_on, object_done),
            row<init_waiting_for_execute, dfu_response, internal> (is_copy),
            row<init_waiting_for_execute, dfu_response, failed> (unexpected, fail_on_answer { "the device did not accept the init packet" }),

            row<setup_firmware_image, dfu_response, failed> (both (response_to { Dfu::select }, both (result_success, negate (object_size_usable))),
                                                             fail_on_answer { "the device offers no room for the image" }),
            row<setup_firmware_image, dfu_response, firmware_creating_object> (both (response_to { Dfu::select }, both (result_success, negate (both (image_partly_received, image_crc_matches)))),
                                                                               acted_on, reset_progress, store_object_size, create_data_object),
            row<setup_firmware_image, dfu_response, firmware_waiting_for_execute> (both (response_to { Dfu::select }, both (result_success, resumed_at_boundary)),
                                                                                   acted_on, store_object_size, store_offset, count_confirmed_objects, execute_object),
            row<setup_firmware_image, dfu_response, firmware_waiting_for_prn> (both (response_to { Dfu::select }, result_success),
                                                                               acted_on, store_object_size, store_offset, count_confirmed_objects, open_window, send_image_packets),
            row<setup_firmware_image, dfu_response, internal> (is_copy),
            row<setup_firmware_image, dfu_response, failed> (unexpected, refused),

            row<firmware_creating_object, dfu_response, firmware_waiting_for_prn> (both (response_to { Dfu::create }, result_success),
                                                                                   acted_on, rewind_to_object_start, open_window, send_image_packets),
            row<firmware_creating_object, dfu_response, internal> (is_copy),
            row<firmware_creating_object, dfu_response, failed> (unexpected, refused),

            row<firmware_waiting_for_prn, dfu_response, firmware_waiting_for_execute> (both (image_verified, both (confirms_more, object_boundary_reached)),
                                                                                       store_offset, execute_object),
            row<firmware_waiting_for_prn, dfu_response, internal> (both (image_verified, confirms_more),
                                                                   store_offset, waits_answered, send_image_packets),
            row<firmware_waiting_for_prn, dfu_response, internal> (image_verified), // stale: already acted on
            row<firmware_waiting_for_prn, dfu_response, firmware_creating_object> (both (response_to { Dfu::calculateChecksum }, both (result_success, may_retry)),
                                                                                   count_retry, rewind_to_object_start, create_data_object),
            row<firmware_waiting_for_prn, dfu_response, failed> (both (response_to { Dfu::calculateChecksum }, result_success),
                                                                 fail_on_answer { "an object's checksum kept failing" }),
            row<firmware_waiting_for_prn, dfu_response, internal> (is_copy),
            // A refusal while an object's packets go sends the object again from the last verified
            // object boundary, within the same retries as a checksum that does not match.
            row<firmware_waiting_for_prn, dfu_response, firmware_creating_object> (both (is_answer, both (negate (result_success), may_retry)),
                                                                                   count_retry, rewind_to_object_start, create_data_object),
            row<firmware_waiting_for_prn, dfu_response, failed> (is_answer, refused),

            row<firmware_waiting_for_execute, dfu_response, failed> (extended_error_is { Dfu::verificationFailed },
                                                                     fail_on_answer { "the device could not verify the image" }),
            row<firmware_waiting_for_execute, dfu_response, terminate> (both (response_to { Dfu::execute }, both (result_success, image_complete)),
                                                                        count_confirmed_objects, post_update_finished),
            row<firmware_waiting_for_execute, dfu_response, firmware_creating_object> (both (response_to { Dfu::execute }, result_success),
                                                                                       acted_on, object_done, count_confirmed_objects, create_data_object),
            row<firmware_waiting_for_execute, dfu_response, internal> (is_copy),
            row<firmware_waiting_for_execute, dfu_response, failed> (unexpected, refused),

            // The last Execute's answer, late: it ends the update as it would have in time. Anything
            // else the device still says here is passed over; the check machine has the time-out.
            row<confirming_installation, dfu_response, failed> (extended_error_is { Dfu::verificationFailed },
                                                                fail_on_answer { "the device could not verify the image" }),
            row<confirming_installation, dfu_response, terminate> (both (response_to { Dfu::execute }, result_success),
                                                                   late_answer_confirms, count_confirmed_objects, post_update_finished),

            row<setting_prn, timeout, failed> ({}, timedOut),
            row<setup_init_packet, timeout, failed> ({}, timedOut),
            row<init_waiting_for_create, timeout, failed> ({}, timedOut),
            row<init_waiting_for_prn, timeout, internal> (may_wait_again, count_wait, ask_checksum),
            row<init_waiting_for_prn, timeout, init_waiting_for_create> (may_retry, count_retry, restart_init_packet, create_command_object),
            row<init_waiting_for_prn, timeout, failed> ({}, timedOut),
            row<init_waiting_for_execute, timeout, failed> ({}, timedOut),
            row<setup_firmware_image, timeout, failed> ({}, timedOut),
            row<firmware_creating_object, timeout, failed> ({}, timedOut),
            row<firmware_waiting_for_prn, timeout, internal> (may_wait_again, count_wait, ask_checksum),
            row<firmware_waiting_for_prn, timeout, firmware_creating_object> (may_retry, count_retry, rewind_to_object_start, create_data_object),
            row<firmware_waiting_for_prn, timeout, failed> ({}, timedOut),
            row<firmware_waiting_for_execute, timeout, confirming_installation> (image_complete, unanswered { "the device did not answer the last Execute in time" }),
            row<firmware_waiting_for_execute, timeout, failed> ({}, timedOut),

            row<setting_prn, write_failed, failed> ({}, writeFailed),
            row<setup_init_packet, write_failed, failed> ({}, writeFailed),
            row<init_waiting_for_create, write_failed, failed> ({}, writeFailed),
            row<init_waiting_for_prn, write_failed, failed> ({}, writeFailed),
            row<init_waiting_for_execute, write_failed, failed> ({}, writeFailed),
            row<setup_firmware_image, write_failed, failed> ({}, writeFailed),
            row<firmware_creating_object, write_failed, failed> ({}, writeFailed),
            row<firmware_waiting_for_prn, write_failed, failed> ({}, writeFailed),
            row<firmware_waiting_for_execute, write_failed, failed> ({}, writeFailed),

            row<setting_prn, link_lost, failed> ({}, lost),
            row<setup_init_packet, link_lost, failed> ({}, lost),
            row<init_waiting_for_create, link_lost, failed> ({}, lost),
            row<init_waiting_for_prn, link_lost, failed> ({}, lost),
            row<init_waiting_for_execute, link_lost, failed> ({}, lost),
            row<setup_firmware_image, link_lost, failed> ({}, lost),
            row<firmware_creating_object, link_lost, failed> ({}, lost),
            row<firmware_waiting_for_prn, link_lost, failed> ({}, lost),
            row<firmware_waiting_for_execute, link_lost, confirming_installation> (image_complete, unanswered { "the link ended before the answer to the last Execute came" }),
            row<firmware_waiting_for_execute, link_lost, failed> ({}, lost),

            entry<setup_init_packet> (select_command_object),
            entry<setup_firmware_image> (select_data_object));
        // clang-format on
    }
};
} // namespace fsm
