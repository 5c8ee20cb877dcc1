#include "ByteSupport.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include "devicelink/PresetBankLoader.h"
#include "vocabulary/Identifiers.h"

#include <gtest/gtest.h>

using namespace tessel::test;

namespace
{
/** A loader over a hand-held bank whose messages go to a list; the transmit ring can be made full. */
struct LoaderFixture : ::testing::Test
{
    LoaderFixture()
    {
        for (int i = 0; i < 3; ++i)
            bank.appendChild (juce::ValueTree (ID::PRESET, { { ID::custom_preset_name, "P" + juce::String (i) } }), nullptr);
    }

    void make (juce::ValueTree bankToUse)
    {
        loader = std::make_unique<PresetBankLoader> (bankToUse,
                                                     [this] (const Zerra::OutgoingMessage& message) -> std::uint32_t
                                                     {
                                                         if (full)
                                                             return 0;
                                                         sent.push_back (toHex (message.bytes().first (std::min<std::size_t> (7, message.size()))));
                                                         sentMessages.push_back (toBytes (message.bytes()));
                                                         unheard.push_back (++lastTicket);
                                                         return lastTicket;
                                                     });
    }

    /** The link tells every send not told yet as delivered, or as given. */
    void tell (Zerra::FrameOutcome outcome = Zerra::FrameOutcome::delivered)
    {
        for (const auto ticket : std::exchange (unheard, {}))
            loader->linkOutcome (ticket, outcome);
    }

    /** The ring's answer, after the link has told the requests delivered. */
    void answer (const std::string& message)
    {
        tell();
        answerOnly (message);
    }

    void answerOnly (const std::string& message)
    {
        const auto bytes = hex (message);
        fsm::events::response event;
        std::copy (bytes.begin(), bytes.begin() + 4, event.header.begin());
        const Bytes payload (bytes.begin() + 4, bytes.end());
        event.payload = payload;
        loader->processResponse (event);
    }

    /** A fetch answer for position i: the three bytes, then a stored preset of 40 header bytes (the
        name "A") and no slots. */
    void answerFetch (int i, char name = 'A') { answerRead (i, storedRecord (name)); }

    /** A stored preset of 40 header bytes, named by one letter, and no slots. */
    static Bytes storedRecord (char name)
    {
        Bytes record (40);
        record[0] = (std::byte) name;
        return record;
    }

    /** The ring's answer to a read of position i: the three bytes, then the record (none: no preset). */
    void answerRead (int i, const Bytes& record)
    {
        const auto length = 3 + record.size();
        const auto message = concat ({ hex ("01 7E"), Bytes { std::byte (length & 0xff), std::byte (length >> 8) },
                                       hex ("05"), Bytes { std::byte (i) }, hex ("00"), record });
        answer (toHex (message));
    }

    /** The record the last add or update sent carried. */
    Bytes lastRecordSent() const
    {
        const auto& last = sentMessages.back();
        return Bytes (last.begin() + 7, last.end());
    }

    juce::ValueTree bank { ID::PRESET_BANK };
    std::unique_ptr<PresetBankLoader> loader;
    std::vector<std::string> sent;
    std::vector<Bytes> sentMessages;
    std::vector<std::uint32_t> unheard;
    std::uint32_t lastTicket = 0;
    bool full = false;
};
} // namespace

TEST_F (LoaderFixture, ARefusedRequestGoesAgainOnTheNextTick)
{
    make (bank);
    answer ("01 7C 01 00 00"); // no stored presets: idle at once
    EXPECT_TRUE (loader->isIdle());

    loader->pushUpdate ({ Zerra::PresetUpdate::remove, 1, 0 });
    full = true;
    loader->tick(); // sends: refused
    EXPECT_TRUE (loader->isProcessing());
    EXPECT_EQ (sent.size(), 1u);

    full = false;
    loader->tick();
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent.back(), "01 7E 03 00 02 01 00");

    answer ("01 7E 03 00 02 01 00");
    EXPECT_TRUE (loader->isIdle());
}

TEST_F (LoaderFixture, UpdatesCoalesceOnlyWherePositionsHaveNotShifted)
{
    make (bank);
    loader->pushUpdate ({ Zerra::PresetUpdate::update, 2, 0 });
    loader->pushUpdate ({ Zerra::PresetUpdate::update, 2, 0 });
    EXPECT_EQ (loader->getPending().size(), 1u);

    loader->pushUpdate ({ Zerra::PresetUpdate::add, 0, 0 });
    loader->pushUpdate ({ Zerra::PresetUpdate::update, 2, 0 });
    ASSERT_EQ (loader->getPending().size(), 3u) << "the first update names another preset since the insertion";

    loader->pushUpdate ({ Zerra::PresetUpdate::update, 2, 0 });
    EXPECT_EQ (loader->getPending().size(), 3u);
}

TEST_F (LoaderFixture, EditsGoAheadOfTheNextReadWhichAsksForThePositionAfterTheMirroredPresets)
{
    juce::ValueTree empty (ID::PRESET_BANK);
    make (empty);

    // Before the count answer the bank shows nothing yet; the user adds a preset at its front.
    empty.appendChild (juce::ValueTree (ID::PRESET, { { ID::custom_preset_name, "Early" } }), nullptr);
    loader->pushUpdate ({ Zerra::PresetUpdate::add, 0, 0 });
    answer ("01 7C 01 00 02");
    ASSERT_TRUE (loader->isFetching());
    EXPECT_EQ (sent.back(), "01 7E 2B 00 00 00 00") << "the edit goes first";

    answer ("01 7E 03 00 05 00 00"); // confirms nothing that was asked: ignored
    EXPECT_EQ (sent.back(), "01 7E 2B 00 00 00 00");

    // The ring now holds Early in front of its two presets: they are read from positions 1 and 2.
    answer ("01 7E 03 00 00 00 00");
    EXPECT_EQ (sent.back(), "01 7E 03 00 05 01 00");
    answerFetch (7); // the ring answers another read: still waiting
    EXPECT_EQ (sent.back(), "01 7E 03 00 05 01 00");
    answerFetch (1);
    EXPECT_EQ (sent.back(), "01 7E 03 00 05 02 00");

    // An edit made while a read is on its way goes before the next read.
    empty.appendChild (juce::ValueTree (ID::PRESET, { { ID::custom_preset_name, "Late" } }), nullptr);
    loader->pushUpdate ({ Zerra::PresetUpdate::add, 2, 0 });
    answerFetch (2);
    EXPECT_EQ (sent.back(), "01 7E 2B 00 00 02 00");
    answer ("01 7E 03 00 00 02 00");
    EXPECT_TRUE (loader->isIdle());

    // Each preset read is appended after what the tree holds, as on the ring.
    ASSERT_EQ (empty.getNumChildren(), 4);
    EXPECT_EQ (empty.getChild (0)[ID::custom_preset_name].toString(), "Early");
    EXPECT_EQ (empty.getChild (1)[ID::custom_preset_name].toString(), "A");
    EXPECT_EQ (empty.getChild (2)[ID::custom_preset_name].toString(), "Late");
    EXPECT_EQ (empty.getChild (3)[ID::custom_preset_name].toString(), "A");
}

TEST_F (LoaderFixture, ABankClearedWhileAPresetIsReadDropsThatPresetAndReadsNoMore)
{
    make (bank);
    answer ("01 7C 01 00 03");
    EXPECT_EQ (sent.back(), "01 7E 03 00 05 00 00");

    // The bank is replaced while the first read is on its way.
    juce::ValueTree replacement (ID::PRESET_BANK);
    replacement.appendChild (juce::ValueTree (ID::PRESET, { { ID::custom_preset_name, "Default" } }), nullptr);
    loader->pushUpdate ({ Zerra::PresetUpdate::clear, 0, 0 });
    loader->setBank (replacement);
    loader->pushUpdate ({ Zerra::PresetUpdate::add, 0, 0 });

    answerFetch (0);
    EXPECT_EQ (replacement.getNumChildren(), 1) << "the preset read belongs to the removed bank";
    EXPECT_EQ (sent.back(), "01 7E 03 00 03 00 00");
    answer ("01 7E 03 00 03 00 00");
    EXPECT_EQ (sent.back(), "01 7E 2B 00 00 00 00");
    answer ("01 7E 03 00 00 00 00");
    EXPECT_TRUE (loader->isIdle()) << "the cleared ring has nothing left to read";
    EXPECT_EQ (sent.size(), 4u);
}

TEST_F (LoaderFixture, AnAddToAFullRingFirstRemovesItsLastPreset)
{
    LogCapture log;
    juce::ValueTree mirror (ID::PRESET_BANK);
    make (mirror);
    answer ("01 7C 01 00 0C");

    for (int i = 0; i < 2; ++i)
    {
        answerFetch (i);
        EXPECT_EQ (sent.back(), "01 7E 03 00 05 " + toHex (Bytes { std::byte (i + 1) }) + " 00");
    }

    // Twelve places taken: the last unread preset (position 11) goes, the add follows, and the reading
    // goes on from position 4 (after the new preset and the three read) up to position 11.
    mirror.addChild (juce::ValueTree (ID::PRESET, { { ID::custom_preset_name, "New" } }), 0, nullptr);
    loader->pushUpdate ({ Zerra::PresetUpdate::add, 0, 0 });
    answerFetch (2);
    EXPECT_EQ (sent.back(), "01 7E 03 00 02 0B 00");
    answer ("01 7E 03 00 02 0B 00");
    EXPECT_EQ (sent.back(), "01 7E 2B 00 00 00 00");
    answer ("01 7E 03 00 00 00 00");
    EXPECT_EQ (sent.back(), "01 7E 03 00 05 04 00");
    EXPECT_TRUE (log.contains ("its stored preset 11 is removed unread to make room for the preset added at 0"));

    for (int i = 4; i < 12; ++i)
        answerFetch (i);

    EXPECT_TRUE (loader->isIdle());
    EXPECT_EQ (mirror.getNumChildren(), 12);

    // A preset added after the twelfth place is not sent.
    loader->pushUpdate ({ Zerra::PresetUpdate::add, 12, 0 });
    EXPECT_TRUE (loader->getPending().empty());
}

// The ring applies an add, removal, move or clear each time one arrives, and an answer names only the
// request's three bytes. An edit whose answer was lost or late was sent again on a guess, three times,
// and the ring applied it again each time; then it was given up, and a later edit reached another
// preset. Now the ring is asked what it holds (its count, or the stored preset at the place where the
// bank with the edit differs from the bank without it), and the edit goes again only when the ring lacks
// it. Twenty rounds on one loader: each case leaves the ring as the loader believes it, so the next round
// starts from there.
TEST_F (LoaderFixture, AnEditNotConfirmedInTimeIsAskedAboutAndSentAgainOnlyWhenTheRingLacksIt)
{
    LogCapture log;
    juce::ValueTree mirror (ID::PRESET_BANK);
    make (mirror);
    answer ("01 7C 01 00 03");
    answerFetch (0, 'A');
    answerFetch (1, 'B');
    answerFetch (2, 'C');
    ASSERT_TRUE (loader->isIdle());

    // The ring as the test keeps it: the records at its places.
    std::vector<Bytes> ring { storedRecord ('A'), storedRecord ('B'), storedRecord ('C') };
    const auto count = [&] { return "01 7C 01 00 " + toHex (Bytes { std::byte (ring.size()) }); };

    struct Case
    {
        const char* name;
        std::function<void()> edit; // made in the tree, and pushed
        bool applied;               // the ring took the first send
    };

    const auto push = [&] (Zerra::PresetUpdate u) { loader->pushUpdate (u); };
    const Case cases[] {
        { "remove the first, taken", [&] { mirror.removeChild (0, nullptr); push ({ 2, 0, 0 }); }, true },
        { "add at the start, not taken",
          [&] { mirror.addChild (juce::ValueTree (ID::PRESET, { { ID::custom_preset_name, "New" } }), 0, nullptr); push ({ 0, 0, 0 }); },
          false },
        { "rename the first, not taken", [&] { mirror.getChild (0).setProperty (ID::custom_preset_name, "Renamed", nullptr); push ({ 1, 0, 0 }); },
          false },
        { "move the last to the start, taken", [&] { mirror.moveChild (mirror.getNumChildren() - 1, 0, nullptr); push ({ 4, (std::uint8_t) (mirror.getNumChildren() - 1), 0 }); },
          true },
        { "remove the last, not taken",
          [&] { mirror.removeChild (mirror.getNumChildren() - 1, nullptr); push ({ 2, (std::uint8_t) mirror.getNumChildren(), 0 }); }, false },
        { "add at the start, taken",
          [&] { mirror.addChild (juce::ValueTree (ID::PRESET, { { ID::custom_preset_name, "Other" } }), 0, nullptr); push ({ 0, 0, 0 }); },
          true },
        { "move the last to the start, not taken", [&] { mirror.moveChild (mirror.getNumChildren() - 1, 0, nullptr); push ({ 4, (std::uint8_t) (mirror.getNumChildren() - 1), 0 }); },
          false },
        { "rename the first, taken", [&] { mirror.getChild (0).setProperty (ID::custom_preset_name, "Again", nullptr); push ({ 1, 0, 0 }); },
          true },
    };

    /** What the ring does with a request it takes. */
    const auto take = [&] (const Bytes& message)
    {
        const auto type = (int) message[4];
        const auto index = (std::size_t) message[5], to = (std::size_t) message[6];
        const Bytes record (message.begin() + 7, message.end());

        if (type == 0)
            ring.insert (ring.begin() + (std::ptrdiff_t) index, record);
        else if (type == 1)
            ring[index] = record;
        else if (type == 2)
            ring.erase (ring.begin() + (std::ptrdiff_t) index);
        else if (type == 4)
        {
            auto moved = ring[index];
            ring.erase (ring.begin() + (std::ptrdiff_t) index);
            ring.insert (ring.begin() + (std::ptrdiff_t) to, moved);
        }
    };

    for (int round = 0; round < 20; ++round)
    {
        const auto& c = cases[(std::size_t) round % std::size (cases)];
        SCOPED_TRACE (std::to_string (round) + ": " + c.name);
        const auto before = sent.size();
        c.edit();
        loader->tick();
        ASSERT_EQ (sent.size(), before + 1);
        const auto edit = sentMessages.back();
        tell(); // delivered; its answer is lost

        if (c.applied)
            take (edit);

        for (int tick = 0; tick < PresetBankLoader::answerTimeoutTicks; ++tick)
            loader->tick();

        // Asked, not sent again.
        ASSERT_EQ (sent.size(), before + 2) << "the ring is asked once";
        const auto& check = sent.back();

        if (check == "01 7C 00 00")
        {
            answer (count());
        }
        else
        {
            ASSERT_EQ (check.substr (0, 15), "01 7E 03 00 05 ") << check;
            const auto place = (std::size_t) std::stoi (check.substr (15, 2), nullptr, 16);
            answerRead ((int) place, place < ring.size() ? ring[place] : Bytes {});
        }

        if (! c.applied)
        {
            ASSERT_EQ (sent.size(), before + 3) << "sent again once, as it was";
            EXPECT_EQ (sentMessages.back(), edit);
            take (edit);
            answer (toHex (concat ({ hex ("01 7E 03 00"), Bytes (edit.begin() + 4, edit.begin() + 7) })));
        }

        EXPECT_TRUE (loader->isIdle());
        EXPECT_EQ (sent.size(), before + (c.applied ? 2u : 3u));
        EXPECT_EQ (loader->getRingRecords(), ring) << "the loader knows what the ring holds";

        // The same edit once more, answered at once: confirmed by its own answer, nothing asked.
        const auto again = sent.size();
        c.edit();
        loader->tick();
        ASSERT_EQ (sent.size(), again + 1);
        take (sentMessages.back());
        answer (toHex (concat ({ hex ("01 7E 03 00"), Bytes (sentMessages.back().begin() + 4, sentMessages.back().begin() + 7) })));
        EXPECT_TRUE (loader->isIdle());
        EXPECT_EQ (sent.size(), again + 1);
        EXPECT_EQ (loader->getRingRecords(), ring);
    }

    EXPECT_FALSE (log.contains ("late answer")) << log.getText();
    EXPECT_FALSE (log.contains ("given up"));
}

// A send the link refused did not arrive: it goes again, at the next tick (not at once, which let a link
// that refuses every write take thousands of sends a second), and after refusals in a row at waits
// that double. A send delivered ends the row: the next refusal waits a tick again.
TEST_F (LoaderFixture, ASendTheLinkRefusedGoesAgainAtTheNextTickThenAtDoublingWaits)
{
    LogCapture log;
    juce::ValueTree mirror (ID::PRESET_BANK);
    make (mirror);
    answer ("01 7C 01 00 02");
    answerFetch (0, 'A');
    answerFetch (1, 'B');

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        mirror.getChild (round % 2).setProperty (ID::custom_preset_name, "R" + juce::String (round), nullptr);
        loader->pushUpdate ({ Zerra::PresetUpdate::update, (std::uint8_t) (round % 2), 0 });
        loader->tick();
        const auto first = sent.size();
        tell (Zerra::FrameOutcome::refused);
        ASSERT_EQ (sent.size(), first) << "not sent again at once";
        loader->tick();
        ASSERT_EQ (sent.size(), first + 1) << "sent again at the next tick";
        EXPECT_EQ (sentMessages.back(), sentMessages[first - 1]);
        answer ("01 7E 03 00 01 " + toHex (Bytes { std::byte (round % 2) }) + " 00");
        EXPECT_TRUE (loader->isIdle());
    }

    // A removal answered, yet its send refused: the removal goes again, once.
    mirror.removeChild (0, nullptr);
    loader->pushUpdate ({ Zerra::PresetUpdate::remove, 0, 0 });
    loader->tick();
    const auto removals = [&] { return std::count (sent.begin(), sent.end(), "01 7E 03 00 02 00 00"); };
    answerOnly ("01 7E 03 00 02 00 00");
    EXPECT_EQ (removals(), 1);
    tell (Zerra::FrameOutcome::refused);
    loader->tick();
    EXPECT_EQ (removals(), 2);

    // Refused again and again: each goes after twice the wait of the one before, up to the longest.
    std::vector<int> sentAtTicks;
    for (int tick = 1; tick <= 400; ++tick)
    {
        const auto before = removals();
        tell (Zerra::FrameOutcome::refused);
        loader->tick();
        if (removals() > before)
            sentAtTicks.push_back (tick);
    }

    std::vector<int> waits;
    for (std::size_t i = 1; i < sentAtTicks.size(); ++i)
        waits.push_back (sentAtTicks[i] - sentAtTicks[i - 1]);
    EXPECT_EQ (waits, (std::vector<int> { 4, 8, 16, 32, 64, 120, 120 }));

    int lines = 0;
    for (const auto& line : juce::StringArray::fromLines (log.getText()))
        lines += line.contains ("the link refused {2, 0, 0}") ? 1 : 0;
    EXPECT_EQ (lines, 1) << "the first refusal of the row is logged, not each";

    // The link takes it at last.
    for (const auto before = removals(); removals() == before;)
        loader->tick();
    answer ("01 7E 03 00 02 00 00");
    EXPECT_TRUE (loader->isIdle());
    EXPECT_EQ (loader->getRingRecords().size(), 1u);
}

// After one round of reads whose answers were lost, the answers to the next round were taken for the
// lost ones and dropped as late: rounds went by, and an add was refused for want of places, though the
// ring answered every read. A read answers the same whichever send it answers while no edit went
// between: the next round's presets show as their answers come.
TEST_F (LoaderFixture, AfterARoundOfReadsLostTheNextRoundsAnswersAreTaken)
{
    LogCapture log;
    juce::ValueTree mirror (ID::PRESET_BANK);
    make (mirror);
    answer ("01 7C 01 00 02");

    for (int tick = 0; tick < PresetBankLoader::maxAttempts * PresetBankLoader::answerTimeoutTicks; ++tick)
        loader->tick();

    ASSERT_TRUE (loader->isIdle()) << "the round is given up";
    loader->askAgain();
    ASSERT_EQ (sent.back(), "01 7E 03 00 05 00 00");
    answerFetch (0, 'A');
    ASSERT_EQ (sent.back(), "01 7E 03 00 05 01 00");
    answerFetch (1, 'B');
    EXPECT_TRUE (loader->isIdle());
    ASSERT_EQ (mirror.getNumChildren(), 2);
    EXPECT_EQ ((int) mirror[ID::unread_presets], 0);
    EXPECT_FALSE (log.contains ("late answer"));
}

TEST_F (LoaderFixture, WithoutABankTheRingIsStillReadThrough)
{
    make ({});
    answer ("01 7C 01 00 02");
    answerFetch (0);
    answerFetch (1);
    EXPECT_TRUE (loader->isIdle());
}

// The model counts a ring's free places from the presets the bank shows and those the loader says the
// ring holds unshown: at no moment may the two together be fewer than the ring holds, or an add made
// then would push a stored preset off the ring.
TEST_F (LoaderFixture, TheBankShowsNoPlaceFreeThatTheRingHoldsWhileItIsReadOrAfterItsReadingWasGivenUp)
{
    struct Watch final : juce::ValueTree::Listener
    {
        explicit Watch (juce::ValueTree b)
            : bank (std::move (b))
        {
            bank.addListener (this);
        }
        ~Watch() override { bank.removeListener (this); }

        int taken() const { return bank.getNumChildren() + (int) bank[ID::unread_presets]; }
        void seen() { fewest = std::min (fewest, taken()); }
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { seen(); }
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { seen(); }

        juce::ValueTree bank;
        int fewest = 100;
    };

    juce::ValueTree mirror (ID::PRESET_BANK);
    Watch watch (mirror);
    make (mirror);
    EXPECT_EQ (watch.taken(), 12) << "before the count every place may be taken";
    EXPECT_TRUE ((bool) mirror[ID::is_being_read]);

    answer ("01 7C 01 00 04");
    EXPECT_EQ (watch.taken(), 4);
    answerFetch (0);
    answerFetch (1);
    EXPECT_EQ (mirror.getNumChildren(), 2);
    EXPECT_EQ ((int) mirror[ID::unread_presets], 2) << "the read on its way counts";

    // The third read is never answered: the two presets from there on stay on the ring.
    for (int tick = 0; tick < 3 * PresetBankLoader::answerTimeoutTicks; ++tick)
        loader->tick();

    EXPECT_TRUE (loader->isIdle());
    EXPECT_EQ (watch.taken(), 4);
    EXPECT_FALSE ((bool) mirror[ID::is_being_read]);
    EXPECT_EQ (watch.fewest, 4);

    // A clear empties the ring: the bank then shows all it holds.
    loader->pushUpdate ({ Zerra::PresetUpdate::clear, 0, 0 });
    EXPECT_EQ ((int) mirror[ID::unread_presets], 0);
}

// A ring whose three count answers were lost left the loader idle for the rest of the connection: the
// bank counted all twelve places as taken and showed nothing, and a late answer was ignored. Each round
// given up is asked again, after a wait that doubles, or at once when an add wants the places, until the
// last round; an answer, late or not, then reads the ring's presets.
TEST_F (LoaderFixture, ACountGivenUpIsAskedForAgainRoundAfterRoundUntilTheRingAnswers)
{
    LogCapture log;
    juce::ValueTree mirror (ID::PRESET_BANK);
    make (mirror);
    const auto countRequest = sent.back();
    const auto asked = [&] { return (int) std::count (sent.begin(), sent.end(), countRequest); };
    constexpr int rounds = PresetBankLoader::maxCountRounds;

    for (int round = 1; round <= rounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        ASSERT_TRUE (loader->isRequestingCount());
        EXPECT_TRUE ((bool) mirror[ID::is_being_read]);

        // Three sends, 2 s apart, none answered: given up.
        const auto before = asked();
        for (int tick = 0; tick < PresetBankLoader::maxAttempts * PresetBankLoader::answerTimeoutTicks; ++tick)
            loader->tick();

        ASSERT_TRUE (loader->isIdle());
        EXPECT_EQ (asked() - before, PresetBankLoader::maxAttempts - 1) << "the round's first send went before";
        EXPECT_EQ ((int) mirror[ID::unread_presets], 12);
        EXPECT_TRUE ((bool) mirror[ID::preset_count_unknown]);
        EXPECT_FALSE ((bool) mirror[ID::is_being_read]);

        if (round == rounds)
            break;

        if (round % 2 == 1)
        {
            // An add wanted the places: asked at once.
            mirror.setProperty (ID::read_requested, true, nullptr);
            loader->askAgain();
            EXPECT_EQ (asked() - before, PresetBankLoader::maxAttempts);
            EXPECT_FALSE (mirror.hasProperty (ID::read_requested)) << "the wish is taken";
            continue;
        }

        // Else after the wait, which doubles with each round given up, up to its bound.
        const auto wait = std::min (PresetBankLoader::firstRetryTicks << (round - 1), PresetBankLoader::longestRetryTicks);
        for (int tick = 1; tick < wait; ++tick)
            loader->tick();

        EXPECT_TRUE (loader->isIdle()) << "not before the wait is over";
        loader->tick();
        EXPECT_EQ (asked() - before, PresetBankLoader::maxAttempts);
    }

    EXPECT_TRUE ((bool) mirror[ID::preset_count_given_up]);

    // The answer to the last request comes after it was given up: taken, and the presets are read.
    answer ("01 7C 01 00 02");
    ASSERT_TRUE (loader->isFetching());
    EXPECT_EQ (sent.back(), "01 7E 03 00 05 00 00");
    answerFetch (0);
    answerFetch (1);
    EXPECT_TRUE (loader->isIdle());
    EXPECT_EQ (mirror.getNumChildren(), 2);
    EXPECT_EQ ((int) mirror[ID::unread_presets], 0);
    EXPECT_FALSE ((bool) mirror[ID::preset_count_unknown]);
    EXPECT_FALSE ((bool) mirror[ID::preset_count_given_up]);

    // Nothing is left to ask for.
    const auto sentBefore = sent.size();
    for (int tick = 0; tick < 2 * PresetBankLoader::longestRetryTicks; ++tick)
        loader->tick();
    loader->askAgain();
    EXPECT_EQ (sent.size(), sentBefore);
}

// A full ring whose first stored preset's read was given up kept all twelve places taken, unshown,
// until it was connected again. The reading goes on from there each round, until the ring answers.
TEST_F (LoaderFixture, AReadGivenUpIsReadAgainRoundAfterRoundUntilTheRingAnswers)
{
    juce::ValueTree mirror (ID::PRESET_BANK);
    make (mirror);
    answer ("01 7C 01 00 0C");
    const auto firstRead = "01 7E 03 00 05 00 00";
    const auto reads = [&] { return (int) std::count (sent.begin(), sent.end(), firstRead); };

    for (int round = 1; round <= 20; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        ASSERT_TRUE (loader->isFetching());
        const auto before = reads();

        for (int tick = 0; tick < PresetBankLoader::maxAttempts * PresetBankLoader::answerTimeoutTicks; ++tick)
            loader->tick();

        ASSERT_TRUE (loader->isIdle());
        EXPECT_EQ ((int) mirror[ID::unread_presets], 12);
        EXPECT_FALSE ((bool) mirror[ID::is_being_read]);
        EXPECT_FALSE ((bool) mirror[ID::preset_count_unknown]);

        if (round % 2 == 1)
        {
            loader->askAgain();
        }
        else
        {
            const auto wait = std::min (PresetBankLoader::firstRetryTicks << (round - 1), PresetBankLoader::longestRetryTicks);
            for (int tick = 0; tick < wait; ++tick)
                loader->tick();
        }

        EXPECT_EQ (reads() - before, PresetBankLoader::maxAttempts);
        EXPECT_TRUE ((bool) mirror[ID::is_being_read]);
    }

    for (int i = 0; i < 12; ++i)
        answerFetch (i);

    EXPECT_TRUE (loader->isIdle());
    EXPECT_EQ (mirror.getNumChildren(), 12);
    EXPECT_EQ ((int) mirror[ID::unread_presets], 0);
}

// A stored preset too short to read was left out of the bank but counted as read: the bank showed a
// place free that the ring did not have, and every preset after it one place too low.
TEST_F (LoaderFixture, AStoredPresetTooShortToReadKeepsItsPlaceAndIsNeverWrittenBack)
{
    LogCapture log;
    juce::ValueTree mirror (ID::PRESET_BANK);
    make (mirror);
    answer ("01 7C 01 00 03");
    answerFetch (0);
    answer ("01 7E 0B 00 05 01 00 53 68 6F 72 74 00 00 00"); // 8 bytes of a record
    answerFetch (2);

    ASSERT_TRUE (loader->isIdle());
    ASSERT_EQ (mirror.getNumChildren(), 3);
    EXPECT_TRUE ((bool) mirror.getChild (1)[ID::unreadable]);
    EXPECT_EQ (mirror.getChild (1).getNumChildren(), 0);
    EXPECT_FALSE ((bool) mirror.getChild (2)[ID::unreadable]);
    EXPECT_EQ ((int) mirror[ID::unread_presets], 0);
    EXPECT_TRUE (log.contains ("Stored preset 1 from the ring is too short (11 bytes): it keeps its place"));

    // Its record stays the ring's own: no add or update built from the tree goes for it; the edits
    // around it, and its removal, go.
    loader->pushUpdate ({ Zerra::PresetUpdate::update, 1, 0 });
    loader->pushUpdate ({ Zerra::PresetUpdate::update, 2, 0 });
    loader->pushUpdate ({ Zerra::PresetUpdate::move, 1, 0 });
    ASSERT_EQ (loader->getPending().size(), 2u);
    EXPECT_EQ (loader->getPending().front().update, (Zerra::PresetUpdate { Zerra::PresetUpdate::update, 2, 0 }));
    EXPECT_TRUE (log.contains ("Ring bank: the preset at 1 could not be read from the ring; its update is not sent"));
}

// Firmware that never answered the count was asked again every 30 s for as long as it stayed connected,
// and an edit queued during a round waited up to 6 s behind it. The rounds end after the last one, which
// the bank says once; an edit queued during any round goes at the next tick.
TEST_F (LoaderFixture, ACountNeverAnsweredIsAskedForInRoundsThatEndAndHoldNoEditBack)
{
    struct Watch final : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
        {
            if (property == ID::preset_count_given_up && (bool) tree[property])
                ++givenUp;
        }

        int givenUp = 0;
    };

    for (int loaderNumber = 0; loaderNumber < 20; ++loaderNumber)
    {
        SCOPED_TRACE ("loader " + std::to_string (loaderNumber));
        LogCapture log;
        Watch watch;
        bank.addListener (&watch);
        sent.clear();
        make (bank);
        const auto countRequest = sent.front();
        const auto counts = [&] { return (int) std::count (sent.begin(), sent.end(), countRequest); };

        // The edit is queued in one of the rounds, at one of the ticks of its three sends.
        const auto editRound = loaderNumber % PresetBankLoader::maxCountRounds;
        const auto editTick = loaderNumber % (PresetBankLoader::maxAttempts * PresetBankLoader::answerTimeoutTicks);
        int round = 0, tickInRound = 0;
        bool asking = loader->isRequestingCount(), edited = false;

        for (int tick = 0; tick < 4 * 60 * 10; ++tick) // ten minutes
        {
            if (asking && ! edited && round == editRound && tickInRound == editTick)
            {
                bank.getChild (1).setProperty (ID::custom_preset_name, "Edited", nullptr);
                loader->pushUpdate ({ Zerra::PresetUpdate::update, 1, 0 });
                loader->tick();
                const juce::String last (sent.back());
                ASSERT_TRUE (last.startsWith ("01 7E") && last.endsWith ("01 01 00")) << "the edit went at the next tick, not " << last;
                answer ("01 7E 03 00 01 01 00");
                EXPECT_TRUE (loader->getPending().empty());
                edited = true;
            }
            else
            {
                loader->tick();
            }

            const auto nowAsking = loader->isRequestingCount();
            round += asking && ! nowAsking ? 1 : 0;
            tickInRound = asking && nowAsking ? tickInRound + 1 : 0;
            asking = nowAsking;
        }

        // The round set aside for the edit was asked again after it, and is not among those given up.
        EXPECT_TRUE (edited);
        EXPECT_EQ (round, PresetBankLoader::maxCountRounds + 1);
        EXPECT_LE (counts(), (PresetBankLoader::maxCountRounds + 1) * PresetBankLoader::maxAttempts);
        EXPECT_TRUE (loader->isIdle());
        EXPECT_TRUE ((bool) bank[ID::preset_count_given_up]);
        EXPECT_TRUE ((bool) bank[ID::preset_count_unknown]);
        EXPECT_EQ (watch.givenUp, 1) << "said once";
        EXPECT_TRUE (log.contains ("Ring bank: the ring has not told how many presets it holds in 5 rounds"));

        // An add the places refused asks no more either.
        const auto before = sent.size();
        loader->askAgain();
        for (int tick = 0; tick < PresetBankLoader::longestRetryTicks; ++tick)
            loader->tick();
        EXPECT_EQ (sent.size(), before);

        bank.removeListener (&watch);
        loader.reset();
        bank.removeProperty (ID::preset_count_given_up, nullptr);
    }
}
