#include "devicelink/PresetBankLoader.h"

#include "devicelink/RingMessages.h"
#include "devicelink/RingPresetTree.h"
#include "platform/Logging.h"
#include "platform/ThreadChecks.h"
#include "vocabulary/Identifiers.h"
#include "common/zerra/RecordText.h"
#include "common/zerra/RingPreset.h"

#include <algorithm>
#include <utility>

namespace
{
using Context = PresetBankLoader::Context;
using Update = Zerra::PresetUpdate;

constexpr double secondsPerTick = 0.25; // the connection's timer

juce::String describe (const Update& u) { return juce::String::formatted ("{%d, %d, %d}", u.type, u.index, u.to); }

/** An edit in words, for a person reading the log: what it does and to which preset, with the name
    the preset's record carries (adds and updates carry one). */
juce::String describeEdit (const Update& u, const Zerra::OutgoingMessage& message)
{
    juce::String name;
    constexpr auto nameSize = sizeof (Zerra::action::Standalone::name); // the record's first field

    if (const auto bytes = message.bytes(); bytes.size() >= Zerra::headerSize + Update::wireSize + nameSize)
    {
        const auto* field = reinterpret_cast<const char*> (bytes.data() + Zerra::headerSize + Update::wireSize);
        name = " (\"" + Zerra::RecordText::read (field, nameSize, "Stored preset name") + "\")";
    }

    switch (u.type)
    {
        case Update::add:
            return "the preset added at " + juce::String (u.index) + name;
        case Update::update:
            return "the edit of the preset at " + juce::String (u.index) + name;
        case Update::remove:
            return "the removal of the preset at " + juce::String (u.index);
        case Update::clear:
            return "the clearing of the bank";
        case Update::move:
            return "the move of the preset at " + juce::String (u.index) + " to " + juce::String (u.to);
        default:
            return "the request " + describe (u);
    }
}
} // namespace

bool Context::isClearQueued() const
{
    return std::any_of (pending.begin(), pending.end(),
                        [] (const PresetBankLoader::Entry& e) { return e.update.type == Update::clear; });
}

bool Context::isReadInFlight() const noexcept
{
    return awaiting && ! countRequested && current.type == Update::fetch && ! discardRead;
}

bool Context::isEditInFlight() const noexcept { return awaiting && ! countRequested && current.type != Update::fetch; }

int Context::unshown() const
{
    if (isClearQueued())
        return 0;

    if (! countKnown)
        return PresetBankLoader::ringCapacity;

    // The preset whose read is on its way stays among the unread until it is stored, unless the tree
    // is not to take it (the ring drops it to make room, or its bank was cleared).
    const auto discarded = awaiting && ! countRequested && current.type == Update::fetch && discardRead;
    return unread + beyond - (discarded && unread > 0 ? 1 : 0);
}

bool Context::wantsReadAgain() const
{
    return ! finishing && ! isClearQueued() && ((! countKnown && ! countGivenUp) || beyond > 0);
}

void Context::scheduleRetry()
{
    retryAtTick = tick + retryTicks;
    Logging::logMessage ("Ring bank: the ring is asked again in {} s", retryTicks * secondsPerTick);
    retryTicks = std::min (retryTicks * 2, PresetBankLoader::longestRetryTicks);
}

bool Context::isFree (bool count, Update key) const
{
    return std::none_of (owed.begin(), owed.end(),
                         [&] (const Owed& o)
                         {
                             return o.count == count && (count || o.key == key) && o.edits != editsSent
                                    && tick - o.sentAtTick <= PresetBankLoader::lateAnswerTicks;
                         });
}

bool Context::sendCount()
{
    countRequested = true;
    const auto ticket = isFree (true, {}) ? send (Zerra::Messages::request (Zerra::Query::num_presets)) : 0u;
    const auto sent = ticket != 0;
    refused = ! sent;
    awaiting = sent;
    sentAtTick = tick;
    attempts += sent ? 1 : 0;

    if (sent)
    {
        sends.push_back ({ ticket, Heard::waiting });
        owe (true, {}, currentRequest, ticket);
    }

    return sent;
}

void Context::owe (bool count, Update key, int request, std::uint32_t ticket)
{
    owed.push_back ({ count, count ? Update {} : key, request, ticket, editsSent, tick });

    // A ring that loses its answers leaves sends owed until they are old; only so many are kept.
    while (owed.size() > PresetBankLoader::mostOwed)
        owed.pop_front();
}

Context::Answer Context::classify (const fsm::events::response& answer)
{
    // An answer later than this is not waited for any more: the send is taken as lost.
    owed.erase (std::remove_if (owed.begin(), owed.end(),
                                [this] (const Owed& o) { return tick - o.sentAtTick > PresetBankLoader::lateAnswerTicks; }),
                owed.end());

    const auto isCount = answer.id() == Zerra::Query::num_presets && ! answer.payload.empty();
    const auto isUpdate = answer.id() == Zerra::Query::preset_update && answer.payload.size() >= Update::wireSize;

    if (! isCount && ! isUpdate)
        return Answer::other;

    const auto key = isCount ? Update {}
                             : Update { (std::uint8_t) answer.payload[0], (std::uint8_t) answer.payload[1],
                                        (std::uint8_t) answer.payload[2] };
    const auto isRead = isCount || key.type == Update::fetch;
    const auto editWaiting = awaiting && ! countRequested && current.type != Update::fetch;

    // The ring may send an answer twice, the copy right after it (never more than once). A read's or
    // count's answer like the one before it is that one again, or the answer to the next send of the
    // same bytes: it is not taken, nor is any send held answered by it (the request asks again if it
    // must). What comes next tells which it was: the same answer once more (taken then, as the copy
    // cannot come twice), or another, which could not have come before the answer owed to that send
    // (the ring answers in order): the send is owed nothing any more.
    std::vector<std::byte> bytes { (std::byte) answer.id() };
    bytes.insert (bytes.end(), answer.payload.begin(), answer.payload.end());
    const auto repeats = bytes == lastAnswer;
    lastAnswer = std::move (bytes);

    if (! repeats && copyOf != 0)
        owed.erase (std::remove_if (owed.begin(), owed.end(), [this] (const Owed& o) { return o.ticket == copyOf; }),
                    owed.end());

    copyOf = 0;

    // The ring answers the requests in the order they came: the answer is the oldest owed send's of
    // the same kind and bytes.
    const auto it = std::find_if (owed.begin(), owed.end(),
                                  [&] (const Owed& o) { return o.count == isCount && (isCount || o.key == key); });

    if (isRead && repeats && ! lastWasCopy)
    {
        lastWasCopy = true;
        copyOf = it != owed.end() ? it->ticket : 0;
        Logging::logMessage ("Ring bank: an answer {} like the one before is not taken yet: it may be a copy of that one",
                             isCount ? juce::String ("to the count") : describe (key));
        return Answer::other;
    }

    lastWasCopy = false;

    if (it == owed.end())
    {
        // For an edit only its bytes count: once a send of it was delivered, any answer with them will do.
        if (editWaiting && current == key)
            return Answer::current;

        if (isUpdate)
            Logging::logMessage ("Ring bank: an answer {} that no request waits for is dropped", describe (key));
        return Answer::other;
    }

    const auto matched = *it;
    owed.erase (it);

    if (check.active && matched.request == check.request)
        return Answer::checked;

    if (isCount)
    {
        if (matched.request > changedAt)
            return Answer::count;

        Logging::logMessage ("Ring bank: a preset count asked for before the bank changed on the ring is not taken");
        return Answer::late;
    }

    if (awaiting && ! countRequested && matched.request == currentRequest)
        return Answer::current;

    // An earlier read of the same place whose answer was late or lost, with no edit sent since: the
    // ring's answer is the same whichever send it answers. An edit's answer says nothing more than its
    // bytes.
    if (awaiting && ! countRequested && current == key && (editWaiting || matched.edits == editsSent))
        return Answer::current;

    Logging::logMessage ("Ring bank: a late answer to {} is dropped; its request was given up or answered before",
                         describe (key));
    return Answer::late;
}

void Context::heard (std::uint32_t ticket, Zerra::FrameOutcome outcome)
{
    const auto state = outcome == Zerra::FrameOutcome::delivered ? Heard::delivered
                       : outcome == Zerra::FrameOutcome::refused ? Heard::refused
                                                                 : Heard::unknown;

    // A send the link refused did not arrive whole: the ring neither takes nor answers it.
    if (state == Heard::refused)
        owed.erase (std::remove_if (owed.begin(), owed.end(), [ticket] (const Owed& o) { return o.ticket == ticket; }),
                    owed.end());

    // The link takes writes again: the next refusal starts a new row.
    if (state == Heard::delivered && linkRefusals > 0)
    {
        if (linkRefusals > 1)
            Logging::logMessage ("Ring bank: the link delivered a send again; {} more refusals followed the first",
                                 linkRefusals - 1);
        linkRefusals = 0;
        resendAtTick = tick;
    }

    for (auto* list : { &sends, &check.sends })
        for (auto& sent : *list)
            if (sent.ticket == ticket)
                sent.heard = state;
}

void Context::refusedByLink (const juce::String& what)
{
    refused = true;
    const auto wait = std::min (1 << std::min (linkRefusals, 16), PresetBankLoader::longestRetryTicks);
    resendAtTick = tick + wait;

    if (linkRefusals++ == 0)
        Logging::logMessage ("Ring bank: the link refused {}; it goes again in {} s, and twice as long after each "
                             "refusal that follows (up to {} s)",
                             what, wait * secondsPerTick, PresetBankLoader::longestRetryTicks * secondsPerTick);
}

bool Context::isSettled() const
{
    return answered && std::any_of (sends.begin(), sends.end(), [] (const Send& s) { return s.heard == Heard::delivered; });
}

bool Context::noneMayHaveArrived (const std::vector<Send>& list)
{
    return ! list.empty() && std::all_of (list.begin(), list.end(), [] (const Send& s) { return s.heard == Heard::refused; });
}

bool Context::sendNext()
{
    if (! pending.empty())
    {
        const auto& head = pending.front();

        if (head.update.type == Update::add && ringCount() >= PresetBankLoader::ringCapacity)
        {
            // No place left: the ring's last preset goes first, so that the ring keeps the bank's first
            // twelve. While presets are still to be read, that is the last of them, never shown.
            const Update removal { Update::remove, (std::uint8_t) (ringCount() - 1), 0 };

            if (unread > 0 || beyond > 0)
                Logging::logMessage ("Ring bank: the ring's twelve places are taken; its stored preset {} is removed "
                                     "unread to make room for the preset added at {}",
                                     ringCount() - 1, (int) head.update.index);

            return transmit (removal, Zerra::Messages::presetUpdate (removal), false);
        }

        return transmit (head.update, head.message, true);
    }

    if (unread > 0 && ! finishing)
    {
        // The first preset not read yet sits right after the mirrored ones, wherever the edits sent
        // meanwhile have moved it.
        const Update read { Update::fetch, (std::uint8_t) mirrored(), 0 };
        return transmit (read, Zerra::Messages::presetUpdate (read), false);
    }

    return false;
}

bool Context::transmit (const Update& update, const Zerra::OutgoingMessage& message, bool queued)
{
    const auto ticket = update.type != Update::fetch || isFree (false, update) ? send (message) : 0u;

    if (ticket == 0)
    {
        refused = true; // nothing changes; the next tick sends again
        return false;
    }

    countRequested = false;
    discardRead = false;
    current = update;
    currentMessage = message;
    currentRequest = ++requestNumber;
    sends.assign (1, { ticket, Heard::waiting });
    owe (false, update, currentRequest, ticket);

    if (update.type == Update::add || update.type == Update::remove || update.type == Update::clear)
        changedAt = currentRequest;

    if (update.type != Update::fetch)
        ++editsSent;

    if (queued)
        pending.pop_front();

    refused = false;
    awaiting = true;
    answered = false;
    check = {};
    attempts = 1;
    sentAtTick = tick;
    waitTicks = PresetBankLoader::answerTimeoutTicks;
    return true;
}

bool Context::resendCurrent()
{
    const auto isRead = countRequested || current.type == Update::fetch;
    const auto ticket = ! isRead || isFree (countRequested, current) ? send (currentMessage) : 0u;

    if (ticket == 0)
    {
        refused = true;
        return false;
    }

    refused = false;
    sends.push_back ({ ticket, Heard::waiting });
    owe (false, current, currentRequest, ticket);
    ++attempts;
    sentAtTick = tick;
    return true;
}

namespace
{
/** The record an add or update carries: its payload after the three bytes. */
PresetBankLoader::Record recordOf (const Zerra::OutgoingMessage& message)
{
    const auto bytes = message.bytes();
    const auto skip = Zerra::headerSize + Update::wireSize;
    return bytes.size() > skip ? PresetBankLoader::Record (bytes.begin() + (std::ptrdiff_t) skip, bytes.end())
                               : PresetBankLoader::Record {};
}
} // namespace

void Context::applyCurrent()
{
    const auto index = (int) current.index;
    const auto to = (int) current.to;

    switch (current.type)
    {
        case Update::add:
            ringRecords.insert (ringRecords.begin() + std::min (index, mirrored()), recordOf (currentMessage));
            break;
        case Update::update:
            if (index < mirrored())
                ringRecords[(std::size_t) index] = recordOf (currentMessage);
            break;
        case Update::remove:
            if (index < mirrored())
                ringRecords.erase (ringRecords.begin() + index);
            else if (index < mirrored() + unread)
                --unread;
            else if (index < ringCount())
                --beyond;
            break;
        case Update::clear:
            ringRecords.clear();
            unread = beyond = 0;
            countKnown = true;
            countGivenUp = false;
            break;
        case Update::move:
            if (index < mirrored() && to < mirrored() && index != to)
            {
                auto moved = std::move (ringRecords[(std::size_t) index]);
                ringRecords.erase (ringRecords.begin() + index);
                ringRecords.insert (ringRecords.begin() + to, std::move (moved));
            }
            break;
        default:
            break;
    }
}

std::pair<std::vector<Context::Expect>, std::vector<Context::Expect>> Context::expectations() const
{
    using Kind = Expect::Kind;
    std::vector<Expect> without;

    for (const auto& record : ringRecords)
        without.push_back ({ Kind::record, record });

    if (countKnown)
    {
        without.insert (without.end(), (std::size_t) (unread + beyond), Expect { Kind::some, {} });
        without.push_back ({ Kind::absent, {} });
    }
    else
    {
        without.push_back ({ Kind::any, {} }); // the ring's presets not read, however many
    }

    // The places that hold presets, known or not (the last entry stands for every place after it).
    auto with = without;
    const auto places = (int) with.size() - 1;
    const auto index = (int) current.index;
    const auto to = (int) current.to;

    switch (current.type)
    {
        case Update::add:
            with.insert (with.begin() + std::min (index, mirrored()), Expect { Kind::record, recordOf (currentMessage) });
            break;
        case Update::update:
            if (index < mirrored())
                with[(std::size_t) index] = { Kind::record, recordOf (currentMessage) };
            break;
        case Update::remove:
            if (index < places)
                with.erase (with.begin() + index);
            break;
        case Update::clear:
            with.assign (1, Expect { Kind::absent, {} });
            break;
        case Update::move:
            if (index < places && to < places && index != to)
            {
                auto moved = with[(std::size_t) index];
                with.erase (with.begin() + index);
                with.insert (with.begin() + to, std::move (moved));
            }
            break;
        default:
            break;
    }

    return { std::move (without), std::move (with) };
}

namespace
{
using Expect = Context::Expect;

const Expect& at (const std::vector<Expect>& list, std::size_t place) { return place < list.size() ? list[place] : list.back(); }

/** A read of the place tells the two apart: both are known and differ. A preset not read may be any
    record, the twin of the one on the other side too (Duplicate makes byte-identical presets), so it
    is told apart only from no preset at all. */
bool distinguishes (const Expect& a, const Expect& b)
{
    if (a.kind == Expect::any || b.kind == Expect::any)
        return false;

    if (a.kind == Expect::absent || b.kind == Expect::absent)
        return a.kind != b.kind;

    return a.kind == Expect::record && b.kind == Expect::record && a.bytes != b.bytes;
}

/** What a read found fits what was expected there; `specific`: only a record equal to it fits. */
bool fits (const Expect& expected, const std::optional<PresetBankLoader::Record>& found, bool specific)
{
    switch (expected.kind)
    {
        case Expect::record:
            return found && *found == expected.bytes;
        case Expect::absent:
            return ! found;
        case Expect::some:
            return found.has_value() && ! specific;
        case Expect::any:
            return ! specific;
    }

    return false;
}
} // namespace

bool Context::doubt()
{
    const auto edit = describe (current);

    if (noneMayHaveArrived (sends))
    {
        if (! refused)
            refusedByLink (edit);
        return false;
    }

    const auto [without, with] = expectations();
    auto& c = check;
    c = {};
    c.request = ++requestNumber;

    const auto countWithout = ringCount();
    auto countWith = countWithout;

    if (current.type == Update::add)
        ++countWith;
    else if (current.type == Update::remove && current.index < ringCount())
        --countWith;
    else if (current.type == Update::clear)
        countWith = 0;

    // What can be asked: the count, when the edit changes it and it is known, and the stored preset at
    // each place where the bank with the edit differs from the bank without it. An answer to an earlier
    // request of the same bytes, with an edit between, could be taken for the check: the first that no
    // such request waits on is asked (else the first, once they are done).
    //
    // While the ring has not told its count, the presets after the mirrored ones are not known: a
    // clear is still told by the count (none if it took the clear, some if not, unless it held none
    // anyway, when either is right). Where the bank with the edit holds a known record and the one
    // without it a preset not known (an add at the mirrored presets' end), a read that finds another
    // record or none proves the edit not applied; one that finds that record is taken as applied,
    // which leaves ring and tree equal either way (what follows is read once the count is known). A
    // removal there is taken as applied without asking: if it was not, the preset is read back into
    // the tree with the ring's others, while sending it again could remove a twin that was never read.
    const auto clearOfUnknown = ! countKnown && current.type == Update::clear;
    const auto byCount = (countKnown && countWith != countWithout) || clearOfUnknown;
    std::vector<int> places;
    const auto size = std::max (without.size(), with.size());

    for (std::size_t place = 0; place < size && place <= (std::size_t) PresetBankLoader::ringCapacity; ++place)
        if (distinguishes (at (without, place), at (with, place)))
            places.push_back ((int) place);

    if (places.empty() && ! countKnown)
        for (std::size_t place = 0; place < size && place <= (std::size_t) PresetBankLoader::ringCapacity; ++place)
            if (at (with, place).kind == Expect::record && at (without, place).kind == Expect::any)
                places.push_back ((int) place);

    if (! byCount && places.empty())
    {
        // The ring's bank is the same whether it took the edit or not, as far as anything read can
        // tell: nothing is left to do for it.
        Logging::logMessage ("Ring bank: {} cannot change what the ring holds; taken as done", edit);
        return true;
    }

    const auto useCount = byCount && (isFree (true, {}) || places.empty()
                                      || std::none_of (places.begin(), places.end(), [this] (int p) {
                                             return isFree (false, { Update::fetch, (std::uint8_t) p, 0 });
                                         }));
    c.byCount = useCount;

    if (useCount)
    {
        c.countIfApplied = countWith;
        c.countIfNot = clearOfUnknown ? -1 : countWithout; // -1: any other count
    }
    else
    {
        const auto free = std::find_if (places.begin(), places.end(), [this] (int p) {
            return isFree (false, { Update::fetch, (std::uint8_t) p, 0 });
        });
        const auto place = (std::size_t) (free != places.end() ? *free : places.front());
        c.position = (int) place;
        c.ifApplied = at (with, place);
        c.ifNot = at (without, place);
    }

    Logging::logMessage ("Ring bank: {} not confirmed in time; the ring is asked {}", edit,
                         c.byCount ? juce::String ("for its count")
                                   : "for its stored preset " + juce::String (c.position));
    c.active = true;
    c.waitTicks = PresetBankLoader::answerTimeoutTicks;
    sendCheck();
    return false;
}

bool Context::sendCheck()
{
    auto& c = check;
    const Update read { Update::fetch, (std::uint8_t) c.position, 0 };
    const auto ticket = isFree (c.byCount, read) ? send (c.byCount ? Zerra::Messages::request (Zerra::Query::num_presets)
                                                                    : Zerra::Messages::presetUpdate (read))
                                                 : 0u;
    c.sentAtTick = tick;

    if (ticket == 0)
    {
        c.refused = true;
        return false;
    }

    c.refused = false;
    c.sends.push_back ({ ticket, Heard::waiting });
    owe (c.byCount, read, c.request, ticket);

    return true;
}

std::optional<bool> Context::judge (const fsm::events::response& answer) const
{
    if (check.byCount)
    {
        const auto count = (int) (std::uint8_t) answer.payload[0];

        if (count == check.countIfApplied)
            return true;

        if (count == check.countIfNot || check.countIfNot < 0)
            return false;

        Logging::logMessage ("Ring bank: the ring holds {} presets, neither the {} of its bank with {} nor the {} "
                             "without it",
                             count, check.countIfApplied, describe (current), check.countIfNot);
        return std::nullopt;
    }

    const auto found = answer.payload.size() > Update::wireSize
                           ? std::optional<PresetBankLoader::Record> (PresetBankLoader::Record (
                                 answer.payload.begin() + (std::ptrdiff_t) Update::wireSize, answer.payload.end()))
                           : std::nullopt;

    for (const auto specific : { true, false })
    {
        const auto applied = fits (check.ifApplied, found, specific);
        const auto notApplied = fits (check.ifNot, found, specific);

        if (applied != notApplied)
            return applied;
    }

    Logging::logMessage ("Ring bank: the ring's stored preset {} is neither what it holds with {} nor without it",
                         check.position, describe (current));
    return std::nullopt;
}

bool Context::sendAgainAfterCheck()
{
    Logging::logMessage ("Ring bank: {} did not reach the ring; sent again", describeEdit (current, currentMessage));

    // Every send so far is known not to have been taken; the answers owed to them were passed by the
    // check's answer.
    check = {};
    answered = false;
    sends.clear();
    waitTicks = std::min (waitTicks * 2, PresetBankLoader::longestRetryTicks);
    return resendCurrent();
}

void Context::storeRead (const fsm::events::response& answer)
{
    const auto index = (int) (std::uint8_t) answer.payload[1];

    if (answer.payload.size() == Update::wireSize)
    {
        // No record at all: the ring holds no preset there, fewer than it was thought to hold (changed
        // meanwhile by another program, say). The reading ends; no row stands for a preset that is not.
        Logging::logMessage ("Ring bank: the ring holds no stored preset {}; it holds {} presets, and reading ends",
                             index, mirrored());
        unread = beyond = 0;
        discardRead = false;
        countKnown = true;
        numPresets = (std::uint8_t) mirrored();
        return;
    }

    // The ring holds this preset at the place after the mirrored ones, whether the tree takes it or not.
    ringRecords.emplace_back (answer.payload.begin() + (std::ptrdiff_t) Update::wireSize, answer.payload.end());
    unread = std::max (0, unread - 1);

    if (std::exchange (discardRead, false))
        return;

    const auto record = answer.payload.size() >= Update::wireSize + Zerra::action::standaloneHeaderSize
                            ? Zerra::action::readStandalone (answer.payload.subspan (Update::wireSize))
                            : std::nullopt;

    if (! bank.isValid())
        return;

    const juce::ScopedValueSetter<bool> inserting (storing, true);

    if (! record)
    {
        // The ring holds a preset here all the same: it keeps its place in the bank, so that the places
        // after it stay the ring's and no add is taken for a place the ring does not have.
        Logging::logMessage ("Stored preset {} from the ring is too short ({} bytes): it keeps its place, "
                             "shown as unreadable, and is never written back",
                             index, answer.payload.size());
        bank.appendChild (juce::ValueTree (ID::PRESET, { { ID::id, juce::Uuid().toString() }, { ID::unreadable, true } }),
                          nullptr);
        return;
    }

    auto preset = Util::valueTreeFromStandalone (*record);

    // A stored preset's slots carry the output-module output they drive as their slot id; the
    // functions keep it, so that an edit of the preset sends it back unchanged.
    int mapping = 0;
    for (const auto& slot : record->slots)
    {
        if (std::holds_alternative<Zerra::action::none> (slot))
            continue;

        if (const auto id = Zerra::action::slotId (slot); id != 0 && mapping < preset.getNumChildren())
            preset.getChild (mapping).setProperty (ID::quintor_output_id, (int) id, nullptr);

        ++mapping;
    }

    // After every mirrored preset, as on the ring: the edits made in the tree meanwhile name only
    // positions before it (and an add at the end went before it on the ring too).
    bank.appendChild (preset, nullptr);
}

void Context::takeCount (const fsm::events::response& answer)
{
    // The count request waited for is answered; an edit sent since goes on waiting for its own answer.
    if (countRequested)
    {
        countRequested = false;
        awaiting = false;
        refused = false;
        sends.clear();
    }

    numPresets = (std::uint8_t) answer.payload[0];
    // Presets added before the count was asked for (after a round given up) are among those counted.
    unread = std::max (0, (int) numPresets - mirrored());
    beyond = 0;
    countKnown = true;
    countGivenUp = false;
    retryTicks = PresetBankLoader::firstRetryTicks;
    Logging::logMessage ("Number of standalone presets: {}", (int) numPresets);
}

void Context::endCountRound()
{
    countRequested = false;
    awaiting = false;
    sends.clear();

    if (++countRounds < PresetBankLoader::maxCountRounds)
    {
        scheduleRetry();
        return;
    }

    countGivenUp = true;
    Logging::logMessage ("Ring bank: the ring has not told how many presets it holds in {} rounds; it is not asked "
                         "again until it is connected again",
                         countRounds);
}

void Context::abandonCurrent()
{
    sends.clear();

    if (countRequested || current.type != Update::fetch)
        return;

    // The read is given up and the reading ends: that preset and the ones after it stay on the ring,
    // after the mirrored presets.
    discardRead = false;
    beyond += unread;
    Logging::logMessage ("Ring bank: reading ends; {} stored presets stay on the ring unread", unread);
    unread = 0;
    scheduleRetry();
}

//==============================================================================
namespace fsm
{
struct preset_bank_loader
{
    using initial_state = requesting_num_presets;
    using dependencies = fsm::dependencies<Context>;
    using event_queue = fsm::unbounded_queue<events::process_pending, events::settled, events::give_up, events::read_again,
                                             events::response>;
    using logger = FSMDebugLogger;
    using queue = event_queue;

    struct count_answer
    {
        bool operator() (const Context& c) const { return c.heardAnswer == Context::Answer::count; }
    };

    struct answers_read
    {
        bool operator() (const Context& c) const
        {
            return c.heardAnswer == Context::Answer::current && c.current.type == Update::fetch;
        }
    };

    struct has_pending
    {
        bool operator() (const Context& c) const { return ! c.pending.empty(); }
    };

    struct has_unread
    {
        bool operator() (const Context& c) const { return c.unread > 0 && ! c.finishing; }
    };

    struct count_unknown
    {
        bool operator() (const Context& c) const { return ! c.countKnown; }
    };

    struct has_beyond
    {
        bool operator() (const Context& c) const { return c.beyond > 0; }
    };

    struct send_count
    {
        void operator() (Context& c) const
        {
            c.attempts = 0;
            c.sends.clear();
            c.currentRequest = ++c.requestNumber; // a round's sends are one request
            c.sendCount();
        }
    };

    struct take_count
    {
        void operator() (const events::response& answer, Context& c, queue& q) const
        {
            c.takeCount (answer);

            // An edit on its way is answered first; its answer then sends the next request.
            if (! c.awaiting)
                q.push (events::process_pending {});
        }
    };

    struct end_count_round
    {
        void operator() (Context& c) const { c.endCountRound(); }
    };

    struct set_count_aside
    {
        void operator() (Context& c) const
        {
            // Not a round given up: the count is asked again as soon as the edits have gone.
            c.countRequested = false;
            c.awaiting = false;
            c.sends.clear();
            c.retryAtTick = c.tick;
        }
    };

    struct send_next
    {
        void operator() (Context& c) const { c.sendNext(); }
    };

    struct take_read
    {
        void operator() (const events::response& answer, Context& c) const
        {
            c.awaiting = false;
            c.refused = false;
            c.sends.clear();
            c.retryTicks = PresetBankLoader::firstRetryTicks;
            c.storeRead (answer);
        }
    };

    struct abandon_current
    {
        void operator() (Context& c) const { c.abandonCurrent(); }
    };

    struct log_count_asked_again
    {
        void operator() () const { Logging::logMessage ("Ring bank: the preset count is asked for again"); }
    };

    struct read_on
    {
        void operator() (Context& c, queue& q) const
        {
            // The presets left unread follow the mirrored ones on the ring: they are read from there.
            Logging::logMessage ("Ring bank: the {} stored presets not read are asked for again", c.beyond);
            c.unread = std::exchange (c.beyond, 0);
            q.push (events::process_pending {});
        }
    };

    struct raise_process_pending
    {
        void operator() (queue& q) const { q.push (events::process_pending {}); }
    };

    auto operator()() const
    {
        using events::give_up;
        using events::process_pending;
        using events::read_again;
        using events::response;
        using events::settled;

        // While the bank is read, edits queued meanwhile go before the next read; the reading ends
        // in idle when no preset is left to read. A count or read given up is asked for again from
        // idle (read_again), which then waits for it as its time-out. Edits queued while the count is
        // asked for set that round aside and go, and the count is asked again after them; a count answer
        // that comes meanwhile is taken (the reading then starts after the edit on its way). An edit
        // is settled once the ring holds it (its answer and its delivery, or the ring's count or stored
        // preset asked for after a doubt); only then does the next request go.
        return make_table (
            entry<requesting_num_presets> (send_count {}),
            row<requesting_num_presets, response, fetching_presets> (count_answer {}, take_count {}),
            row<requesting_num_presets, give_up, idle> (always {}, end_count_round {}),
            row<requesting_num_presets, process_pending, processing> (has_pending {}, set_count_aside {}, send_next {}),

            row<fetching_presets, process_pending, internal> (has_pending {}, send_next {}),
            row<fetching_presets, process_pending, internal> (has_unread {}, send_next {}),
            row<fetching_presets, process_pending, idle>(),
            row<fetching_presets, response, internal> (answers_read {}, take_read {}, raise_process_pending {}),
            row<fetching_presets, settled, internal> (always {}, raise_process_pending {}),
            row<fetching_presets, give_up, internal> (always {}, abandon_current {}, raise_process_pending {}),

            row<idle, process_pending, processing> (always {}, send_next {}),
            row<idle, read_again, requesting_num_presets> (count_unknown {}, log_count_asked_again {}),
            row<idle, read_again, fetching_presets> (has_beyond {}, read_on {}),
            row<idle, response, fetching_presets> (both (count_answer {}, count_unknown {}), take_count {}),

            row<processing, response, fetching_presets> (both (count_answer {}, count_unknown {}), take_count {}),
            row<processing, settled, internal> (has_pending {}, send_next {}),
            row<processing, settled, idle>());
    }
};
} // namespace fsm

struct PresetBankLoader::Machine
{
    explicit Machine (Context& context)
        : sm (context)
    {
    }

    fsm::sm<fsm::preset_bank_loader> sm;
};

PresetBankLoader::PresetBankLoader (juce::ValueTree bank, Sender sender)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    context.bank = std::move (bank);
    context.send = [this, sender = std::move (sender)] (const Zerra::OutgoingMessage& message)
    {
        const auto ticket = sender (message);
        sendCount += ticket != 0 ? 1 : 0;
        return ticket;
    };
    machine = std::make_unique<Machine> (context); // entering requesting_num_presets sends the count request
    publish();
}

PresetBankLoader::~PresetBankLoader() = default;

void PresetBankLoader::pushUpdate (const Zerra::PresetUpdate& update)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    auto& c = context;
    auto& pending = c.pending;

    if (update.type == Update::add && update.index >= ringCapacity)
    {
        // The ring keeps the bank's first twelve presets; one added after them changes nothing there.
        Logging::logMessage ("Ring bank: the preset added at {} lies beyond the ring's {} places and is not sent",
                             (int) update.index, ringCapacity);
        return;
    }

    const auto readInFlight = c.isReadInFlight();

    if (update.type == Update::clear && readInFlight)
        c.discardRead = true; // the preset on its way belongs to the bank that was removed

    // The read on its way still counts among the unread until it is stored.
    if (update.type == Update::add && readInFlight && c.unread == 1 && c.beyond == 0
        && c.bank.getNumChildren() > ringCapacity - 1)
    {
        // The preset on its way is the ring's last and the bank now fills the twelve places without it:
        // the add removes it from the ring first (sendNext), so the tree does not take it either.
        c.discardRead = true;
        Logging::logMessage ("Ring bank: the ring's twelve places are taken; its stored preset {} is left out "
                             "to make room for the preset added at {}",
                             (int) c.current.index, (int) update.index);
    }

    if (update.type == Update::update)
    {
        // The last queued request equal to it, when nothing that shifts positions was queued after it.
        for (auto it = pending.rbegin(); it != pending.rend(); ++it)
        {
            if (it->update == update)
            {
                pending.erase (std::next (it).base());
                break;
            }

            if (it->update.type != Update::update)
                break;
        }
    }

    const auto queue = [&c] (const Update& u)
    {
        // A preset the ring holds but that could not be read has no record to write: the ring keeps
        // its own, which an add or update built from the tree would overwrite with an empty one.
        if ((u.type == Update::add || u.type == Update::update) && (bool) c.bank.getChild (u.index)[ID::unreadable])
        {
            Logging::logMessage ("Ring bank: the preset at {} could not be read from the ring; {} is not sent",
                                 (int) u.index, u.type == Update::add ? "its add" : "its update");
            return;
        }

        c.pending.push_back ({ u, Util::buildPresetUpdate (u, c.bank) });
    };

    queue (update);

    if (update.type == Update::remove && update.index < ringCapacity && c.bank.getNumChildren() >= ringCapacity)
    {
        // The preset that moved up into the last place lay beyond the ring's twelve: it goes there now.
        queue ({ Update::add, (std::uint8_t) (ringCapacity - 1), 0 });
    }

    // While the ring closes an edit goes at once, not on the next tick.
    if (c.finishing && (isIdle() || isRequestingCount()))
        machine->sm.process_event (fsm::events::process_pending {});

    publish();
}

void PresetBankLoader::processResponse (const fsm::events::response& response)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    auto& c = context;
    c.heardAnswer = c.classify (response);

    if (c.heardAnswer == Context::Answer::checked)
    {
        if (const auto applied = c.judge (response); applied.value_or (c.current.type != Update::update))
        {
            if (! applied)
                Logging::logMessage ("Ring bank: {} is taken as done", describe (c.current));
            else
                Logging::logMessage ("Ring bank: {} is on the ring", describe (c.current));

            settle();
        }
        else
        {
            c.sendAgainAfterCheck();
        }
    }
    else if (c.heardAnswer == Context::Answer::current && c.current.type != Update::fetch)
    {
        c.answered = true;
        decide();
    }
    else
    {
        machine->sm.process_event (response);
    }

    c.heardAnswer = Context::Answer::other;
    publish();
}

void PresetBankLoader::settle()
{
    auto& c = context;
    c.applyCurrent();
    c.awaiting = false;
    c.refused = false; // a resend it waited for is not needed any more
    c.answered = false;
    c.check = {};
    c.sends.clear();
    machine->sm.process_event (fsm::events::settled {});
}

void PresetBankLoader::decide()
{
    auto& c = context;

    if (! c.isEditInFlight())
        return;

    if (c.isSettled())
    {
        settle();
        return;
    }

    if (c.check.active)
        return;

    const auto told = std::none_of (c.sends.begin(), c.sends.end(),
                                     [] (const Context::Send& s) { return s.heard == Context::Heard::waiting; });

    // Answered, yet the link cannot say that a send of it arrived (the answer may be another's), or
    // the link refused every send: the ring is asked, or the edit goes again.
    if (told && (c.answered || Context::noneMayHaveArrived (c.sends)) && c.doubt())
        settle();
}

void PresetBankLoader::linkOutcome (std::uint32_t ticket, Zerra::FrameOutcome outcome)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    auto& c = context;
    c.heard (ticket, outcome);

    // What the link refused did not arrive: it is asked or sent again by the tick, once its wait is over.
    if (c.check.active && ! c.check.refused && Context::noneMayHaveArrived (c.check.sends))
    {
        c.refusedByLink ("the check of " + describe (c.current));
        c.check.refused = true;
        c.refused = false;
    }
    else if (c.isEditInFlight())
    {
        decide();
    }
    else if (c.awaiting && ! c.refused && Context::noneMayHaveArrived (c.sends))
    {
        c.refusedByLink (c.countRequested ? juce::String ("the preset count request") : describe (c.current));
    }

    publish();
}

void PresetBankLoader::tick()
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    runTick();
    publish();
}

void PresetBankLoader::runTick()
{
    auto& c = context;
    ++c.tick;

    if (isRequestingCount() && ! c.pending.empty())
    {
        // Queued edits do not wait for the count: they go now, and the count is asked for after them.
        Logging::logMessage ("Ring bank: the edits queued go before the preset count is asked for again");
        machine->sm.process_event (fsm::events::process_pending {});
        return;
    }

    if (c.refused)
    {
        // The transmit ring had no room last time, or the link refused the send: the request goes
        // again once its wait is over.
        if (! c.mayResend())
            return;

        if (c.countRequested || (! c.awaiting && isRequestingCount()))
            c.sendCount();
        else if (c.awaiting)
            c.resendCurrent();
        else
            c.sendNext();
        return;
    }

    if (c.check.active)
    {
        if (c.check.refused && ! c.mayResend())
            return;

        if (c.check.refused || c.tick - c.check.sentAtTick >= c.check.waitTicks)
        {
            if (! c.check.refused)
            {
                Logging::logMessage ("Ring bank: no answer yet to the check of {}; asked again", describe (c.current));
                c.check.waitTicks = std::min (c.check.waitTicks * 2, longestRetryTicks);
            }

            c.sendCheck();
        }
        return;
    }

    if (c.awaiting)
    {
        if (c.tick - c.sentAtTick < c.waitTicks)
            return;

        if (c.isEditInFlight())
        {
            c.waitTicks = std::min (c.waitTicks * 2, longestRetryTicks);

            if (c.doubt())
                settle();
            return;
        }

        if (c.attempts < maxAttempts)
        {
            Logging::logMessage ("Ring bank: no answer to {} yet; asked again",
                                 c.countRequested ? juce::String ("the preset count") : describe (c.current));
            if (c.countRequested)
                c.sendCount();
            else
                c.resendCurrent();
            return;
        }

        Logging::logMessage ("Ring bank: {} not answered after {} attempts; given up",
                             c.countRequested ? juce::String ("the preset count") : describe (c.current), c.attempts);
        c.awaiting = false;
        machine->sm.process_event (fsm::events::give_up {});
        return;
    }

    if (isIdle() && ! c.pending.empty())
        machine->sm.process_event (fsm::events::process_pending {});
    else if (isIdle() && c.wantsReadAgain() && c.tick >= c.retryAtTick)
        machine->sm.process_event (fsm::events::read_again {});
}

void PresetBankLoader::askAgain()
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    auto& c = context;

    if (c.wantsReadAgain())
    {
        c.retryAtTick = c.tick;

        // The reading sends queued edits first; the count request would hold them back until its answer,
        // so they go before it, and the next tick in idle asks then.
        if (isIdle() && (c.countKnown || c.pending.empty()))
            machine->sm.process_event (fsm::events::read_again {});
    }

    publish();
}

void PresetBankLoader::setBank (juce::ValueTree bank)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    context.bank = std::move (bank);
    publish();
}

void PresetBankLoader::publish()
{
    if (! context.bank.isValid())
        return;

    // Only a change notifies: most calls write the values the bank holds already.
    const auto unshown = context.unshown();
    context.bank.setProperty (ID::unread_presets, unshown, nullptr);
    context.bank.setProperty (ID::is_being_read, unshown > 0 && (isRequestingCount() || isFetching()), nullptr);
    context.bank.setProperty (ID::preset_count_unknown, ! context.countKnown && ! context.isClearQueued(), nullptr);
    context.bank.setProperty (ID::preset_count_given_up,
                              context.countGivenUp && ! context.countKnown && ! context.isClearQueued(), nullptr);

    // A wish for the ring's unshown presets is taken as soon as the loader hears of it.
    if (context.bank.hasProperty (ID::read_requested))
        context.bank.removeProperty (ID::read_requested, nullptr);
}

void PresetBankLoader::sendQueuedEdits()
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    context.finishing = true;

    // From idle the next edit goes now; elsewhere each goes as the one before it is settled (a request
    // the transmit ring refused goes again on the next tick, a lost answer is asked about by its
    // time-out).
    if ((isIdle() || isRequestingCount()) && ! context.pending.empty())
        machine->sm.process_event (fsm::events::process_pending {});

    publish();
}

bool PresetBankLoader::areEditsDone() const { return context.pending.empty() && ! context.isEditInFlight(); }

bool PresetBankLoader::isQuiet() const
{
    const auto& c = context;
    return isIdle() && c.pending.empty() && ! c.awaiting && ! c.check.active && ! c.refused && c.countKnown
           && c.unread == 0 && c.beyond == 0;
}

juce::String PresetBankLoader::describeState() const
{
    const auto& c = context;
    const auto state = isRequestingCount() ? "requesting the count"
                       : isFetching()      ? "fetching"
                       : isIdle()          ? "idle"
                       : isProcessing()    ? "processing"
                                           : "stopped";
    return juce::String::formatted ("%s; %d queued; ring: %d mirrored, %d unread, %d beyond%s; ", state,
                                    (int) c.pending.size(), c.mirrored(), c.unread, c.beyond,
                                    c.countKnown ? "" : ", count unknown")
           + (c.awaiting ? "waiting for " + (c.countRequested ? juce::String ("the count") : describe (c.current))
                               + juce::String::formatted (" (%d sends, answered %d, sent at tick %d of %d)",
                                                          (int) c.sends.size(), (int) c.answered, c.sentAtTick, c.tick)
                         : juce::String ("nothing waiting"))
           + (c.check.active ? juce::String::formatted ("; checking (%d sends)", (int) c.check.sends.size()) : "")
           + (c.refused ? "; refused" : "") + juce::String::formatted ("; %d owed", (int) c.owed.size());
}

void PresetBankLoader::logEditsNotSent (const juce::String& ringName) const
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    const auto& c = context;

    if (c.isEditInFlight())
        Logging::logMessage ("Ring bank of {}: sent but not confirmed: {}", ringName,
                             describeEdit (c.current, c.currentMessage));

    for (const auto& entry : c.pending)
        Logging::logMessage ("Ring bank of {}: not sent: {}", ringName, describeEdit (entry.update, entry.message));
}

namespace
{
juce::String nameOf (const PresetBankLoader::Record& record)
{
    constexpr auto nameSize = sizeof (Zerra::action::Standalone::name);

    if (record.size() < nameSize)
        return {};

    return Zerra::RecordText::read (reinterpret_cast<const char*> (record.data()), nameSize, "Stored preset name");
}
} // namespace

juce::StringArray PresetBankLoader::describeEditsNotConfirmed() const
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    const auto& c = context;

    // The names of the ring's presets as each edit finds them: the edits before it applied in turn.
    auto records = c.ringRecords;
    juce::StringArray lines;

    const auto describeFor = [&records] (const Update& u, const Zerra::OutgoingMessage& message)
    {
        const auto index = (int) u.index;
        const auto known = index < (int) records.size();
        const auto quoted = [] (const juce::String& name) { return "\"" + name + "\""; };
        const auto presetAt = [&] { return known ? quoted (nameOf (records[(std::size_t) index])) : "preset " + juce::String (index + 1); };
        const auto carried = recordOf (message);

        switch (u.type)
        {
            case Update::add:
                records.insert (records.begin() + std::min (index, (int) records.size()), carried);
                return "the new preset " + quoted (nameOf (carried));
            case Update::update:
                if (known)
                    records[(std::size_t) index] = carried;
                return "the changes to " + quoted (nameOf (carried));
            case Update::remove:
            {
                const auto line = "the removal of " + presetAt();
                if (known)
                    records.erase (records.begin() + index);
                return line;
            }
            case Update::clear:
                records.clear();
                return juce::String ("the clearing of its bank");
            case Update::move:
            {
                const auto line = "the move of " + presetAt() + " to place " + juce::String ((int) u.to + 1);
                if (known && (int) u.to < (int) records.size())
                {
                    auto moved = std::move (records[(std::size_t) index]);
                    records.erase (records.begin() + index);
                    records.insert (records.begin() + (int) u.to, std::move (moved));
                }
                return line;
            }
            default:
                return juce::String();
        }
    };

    if (c.isEditInFlight())
        lines.add (describeFor (c.current, c.currentMessage));

    for (const auto& entry : c.pending)
        lines.add (describeFor (entry.update, entry.message));

    lines.removeEmptyStrings();
    return lines;
}

bool PresetBankLoader::isFetching() const { return machine->sm.is<fsm::fetching_presets>(); }
bool PresetBankLoader::isIdle() const { return machine->sm.is<fsm::idle>(); }
bool PresetBankLoader::isProcessing() const { return machine->sm.is<fsm::processing>(); }
bool PresetBankLoader::isRequestingCount() const { return machine->sm.is<fsm::requesting_num_presets>(); }
