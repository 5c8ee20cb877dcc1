#include "common/zerra/BluetoothMidiCodec.h"

#include "common/fsm/StateMachine.h"
#include "common/zerra/FixedRing.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Zerra
{
std::uint32_t BluetoothMidiCodec::toMilliseconds (float seconds) noexcept
{
    const float ms = 1000.0f * seconds;
    return ms > 0.0f && std::isfinite (ms) ? (std::uint32_t) std::fmin (ms, 4294967040.0f) : 0u;
}

namespace
{
    using ms = std::uint32_t;

    inline ms millis (const MidiMessage& m) { return BluetoothMidiCodec::toMilliseconds (m.time); }
    inline ms millis (const MidiSysExMessage& m) { return BluetoothMidiCodec::toMilliseconds (m.time); }

    inline std::uint8_t headerByte (ms t) { return (std::uint8_t) (0x80 | ((t >> 7) & 0x3f)); }
    inline std::uint8_t timestampByte (ms t) { return (std::uint8_t) (0x80 | (t & 0x7f)); }

    //==============================================================================
    struct tick
    {
    };

    /** What the encoder machine works on. */
    struct EncoderState
    {
        FixedRing<MidiMessage, BluetoothMidiCodec::queueCapacity> outgoing;

        MidiSysExMessage outgoing_sysex;
        bool sysexPending = false;
        bool sysexStarted = false;
        std::size_t sysexRead = 0;

        MidiSysExMessage waiting_sysex; // arrived while outgoing_sysex was being sent
        bool waitingPending = false;

        std::array<std::uint8_t, BluetoothMidiCodec::packetCapacity> tx_packet {};
        std::size_t fill = 0;
        std::size_t max_packet = BluetoothMidiCodec::packetCapacity;

        MidiMessage last_message;
        ms packet_time = 0;

        std::size_t room() const noexcept { return max_packet - fill; }
        bool full() const noexcept { return fill >= max_packet; }
        void put (std::uint8_t b) noexcept { tx_packet[fill++] = b; }

        void putMessage (const MidiMessage& m, bool withTimestamp, bool withStatus)
        {
            if (withTimestamp)
                put (timestampByte (millis (m)));
            if (withStatus)
                put (m.status);

            const auto count = midiDataBytes (m.status);
            if (count >= 1)
                put (m.data1);
            if (count >= 2)
                put (m.data2);
        }

        void finishSysEx()
        {
            sysexPending = sysexStarted = false;
            sysexRead = 0;

            if (waitingPending)
            {
                outgoing_sysex = waiting_sysex;
                sysexPending = true;
                waitingPending = false;
            }
        }
    };

    namespace enc
    {
        struct idle
        {
        };
        struct queue_sorted
        {
        };
        struct encoding
        {
        };
        struct sys_ex
        {
        };
        struct sys_ex_idle
        {
        };

        struct has_work
        {
            bool operator() (const EncoderState& s) const { return ! s.outgoing.empty() || s.sysexPending; }
        };
        struct no_work
        {
            bool operator() (const EncoderState& s) const { return s.outgoing.empty() && ! s.sysexPending; }
        };
        struct packet_full
        {
            bool operator() (const EncoderState& s) const { return s.full(); }
        };
        /** A message stamped in the same millisecond as the system-exclusive message goes after it. */
        struct can_start_sysex
        {
            bool operator() (const EncoderState& s) const
            {
                return s.sysexPending && s.room() >= (s.outgoing_sysex.idLength() == 3 ? 5u : 3u)
                       && (s.outgoing.empty() || millis (s.outgoing.front()) >= millis (s.outgoing_sysex));
            }
        };
        /** Messages far apart in time go into separate packets: 16 ms or more after the packet's time. */
        struct drifted
        {
            bool operator() (const EncoderState& s) const
            {
                return ! s.outgoing.empty() && s.fill >= 5 && (ms) (millis (s.outgoing.front()) - s.packet_time) >= 16;
            }
        };
        struct system_fits
        {
            bool operator() (const EncoderState& s) const
            {
                return ! s.outgoing.empty() && s.outgoing.front().status >= 0xf0
                       && s.room() >= 2 + midiDataBytes (s.outgoing.front().status);
            }
        };
        /** Real-time messages (F8 and up) may stand between the data bytes of a system-exclusive message. */
        struct realtime_fits
        {
            bool operator() (const EncoderState& s) const
            {
                return s.room() >= 2 && ! s.outgoing.empty() && s.outgoing.front().status >= 0xf8;
            }
        };
        /** Running status is for channel messages only: a system message always carries its status,
            also when one that did not fit follows another of the same kind. */
        struct running_same_time
        {
            bool operator() (const EncoderState& s) const
            {
                return ! s.outgoing.empty() && s.room() >= 2 && s.outgoing.front().status < 0xf0
                       && s.outgoing.front().status == s.last_message.status
                       && millis (s.outgoing.front()) == millis (s.last_message);
            }
        };
        struct running_status
        {
            bool operator() (const EncoderState& s) const
            {
                return ! s.outgoing.empty() && s.room() >= 3 && s.outgoing.front().status < 0xf0
                       && s.outgoing.front().status == s.last_message.status;
            }
        };
        struct whole_fits
        {
            bool operator() (const EncoderState& s) const { return ! s.outgoing.empty() && s.room() >= 4; }
        };
        struct sysex_end_fits
        {
            bool operator() (const EncoderState& s) const
            {
                return s.room() >= 2 && s.sysexRead == s.outgoing_sysex.size;
            }
        };
        /** The end of the message goes to the next packet; its last data byte goes with the F7. */
        struct sysex_wait
        {
            bool operator() (const EncoderState& s) const
            {
                const auto left = s.outgoing_sysex.size - s.sysexRead;
                return left == 0 || (left == 1 && s.room() <= 2);
            }
        };

        struct sort_outgoing
        {
            void operator() (EncoderState& s) const
            {
                // Insertion sort: stable, so equal timestamps keep their push order.
                for (std::size_t i = 1; i < s.outgoing.size(); ++i)
                    for (auto j = i; j > 0 && s.outgoing[j - 1].time > s.outgoing[j].time; --j)
                        std::swap (s.outgoing[j - 1], s.outgoing[j]);
            }
        };
        struct append_header
        {
            void operator() (EncoderState& s) const
            {
                const auto t = s.outgoing.empty() ? millis (s.outgoing_sysex) : millis (s.outgoing.front());
                s.put (headerByte (t));
                s.packet_time = t;
            }
        };
        struct start_sysex
        {
            void operator() (EncoderState& s) const
            {
                s.put (timestampByte (millis (s.outgoing_sysex)));
                s.put (0xf0);
                std::array<std::uint8_t, 3> id {};
                const auto n = s.outgoing_sysex.writeId (id.data());
                for (std::size_t i = 0; i < n; ++i)
                    s.put (id[i]);

                s.sysexStarted = true;
                s.sysexRead = 0;
                // No running status after a system-exclusive message: the next channel message carries its status.
                s.last_message = MidiMessage { 0xf0, 0, 0, 0, s.outgoing_sysex.time };
            }
        };
        struct append_system
        {
            void operator() (EncoderState& s) const
            {
                s.putMessage (s.outgoing.front(), true, true);
                s.last_message = s.outgoing.front();
                s.outgoing.pop_front();
            }
        };
        struct append_data
        {
            void operator() (EncoderState& s) const
            {
                s.putMessage (s.outgoing.front(), false, false);
                s.last_message = s.outgoing.front();
                s.outgoing.pop_front();
            }
        };
        struct append_timestamp_data
        {
            void operator() (EncoderState& s) const
            {
                s.putMessage (s.outgoing.front(), true, false);
                s.last_message = s.outgoing.front();
                s.outgoing.pop_front();
            }
        };
        struct append_whole
        {
            void operator() (EncoderState& s) const
            {
                s.putMessage (s.outgoing.front(), true, true);
                s.last_message = s.outgoing.front();
                s.outgoing.pop_front();
            }
        };
        struct end_sysex
        {
            void operator() (EncoderState& s) const
            {
                s.put (timestampByte (millis (s.outgoing_sysex)));
                s.put (0xf7);
                s.finishSysEx();
            }
        };
        struct move_data_byte
        {
            void operator() (EncoderState& s) const { s.put (s.outgoing_sysex.data[s.sysexRead++]); }
        };
        struct append_sysex_header
        {
            void operator() (EncoderState& s) const { s.put (headerByte (millis (s.outgoing_sysex))); }
        };
        struct clear_last_message
        {
            void operator() (EncoderState& s) const { s.last_message = {}; }
        };

        struct bluetooth_midi_encoder
        {
            using initial_state = idle;
            using dependencies = fsm::dependencies<EncoderState>;

            auto operator()() const
            {
                using namespace fsm;
                return make_table (row<idle, tick, queue_sorted> (has_work {}, sort_outgoing {}),
                                   row<queue_sorted, tick, encoding> (always {}, append_header {}),
                                   row<encoding, tick, idle> (no_work {}), row<encoding, tick, idle> (packet_full {}),
                                   row<encoding, tick, sys_ex> (can_start_sysex {}, start_sysex {}),
                                   row<encoding, tick, idle> (drifted {}),
                                   row<encoding, tick, encoding> (system_fits {}, append_system {}),
                                   row<encoding, tick, encoding> (running_same_time {}, append_data {}),
                                   row<encoding, tick, encoding> (running_status {}, append_timestamp_data {}),
                                   row<encoding, tick, encoding> (whole_fits {}, append_whole {}),
                                   row<encoding, tick, idle>(), row<sys_ex, tick, sys_ex_idle> (packet_full {}),
                                   row<sys_ex, tick, sys_ex> (realtime_fits {}, append_system {}),
                                   row<sys_ex, tick, encoding> (sysex_end_fits {}, end_sysex {}),
                                   row<sys_ex, tick, sys_ex_idle> (sysex_wait {}),
                                   row<sys_ex, tick, sys_ex> (always {}, move_data_byte {}),
                                   row<sys_ex_idle, tick, sys_ex> (always {}, append_sysex_header {}),
                                   entry<idle> (clear_last_message {}));
            }
        };
    } // namespace enc

    //==============================================================================
    /** What the decoder machine works on: the bytes of the notification being decoded and the
    messages taken out of it. */
    struct DecoderState
    {
        explicit DecoderState (DeferredLog& logToUse)
            : log (logToUse)
        {
        }

        std::array<std::uint8_t, BluetoothMidiCodec::packetCapacity> rx_bytes {};
        std::size_t rxRead = 0, rxSize = 0;

        FixedRing<MidiMessage, BluetoothMidiCodec::queueCapacity> received;

        // A body is a manufacturer id of up to three bytes and at most 64 data bytes.
        std::array<std::uint8_t, MidiSysExMessage::capacity + 3> sysexBody {};
        std::size_t sysexSize = 0;

        MidiMessage last_message;
        ms lastTime = 0; // last_message's time in milliseconds
        ms timeBase = 0; // time of the last timestamp read, for carrying over a wrapped low part

        MidiReceiver* receiver = nullptr;
        DeferredLog& log;

        std::size_t available() const noexcept { return rxSize - rxRead; }
        std::uint8_t at (std::size_t i) const noexcept { return rx_bytes[rxRead + i]; }
        void consume (std::size_t n) noexcept { rxRead += n; }

        /** The time of a timestamp byte: the high bits of the time so far with the byte's low bits; a
        low part smaller than the previous one means it wrapped, and the high part moves on by one. */
        ms timeOf (std::uint8_t b) noexcept
        {
            const ms low = b & 0x7fu;
            ms t = (timeBase & 0x1f80u) | low;

            if (low < (timeBase & 0x7fu))
                t = (t + 0x80u) & 0x1fffu;

            timeBase = t;
            return t;
        }

        void deliverReceived()
        {
            while (! received.empty())
            {
                if (receiver != nullptr)
                    receiver->incomingMessage (received.front());
                received.pop_front();
            }
        }

        void add (const MidiMessage& m)
        {
            if (received.full())
                deliverReceived();
            received.push_back (m);
        }

        /** Length of a system message (other than F0 and F7) with its timestamp at the front; 0 when
        there is none or it is incomplete or malformed. */
        std::size_t systemMessageLength() const noexcept
        {
            if (available() < 2 || at (0) < 0x80 || at (1) < 0xf1 || at (1) == 0xf7)
                return 0;

            const auto length = 2 + midiDataBytes (at (1));

            if (available() < length)
                return 0;

            for (std::size_t i = 2; i < length; ++i)
                if (at (i) >= 0x80)
                    return 0;

            return length;
        }

        /** A channel message at the front: running status without or with timestamp, or timestamp and
        status. Fills m and returns its byte count; 0 when none parses. */
        std::size_t parseChannelMessage (MidiMessage& m, ms& time, bool& timestamped) const noexcept
        {
            const auto n = available();

            if (n == 0)
                return 0;

            std::size_t dataStart;
            std::uint8_t status;

            if (at (0) < 0x80)
            {
                status = last_message.status;
                dataStart = 0;
                timestamped = false;
            }
            else if (n >= 2 && at (1) < 0x80)
            {
                status = last_message.status;
                dataStart = 1;
                timestamped = true;
            }
            else if (n >= 2 && at (1) < 0xf0)
            {
                status = at (1);
                dataStart = 2;
                timestamped = true;
            }
            else
                return 0;

            if (status < 0x80 || status >= 0xf0)
                return 0;

            const auto count = midiDataBytes (status);

            if (n < dataStart + count)
                return 0;

            m = MidiMessage { status, 0, 0, 0, 0.0f };

            for (std::size_t i = 0; i < count; ++i)
            {
                const auto b = at (dataStart + i);
                if (b >= 0x80)
                    return 0;
                (i == 0 ? m.data1 : m.data2) = b;
            }

            time = timestamped ? 0 : lastTime;
            return dataStart + count;
        }
    };

    namespace dec
    {
        struct idle
        {
        };
        struct midi
        {
        };
        struct sys_ex
        {
        };
        struct sys_ex_idle
        {
        };
        struct error
        {
        };

        struct no_bytes
        {
            bool operator() (const DecoderState& d) const { return d.available() == 0; }
        };
        struct has_bytes
        {
            bool operator() (const DecoderState& d) const { return d.available() > 0; }
        };
        struct header_byte
        {
            bool operator() (const DecoderState& d) const { return d.available() > 0 && d.at (0) >= 0x80; }
        };
        struct sysex_starts
        {
            bool operator() (const DecoderState& d) const
            {
                return d.available() >= 2 && d.at (0) >= 0x80 && d.at (1) == 0xf0;
            }
        };
        struct sysex_ends
        {
            bool operator() (const DecoderState& d) const
            {
                return d.available() >= 2 && d.at (0) >= 0x80 && d.at (1) == 0xf7;
            }
        };
        struct system_message
        {
            bool operator() (const DecoderState& d) const { return d.systemMessageLength() > 0; }
        };
        struct channel_message
        {
            bool operator() (const DecoderState& d) const
            {
                MidiMessage m;
                ms t;
                bool stamped;
                return d.parseChannelMessage (m, t, stamped) > 0;
            }
        };
        struct data_byte
        {
            bool operator() (const DecoderState& d) const { return d.available() > 0 && d.at (0) < 0x80; }
        };
        struct sysex_body_full
        {
            bool operator() (const DecoderState& d) const { return d.sysexSize == d.sysexBody.size(); }
        };

        struct take_header
        {
            void operator() (DecoderState& d) const
            {
                d.timeBase = (ms) (d.at (0) & 0x3f) << 7;
                d.last_message = MidiMessage { 0, 0, 0, 0, (float) d.timeBase / 1000.0f };
                d.lastTime = d.timeBase;
                d.consume (1);
            }
        };
        struct take_continuation_header
        {
            void operator() (DecoderState& d) const
            {
                d.timeBase = (ms) (d.at (0) & 0x3f) << 7;
                d.consume (1);
            }
        };
        struct start_sysex
        {
            void operator() (DecoderState& d) const
            {
                d.timeOf (d.at (0));
                d.sysexSize = 0;
                d.consume (2);
            }
        };
        struct take_system
        {
            void operator() (DecoderState& d) const
            {
                const auto length = d.systemMessageLength();
                const auto t = d.timeOf (d.at (0));
                MidiMessage m { d.at (1), 0, 0, 0, (float) t / 1000.0f };
                if (length > 2)
                    m.data1 = d.at (2);
                if (length > 3)
                    m.data2 = d.at (3);
                d.add (m);
                d.consume (length);
            }
        };
        struct take_channel
        {
            void operator() (DecoderState& d) const
            {
                MidiMessage m;
                ms t;
                bool stamped;
                const auto length = d.parseChannelMessage (m, t, stamped);

                if (stamped)
                    t = d.timeOf (d.at (0));

                m.time = (float) t / 1000.0f;
                d.add (m);
                d.last_message = m;
                d.lastTime = t;
                d.consume (length);
            }
        };
        struct move_sysex_byte
        {
            void operator() (DecoderState& d) const
            {
                d.sysexBody[d.sysexSize++] = d.at (0);
                d.consume (1);
            }
        };
        struct finish_sysex
        {
            void operator() (DecoderState& d) const
            {
                d.timeOf (d.at (0));
                d.consume (2);

                // Messages decoded before the system-exclusive message go out first, so that order is kept.
                d.deliverReceived();

                MidiSysExMessage message;
                const auto fits = message.setBody (d.sysexBody.data(), d.sysexSize);
                const auto size = d.sysexSize;
                d.sysexSize = 0;

                if (! fits)
                    d.log.add ("BLE-MIDI: system-exclusive message of {} body bytes dropped (at most {} data bytes)",
                               size, MidiSysExMessage::capacity);
                else if (d.receiver != nullptr)
                    d.receiver->incomingSysEx (message);
            }
        };
        struct drop_byte
        {
            void operator() (DecoderState& d) const { d.consume (1); }
        };
        struct forget_sysex
        {
            void operator() (DecoderState& d) const { d.sysexSize = 0; }
        };
        struct report_malformed
        {
            void operator() (DecoderState& d) const
            {
                d.log.add ("BLE-MIDI: malformed packet, {} bytes dropped from byte {:02X} on{}", d.available(),
                           d.available() > 0 ? d.at (0) : 0u,
                           d.sysexSize > 0 ? " with an unfinished system-exclusive message" : "");
                d.sysexSize = 0;
            }
        };

        struct bluetooth_midi_decoder
        {
            using initial_state = idle;
            using dependencies = fsm::dependencies<DecoderState>;

            auto operator()() const
            {
                using namespace fsm;
                return make_table (
                    row<idle, tick, idle> (no_bytes {}), row<idle, tick, midi> (header_byte {}, take_header {}),
                    row<idle, tick, error>(), row<midi, tick, idle> (no_bytes {}),
                    row<midi, tick, sys_ex> (sysex_starts {}, start_sysex {}),
                    row<midi, tick, midi> (system_message {}, take_system {}),
                    row<midi, tick, midi> (channel_message {}, take_channel {}), row<midi, tick, error>(),
                    row<sys_ex, tick, sys_ex_idle> (no_bytes {}),
                    row<sys_ex, tick, error> (both (data_byte {}, sysex_body_full {})),
                    row<sys_ex, tick, sys_ex> (data_byte {}, move_sysex_byte {}),
                    row<sys_ex, tick, midi> (sysex_ends {}, finish_sysex {}),
                    row<sys_ex, tick, sys_ex> (system_message {}, take_system {}), row<sys_ex, tick, error>(),
                    row<sys_ex_idle, tick, sys_ex> (header_byte {}, take_continuation_header {}),
                    row<sys_ex_idle, tick, error> (has_bytes {}),
                    row<error, tick, internal> (has_bytes {}, drop_byte {}), row<error, tick, idle>(),
                    entry<idle> (forget_sysex {}), entry<error> (report_malformed {}));
            }
        };
    } // namespace dec
} // namespace

//==============================================================================
struct BluetoothMidiCodec::Impl
{
    Impl (std::uint64_t maxPacket, DeferredLog& logToUse)
        : log (logToUse)
        , decoderState (logToUse)
        , encoder (encoderState)
        , decoder (decoderState)
    {
        encoderState.max_packet = (std::size_t) std::clamp<std::uint64_t> (maxPacket, minimumPacket, packetCapacity);
    }

    template <class Machine>
    static bool resting (const Machine& m, bool encoderSide)
    {
        if (encoderSide)
            return m.template is<enc::idle>() || m.template is<enc::sys_ex_idle>();
        return m.template is<dec::idle>() || m.template is<dec::sys_ex_idle>();
    }

    DeferredLog& log;
    EncoderState encoderState;
    DecoderState decoderState;
    fsm::sm<enc::bluetooth_midi_encoder> encoder;
    fsm::sm<dec::bluetooth_midi_decoder> decoder;
};

BluetoothMidiCodec::BluetoothMidiCodec (std::uint64_t maxPacket, DeferredLog& log)
    : impl (std::make_unique<Impl> (maxPacket, log))
{
}

BluetoothMidiCodec::~BluetoothMidiCodec() = default;

bool BluetoothMidiCodec::queueMessage (const MidiMessage& message)
{
    return impl->encoderState.outgoing.push_back (message);
}

void BluetoothMidiCodec::queueSysEx (const MidiSysExMessage& message)
{
    auto& s = impl->encoderState;

    if (s.sysexPending && s.sysexStarted)
    {
        s.waiting_sysex = message;
        s.waitingPending = true;
    }
    else
    {
        s.outgoing_sysex = message;
        s.sysexPending = true;
        s.sysexRead = 0;
    }
}

gsl::span<const std::byte> BluetoothMidiCodec::nextPacket()
{
    auto& s = impl->encoderState;

    if (s.fill == 0)
    {
        // Every tick writes a byte or changes state, so a packet takes at most a few ticks per byte.
        auto budget = 4 * packetCapacity + 16;
        impl->encoder.process_event (tick {});

        while (! Impl::resting (impl->encoder, true) && --budget > 0)
            impl->encoder.process_event (tick {});

        if (s.fill <= 1) // a header alone carries nothing
            s.fill = 0;
    }

    return { reinterpret_cast<const std::byte*> (s.tx_packet.data()), s.fill };
}

void BluetoothMidiCodec::packetSent() { impl->encoderState.fill = 0; }

void BluetoothMidiCodec::abandonPacket()
{
    auto& s = impl->encoderState;
    s.fill = 0;

    if (s.sysexStarted)
    {
        s.finishSysEx();
        impl->encoder.set_current_state<enc::idle>();
        s.last_message = {};
    }
}

bool BluetoothMidiCodec::hasPendingOutput() const
{
    const auto& s = impl->encoderState;
    return s.fill > 0 || ! s.outgoing.empty() || s.sysexPending;
}

void BluetoothMidiCodec::decode (gsl::span<const std::byte> notification, MidiReceiver& receiver)
{
    auto& d = impl->decoderState;

    if (notification.size() > packetCapacity)
    {
        impl->log.add ("BLE-MIDI: notification of {} bytes dropped (packets are at most {} bytes)", notification.size(),
                       packetCapacity);
        return;
    }

    std::copy (notification.begin(), notification.end(), reinterpret_cast<std::byte*> (d.rx_bytes.data()));
    d.rxRead = 0;
    d.rxSize = notification.size();
    d.receiver = &receiver;

    auto budget = 4 * packetCapacity + 16;
    impl->decoder.process_event (tick {});

    while (! Impl::resting (impl->decoder, false) && --budget > 0)
        impl->decoder.process_event (tick {});

    d.deliverReceived();
    d.rxRead = d.rxSize = 0;
    d.receiver = nullptr;
}
} // namespace Zerra
