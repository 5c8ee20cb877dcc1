// The main view while a quit waits for the rings: the processor over two simulated rings whose link
// runs on a clock the test moves, so that what the window shows at each step of the closing is exact.

#include "views/main/MainView.h"
#include "views/main/PresetTreeView.h"
#include "views/main/QuitOverlay.h"

#include "bluetooth/SimulatedBleBackend.h"
#include "bluetooth/SimulatedRing.h"
#include "model/Ring.h"

#include "MainWindowTest.h"
#include "ManualTimers.h"
#include "StoredPresets.h"

#include <string>

namespace
{
using namespace main_window_test;

class QuitOverlayTest : public MainWindowTest
{
protected:
    /** A new processor over a new simulated stack with rings 1 and 2, both connected in the slots and
        their two stored presets each read, as at a new start of the program. */
    void startAgain()
    {
        viewUnderTest.reset();
        processor.reset();
        runPendingMessages();

        auto made = std::make_unique<SimulatedBleBackend> (timers);
        for (int n = 0; n < 2; ++n)
            rings[n] = &made->add (std::make_unique<SimulatedRing> (n + 1));

        processor = std::make_unique<TesselAudioProcessor> (std::move (made));
        processor->setAlertPresenter (std::make_unique<tessel::test::RecordingAlerts>());
        root().setProperty (ID::analytics_enabled, false, nullptr);

        const auto remembered = [this] { return root().getChildWithName (ID::BLUETOOTH_DEVICES); };
        ASSERT_TRUE (timers.runUntil ([&] { return remembered().getNumChildren() == 2; }));
        for (auto entry : remembered())
            entry.setProperty (ID::autoconnect, true, nullptr);

        ASSERT_TRUE (
            timers.runUntil ([&] { return ringBank (0).getNumChildren() == 2 && ringBank (1).getNumChildren() == 2; }))
            << logText();
        undo().clearUndoHistory();
    }

    juce::ValueTree ringNode (int n) const
    {
        return devices().getChildWithProperty (ID::address, rings[n]->getAddress());
    }

    juce::ValueTree ringBank (int n) const { return ringNode (n).getChildWithName (ID::PRESET_BANK); }

    tessel::test::ManualTimers timers;
    SimulatedRing* rings[2] {};
};
} // namespace

// While a quit waited for the rings, the window said nothing and took every edit, also of a ring that
// had closed, whose edit then never reached it. Now a notice over the whole window names the rings the
// quit waits for, and follows them as each is done, and the window takes nothing meanwhile: the x of
// the closed ring's preset, its name and "+" do nothing, and the ring holds what its list shows.
// Twenty quits, each of a new start.
TEST_F (QuitOverlayTest, SaysWhichRingsTheQuitWaitsForAndTakesNoEditMeanwhile)
{
    for (int session = 1; session <= 20; ++session)
    {
        SCOPED_TRACE ("session " + std::to_string (session));
        startAgain();
        if (HasFatalFailure())
            return;

        // Ring 1's bank in the preset list; just before the quit its first preset is renamed (an undo
        // step), and both of ring 2's, which answers every request 100 ms late.
        Model::RingSlot (ringNode (0)).setSelected (true, &undo());
        Model::Ring (ringNode (0)).setEditing (ID::STANDALONE, &undo());
        auto& view = makeView<MainView> (*processor, root(), undo());
        ComponentSnapshot snapshot (view, 830, 670);
        undo().beginNewTransaction();
        Model::Bank (ringBank (0)).getPreset (0).setCustomName ("Quit " + juce::String (session), &undo());
        undo().beginNewTransaction();
        rings[1]->answerDelayMs = 100;
        for (int i = 0; i < 2; ++i)
            Model::Bank (ringBank (1)).getPreset (i).setCustomName ("Slow " + juce::String (i + 1), nullptr);

        bool closed = false;
        processor->closeRingsForQuit ([&] { closed = true; });

        // At once, before either ring has answered.
        auto* overlay = dynamic_cast<QuitOverlay*> (view.getOverlay());
        ASSERT_NE (overlay, nullptr) << "the window says nothing of the quit";
        EXPECT_TRUE (overlay->isCurrentlyModal());
        // The rings in the order of their slots, which is the order they connected in.
        const auto inSlots = devices().indexOf (ringNode (0)) < devices().indexOf (ringNode (1));
        EXPECT_EQ (overlay->getText(), juce::String ("Sending the last preset edits to ")
                                           + (inSlots ? "Zerra 1 and Zerra 2" : "Zerra 2 and Zerra 1"));
        if (session == 1)
            snapshot.save ("main/quit-overlay-two-rings");

        ASSERT_TRUE (timers.runUntil ([&] { return ! rings[0]->isConnected(); }, 1000));
        snapshot.pump();
        EXPECT_EQ (overlay->getText(), "Sending the last preset edits to Zerra 2");
        if (session == 1)
            snapshot.save ("main/quit-overlay");

        // The closed ring's bank: the selected preset's x, the first preset's name (which a click
        // edits) and "+" take nothing.
        auto& sidebar = view.getSidebar();
        const auto bank = ringBank (0);
        ASSERT_EQ (sidebar.getShownBank(), bank);
        auto* selected = sidebar.getPresetTree().getItemFor (bank.getChildWithProperty (ID::id, bank[ID::selected_id]));
        auto* first = sidebar.getPresetTree().getItemFor (bank.getChild (0));
        ASSERT_TRUE (selected != nullptr && selected->getRow() != nullptr && first != nullptr
                     && first->getRow() != nullptr);
        snapshot.click (selected->getRow()->deleteButton);
        snapshot.click (first->getRow()->nameLabel);
        EXPECT_FALSE (first->getRow()->nameLabel.isBeingEdited());
        snapshot.click (sidebar.getNewPresetButton());
        EXPECT_EQ (ringBank (0).getNumChildren(), 2);
        EXPECT_EQ (tessel::test::storedPresetsDiffer (*rings[0], ringBank (0)), "");
        EXPECT_EQ (Model::Bank (ringBank (0)).getPreset (0).getDisplayName(), "Quit " + juce::String (session));

        // Ring 2 done, the notice says that the connections close; then the quit ends.
        ASSERT_TRUE (timers.runUntil ([&] { return overlay->getText() == "Closing the ring connections"; },
                                      PotentialZerra::editsBoundMs));
        ASSERT_TRUE (timers.runUntil ([&] { return closed; }, PotentialZerra::closeBoundMs + 100));
        EXPECT_EQ (tessel::test::storedPresetsDiffer (*rings[1], ringBank (1)), "");
        EXPECT_FALSE (logText().contains ("Ring bank of")) << logText();
    }
}
