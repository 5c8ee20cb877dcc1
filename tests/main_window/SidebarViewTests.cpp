#include "views/main/SidebarView.h"

#include "processor/BankFile.h"
#include "vocabulary/Identifiers.h"

#include "MainWindowTest.h"

namespace
{
using namespace main_window_test;

class SidebarViewTest : public MainWindowTest
{
protected:
    SidebarView& makeSidebar (const juce::ValueTree& shownBank, bool visible = true)
    {
        return makeView<SidebarView> (shownBank, devices(), undo(), *processor, visible);
    }

    void fillBank (juce::ValueTree target, int count)
    {
        while (target.getNumChildren() < count)
            target.appendChild (makePreset ("Filler"), nullptr);

        runPendingMessages();
        undo().clearUndoHistory();
    }
};
} // namespace

// A ring keeps at most twelve presets; the application's bank has no limit.
TEST_F (SidebarViewTest, NewPresetStopsAtTwelveInARingsBankOnly)
{
    auto ring = addRing (0, 1, false);
    const auto appCount = juce::jmax (13, bank().getNumChildren());

    struct Case
    {
        const char* name;
        juce::ValueTree bank;
        int before, after;
    };

    const Case cases[] = {
        { "application bank past twelve", bank(), appCount, appCount + 1 },
        { "ring bank at 11", ringBankOf (ring), 11, 12 },
        { "ring bank at 12", ringBankOf (ring), 12, 12 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto target = c.bank;
        fillBank (target, c.before);
        ASSERT_EQ (target.getNumChildren(), c.before);

        auto& sidebar = makeSidebar (target);
        ComponentSnapshot snapshot (sidebar, 264, 640);
        snapshot.click (sidebar.getNewPresetButton());
        EXPECT_EQ (target.getNumChildren(), c.after);

        if (c.after > c.before)
        {
            const auto added = target.getChild (c.before);
            EXPECT_EQ (Util::getPresetName (added), "New Preset");
            EXPECT_TRUE (static_cast<bool> (added[ID::active_by_default]));
            endTransaction();
            undo().undo();
            EXPECT_EQ (target.getNumChildren(), c.before);
        }
        else
        {
            EXPECT_FALSE (undo().canUndo());
        }
    }
}

TEST_F (SidebarViewTest, LaysOutTheBandExpandedAndCollapsed)
{
    auto& sidebar = makeSidebar (bank());
    ComponentSnapshot snapshot (sidebar, 264, 640);
    const auto d = sidebar.getDeviceTree().getHeight();
    EXPECT_GE (d, 75);

    EXPECT_EQ (sidebar.getSaveButton().getBounds(), juce::Rectangle<int> (228, d + 5, 22, 22));
    EXPECT_EQ (sidebar.getLoadButton().getBounds(), juce::Rectangle<int> (202, d + 5, 22, 22));
    EXPECT_EQ (sidebar.getNewPresetButton().getBounds(), juce::Rectangle<int> (176, d + 5, 22, 22));
    EXPECT_EQ (sidebar.getBankName().getBounds(), juce::Rectangle<int> (10, d + 3, 164, 26));
    EXPECT_EQ (sidebar.getPresetTree().getBounds(), juce::Rectangle<int> (0, d + 32, 264, 640 - d - 32 - 40));
    snapshot.hover (sidebar.getNewPresetButton());
    snapshot.save ("main/sidebar");

    snapshot.setSize (45, 640);
    EXPECT_FALSE (sidebar.getBankName().isVisible());
    EXPECT_FALSE (sidebar.getSaveButton().isVisible());
    EXPECT_FALSE (sidebar.getLoadButton().isVisible());
    EXPECT_EQ (sidebar.getNewPresetButton().getBounds(), juce::Rectangle<int> (0, 590, 45, 50));
    snapshot.save ("main/sidebar-collapsed");

    snapshot.setSize (264, 60);
    EXPECT_EQ (sidebar.getPresetTree().getHeight(), 0) << "a very short sidebar leaves the tree no room";
}

TEST_F (SidebarViewTest, RenamingTheBankIsUndoable)
{
    const auto oldName = bank()[ID::name].toString();
    auto& sidebar = makeSidebar (bank());
    ComponentSnapshot snapshot (sidebar, 264, 640);
    sidebar.getBankName().setText ("Live set", juce::sendNotificationSync);
    EXPECT_EQ (bank()[ID::name].toString(), "Live set");
    endTransaction();
    undo().undo();
    EXPECT_EQ (bank()[ID::name].toString(), oldName);
}

// "Load new" takes only a preset bank and names any other file it refuses; "Add to bank" reports a
// file it cannot read. Nothing changes the bank in use before the user confirms.
TEST_F (SidebarViewTest, LoadingAFileTakesOnlyABankAndNamesWhatItRefuses)
{
    auto& sidebar = makeSidebar (bank());
    const auto before = bank().createCopy();
    const auto dir = folder.getChildFile ("files");
    dir.createDirectory();

    juce::ValueTree otherBank (ID::PRESET_BANK);
    otherBank.setProperty (ID::name, "Other bank", nullptr);
    otherBank.appendChild (makePreset ("Only"), nullptr);
    dir.getChildFile ("good.xml").replaceWithText (BankFile::toText (otherBank));
    dir.getChildFile ("preset.xml").replaceWithText (makePreset ("Loose").toXmlString());
    dir.getChildFile ("notes.xml").replaceWithText ("just some words");

    struct Case
    {
        const char* name;
        SidebarView::LoadChoice choice;
        juce::String file;
        bool asks;       // the processor's "Load a Preset Bank" question
        bool warnsNamed; // a warning naming the file
    };

    const Case cases[] = {
        { "a bank file", SidebarView::loadNew, "good.xml", true, false },
        { "a preset, no bank", SidebarView::loadNew, "preset.xml", false, true },
        { "no XML", SidebarView::loadNew, "notes.xml", false, true },
        { "a missing file", SidebarView::loadNew, "gone.xml", false, true },
        { "no XML to add", SidebarView::addToBank, "notes.xml", false, true },
        { "a missing file to add", SidebarView::addToBank, "gone.xml", false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        alerts->questions.clear();
        alerts->warnings.clear();

        sidebar.loadFile (c.choice, dir.getChildFile (c.file));
        runPendingMessages();

        EXPECT_EQ (alerts->questions.size(), c.asks ? 1u : 0u);
        ASSERT_EQ (alerts->warnings.size(), c.warnsNamed ? 1u : 0u);

        if (c.warnsNamed)
        {
            EXPECT_TRUE (alerts->warnings[0].message.contains (c.file)) << alerts->warnings[0].message;
        }

        alerts->answer (false);
        EXPECT_TRUE (bank().isEquivalentTo (before)) << "the bank in use stays as it was";
    }
}
