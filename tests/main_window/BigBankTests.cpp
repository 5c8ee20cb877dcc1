// A bank of 500 presets, 424 of them with built-in instruments, loaded with "Load new" and restored at
// start. Its instruments were all made in one go on the message thread: the window froze for 65 s
// (black for 77 s at start), and a click made meanwhile was applied afterwards to another row. Now
// they are made a slice per turn of the loop while the window paints, answers and says how far it is.
// Such a bank is longer than the sidebar: the preset tree keeps the selected preset's row in view, and
// its rows' numbers clear of the scroll bar.

#include "platform/InputClock.h"
#include "processor/BankFile.h"
#include "processor/ProcessorMessages.h"
#include "processor/SavedStateWriter.h"
#include "views/instruments/InstrumentEditorRegistration.h"
#include "views/main/TesselEditor.h"
#include "vocabulary/TreeHelpers.h"

#include "MainWindowTest.h"
#include "MessagePump.h"

#include <cmath>

namespace
{
using namespace main_window_test;
using Source = juce::MouseInputSource;

constexpr int presetCount = 500;
constexpr int instrumentCount = 424;

/** The longest the window may go without painting while the bank loads: the loop's longest turn is
    a slice of the load and the graph's pass over its nodes, a few hundred ms with 424 nodes on a busy
    machine. A load made in one go (over a minute) fails it many times over. */
constexpr double longestPaintGapMs = 2000.0;

/** A bank of copies of the default bank's presets: the first 424 with their instruments and stored
    sounds, the rest without an instrument; each with an id of its own. */
juce::ValueTree bigBank()
{
    juce::Array<juce::ValueTree> withInstrument, without;

    for (const auto& preset : TesselAudioProcessor::createDefaultPresetBank())
        (preset.getChildWithName (ID::PLUGIN).isValid() ? withInstrument : without).add (preset);

    juce::ValueTree bank (ID::PRESET_BANK);
    bank.setProperty (ID::name, "Five hundred", nullptr);

    for (int i = 0; i < presetCount; ++i)
    {
        const auto& from = i < instrumentCount ? withInstrument : without;
        auto preset = from[i % from.size()].createCopy();
        preset.setProperty (ID::id, juce::Uuid().toString().removeCharacters ("-"), nullptr);
        preset.setProperty (ID::custom_preset_name, "Preset " + juce::String (i + 1), nullptr);
        bank.appendChild (preset, nullptr);
    }

    return bank;
}

/** A bank of presets without instruments, "Preset 1" and on, with the one at `selected` selected. */
juce::ValueTree plainBank (int presets, int selected)
{
    juce::ValueTree bank (ID::PRESET_BANK);
    bank.setProperty (ID::name, juce::String (presets) + " presets", nullptr);

    for (int i = 0; i < presets; ++i)
    {
        juce::ValueTree preset (ID::PRESET);
        preset.setProperty (ID::id, juce::Uuid().toString().removeCharacters ("-"), nullptr);
        preset.setProperty (ID::custom_preset_name, "Preset " + juce::String (i + 1), nullptr);
        bank.appendChild (preset, nullptr);
    }

    bank.setProperty (ID::selected_id, bank.getChild (selected)[ID::id], nullptr);
    return bank;
}

/** A small component on top of the editor that asks to be painted again every 50 ms: the gaps between
    its paints are the times the window could not paint. It also notes what the load strip said. */
class PaintWatch final
    : public juce::Component
    , private juce::Timer
{
public:
    explicit PaintWatch (TesselEditor& editorToWatch)
        : editor (editorToWatch)
    {
        setInterceptsMouseClicks (false, false);
        setAlwaysOnTop (true);
        setBounds (0, 0, 4, 4);
        editor.addAndMakeVisible (*this);
        startTimer (50);
    }

    ~PaintWatch() override { editor.removeChildComponent (this); }

    void paint (juce::Graphics& g) override
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (last > 0.0)
            longestGap = juce::jmax (longestGap, now - last);

        last = now;
        ++paints;
        g.fillAll (juce::Colours::transparentBlack);

        if (const auto text = editor.getMainView().getLoadStrip().getText(); text.isNotEmpty())
            stripTexts.addIfNotAlreadyThere (text);
    }

    void restart()
    {
        last = 0.0;
        longestGap = 0.0;
        paints = 0;
        stripTexts.clear();
    }

    double longestGap = 0.0;
    int paints = 0;
    juce::StringArray stripTexts; // what the strip said at the paints, each once

private:
    void timerCallback() override { repaint(); }

    TesselEditor& editor;
    double last = 0.0;
};

class BigBankTest : public tessel::test::ViewTest
{
protected:
    void SetUp() override
    {
        tessel::test::ViewTest::SetUp();

        if (! tessel::test::hasDisplay())
            GTEST_SKIP() << "needs an X display";

        registerInstrumentEditors(); // as the application does at start-up
        processor->prepareToPlay (48000.0, 512); // as an audio device does
        ASSERT_TRUE (pumpUntil ([this] { return ! processor->getBankLoadProgress().isLoading(); }));
    }

    void TearDown() override
    {
        watch.reset();
        editor.reset();
        tessel::test::ViewTest::TearDown();
    }

    TesselEditor& openEditor()
    {
        TesselAudioProcessor::setEditorFactory ([] (juce::AudioProcessor& owner, ProcessorFace& face)
                                                { return new TesselEditor (owner, face); });
        editor.reset (dynamic_cast<TesselEditor*> (processor->createEditorIfNeeded()));
        TesselAudioProcessor::setEditorFactory ({});
        EXPECT_NE (editor, nullptr);
        snapshot = std::make_unique<ComponentSnapshot> (*editor, 830, 670);
        watch = std::make_unique<PaintWatch> (*editor);
        return *editor;
    }

    /** Runs the loop, turn by turn, until the bank's instruments are made; saves a snapshot of the
        window halfway. */
    void runUntilLoaded (const juce::String& snapshotName)
    {
        bool saved = false;
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 600000;

        while (processor->getBankLoadProgress().isLoading() && juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);

            if (const auto progress = processor->getBankLoadProgress();
                ! saved && progress.made > progress.total / 2 && editor != nullptr)
            {
                snapshot->save (snapshotName);
                saved = true;
            }
        }
    }

    int presetsWithInstruments() const
    {
        int count = 0;

        for (const auto& preset : bank())
            if (processor->findNode (preset) != nullptr)
                ++count;

        return count;
    }

    void closeEditor()
    {
        watch.reset();
        snapshot.reset();
        editor.reset();
    }

    /** Puts a bank in place as a start does: the saved state holds it, the window is made after. The
        sidebar is expanded and the usage question answered, so that the snapshots show the rows. */
    void startWith (const juce::ValueTree& bankToStartWith)
    {
        juce::ValueTree saved (ID::TESSEL);
        saved.setProperty (ID::analytics_enabled, false, nullptr);
        saved.setProperty (ID::sidebar_visible, true, nullptr);
        saved.appendChild (bankToStartWith, nullptr);
        juce::MemoryOutputStream blob;
        SavedStateWriter::write (saved, blob);
        processor->setStateInformation (blob.getData(), (int) blob.getDataSize());
        openEditor();
        tessel::test::pumpMessages (50);
    }

    /** Loads a bank with "Load new" in the open window, as the sidebar's load menu does. */
    void loadNew (const juce::ValueTree& bankToLoad)
    {
        const auto file = folder.getChildFile ("loaded.xml");
        ASSERT_TRUE (BankFile::write (BankFile::toText (bankToLoad), file).wasOk());
        processor->postMessage (new LoadPresetBankFile (file));
        ASSERT_TRUE (pumpUntil ([this] { return ! alerts->pendingAnswers.empty(); }));
        alerts->answer (true);
        ASSERT_TRUE (pumpUntil ([this] { return editor->getMainView().getSidebar().getShownBank() == bank(); }));
        tessel::test::pumpMessages (50);
    }

    PresetTreeView& presetTree() const { return editor->getMainView().getSidebar().getPresetTree(); }

    /** Whether the selected preset's row lies wholly inside the part of the preset tree shown. */
    bool selectedRowInView() const
    {
        auto* item = presetTree().getItemFor (processor->getCurrentPreset());
        auto* viewport = presetTree().getTreeView().getViewport();
        const auto row = item != nullptr ? item->getItemPosition (true) : juce::Rectangle<int>();
        return item != nullptr && row.getY() >= 0 && row.getBottom() <= viewport->getViewHeight();
    }

    bool scrollBarShown() const
    {
        return presetTree().getTreeView().getViewport()->getVerticalScrollBar().isVisible();
    }

    /** Presses and releases the left button over a point of a component, stamped as made at `time`
        (on the clock the mouse events carry, InputClock). */
    static void pressAt (juce::Component& target, juce::Point<int> local, juce::int64 time)
    {
        auto* peer = target.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto position = peer->globalToLocal (target.localPointToGlobal (local).toFloat());

        peer->handleMouseEvent (Source::InputSourceType::mouse, position, {}, Source::defaultPressure,
                                Source::defaultOrientation, time);
        peer->handleMouseEvent (Source::InputSourceType::mouse, position,
                                juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                Source::defaultPressure, Source::defaultOrientation, time + 5);
        peer->handleMouseEvent (Source::InputSourceType::mouse, position, {}, Source::defaultPressure,
                                Source::defaultOrientation, time + 60);
    }

    std::unique_ptr<TesselEditor> editor;
    std::unique_ptr<ComponentSnapshot> snapshot;
    std::unique_ptr<PaintWatch> watch;
};

/** The same window over banks of presets without instruments, which load at once: these tests bound
    no time, and run in the sanitized suite too. */
class SelectedRowTest : public BigBankTest
{
protected:
    /** Starts with the bank, the sidebar expanded or collapsed (to 45 pixels) by its toggle. */
    void startWithSidebar (const juce::ValueTree& bankToStartWith, bool expanded)
    {
        startWith (bankToStartWith);

        if (! expanded)
        {
            editor->getMainView().getSidebarToggle().triggerClick();
            ASSERT_TRUE (pumpUntil ([this] { return editor->getMainView().getSidebar().getWidth() == 45; }));
            tessel::test::pumpMessages (50);
        }
    }
};
} // namespace

TEST_F (BigBankTest, LoadNewKeepsTheWindowPaintingSaysHowFarItIsAndIgnoresAClickAimedBeforeTheRowsMoved)
{
    openEditor();
    const auto file = folder.getChildFile ("five-hundred.xml");
    ASSERT_TRUE (BankFile::write (BankFile::toText (bigBank()), file).wasOk());

    // A click aimed at the third row of the bank in use, which the load will replace before the click
    // is handled (stamped a fifth of a second back on the clock the mouse events carry, so that no
    // step of the millisecond clock leaves in doubt that it came before the rows moved).
    const auto aimed = InputClock::now().toMilliseconds() - 200;

    processor->postMessage (new LoadPresetBankFile (file));
    ASSERT_TRUE (pumpUntil ([this] { return ! alerts->questions.empty(); }));
    watch->restart();
    alerts->answer (true);
    ASSERT_TRUE (processor->getBankLoadProgress().isLoading());

    // The window is built anew over the new bank on the next turns, and the click comes in then.
    const auto thirdRow = [this]() -> juce::Component*
    {
        auto& sidebar = editor->getMainView().getSidebar();
        auto* item = sidebar.getShownBank() == bank() ? sidebar.getPresetTree().getItemFor (bank().getChild (2)) : nullptr;
        return item != nullptr ? item->getRow() : nullptr;
    };
    ASSERT_TRUE (pumpUntil ([&] { return thirdRow() != nullptr; }));
    const auto selected = selectedId();
    pressAt (*thirdRow(), { 20, 12 }, aimed);

    runUntilLoaded ("main/big-bank-loading");

    EXPECT_EQ (selectedId(), selected) << "the click was aimed at a row of the bank that was replaced";
    EXPECT_EQ (presetsWithInstruments(), instrumentCount);
    EXPECT_EQ (processor->pluginHost.getPluginWindows().size(), instrumentCount);
    EXPECT_LT (watch->longestGap, longestPaintGapMs);
    EXPECT_GT (watch->paints, 10);
    EXPECT_GE (watch->stripTexts.size(), 3) << watch->stripTexts.joinIntoString (" | ");
    EXPECT_TRUE (watch->stripTexts[0].startsWith ("Loading instruments: ")) << watch->stripTexts[0];
    EXPECT_TRUE (watch->stripTexts[0].endsWith (" of " + juce::String (instrumentCount)));

    tessel::test::pumpMessages (100);
    EXPECT_FALSE (editor->getMainView().getLoadStrip().isVisible()) << "the strip goes once all are made";
    EXPECT_TRUE (selectedRowInView()) << "the first row shows, as the header does";
    EXPECT_TRUE (scrollBarShown());
}

TEST_F (BigBankTest, AStartWithItInTheSavedStateShowsThePaintingWindowAtOnce)
{
    juce::ValueTree saved (ID::TESSEL);
    saved.appendChild (bigBank(), nullptr);
    juce::MemoryOutputStream blob;
    SavedStateWriter::write (saved, blob);

    // As the shell starts: the audio device is open, the saved state is restored, then the window made.
    processor->setStateInformation (blob.getData(), (int) blob.getDataSize());
    ASSERT_TRUE (processor->getBankLoadProgress().isLoading()) << "the restore leaves most instruments to the loop";
    openEditor();
    const auto madeWhenShown = processor->getBankLoadProgress().made;

    runUntilLoaded ("main/big-bank-start");

    // How many are made before the window shows, and how many paints the rest leave room for, depend
    // on the machine's speed (a slice is a time, not a count); that the window shows before the load
    // ends and never stops painting for long does not.
    EXPECT_LT (madeWhenShown, instrumentCount) << "the window came up while the instruments were made";
    EXPECT_EQ (presetsWithInstruments(), instrumentCount);
    EXPECT_LT (watch->longestGap, longestPaintGapMs);
    EXPECT_GE (watch->paints, 2);
    EXPECT_TRUE (selectedRowInView()) << "the first row shows, as the header does";
    EXPECT_TRUE (scrollBarShown());
}

// The preset tree scrolled before it had a height: the first preset's row went out of view at once
// (the tree began at "2." while the header showed preset 1), a preset chosen deep in the bank stayed
// out of view, and no scroll bar said that there were more rows.
TEST_F (SelectedRowTest, ShowsAfterALoadAndAStartWithAScrollBarWhenTheRowsDoNotFit)
{
    struct Case
    {
        const char* how;
        int presets, selected;
        bool fits;
    };

    const Case cases[] = {
        { "start", 40, 0, false },
        { "start", 40, 29, false },
        { "start", 40, 39, false },
        { "start", 5, 4, true },
        { "load", 40, 0, false },
        { "load", 40, 33, false },
        { "load", 5, 0, true },
    };

    for (const auto& c : cases)
    {
        const auto name = juce::String (c.how) + ", " + juce::String (c.presets) + " presets, selected "
                          + juce::String (c.selected + 1);
        SCOPED_TRACE (name);
        const auto bankToShow = plainBank (c.presets, c.selected);

        if (juce::String (c.how) == "start")
        {
            startWith (bankToShow);
        }
        else
        {
            root().setProperty (ID::analytics_enabled, false, nullptr);
            root().setProperty (ID::sidebar_visible, true, nullptr);
            openEditor();
            loadNew (bankToShow);
        }

        ASSERT_EQ (bank().getNumChildren(), c.presets);
        ASSERT_EQ (selectedId(), idAt (c.selected));
        EXPECT_TRUE (selectedRowInView());
        EXPECT_EQ (scrollBarShown(), ! c.fits);

        if (c.selected == 0)
        {
            EXPECT_EQ (presetTree().getTreeView().getViewport()->getViewPositionY(), 0) << "the tree starts at its first row";
        }

        snapshot->save ("main/bank-shown-after-" + juce::String (c.how) + "-" + juce::String (c.presets) + "-"
                        + juce::String (c.selected + 1));
        closeEditor();
    }
}

// Choosing a preset by its digit key, the arrows or a ring's button moved the selection to a row out of
// view and left it there.
TEST_F (SelectedRowTest, ComesIntoViewOnEveryChangeOfTheSelection)
{
    startWith (plainBank (40, 0));
    const auto post = [this] (juce::Message* message) { processor->postMessage (message); };
    const auto ringButton = [this] (const juce::Identifier& command) { ::message (root(), command); };

    struct Step
    {
        const char* how;
        std::function<void()> act;
        int selected;
    };

    const Step steps[] = {
        { "the up arrow on the first preset", [&] { post (new TesselAudioProcessor::DecrementPreset()); }, 39 },
        { "the digit key 1", [&] { post (new TesselAudioProcessor::SelectPreset (0)); }, 0 },
        { "the digit key 9", [&] { post (new TesselAudioProcessor::SelectPreset (8)); }, 8 },
        { "a ring's previous-preset button", [&] { ringButton (ID::DECREMENT_PRESET); }, 7 },
        { "a ring's next-preset button, 25 times",
          [&]
          {
              for (int i = 0; i < 25; ++i)
              {
                  ringButton (ID::INCREMENT_PRESET);
                  runPendingMessages();
              }
          },
          32 },
        { "the down arrow", [&] { post (new TesselAudioProcessor::IncrementPreset()); }, 33 },
        { "the down arrow on the last preset", [&]
          {
              post (new TesselAudioProcessor::SelectPreset (39));
              runPendingMessages();
              post (new TesselAudioProcessor::IncrementPreset());
          },
          0 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.how);
        step.act();
        ASSERT_TRUE (pumpUntil ([&] { return selectedId() == idAt (step.selected); }));
        runPendingMessages();
        EXPECT_TRUE (selectedRowInView());
        EXPECT_TRUE (scrollBarShown());
    }

    snapshot->save ("main/bank-after-selection-steps");
}

// Beside the scroll bar the collapsed sidebar's rows are 37 px wide: the bar covered the end of every
// number from "100." on. The numbers, names and delete buttons keep clear of the bar, collapsed or not,
// and the numbers stay where they were wherever they fitted.
TEST_F (SelectedRowTest, NumbersNamesAndDeleteButtonsKeepClearOfTheScrollBar)
{
    struct Case
    {
        int presets, selected;
        bool expanded, scrolls, numbersWhereTheyWere;
    };

    const Case cases[] = {
        { 500, 99, false, true, false }, // rows 82 to 101 in view
        { 500, 499, false, true, false },
        { 40, 39, false, true, true },
        { 5, 4, false, false, true },
        { 500, 99, true, true, true },
        { 40, 33, true, true, true },
    };

    for (const auto& c : cases)
    {
        const auto name = juce::String (c.expanded ? "expanded" : "collapsed") + "-" + juce::String (c.presets) + "-"
                          + juce::String (c.selected + 1);
        SCOPED_TRACE (name);
        startWithSidebar (plainBank (c.presets, c.selected), c.expanded);
        if (HasFatalFailure())
            return;

        ASSERT_TRUE (selectedRowInView());
        ASSERT_EQ (scrollBarShown(), c.scrolls);
        snapshot->save ("main/rows-beside-scroll-bar-" + name);

        auto& tree = presetTree();
        const auto& bar = tree.getTreeView().getViewport()->getVerticalScrollBar();
        const auto barLeft = c.scrolls ? (float) tree.getLocalArea (&bar, bar.getLocalBounds()).getX() : (float) tree.getWidth();
        juce::Array<float> numberLefts;

        for (int i = 0; i < c.presets; ++i)
        {
            auto* item = tree.getItemFor (bank().getChild (i));
            auto* row = item != nullptr ? item->getRow() : nullptr;

            if (row == nullptr || ! row->isShowing())
                continue;

            SCOPED_TRACE (row->getNumberText());
            const auto rowArea = tree.getLocalArea (row, row->getLocalBounds()).toFloat();
            const auto number = tree.getLocalArea (row, row->getNumberBounds());
            EXPECT_GE (number.getX(), rowArea.getX());
            EXPECT_LE (number.getRight(), juce::jmin (rowArea.getRight(), barLeft)) << "cut off, or under the scroll bar";
            numberLefts.addIfNotAlreadyThere (row->getNumberBounds().getX());

            if (c.expanded)
            {
                EXPECT_LE ((float) tree.getLocalArea (row, row->nameLabel.getBounds()).getRight(), barLeft);
                EXPECT_LE ((float) tree.getLocalArea (row, row->deleteButton.getBounds()).getRight(), barLeft);
            }
        }

        EXPECT_EQ (numberLefts.size(), 1) << "the numbers start at one place";

        if (c.numbersWhereTheyWere)
        {
            EXPECT_EQ (numberLefts[0], 14.0f);
        }

        if (c.expanded)
        {
            // The selected row's delete button takes a click beside the scroll bar.
            auto& button = tree.getItemFor (bank().getChild (c.selected))->getRow()->deleteButton;
            ASSERT_TRUE (button.isShowing());
            const auto removed = idAt (c.selected);
            tessel::test::pumpMessages (50);
            pressAt (button, button.getLocalBounds().getCentre(), tessel::test::pressTimeNow());
            ASSERT_TRUE (pumpUntil ([&] { return bank().getNumChildren() == c.presets - 1; }));
            EXPECT_FALSE (bank().getChildWithProperty (ID::id, removed).isValid());
            undo().undo();
            EXPECT_EQ (idAt (c.selected), removed) << "undo brings the preset back in its place";
        }

        closeEditor();
    }
}

// Beside the scroll bar the numbers moved left so that "488." ends at the row's end, but the selected
// row's tab still narrowed to its point over the last 12 px: the number ran out of its highlight, its
// last digit and full stop half on the sidebar's dark background.
TEST_F (SelectedRowTest, TheSelectedRowsTabCoversItsWholeNumber)
{
    struct Case
    {
        int presets, selected;
        bool expanded;
    };

    const Case cases[] = {
        { 500, 487, false }, { 500, 99, false }, { 500, 499, false }, { 500, 6, false },
        { 40, 39, false },   { 5, 4, false },    { 500, 487, true },
    };

    for (const auto& c : cases)
    {
        const auto name = juce::String (c.expanded ? "expanded" : "collapsed") + "-" + juce::String (c.presets) + "-"
                          + juce::String (c.selected + 1);
        SCOPED_TRACE (name);
        startWithSidebar (plainBank (c.presets, c.selected), c.expanded);
        if (HasFatalFailure())
            return;

        ASSERT_TRUE (selectedRowInView());
        auto* row = presetTree().getItemFor (bank().getChild (c.selected))->getRow();
        ASSERT_NE (row, nullptr);

        // Over the number, from its first digit to its full stop and over the height of its font, every
        // pixel is the tab's or the text's: none is the dark sidebar's.
        const auto image = tessel::test::renderComponent (*row);
        const auto number = row->getNumberBounds();
        const auto top = (int) std::floor (((float) row->getHeight() - 16.0f) / 2.0f);
        juce::StringArray uncovered;

        for (int y = top; y < top + 16; ++y)
            for (auto x = (int) std::floor (number.getX()); x < (int) std::ceil (number.getRight()); ++x)
                if (image.getPixelAt (x, y).getBrightness() < 0.4f)
                    uncovered.add (juce::String (x) + "," + juce::String (y));

        EXPECT_TRUE (uncovered.isEmpty()) << row->getNumberText() << "in a row " << row->getWidth()
                                          << " px wide, outside the tab at " << uncovered.joinIntoString (" ");

        snapshot->save ("main/selected-tab-over-its-number-" + name);
        tessel::test::writePng (tessel::test::renderComponent (*row, 4.0f),
                                "main/selected-tab-over-its-number-" + name + "-row");
        closeEditor();
    }
}

TEST_F (BigBankTest, TheLoadStripSaysHowManyInstrumentsAreMadeAndGoesOnceAllAre)
{
    struct StripHolder final : juce::Component
    {
        explicit StripHolder (ProcessorFace& face)
            : strip (face)
        {
            addChildComponent (strip);
        }

        void resized() override { strip.setBounds (getLocalBounds()); }

        BankLoadStrip strip;
    };

    auto& holder = makeView<StripHolder> (*processor);
    auto shown = show (holder, 420, 30);
    EXPECT_FALSE (holder.strip.isVisible());
    EXPECT_EQ (holder.strip.getText(), "");

    // A hundred synthesizer presets put in place: more than one slice of the loop.
    auto bank = bigBank();
    while (bank.getNumChildren() > 100)
        bank.removeChild (bank.getNumChildren() - 1, nullptr);

    auto old = processor->getPresetBank();
    processor->state.removeChild (old, nullptr);
    processor->state.appendChild (bank, nullptr);
    ASSERT_TRUE (processor->getBankLoadProgress().isLoading());

    ASSERT_TRUE (pumpUntil ([&] { return holder.strip.isVisible() || ! processor->getBankLoadProgress().isLoading(); }));
    const auto progress = holder.strip.getShownProgress();
    EXPECT_TRUE (holder.strip.isVisible());
    EXPECT_EQ (progress.total, 100);
    EXPECT_EQ (holder.strip.getText(), "Loading instruments: " + juce::String (progress.made) + " of 100");
    shown.save ("main/bank-load-strip");

    ASSERT_TRUE (pumpUntil ([this] { return ! processor->getBankLoadProgress().isLoading(); }, 600000));
    tessel::test::runPendingMessages();
    EXPECT_FALSE (holder.strip.isVisible());
    EXPECT_EQ (holder.strip.getText(), "");
}
