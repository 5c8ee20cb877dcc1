#include "model/Bank.h"
#include "model/EditHistory.h"
#include "model/Ring.h"
#include "vocabulary/Constants.h"
#include "vocabulary/Identifiers.h"
#include "vocabulary/Schema.h"

#include <gtest/gtest.h>

namespace
{
juce::ValueTree ringNode()
{
    juce::ValueTree ring (ID::ZERRA, { { ID::address, "a" } });

    for (int id = 0; id < 3; ++id)
        ring.appendChild (juce::ValueTree (ID::BUTTON, { { ID::id, id } }), nullptr);

    ring.appendChild (juce::ValueTree (ID::PRESET_BANK), nullptr);
    return ring;
}

juce::ValueTree presetNode (const juce::String& id, int mappings = 0)
{
    juce::ValueTree preset (ID::PRESET, { { ID::id, id } });

    for (int i = 0; i < mappings; ++i)
        preset.appendChild (juce::ValueTree (ID::MAPPING, { { ID::id, id + "-m" + juce::String (i) } }), nullptr);

    return preset;
}

juce::StringArray idsOf (const juce::ValueTree& bank)
{
    juce::StringArray ids;
    for (const auto& child : bank)
        ids.add (child[ID::id].toString());
    return ids;
}
} // namespace

TEST (RingButtonMenu, ItemIdsEncodeAndDecodeTheCommandAndTheMomentaryFlag)
{
    struct Case
    {
        int command;
        bool momentary;
        int id;
    };

    const Case cases[] = { { 1, false, 8 },  { 2, false, 12 }, { 3, false, 16 }, { 5, false, 24 },
                           { 6, false, 28 }, { 6, true, 284 }, { 7, false, 32 } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (Model::RingButton::encodeMenuItem (c.command, c.momentary), c.id);
        EXPECT_EQ (Model::RingButton::decodeMenuItem (c.id).command, c.command);
        EXPECT_EQ (Model::RingButton::decodeMenuItem (c.id).momentary, c.momentary);
    }

    EXPECT_EQ (Model::RingButton::noneItemId, 0x7fffffff);
}

TEST (RingButtonMenu, ChoicesWriteTheCommandsAndNoneRemovesThem)
{
    juce::UndoManager undo;
    auto ring = ringNode();
    Model::RingButton middle (ring.getChild (1));

    middle.choose (ID::click, 284, &undo); // "Momentary Activate" in the click menu
    EXPECT_EQ ((int) ring.getChild (1)[ID::click], 6);
    EXPECT_EQ ((int) ring.getChild (1)[ID::hold], 6) << "a momentary press has one command";
    EXPECT_TRUE ((bool) ring.getChild (1)[ID::is_momentary]);

    middle.choose (ID::hold, 16, &undo); // "Reset Movements"
    EXPECT_EQ ((int) ring.getChild (1)[ID::hold], 3);
    EXPECT_FALSE (middle.isMomentary());
    EXPECT_EQ (middle.getMenuItemId (ID::click), 28) << "the stored 6 shows as Activate";

    middle.choose (ID::hold, Model::RingButton::noneItemId, &undo);
    EXPECT_FALSE (ring.getChild (1).hasProperty (ID::hold));
    EXPECT_FALSE (ring.getChild (1).hasProperty (ID::is_momentary));
    EXPECT_EQ (middle.getMenuItemId (ID::hold), 0);
}

TEST (RingModel, ResetPutsTheDefaultCommandsBackAsUndoableSteps)
{
    juce::UndoManager undo;
    auto ring = ringNode();

    for (auto button : ring)
        if (button.hasType (ID::BUTTON))
            Model::RingButton (button).choose (ID::click, 284, nullptr);

    Model::Ring (ring).resetButtonsToDefaults (&undo);

    struct Expected
    {
        int click, hold; // 0: absent
    };

    const Expected expected[] = { { 2, 5 }, { 6, 3 }, { 1, 0 } };

    for (int i = 0; i < 3; ++i)
    {
        const auto button = ring.getChild (i);
        EXPECT_EQ ((int) button[ID::click], expected[i].click);
        EXPECT_EQ (button.hasProperty (ID::hold), expected[i].hold != 0);
        EXPECT_EQ ((int) button[ID::hold], expected[i].hold);
        EXPECT_FALSE (button.hasProperty (ID::is_momentary));
    }

    undo.undo();

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (Model::RingButton (ring.getChild (i)).getMenuItemId (ID::click), 284);
}

TEST (RingModel, BatteryTextIsTheTruncatedPercentageOfAPositiveLevel)
{
    const std::pair<juce::var, juce::String> cases[] = {
        { 87.0, "87%" }, { 87.6, "87%" }, { 55.9, "55%" }, { 100, "100%" }, { 0, "" }, { -3, "" },
        { juce::var(), "" },
    };

    for (const auto& [level, text] : cases)
    {
        auto ring = ringNode();

        if (! level.isVoid())
            ring.setProperty (ID::battery_level, level, nullptr);

        EXPECT_EQ (Model::Ring (ring).getBatteryText(), text) << level.toString();
    }
}

// What the ring stores of a name: 16 bytes of UTF-8, never half a character.
TEST (RingModel, NamesAreCutToWhatTheRingStores)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Sixteen letters!", "Sixteen letters!" },
        { "Seventeen letters", "Seventeen letter" },
        { "Caf\xc3\xa9 \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "Caf\xc3\xa9 \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9" },
        { "", "Zerra" },
    };

    for (const auto& [typed, stored] : cases)
    {
        auto ring = ringNode();
        Model::Ring (ring).setName (juce::String::fromUTF8 (typed), nullptr);
        EXPECT_EQ (ring[ID::name].toString(), juce::String::fromUTF8 (stored));
        EXPECT_LE (Model::utf8Length (ring[ID::name].toString()), Schema::ringNameMaxBytes);
    }
}

TEST (RingModel, OrientationTogglesBetweenLeftAndRight)
{
    auto ring = ringNode();
    Model::Ring model (ring);
    EXPECT_FALSE (model.getOrientation().has_value());

    model.toggleOrientation (nullptr);
    EXPECT_EQ (*model.getOrientation(), 1) << "an absent orientation reads as left";
    model.toggleOrientation (nullptr);
    EXPECT_EQ (*model.getOrientation(), 0);

    ring.setProperty (ID::orientation, 0x100, nullptr); // only the low byte counts
    model.toggleOrientation (nullptr);
    EXPECT_EQ (*model.getOrientation(), 1);
}

TEST (BankEdits, DropTargetsOfTheInsertIndex)
{
    // From the preset list P0 P1 P2: where the dragged preset lands for each drop position.
    const int cases[][3] = { { 0, 2, 1 }, { 0, 3, 2 }, { 2, 0, 0 }, { 1, 1, 1 }, { 1, 2, 1 }, { 2, 3, 2 }, { 0, 0, 0 } };

    for (const auto& c : cases)
        EXPECT_EQ (Model::Bank::dropTarget (c[0], c[1]), c[2]) << c[0] << " at " << c[1];
}

TEST (BankEdits, ImportKeepsIdsUniqueAndStopsAtTheRingsTwelvePlaces)
{
    juce::ValueTree appBank (ID::PRESET_BANK);
    appBank.appendChild (presetNode ("a", 2), nullptr);

    const std::vector<juce::ValueTree> file { presetNode ("a", 2), presetNode ("b", 1), juce::ValueTree (ID::MAPPING),
                                              presetNode ("b") };
    const auto result = Model::Bank (appBank).importPresets (file);

    EXPECT_EQ (result.imported, 3);
    EXPECT_EQ (result.leftOut, 0);
    const auto ids = idsOf (appBank);
    EXPECT_EQ (ids[0], "a");
    EXPECT_NE (ids[1], "a");
    EXPECT_EQ (ids[1].length(), 32);
    EXPECT_EQ (ids[2], "b") << "an id the bank does not hold is kept";
    EXPECT_NE (ids[3], "b");
    EXPECT_NE (appBank.getChild (1).getChild (0)[ID::id].toString(), "a-m0") << "and so are its functions' ids";
    EXPECT_EQ (appBank.getChild (2).getChild (0)[ID::id].toString(), "b-m0");

    auto ring = ringNode();
    auto ringBank = ring.getChildWithName (ID::PRESET_BANK);

    for (int i = 0; i < 10; ++i)
        ringBank.appendChild (presetNode ("r" + juce::String (i)), nullptr);

    const auto ringResult = Model::Bank (ringBank).importPresets (file);
    EXPECT_EQ (ringResult.imported, 2);
    EXPECT_EQ (ringResult.leftOut, 1);
    EXPECT_EQ (ringBank.getNumChildren(), Schema::maxPresetsInRing);
    EXPECT_EQ (Model::Bank (ringBank).getFreePlaces(), 0);
}

// The undo manager put a deleted preset back by its place, whatever the bank held by then: into a
// ring's bank that an import had filled, as a thirteenth preset.
TEST (BankEdits, AnUndoThatAFullRingRefusesLeavesThePresetOutAndItsRedoTakesNothing)
{
    auto ring = ringNode();
    ring.setProperty (ID::name, "Left", nullptr);
    auto ringBank = ring.getChildWithName (ID::PRESET_BANK);

    for (int i = 0; i < Schema::maxPresetsInRing; ++i)
        ringBank.appendChild (presetNode ("r" + juce::String (i)), nullptr);

    Model::EditHistory history;
    juce::StringArray refusals;
    history.onRefused = [&] (const juce::String& title, const juce::String& message) { refusals.add (title + ": " + message); };
    Model::Bank bank (ringBank);

    bank.removePreset (bank.getPreset (5), &history);
    history.beginNewTransaction();
    ASSERT_EQ (bank.importPresets ({ presetNode ("file") }).imported, 1);
    const auto filled = idsOf (ringBank);

    EXPECT_TRUE (history.undo());
    EXPECT_EQ (idsOf (ringBank), filled);
    ASSERT_EQ (refusals.size(), 1);
    EXPECT_EQ (refusals[0], "Ring bank full: A ring holds 12 presets, and the bank of Left is full: "
                            "\"New Preset\" is not added. Delete one of its presets first.");

    EXPECT_TRUE (history.redo());
    EXPECT_EQ (idsOf (ringBank), filled) << "the preset the redo would take out is not in the bank";

    // With a place free, the step goes in again where it was.
    bank.removePreset (bank.getPreset (0), &history);
    history.beginNewTransaction();
    EXPECT_TRUE (history.undo());
    EXPECT_EQ (idsOf (ringBank), filled);
    EXPECT_EQ (refusals.size(), 1);
}

TEST (BankEdits, RenameOfARingHeldPresetIsCutAndAnEmptyNameRemovesTheCustomName)
{
    auto ring = ringNode();
    auto ringBank = ring.getChildWithName (ID::PRESET_BANK);
    ringBank.appendChild (presetNode ("r"), nullptr);
    juce::ValueTree appBank (ID::PRESET_BANK);
    appBank.appendChild (presetNode ("a"), nullptr);

    Model::Preset (ringBank.getChild (0)).setCustomName ("Seventeen letters", nullptr);
    Model::Preset (appBank.getChild (0)).setCustomName ("Seventeen letters", nullptr);
    EXPECT_EQ (ringBank.getChild (0)[ID::custom_preset_name].toString(), "Seventeen letter");
    EXPECT_EQ (appBank.getChild (0)[ID::custom_preset_name].toString(), "Seventeen letters");

    Model::Preset (appBank.getChild (0)).setCustomName ({}, nullptr);
    EXPECT_FALSE (appBank.getChild (0).hasProperty (ID::custom_preset_name));
}
