#include "views/mapping/AuxMidiSelection.h"
#include "views/mapping/ClickView.h"
#include "views/mapping/InputSelection.h"
#include "views/mapping/KeyCommand.h"
#include "views/mapping/PulsingComponent.h"
#include "views/mapping/QuintorOutput.h"

#include "keyboard/KeySimulator.h"
#include "processor/MidiLearn.h"
#include "vocabulary/StoredText.h"

#include "GridTest.h"

#include <gtest/gtest.h>

namespace
{
using namespace mapping_test;
using tessel::test::ComponentSnapshot;
using tessel::test::runPendingMessages;

class SelectorTest : public GridTest
{
protected:
    juce::ValueTree functionOn (int type, int channel)
    {
        preset().setProperty (ID::midi_channel, channel, nullptr);
        return fillPreset ({ type })[0];
    }

    static const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, int id)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().itemID == id)
                return &it.getItem();

        return nullptr;
    }

    static std::vector<int> tickedItems (const juce::PopupMenu& menu)
    {
        std::vector<int> ticked;

        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().isTicked)
                ticked.push_back (it.getItem().itemID);

        return ticked;
    }

    static juce::String buttonText (const AuxMidiSelection& selection)
    {
        auto* text = dynamic_cast<juce::TextButton*> (selection.button.get());
        return text != nullptr ? text->getButtonText() : juce::String ("<icon>");
    }
};
} // namespace

TEST (AuxMidiIds, MessagesAndMenuIdsCorrespond)
{
    struct Case
    {
        std::uint32_t packed;
        int id;
    };

    const Case cases[] = {
        { 0x0007b3, 0xb007 }, // controller 7 on channel 4
        { 0x7f7fbf, 0xb07f },
        { 0x0000e0, 0xe000 }, // pitch bend
        { 0x403ce5, 0xe03c },
        { 0x643c93, 0x903c }, // note 60 with a velocity: the third byte is no part of the id
        { 0x0005c0, 0xc005 }, // a program change has an id but no menu item
    };

    for (const auto& c : cases)
        EXPECT_EQ (AuxMidiSelection::itemIdFor (c.packed), c.id) << std::hex << c.packed;
}

TEST_F (SelectorTest, ChoosingAControllerWritesItOnThePresetChannel)
{
    auto mapping = functionOn (tilt, 3);
    auto& selection = makeView<AuxMidiSelection> (mapping);
    auto snapshot = show (selection, 40, 30);

    EXPECT_EQ (buttonText (selection), "<icon>");
    EXPECT_FALSE (findItem (selection.menu, AuxMidiSelection::noneId)->isEnabled);
    EXPECT_NE (findItem (selection.menu, AuxMidiSelection::pitchBendId), nullptr);
    EXPECT_EQ (findItem (selection.menu, AuxMidiSelection::noteBaseId + 60), nullptr) << "notes only for tap and click";

    snapshot.click (*selection.button);
    ASSERT_TRUE (chooseMenuRows ({ 2, 7 })) << "\"CC\", then \"7\"";
    EXPECT_EQ (mapping[ID::aux_midi].toString(), "b3 07 00");
    EXPECT_EQ (buttonText (selection), "7");
    EXPECT_EQ (tickedItems (selection.menu), std::vector<int> { 0xb007 });
    EXPECT_TRUE (findItem (selection.menu, AuxMidiSelection::noneId)->isEnabled);
    EXPECT_FALSE (undo().canUndo()) << "the extra message is written without undo";
    snapshot.save ("mapping/aux-midi-controller");

    snapshot.click (*selection.button);
    ASSERT_TRUE (chooseMenuRows ({ 1 })) << "\"Pitch Bend\"";
    EXPECT_EQ (mapping[ID::aux_midi].toString(), "e3 00 00");
    EXPECT_EQ (buttonText (selection), "PB");

    snapshot.click (*selection.button);
    ASSERT_TRUE (chooseMenuRows ({ 0 })) << "\"None\"";
    EXPECT_FALSE (mapping.hasProperty (ID::aux_midi));
    EXPECT_EQ (buttonText (selection), "<icon>");
    EXPECT_TRUE (tickedItems (selection.menu).empty());
    EXPECT_FALSE (findItem (selection.menu, AuxMidiSelection::noneId)->isEnabled);
}

TEST_F (SelectorTest, EveryNewMessageIsBroughtIntoItsNormalForm)
{
    struct Case
    {
        int type, channel;
        const char* stored;
        const char* normal;
        const char* shown;
    };

    const Case cases[] = {
        { tap, 0, "93 3c 64", "90 3c 00", "C3" },    // a learned note-on: this preset's channel, no velocity
        { click, 5, "b0 15 7f", "b5 15 00", "21" },
        { vibrato, 2, "e7 00 40", "e2 00 00", "PB" },
        { tilt, 0, "c3 05 00", "c0 05 00", "" },     // no menu item: kept in normal form, nothing ticked
        { tilt, 0, "f8 00 00", "f8 00 00", "" },     // a system message has no channel: left as it is
        { tilt, 0, "b0 0f", "b0 0f", "<icon>" },     // not a message: shown as none, not rewritten
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        auto mapping = functionOn (c.type, c.channel);
        auto& selection = makeView<AuxMidiSelection> (mapping);
        Model::Mapping (mapping).setLearningMidi (true);
        EXPECT_TRUE (selection.isPulsing());

        mapping.setProperty (ID::aux_midi, c.stored, nullptr);
        EXPECT_EQ (mapping[ID::aux_midi].toString(), c.normal);
        EXPECT_EQ (buttonText (selection), c.shown);
        EXPECT_FALSE (mapping.hasProperty (ID::midi_learn) && juce::String (c.normal) != c.stored)
            << "a message ends the learning";
    }
}

TEST_F (SelectorTest, LearnTogglesAndTheProcessorsLearnTakesOnlyWhatTheFunctionCanSend)
{
    struct Case
    {
        int type;
        std::vector<juce::uint8> bytes;
        const char* learned; // empty: not taken, still learning
    };

    const Case cases[] = {
        { tilt, { 0xb2, 0x07, 0x40 }, "b0 07 00" },
        { tilt, { 0xe1, 0x00, 0x40 }, "e0 00 00" },
        { tilt, { 0x91, 0x3c, 0x64 }, "" },        // no notes for a movement
        { tap, { 0x91, 0x3c, 0x64 }, "90 3c 00" },
        { click, { 0x90, 0x24, 0x01 }, "90 24 00" },
        { tap, { 0x90, 0x24, 0x00 }, "" },         // a note-on without velocity is a note-off
        { tap, { 0x80, 0x24, 0x40 }, "" },
        { tap, { 0xf8 }, "" },                     // real-time and system bytes are never learned
        { click, { 0xf2, 0x10, 0x20 }, "" },
        { click, { 0xd0, 0x10 }, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (c.bytes.data(), (int) c.bytes.size()));
        auto mapping = functionOn (c.type, 0);
        auto& selection = makeView<AuxMidiSelection> (mapping);
        auto snapshot = show (selection, 40, 30);

        snapshot.click (*selection.button);
        ASSERT_TRUE (chooseMenuRows ({ selection.menu.getNumItems() - 1 })) << "\"Learn\"";
        EXPECT_TRUE (static_cast<bool> (mapping[ID::midi_learn]));
        EXPECT_TRUE (selection.isPulsing());

        MidiLearn::learn (preset(), juce::MidiMessage (c.bytes.data(), (int) c.bytes.size()));

        if (juce::String (c.learned).isEmpty())
        {
            EXPECT_FALSE (mapping.hasProperty (ID::aux_midi));
            EXPECT_TRUE (static_cast<bool> (mapping[ID::midi_learn])) << "still learning";
        }
        else
        {
            EXPECT_EQ (mapping[ID::aux_midi].toString(), c.learned);
            EXPECT_FALSE (mapping.hasProperty (ID::midi_learn));
            EXPECT_FALSE (selection.isPulsing());
            EXPECT_EQ (selection.getAlpha(), 1.0f);
        }
    }

    // "Learn" again ends learning.
    auto mapping = functionOn (tap, 0);
    auto& selection = makeView<AuxMidiSelection> (mapping);
    selection.applyMenuResult (AuxMidiSelection::learnId);
    selection.applyMenuResult (AuxMidiSelection::learnId);
    EXPECT_FALSE (mapping.hasProperty (ID::midi_learn));
    EXPECT_FALSE (undo().canUndo());
}

TEST_F (SelectorTest, AKeyIsLearnedThroughTheKeyboardInOneUndoStep)
{
    auto mapping = fillPreset ({ click })[0];
    auto& view = makeView<ClickView> (mapping, undo(), std::nullopt);
    auto snapshot = show (view, 260, 260);
    auto& key = view.keyCommand;

    EXPECT_EQ (key.button.getButtonText(), "Key");
    EXPECT_EQ (key.button.findColour (juce::TextButton::textColourOffId), TesselLookAndFeel::brown);

    // The key names are drawn in "Lucida Grande" where the machine has it, else in the embedded typeface.
    const auto font = key.button.getLookAndFeel().getTextButtonFont (key.button, key.button.getHeight());
    EXPECT_TRUE (juce::Font::findAllTypefaceNames().contains ("Lucida Grande")
                     ? font.getTypefaceName() == "Lucida Grande"
                     : font.getTypefacePtr() == TesselLookAndFeel::getTypefaceBook())
        << font.getTypefaceName();

    snapshot.click (key.button);
    EXPECT_TRUE (static_cast<bool> (mapping[ID::key_learn]));
    EXPECT_TRUE (key.isPulsing());
    EXPECT_TRUE (key.isListening());
    EXPECT_FALSE (undo().canUndo()) << "the learn flag goes without undo";

    if (snapshot.isInWindow())
    {
        // A real key on the X display, caught by the keyboard bridge.
        const juce::KeyPress pressed ('k', juce::ModifierKeys::ctrlModifier, 0);
        keyboard::getKeySimulator().simulateKeyPress (pressed, true);
        keyboard::getKeySimulator().simulateKeyPress (pressed, false);
        ASSERT_TRUE (tessel::test::pumpUntil ([&mapping] { return mapping.hasProperty (ID::key_command); }, 3000));
        const auto learned = juce::KeyPress::createFromDescription (mapping[ID::key_command].toString());
        EXPECT_EQ (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) learned.getKeyCode()), (juce::juce_wchar) 'K');
        EXPECT_TRUE (learned.getModifiers().isCtrlDown());
    }
    else
    {
        key.keyLearned (juce::KeyPress ('k', juce::ModifierKeys::ctrlModifier, 0));
    }

    EXPECT_FALSE (mapping.hasProperty (ID::key_learn));
    EXPECT_FALSE (key.isListening());
    EXPECT_EQ (key.button.findColour (juce::TextButton::textColourOffId), TesselLookAndFeel::white);
    EXPECT_NE (key.button.getButtonText(), "Key");
    snapshot.save ("mapping/click-key-command");

    // Learning again and pressing elsewhere ends learning and keeps the key.
    snapshot.click (key.button);
    EXPECT_TRUE (static_cast<bool> (mapping[ID::key_learn]));
    snapshot.click (view.muteButton);
    EXPECT_FALSE (mapping.hasProperty (ID::key_learn));
    EXPECT_TRUE (mapping.hasProperty (ID::key_command));
    snapshot.click (view.muteButton);

    // Clicking the button while learning clears the key.
    snapshot.click (key.button);
    snapshot.click (key.button);
    EXPECT_FALSE (mapping.hasProperty (ID::key_learn));
    EXPECT_FALSE (mapping.hasProperty (ID::key_command));
    EXPECT_EQ (key.button.getButtonText(), "Key");

    // The learned key was the one undoable step (the clearing went without undo).
    EXPECT_EQ (undoAll(), 1);

    // A view built again while learning (the grid rebuilds on a solo) goes on learning.
    snapshot.click (key.button);
    auto rebuilt = std::make_unique<KeyCommand> (mapping, undo());
    EXPECT_TRUE (rebuilt->isListening());
    EXPECT_TRUE (rebuilt->isPulsing());
    rebuilt->keyLearned (juce::KeyPress ('j'));
    EXPECT_FALSE (mapping.hasProperty (ID::key_learn));
    EXPECT_FALSE (rebuilt->isListening());
}

TEST_F (SelectorTest, TheOutputMenuReportsTheChosenOutput)
{
    QuintorOutput output (0);
    std::vector<int> reported;
    output.onOutputChanged = [&reported] (int o) { reported.push_back (o); };
    ComponentSnapshot snapshot (output, 30, 30);

    const int rows[] = { 3, 0 };  // "Roll", then "None"
    const int expected[] = { 18, 0 };

    for (size_t i = 0; i < 2; ++i)
    {
        snapshot.click (output);
        ASSERT_TRUE (chooseMenuRows ({ rows[i] }));
        EXPECT_EQ (reported.back(), expected[i]);
        EXPECT_EQ (output.currentOutput, expected[i]);
    }

    output.applyMenuResult (0);
    EXPECT_EQ (reported.size(), 2u) << "a dismissed menu reports nothing";

    auto menuImage = snapshot.capturePopupMenu (output.menu, output, 18);
    tessel::test::writePng (menuImage, "mapping/output-menu");
}

TEST (InputSelection, PlacesSixSquaresDownItsColumn)
{
    InputSelection selection (17);
    selection.setBounds (0, 0, 30, 6 * 30 + 5 * 10);

    EXPECT_EQ (selection.currentButton.getBounds(), juce::Rectangle<int> (4, 4, 22, 22));
    ASSERT_EQ (selection.otherButtons.size(), 5);

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (selection.otherButtons.getUnchecked (i)->getBounds(),
                   juce::Rectangle<int> (4, 30 + (i + 1) * 10 + i * 30 + 4, 22, 22))
            << i;

    EXPECT_EQ (selection.otherButtons.getUnchecked (4)->getY() - 4, 5 * 30 + 5 * 10);
    EXPECT_EQ (selection.otherButtons.getUnchecked (0)->getTooltip(), "Tilt");
}

TEST (PulsingComponent, PulsesAndLeavesItsComponentOpaque)
{
    juce::Component target;
    auto pulse = std::make_unique<PulsingComponent> (target);
    tessel::test::pumpUntil ([&pulse] { return pulse->getPhase() > 0.3f; }, 3000);
    EXPECT_LT (target.getAlpha(), 0.9f);
    pulse.reset();
    EXPECT_EQ (target.getAlpha(), 1.0f);
}
