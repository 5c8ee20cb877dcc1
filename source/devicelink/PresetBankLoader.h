#pragma once

#include "common/fsm/FsmUtils.h"
#include "common/zerra/Messages.h"
#include "common/zerra/QueryEvents.h"
#include "common/zerra/TransportState.h"

#include <juce_data_structures/juce_data_structures.h>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace fsm
{
// States of the preset-bank loader.
struct requesting_num_presets {};
struct fetching_presets {};
struct idle {};
struct processing {};

namespace events
{
    /** Send the next request: the oldest queued edit, else the next stored preset to read. */
    struct process_pending {};
    /** The request waiting is confirmed: its answer came and the ring holds what it asked for. */
    struct settled {};
    /** The read or count request sent last was given up after its last time-out (logged). */
    struct give_up {};
    /** Ask the ring again for what it has not told: its count, or the stored presets left unread. */
    struct read_again {};
} // namespace events

struct preset_bank_loader;
} // namespace fsm

/** Keeps a ring's stored bank and its mirror in the state tree (the ring node's PRESET_BANK) in step:
    reads the ring's presets into the node once, then sends every queued edit to the ring, one request
    at a time, each confirmed by the ring before the next goes.

    The ring applies every request when it arrives, so while the bank is being read the ring holds
    the presets mirrored in the tree, then those still to be read. Edits made in the tree meanwhile
    name positions among the mirrored presets and go to the ring before the next read; each read asks
    for the position right after the mirrored presets, and the preset read is appended to the tree.
    Tree and ring so stay equal, preset by preset, whatever the order of reads and edits.

    Every request is built when it is queued, from the tree as it is then: a later edit that shifts the
    positions (an insertion, a move) cannot make an earlier request carry another preset's record.

    The ring has twelve places, and presets it holds that the tree does not show take places too: the
    loader keeps their number in the bank's `unread_presets` (the presets still to be read, those whose
    reading was given up, and all twelve places until the ring has said how many it holds; none once
    a clear is queued), and `is_being_read` while the reading goes on, so that the model refuses an add
    for which the ring has no place (Model::Bank::getFreePlaces). Both are written without undo, after
    each entry point has done its work: a preset read is in the tree before the count goes down, so
    the places never look freer than they are.

    An add that still finds the places taken (one made straight in the tree, past the model) first
    removes the ring's last preset, so that the ring keeps the bank's first twelve; while presets are
    still to be read that is the last of them, which is then not read (logged); when it is the one being
    read, the tree does not take it either. An add at position 12 or later is not sent, and a removal
    within the twelve places of a bank that holds more brings the preset that moves up into the last
    place onto the ring.

    Each edit reaches the ring once. The ring applies an add, removal, move or clear every time one
    arrives, and its answer carries only the request's three bytes, so a request is never sent again on
    a guess: an edit counts as applied when the ring answered it and the link told one of its sends
    delivered. A send the link refused did not arrive: nothing is owed for it, and the edit goes again,
    at the next tick at the earliest and twice as long after each refusal in a row (up to
    longestRetryTicks), so that a link that refuses every write for a while is not flooded; the log
    names the first refusal of a row and, once a send is delivered again, how many followed.
    When an edit's answer does not come in time, or comes while the link cannot tell whether its send
    arrived, the loader asks the ring what it holds: its count, when the edit changes it and the count is
    known, else the stored preset at the first place where the bank with the edit differs from the bank
    without it, compared byte for byte with the records the loader knows the ring to hold (those it read
    and those it wrote). It sends the edit again only when the ring does not hold it; an edit that
    cannot change the ring's bank is taken as done. The checks are asked again, at waits that double up
    to longestRetryTicks, for as long as the ring stays connected: no edit is given up while the ring
    answers.

    Answers come in the order the ring received the requests, so an answer belongs to the oldest send
    still owed an answer with the same three bytes (or the oldest count request), for lateAnswerTicks.
    An answer settles one request; the other sends of a settled request, or of a request given up, are
    owed nothing for it: their answers are dropped (logged), so that a read asked again after a removal
    moved another preset to its position never stores the preset it read before. A read answered while
    an earlier send of the same read (its answer lost) is still owed takes that answer when no edit went
    between: it reads the same. A read or count is not sent while an earlier send of the same bytes with
    an edit between may still be answered (until that one is answered or old): its answer could be
    taken for the new one's. The ring may send an answer twice, the copy right after it: a read's or
    count's answer like the one right before it is not taken, nor held to answer any send, until the
    next answer tells which it was.

    A ring with no presets leaves it idle, ready for edits; a request the transmit ring refused is sent
    again at the next tick. A read not answered within maxAttempts sends is given up with a log line and
    the loader goes on (a read given up ends the reading: the presets from there on stay on the ring,
    after the mirrored ones).

    What the ring has not told is asked for again while it stays connected: after a count or a read
    given up, the loader waits in idle, first firstRetryTicks, then twice as long each time up to
    longestRetryTicks, and then asks for the count, or reads on from the first preset not read. An
    answer resets the wait; askAgain (an add the places refused, which the model tells through the
    bank's `read_requested`) asks at once. A count answer that comes late, after its request was given
    up, is taken too, unless an add, removal or clear went after that request (it counts the ring as it
    was before). A ring that has not told its count in maxCountRounds rounds given up is not asked
    again while it stays connected: the bank's `preset_count_given_up` says so, for the user to be told
    once to connect it again. Edits queued while the count is asked for go at the next tick: the count's
    round is set aside, and the count is asked again as soon as they have gone.

    A stored preset whose record is too short to read keeps its place: the bank gets a PRESET marked
    `unreadable` there (runtime only, no functions), so that positions in the tree stay the ring's
    positions and the place counts as taken. Such a preset is never written back: an add or update of
    it is not sent (logged), while its removal and moves go to the ring like any other.

    Before the ring closes, sendQueuedEdits makes it finish: the queued edits go one after another,
    each as soon as the last was confirmed, and no stored preset is read any more. Message thread
    only. */
class PresetBankLoader
{
public:
    /** Hands a built message to the ring's transport; returns the ticket by which the link will tell
        what became of it (linkOutcome), or 0 when it was refused (no room). */
    using Sender = std::function<std::uint32_t (const Zerra::OutgoingMessage&)>;

    /** Ticks (of the connection's 250 ms timer) an answer may take before the request is asked about. */
    static constexpr int answerTimeoutTicks = 8;
    /** Sends of a read or count request before it is given up (edits are never given up). */
    static constexpr int maxAttempts = 3;

    /** Ticks the loader waits, after a count or read given up, before it asks the ring again: the
        first wait, doubled after each round given up, up to the longest. The waits for an edit's
        answer double the same way each time the edit is asked about. */
    static constexpr int firstRetryTicks = 8;
    static constexpr int longestRetryTicks = 120;

    /** Rounds of asking for the count given up after which the ring is not asked again while it stays
        connected. */
    static constexpr int maxCountRounds = 5;

    /** Sends owed an answer that are kept; beyond that the oldest is taken as lost. */
    static constexpr std::size_t mostOwed = 64;
    /** Ticks after a send during which an answer to it is still expected; a later one is taken as lost. */
    static constexpr int lateAnswerTicks = 120;

    /** A queued request and the message built for it when it was queued. */
    struct Entry
    {
        Zerra::PresetUpdate update;
        Zerra::OutgoingMessage message;
    };

    /** Places in a ring's stored bank. */
    static constexpr int ringCapacity = 12;

    /** A stored preset as it travels: 40 header bytes and its packed slots. */
    using Record = std::vector<std::byte>;

    struct Context
    {
        juce::ValueTree bank;
        std::uint8_t numPresets = 0;
        std::deque<Entry> pending; // queued edits, oldest first
        Zerra::PresetUpdate current {};
        Zerra::OutgoingMessage currentMessage;
        Sender send;

        // What the ring holds, as it has confirmed: the records of the presets mirrored in `bank` (as
        // the ring stores them: read from it, or written to it), then `unread` presets still to be read,
        // then `beyond` presets it keeps after them unread (their reading was given up).
        std::vector<Record> ringRecords;
        int unread = 0, beyond = 0;
        bool countKnown = false; // the ring has said how many presets it holds

        /** What the link told of one send. */
        enum class Heard : std::uint8_t
        {
            waiting,
            delivered,
            refused,
            unknown
        };

        struct Send
        {
            std::uint32_t ticket = 0;
            Heard heard = Heard::waiting;
        };

        // What the request sent last is waiting for.
        bool countRequested = false; // the count request is the one waiting
        bool awaiting = false;       // a request went out and waits to be settled
        bool refused = false;        // the last send did not go (no room) or the link refused it: it goes
                                     // again at resendAtTick
        bool answered = false;       // the ring answered the edit waiting
        bool discardRead = false;    // the preset whose read is in flight is not stored (bank cleared,
                                     // or the ring drops it to make room for an add)
        bool storing = false;        // a preset read from the ring is being inserted into `bank`
        bool finishing = false;      // the ring closes: only the queued edits go, without waiting for ticks
        int attempts = 0;            // sends of the waiting read or count request
        int sentAtTick = 0;
        int waitTicks = PresetBankLoader::answerTimeoutTicks; // for the waiting request's answer
        std::vector<Send> sends;     // of the waiting request, since it was last found not applied
        int tick = 0;
        int retryAtTick = 0;                              // when to ask again for what was given up
        int retryTicks = PresetBankLoader::firstRetryTicks; // the wait after the next round given up
        int countRounds = 0;                              // rounds of the count request given up
        int linkRefusals = 0;                             // sends the link refused in a row
        int resendAtTick = 0;                             // a send the link refused goes again then
        bool countGivenUp = false;                        // maxCountRounds are over: the count is not asked again

        /** What one stored place is expected to hold. */
        struct Expect
        {
            enum Kind : std::uint8_t
            {
                record, // this record
                absent, // no preset: the place is past the ring's last
                some,   // a preset not read, whatever it is
                any     // a preset or none (the ring's count is not known)
            } kind = any;
            Record bytes;
        };

        /** Asking the ring whether the edit waiting was applied: its count, or the record at one place. */
        struct Check
        {
            bool active = false;
            bool byCount = false;
            int countIfApplied = 0, countIfNot = 0; // countIfNot -1: any count but countIfApplied
            int position = 0;
            Expect ifApplied, ifNot;
            int request = 0;        // the request number its sends carry
            std::vector<Send> sends;
            int sentAtTick = 0;
            int waitTicks = PresetBankLoader::answerTimeoutTicks;
            bool refused = false;   // its last send did not go (no room) or the link refused it
        };

        Check check;

        /** A send whose answer may still come. */
        struct Owed
        {
            bool count = false; // the count request, else the 0x7e request `key`
            Zerra::PresetUpdate key {};
            int request = 0;    // which request it was sent for (its sends share the number)
            std::uint32_t ticket = 0;
            int edits = 0;      // edits sent before it (Context::editsSent)
            int sentAtTick = 0;
        };

        /** What an answer received answers. */
        enum class Answer
        {
            other,   // no request of this loader, or not one it reads
            current, // the request waiting
            checked, // the check of the edit waiting
            count,   // a count request sent after the last change of the ring's number of presets
            late     // a request given up or settled already, or a count the changes since have made old
        };

        std::deque<Owed> owed;       // oldest first
        int requestNumber = 0;       // the request numbered last (a count's round, a 0x7e request, a check)
        int currentRequest = 0;      // the number of the request waiting (or sent last)
        int changedAt = 0;           // the last request that changed how many presets the ring holds
        int editsSent = 0;           // edits sent so far: a read answers the same whenever none went between
        std::vector<std::byte> lastAnswer; // the last answer to a request of this loader (id and payload)
        bool lastWasCopy = false;    // it was not taken, as a possible copy of the one before
        std::uint32_t copyOf = 0;    // the send it may have answered instead (its ticket); 0: none
        Answer heardAnswer = Answer::other; // the answer being handled

        int mirrored() const noexcept { return (int) ringRecords.size(); }
        int ringCount() const noexcept { return mirrored() + unread + beyond; }
        bool isClearQueued() const;
        /** Places the ring's presets take that the tree does not show, once every queued edit is sent
            (a clear empties them all); all twelve while the count is not known. */
        int unshown() const;
        /** The ring has not told its count, or holds presets whose reading was given up, and is to be
            asked again (not while it closes, nor when a clear is queued). */
        bool wantsReadAgain() const;
        /** A read or count with these bytes may go: no earlier send of the same bytes, with an edit
            sent between, may still be answered (its answer would be taken for this one's). */
        bool isFree (bool count, Zerra::PresetUpdate key) const;
        /** A read of a stored preset is on its way, for the tree. */
        bool isReadInFlight() const noexcept;
        /** An edit was sent and is not confirmed yet (a check of it may be on its way). */
        bool isEditInFlight() const noexcept;
        /** After a round given up: the next time to ask, and the wait after that. */
        void scheduleRetry();
        bool sendCount();
        /** Sends the oldest queued edit (after the removal that makes room for an add, when the ring
            is full), else the next read; false when nothing went (refused, or nothing to send). */
        bool sendNext();
        bool resendCurrent();
        /** Applies the request waiting to what the ring is known to hold, once the ring has taken it. */
        void applyCurrent();
        void storeRead (const fsm::events::response& answer);
        void abandonCurrent();
        /** Takes the ring's count from its answer. */
        void takeCount (const fsm::events::response& answer);
        /** A round of the count request ended without its answer: asked again later, or, after the
            last round, never again while the ring stays connected. */
        void endCountRound();
        /** Which send the answer belongs to; that send, and every older one, is owed nothing more. */
        Answer classify (const fsm::events::response& answer);
        /** The link told what became of a send. */
        void heard (std::uint32_t ticket, Zerra::FrameOutcome outcome);
        /** The link refused every send of a request: it goes again at the next tick at the earliest,
            waiting twice as long after each refusal in a row, up to longestRetryTicks. The first
            refusal of a row is logged; how many followed is logged once a send is delivered. */
        void refusedByLink (const juce::String& what);
        /** A send refused (by the link, or for want of room) may go again now. */
        bool mayResend() const noexcept { return tick >= resendAtTick; }
        /** The edit waiting is settled when answered and delivered. */
        bool isSettled() const;
        /** No send of the waiting request can have reached the ring (each was refused). */
        static bool noneMayHaveArrived (const std::vector<Send>& sends);
        /** The edit waiting was not confirmed: asks the ring whether it holds it, takes it as done when
            it cannot have changed anything, or sends it again when none of its sends arrived. Returns
            true when it was settled here. */
        bool doubt();
        bool sendCheck();
        /** The answer to the check: true when the edit was applied, false when not; nothing when the
            answer fits neither (logged). */
        std::optional<bool> judge (const fsm::events::response& answer) const;
        /** The edit was found not applied: it goes again, after a longer wait. */
        bool sendAgainAfterCheck();

    private:
        void owe (bool count, Zerra::PresetUpdate key, int request, std::uint32_t ticket);
        bool transmit (const Zerra::PresetUpdate& update, const Zerra::OutgoingMessage& message, bool queued);
        /** What the ring holds at each place, without and with the edit waiting (up to the first place
            past both). */
        std::pair<std::vector<Expect>, std::vector<Expect>> expectations() const;
    };

    PresetBankLoader (juce::ValueTree bank, Sender sender);
    ~PresetBankLoader();

    /** Queues an edit, built from the bank as it is now. A queued update equal to it in all three
        bytes is replaced by it at the back, unless an add, remove, clear or move is queued after that
        update (the positions have shifted since, and both edits must go). A clear also drops the
        preset whose read is in flight: it belongs to the bank that was removed. An add at position 12
        or later is logged and dropped; a removal below 12 that leaves the bank with twelve or more
        presets is followed by an add of the preset now at position 11. */
    void pushUpdate (const Zerra::PresetUpdate& update);

    /** A message the ring sent (not battery or motion). */
    void processResponse (const fsm::events::response& response);

    /** What became of a message sent through the sender, by the ticket the link gave it. */
    void linkOutcome (std::uint32_t ticket, Zerra::FrameOutcome outcome);

    /** One tick of the connection's timer: the next queued edit when idle, a refused request again,
        and the time-outs of answers. */
    void tick();

    /** The ring is about to close: from now on the queued edits (and any queued later) go at once, one
        after another as each is confirmed, and the presets still to be read are left unread. */
    void sendQueuedEdits();

    /** Someone wants the presets the bank does not show (an add found their places taken): what the
        ring has not told is asked for now, when the loader is idle, else as soon as it is. */
    void askAgain();

    /** No queued edit is left and none waits for its confirmation (a read may still be in flight). */
    bool areEditsDone() const;

    /** Logs each edit still queued, and the one sent but not confirmed, with the ring's name: what the
        ring will not get when it closes now. */
    void logEditsNotSent (const juce::String& ringName) const;

    /** The edits the ring has not confirmed (the one sent last, then those still queued), each in words
        for the user, with the name of the preset it concerns where it is known ("the removal of
        "Stored 2"). */
    juce::StringArray describeEditsNotConfirmed() const;

    bool isFetching() const;
    /** True while a preset read from the ring is being inserted into the bank: that insertion is the
        loader's own and no edit for the ring. */
    bool isStoringRead() const noexcept { return context.storing; }
    bool isIdle() const;
    bool isProcessing() const;
    bool isRequestingCount() const;

    const juce::ValueTree& getBank() const noexcept { return context.bank; }
    void setBank (juce::ValueTree bank);
    const std::deque<Entry>& getPending() const noexcept { return context.pending; }
    std::uint8_t getNumPresets() const noexcept { return context.numPresets; }
    /** Presets on the ring that are still to be read. */
    int getUnread() const noexcept { return context.unread; }
    /** The records the ring is known to hold at the places the bank mirrors. */
    const std::vector<Record>& getRingRecords() const noexcept { return context.ringRecords; }
    /** Nothing queued, nothing waiting, nothing being checked: the loader has nothing left to send. */
    bool isQuiet() const;
    /** Messages handed to the link so far (every request, check and resend). */
    std::uint32_t getSendCount() const noexcept { return sendCount; }
    /** Its state in words, for a person reading a failure. */
    juce::String describeState() const;

private:
    void runTick();
    /** The edit waiting is confirmed: what the ring holds takes it, and the next request may go. */
    void settle();
    /** After an answer or a word from the link: settles the edit waiting, or doubts it. */
    void decide();
    /** Writes `unread_presets`, `is_being_read`, `preset_count_unknown` and `preset_count_given_up`
        into the bank, and clears its `read_requested`, without undo. */
    void publish();

    Context context;
    std::uint32_t sendCount = 0;
    struct Machine;
    std::unique_ptr<Machine> machine;
};
