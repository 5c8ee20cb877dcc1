#include "views/main/MidiStuff.h"

#include "model/Bank.h"
#include "vocabulary/Identifiers.h"

#include "MainWindowTest.h"

namespace
{
using namespace main_window_test;
using Popup = MidiStuff::PopupComponent;

class MidiStuffTest : public MainWindowTest
{
protected:
    juce::ValueTree preset() const { return Model::Bank (bank()).getSelectedPreset().getTree(); }

    void clearMidi()
    {
        auto p = preset();
        for (auto id : { ID::midi_channel, ID::midi_bank_msb, ID::midi_bank_lsb, ID::midi_program, ID::midi_learn })
            p.removeProperty (id, nullptr);
        runPendingMessages();
        undo().clearUndoHistory();
    }

    /** A press and release of the left button at a point of a desktop window, as the pointer makes it. */
    static void pressOn (juce::Component& window, juce::Point<int> local)
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto at = local.toFloat();
        const auto now = juce::Time::currentTimeMillis();
        juce::Desktop::setMousePosition (window.localPointToGlobal (local));
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, now);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, now + 1);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, now + 2);
        tessel::test::pumpMessages (20);
    }
};
} // namespace

TEST_F (MidiStuffTest, SelectorsShowTheStoredValuesAndNoneForAbsentOnes)
{
    clearMidi();
    auto p = preset();

    {
        auto& midi = makeView<MidiStuff> (p, undo());
        auto& popup = midi.getPopup();
        EXPECT_EQ (popup.getSelector (Popup::channelRow).getText(), "1");

        for (auto row : { Popup::bankMsbRow, Popup::bankLsbRow, Popup::programRow })
        {
            EXPECT_EQ (popup.getSelector (row).getSelectedId(), 0);
            EXPECT_EQ (popup.getSelector (row).getTextWhenNothingSelected(), "None");
        }
    }

    p.setProperty (ID::midi_channel, 15, nullptr);
    p.setProperty (ID::midi_bank_msb, 0, nullptr);
    p.setProperty (ID::midi_program, 127, nullptr);
    auto& midi = makeView<MidiStuff> (p, undo());
    auto& popup = midi.getPopup();
    EXPECT_EQ (popup.getSelector (Popup::channelRow).getText(), "16");
    EXPECT_EQ (popup.getSelector (Popup::bankMsbRow).getText(), "1");
    EXPECT_EQ (popup.getSelector (Popup::bankLsbRow).getSelectedId(), 0);
    EXPECT_EQ (popup.getSelector (Popup::programRow).getText(), "128");
    EXPECT_FALSE (undo().canUndo());

    // The layout of the 150 x 120 drop-down.
    EXPECT_EQ (popup.getSelector (Popup::channelRow).getBounds(), juce::Rectangle<int> (75, 4, 71, 22));
    EXPECT_EQ (popup.getSelector (Popup::programRow).getBounds(), juce::Rectangle<int> (75, 70, 71, 22));
    EXPECT_EQ (popup.getLearnButton().getBounds(), juce::Rectangle<int> (4, 92, 142, 24));
    tessel::test::writePng (tessel::test::renderComponent (popup), "main/midi-popup");
}

TEST_F (MidiStuffTest, SelectorsWriteThroughTheUndoManagerAndNoneRemoves)
{
    clearMidi();
    auto p = preset();
    auto& midi = makeView<MidiStuff> (p, undo());
    auto& popup = midi.getPopup();

    struct Case
    {
        Popup::Row row;
        const juce::Identifier& property;
        int chosenId;
        juce::var stored;
    };

    const Case cases[] = {
        { Popup::channelRow, ID::midi_channel, 16, 15 },
        { Popup::channelRow, ID::midi_channel, 1, 0 },
        { Popup::bankMsbRow, ID::midi_bank_msb, 1, 0 },
        { Popup::bankLsbRow, ID::midi_bank_lsb, 64, 63 },
        { Popup::programRow, ID::midi_program, 128, 127 },
        { Popup::programRow, ID::midi_program, Popup::noneId, {} },
        { Popup::bankMsbRow, ID::midi_bank_msb, Popup::noneId, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.property.toString() + " " + juce::String (c.chosenId));
        auto& selector = popup.getSelector (c.row);
        const auto before = p[c.property];
        const auto hadBefore = p.hasProperty (c.property);

        selector.setSelectedId (c.chosenId);
        runPendingMessages(); // a combo box tells of its change on the next loop turn
        EXPECT_EQ (p.hasProperty (c.property), ! c.stored.isVoid());
        EXPECT_EQ (p[c.property], c.stored);

        if (c.chosenId == Popup::noneId)
        {
            EXPECT_EQ (selector.getSelectedId(), 0);
            EXPECT_EQ (selector.getText(), "");
        }

        endTransaction();
        ASSERT_TRUE (undo().canUndo());
        undo().undo();
        EXPECT_EQ (p.hasProperty (c.property), hadBefore);
        EXPECT_EQ (p[c.property], before);
        EXPECT_EQ (selector.getSelectedId(), hadBefore ? (int) before + 1 : (c.row == Popup::channelRow ? 1 : 0))
            << "the selector follows the undo";
        undo().redo();
        EXPECT_EQ (p[c.property], c.stored);
    }
}

// Learn switches without undo; the Learn button pulses while the preset learns, also when the
// processor ends learning with a program change; a bank select leaves it learning.
TEST_F (MidiStuffTest, LearnPulsesWithoutUndoUntilAProgramChangeArrives)
{
    clearMidi();
    auto p = preset();
    auto& midi = makeView<MidiStuff> (p, undo());
    auto& popup = midi.getPopup();
    auto& learn = popup.getLearnButton();

    learn.triggerClick();
    runPendingMessages();
    EXPECT_TRUE (p.hasProperty (ID::midi_learn));
    ASSERT_NE (popup.getPulsing(), nullptr);
    EXPECT_FALSE (undo().canUndo());

    ASSERT_TRUE (pumpUntil ([&] { return learn.getAlpha() < 0.9f; }));
    EXPECT_GT (popup.getPulsing()->getPhase(), 0.0f);

    learn.triggerClick();
    runPendingMessages();
    EXPECT_FALSE (p.hasProperty (ID::midi_learn));
    EXPECT_EQ (popup.getPulsing(), nullptr);
    EXPECT_EQ (learn.getAlpha(), 1.0f);
    EXPECT_FALSE (undo().canUndo());

    learn.triggerClick();
    runPendingMessages();
    processor->midiLearn.setLearnDeviceName ("Learn keyboard");
    processor->midiLearn.handleIncomingMidiMessage ("Learn keyboard", juce::MidiMessage::controllerEvent (1, 0, 5));
    ASSERT_TRUE (pumpUntil ([&] { return p.hasProperty (ID::midi_bank_msb); }));
    EXPECT_EQ (popup.getSelector (Popup::bankMsbRow).getText(), "6");
    EXPECT_NE (popup.getPulsing(), nullptr);

    processor->midiLearn.handleIncomingMidiMessage ("Learn keyboard", juce::MidiMessage::programChange (1, 9));
    ASSERT_TRUE (pumpUntil ([&] { return ! p.hasProperty (ID::midi_learn); }));
    EXPECT_EQ (popup.getSelector (Popup::programRow).getText(), "10");
    EXPECT_EQ (popup.getPulsing(), nullptr);
    EXPECT_EQ (learn.getAlpha(), 1.0f);

    // A drop-down built while its preset learns pulses at once.
    p.setProperty (ID::midi_learn, true, nullptr);
    auto& rebuilt = makeView<MidiStuff> (p, undo());
    EXPECT_NE (rebuilt.getPopup().getPulsing(), nullptr);
}

TEST_F (MidiStuffTest, DropDownHangsBelowTheButtonAndClosesOnPressesElsewhere)
{
    if (! tessel::test::hasDisplay())
        GTEST_SKIP() << "the drop-down is a desktop window";

    clearMidi();
    auto& outer = makeView<juce::Component>();
    MidiStuff midi (preset(), undo());
    juce::Label elsewhere ({}, "elsewhere");
    outer.addAndMakeVisible (midi);
    outer.addAndMakeVisible (elsewhere);
    midi.setBounds (200, 10, 26, 26);
    elsewhere.setBounds (10, 10, 100, 26);
    ComponentSnapshot snapshot (outer, 300, 200);
    auto& popup = midi.getPopup();
    EXPECT_FALSE (popup.isVisible());

    snapshot.click (midi.getButton());
    ASSERT_TRUE (popup.isVisible());
    const auto button = midi.getScreenBounds();
    EXPECT_EQ (popup.getScreenBounds(), juce::Rectangle<int> (button.getRight() - 150, button.getBottom(), 150, 120));

    pressOn (popup, { 20, 110 });
    EXPECT_TRUE (popup.isVisible()) << "a press inside keeps it open";

    snapshot.click (midi.getButton());
    EXPECT_FALSE (popup.isVisible()) << "the button toggles";

    snapshot.click (midi.getButton());
    ASSERT_TRUE (popup.isVisible());
    snapshot.click (elsewhere);
    EXPECT_FALSE (popup.isVisible()) << "a press anywhere else closes it";

    // After the window moved, it opens below the button's new place.
    snapshot.getContent().getTopLevelComponent()->setTopLeftPosition (120, 90);
    tessel::test::pumpMessages (50);
    snapshot.click (midi.getButton());
    EXPECT_EQ (popup.getScreenBounds().getTopRight(), midi.getScreenBounds().getBottomRight());
    snapshot.click (midi.getButton());

    outer.removeAllChildren();
}
