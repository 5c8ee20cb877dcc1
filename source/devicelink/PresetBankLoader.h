#pragma once

#include "common/fsm/FsmUtils.h"
#include "common/zerra/Messages.h"
#include "common/zerra/QueryEvents.h"
#include "common/zerra/TransportState.h"

#include <juce_data_structures/juce_data_structures.h>

#include <deque>
#include <functional>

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
    /** The request sent last was given up after its last time-out (logged). */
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

    Beyond the bare protocol it never loses an edit: a ring with no presets leaves it idle, ready for
    edits; a request the bridge refused is sent again at the next tick; an answer that does not come
    within answerTimeoutTicks is asked for again, and after maxAttempts sends the request is given up
    with a log line and the loader goes on (a read given up ends the reading: the presets from there
    on stay on the ring, after the mirrored ones).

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

    An answer names its request only by its three bytes, so the loader keeps each send whose answer may
    still come (for lateAnswerTicks): an answer goes to the oldest such send of the same three bytes,
    and is taken only when that send is one of the waiting request's. An answer to a request given up,
    or to an earlier send of a request answered already, is dropped (logged): a read given up and asked
    again after a removal moved another preset to its position never stores the preset it read before.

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
    /** Hands a built message to the ring's transport; false when it was refused (no room). */
    using Sender = std::function<bool (const Zerra::OutgoingMessage&)>;

    /** Ticks (of the connection's 250 ms timer) an answer may take before the request goes again. */
    static constexpr int answerTimeoutTicks = 8;
    static constexpr int maxAttempts = 3;

    /** Ticks the loader waits, after a count or read given up, before it asks the ring again: the
        first wait, doubled after each round given up, up to the longest. */
    static constexpr int firstRetryTicks = 8;
    static constexpr int longestRetryTicks = 120;

    /** Rounds of asking for the count given up after which the ring is not asked again while it stays
        connected. */
    static constexpr int maxCountRounds = 5;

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

    struct Context
    {
        juce::ValueTree bank;
        std::uint8_t numPresets = 0;
        std::deque<Entry> pending; // queued edits, oldest first
        Zerra::PresetUpdate current {};
        Zerra::OutgoingMessage currentMessage;
        Sender send;

        // What the ring holds once it has taken every request sent so far, in the order of its bank:
        // the presets mirrored in `bank`, then those still to be read, then those it keeps after them
        // unread (their reading was given up).
        int mirrored = 0, unread = 0, beyond = 0;
        bool countKnown = false; // the ring has said how many presets it holds

        // What the request sent last is waiting for.
        bool countRequested = false; // the count request is the one waiting
        bool awaiting = false;       // a request went out and waits for its answer
        bool refused = false;        // the last send was refused by the bridge
        bool discardRead = false;    // the preset whose read is in flight is not stored (bank cleared,
                                     // or the ring drops it to make room for an add)
        bool storing = false;        // a preset read from the ring is being inserted into `bank`
        bool finishing = false;      // the ring closes: only the queued edits go, without waiting for ticks
        int attempts = 0;            // sends of the waiting request
        int sentAtTick = 0;
        int tick = 0;
        int retryAtTick = 0;                              // when to ask again for what was given up
        int retryTicks = PresetBankLoader::firstRetryTicks; // the wait after the next round given up
        int countRounds = 0;                              // rounds of the count request given up
        bool countGivenUp = false;                        // maxCountRounds are over: the count is not asked again

        /** A send whose answer may still come. */
        struct Owed
        {
            bool count = false; // the count request, else the 0x7e request `key`
            Zerra::PresetUpdate key {};
            int request = 0;    // which request it was sent for (its resends share the number)
            int sentAtTick = 0;
        };

        /** What an answer received answers. */
        enum class Answer
        {
            other,   // no request of this loader, or not one it reads
            current, // the request waiting
            count,   // a count request sent after the last change of the ring's number of presets
            late     // a request given up or answered already, or a count the changes since have made old
        };

        std::deque<Owed> owed;       // oldest first
        int requestNumber = 0;       // the request sent last (the count's round, or a 0x7e request)
        int changedAt = 0;           // the last request that changes how many presets the ring holds
        Answer answer = Answer::other; // the answer being handled

        int ringCount() const noexcept { return mirrored + unread + beyond; }
        bool isClearQueued() const;
        /** Places the ring's presets take that the tree does not show, once every queued edit is sent
            (a clear empties them all); all twelve while the count is not known. */
        int unshown() const;
        /** The ring has not told its count, or holds presets whose reading was given up, and is to be
            asked again (not while it closes, nor when a clear is queued). */
        bool wantsReadAgain() const;
        /** After a round given up: the next time to ask, and the wait after that. */
        void scheduleRetry();
        bool sendCount();
        /** Sends the oldest queued edit (after the removal that makes room for an add, when the ring
            is full), else the next read; false when nothing went (refused, or nothing to send). */
        bool sendNext();
        bool resendCurrent();
        void storeRead (const fsm::events::response& answer);
        void abandonCurrent();
        /** Takes the ring's count from its answer. */
        void takeCount (const fsm::events::response& answer);
        /** A round of the count request ended without its answer: asked again later, or, after the
            last round, never again while the ring stays connected. */
        void endCountRound();
        /** Which send the answer belongs to; that send is owed no more. */
        Answer classify (const fsm::events::response& answer);

    private:
        void owe (bool count);
        bool transmit (const Zerra::PresetUpdate& update, const Zerra::OutgoingMessage& message, bool queued);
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

private:
    void runTick();
    /** Writes `unread_presets`, `is_being_read`, `preset_count_unknown` and `preset_count_given_up`
        into the bank, and clears its `read_requested`, without undo. */
    void publish();

    Context context;
    struct Machine;
    std::unique_ptr<Machine> machine;
};
