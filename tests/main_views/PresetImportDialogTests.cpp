#include "views/main/PresetImportDialog.h"

#include "MainViewTest.h"

namespace
{
using namespace main_views_test;

/** A bank file as read: three presets of two functions each, named by a custom name, by their plug-in,
    and not at all. */
juce::ValueTree fileBank (const juce::StringArray& ids = { "f0", "f1", "f2" })
{
    juce::ValueTree bank (ID::PRESET_BANK, { { ID::name, "From a file" } });

    for (int i = 0; i < 3; ++i)
    {
        juce::ValueTree preset (ID::PRESET, { { ID::id, ids[i] } });

        if (i == 0)
            preset.setProperty (ID::custom_preset_name, "Glass", nullptr);

        if (i == 1)
            preset.appendChild (juce::ValueTree (ID::PLUGIN, { { ID::name, "Velora" } }), nullptr);

        preset.appendChild (juce::ValueTree (ID::MAPPING, { { ID::id, ids[i] + "m0" }, { ID::type, 16 }, { ID::parameter_name, "Cutoff" } }), nullptr);
        preset.appendChild (juce::ValueTree (ID::MAPPING, { { ID::id, ids[i] + "m1" }, { ID::type, 20 }, { ID::custom_mapping_name, "Hit" } }), nullptr);
        bank.appendChild (preset, nullptr);
    }

    return bank;
}

class PresetImportDialogTest : public MainViewTest
{
protected:
    PresetTreeView_Window& makeDialog (juce::ValueTree file, juce::ValueTree destination)
    {
        undo().clearUndoHistory();
        return makeView<PresetTreeView_Window> (std::move (file), std::move (destination), undo());
    }

    /** Clicks the row of the preset at index i of the file. */
    static void clickPreset (ComponentSnapshot& snapshot, PresetTreeView_Window& dialog, int i)
    {
        auto& tree = dialog.treeView;

        for (int row = 0; row < tree.getNumRowsInTree(); ++row)
        {
            auto* item = dynamic_cast<Preset_Window*> (tree.getItemOnRow (row));

            if (item != nullptr && item->getNode().getParent().indexOf (item->getNode()) == i)
            {
                // An open row's position spans its sub-rows too: click its own line.
                const auto position = item->getItemPosition (true);
                snapshot.click (tree, juce::Point<int> { position.getX() + 40, position.getY() + 12 });
                return;
            }
        }

        ADD_FAILURE() << "no row for preset " << i;
    }
};
} // namespace

TEST_F (PresetImportDialogTest, ListsEveryPresetWithItsFunctionsAllTicked)
{
    auto& dialog = makeDialog (fileBank(), bank());
    auto snapshot = show (dialog, 350, 550);

    EXPECT_EQ (dialog.treeView.getNumRowsInTree(), 9);
    EXPECT_EQ (dialog.treeView.getHeight(), 225);
    EXPECT_EQ (dialog.okButton.getBounds(), juce::Rectangle<int> (240, 500, 90, 30));
    EXPECT_EQ (dialog.cancelButton.getBounds(), juce::Rectangle<int> (20, 500, 90, 30));

    const char* texts[] = { "1. Glass", "2. Velora", "3. Preset" };

    for (int i = 0; i < 3; ++i)
    {
        auto* item = dynamic_cast<Preset_Window*> (dialog.treeView.getItemOnRow (i * 3));
        ASSERT_NE (item, nullptr);
        EXPECT_EQ (item->getRowText(), texts[i]);
        EXPECT_TRUE (item->isSelected());
    }

    EXPECT_EQ (dialog.getTickedPresets().size(), 3u);
}

TEST_F (PresetImportDialogTest, OkAppendsCopiesOfTheTickedPresetsWithoutUndo)
{
    const auto before = bank().getNumChildren();
    auto& dialog = makeDialog (fileBank(), bank());
    auto snapshot = show (dialog, 350, 550);

    clickPreset (snapshot, dialog, 1); // untick the second
    EXPECT_EQ (dialog.getTickedPresets().size(), 2u);
    clickPreset (snapshot, dialog, 1); // and tick it again
    EXPECT_EQ (dialog.getTickedPresets().size(), 3u);
    clickPreset (snapshot, dialog, 1);
    snapshot.save ("main/import-dialog");

    snapshot.click (dialog.okButton);
    runPendingMessages();

    ASSERT_EQ (bank().getNumChildren(), before + 2);
    EXPECT_EQ (bank().getChild (before)[ID::custom_preset_name].toString(), "Glass");
    EXPECT_EQ (bank().getChild (before)[ID::id].toString(), "f0") << "an id the bank does not hold is kept";
    EXPECT_EQ (bank().getChild (before + 1)[ID::id].toString(), "f2");
    EXPECT_EQ (bank().getChild (before + 1).getNumChildren(), 2);

    undo().undo();
    runPendingMessages();
    EXPECT_EQ (bank().getNumChildren(), before + 2) << "the import is not undone";
}

// A file saved from the bank in use carries the ids the bank already holds; two presets with one id
// would make selection and the tree's rows ambiguous.
TEST_F (PresetImportDialogTest, PresetsWhoseIdsTheBankHoldsGetFreshIds)
{
    const juce::StringArray ids { idAt (0), idAt (1), "new" };
    const auto before = bank().getNumChildren();
    auto& dialog = makeDialog (fileBank (ids), bank());
    auto snapshot = show (dialog, 350, 550);

    snapshot.click (dialog.okButton);
    runPendingMessages();

    ASSERT_EQ (bank().getNumChildren(), before + 3);
    juce::StringArray all;

    for (const auto& preset : bank())
    {
        EXPECT_FALSE (all.contains (preset[ID::id].toString()));
        all.add (preset[ID::id].toString());
    }

    EXPECT_EQ (bank().getChild (before + 2)[ID::id].toString(), "new");
    EXPECT_NE (bank().getChild (before).getChild (0)[ID::id].toString(), ids[0] + "m0");
}

TEST_F (PresetImportDialogTest, ARingBankTakesWhatFitsInItsTwelvePlacesAndTheDialogSaysSo)
{
    const auto ring = connectRing (0, "Ring");
    auto ringBank = ring.getChildWithName (ID::PRESET_BANK);

    for (int i = 0; i < 10; ++i)
        ringBank.appendChild (juce::ValueTree (ID::PRESET, { { ID::id, "r" + juce::String (i) } }), nullptr);

    runPendingMessages();
    auto& dialog = makeDialog (fileBank(), ringBank);
    auto snapshot = show (dialog, 350, 550);

    EXPECT_TRUE (dialog.note.isVisible());
    EXPECT_TRUE (dialog.note.getText().contains ("only 2 of the 3 ticked fit"));
    snapshot.save ("main/import-dialog-ring-full");

    clickPreset (snapshot, dialog, 2);
    runPendingMessages();
    EXPECT_FALSE (dialog.note.isVisible());
    clickPreset (snapshot, dialog, 2);
    runPendingMessages();

    snapshot.click (dialog.okButton);
    runPendingMessages();
    EXPECT_EQ (ringBank.getNumChildren(), 12);
    EXPECT_EQ (ringBank.getChild (11)[ID::id].toString(), "f1");
    EXPECT_TRUE (logText().contains ("1 ticked presets were not imported"));
}

TEST_F (PresetImportDialogTest, CancelAndAFileOfOnePresetImportNothing)
{
    const auto before = bank().createCopy();

    {
        auto& dialog = makeDialog (fileBank(), bank());
        auto snapshot = show (dialog, 350, 550);
        snapshot.click (dialog.cancelButton);
    }

    {
        // A file whose top element is a single preset lists its functions only.
        auto& dialog = makeDialog (fileBank().getChild (0).createCopy(), bank());
        auto snapshot = show (dialog, 350, 550);
        EXPECT_EQ (dialog.treeView.getNumRowsInTree(), 2);
        snapshot.click (dialog.okButton);
    }

    runPendingMessages();
    EXPECT_TRUE (bank().isEquivalentTo (before));
}

TEST_F (PresetImportDialogTest, OpensAsADialogTitledByTheFileAndEscapeClosesIt)
{
    const auto before = bank().getNumChildren();
    PresetTreeView_Window::show (juce::File ("/tmp/My Bank.xml"), fileBank(), bank(), undo());

    juce::DialogWindow* window = nullptr;
    ASSERT_TRUE (pumpUntil ([&]
                            {
                                for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
                                    if (auto* w = dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (i)))
                                        window = w;
                                return window != nullptr;
                            }));

    EXPECT_EQ (window->getName(), "My Bank");
    EXPECT_NE (dynamic_cast<PresetTreeView_Window*> (window->getContentComponent()), nullptr);
    EXPECT_FALSE (window->isResizable());

    juce::Component::SafePointer<juce::Component> open (window);
    static_cast<juce::Component*> (window)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (pumpUntil ([&] { return open == nullptr; }));
    EXPECT_EQ (bank().getNumChildren(), before);
}
