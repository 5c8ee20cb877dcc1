#include "views/main/AnalyticsOverlay.h"
#include "views/main/BluetoothOverlay.h"
#include "views/main/Browser.h"
#include "views/main/MainView.h"
#include "views/main/TesselEditor.h"

#include "model/Bank.h"
#include "processor/ProcessorMessages.h"
#include "processor/TesselAudioProcessor.h"
#include "vocabulary/Identifiers.h"

#include "MainWindowTest.h"

namespace
{
using namespace main_window_test;

class MainViewTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        root().setProperty (ID::analytics_enabled, false, nullptr);
        root().setProperty (ID::sidebar_visible, true, nullptr);
        root().removeProperty (ID::bluetooth_overlay_visible, nullptr);
        root().removeProperty (ID::bluetooth_status, nullptr);
        undo().clearUndoHistory();
    }

    MainView& makeMainView() { return makeView<MainView> (*processor, root(), undo()); }
};
} // namespace

TEST_F (MainViewTest, LaysItselfOutAtAnySize)
{
    auto& main = makeMainView();

    struct Case
    {
        const char* name;
        int w, h;
        juce::Rectangle<int> sidebar, toggle, header, content, strip, logo;
    };

    const Case cases[] = {
        { "editor size", 830, 670, { 0, 30, 264, 640 }, { 225, 6, 33, 18 }, { 264, 0, 566, 65 }, { 272, 73, 550, 559 },
          { 272, 640, 441, 30 }, { 707, 636, 117, 38 } },
        { "narrower than the sidebar", 200, 670, { 0, 30, 200, 640 }, { 161, 6, 33, 18 }, { 200, 0, 0, 65 },
          { 208, 73, 0, 559 }, { 208, 640, 0, 30 }, {} },
        { "very low", 830, 10, { 0, 10, 264, 0 }, {}, { 264, 0, 566, 10 }, { 272, 18, 550, 0 }, { 272, 10, 441, 0 }, {} },
        { "lower than the header", 830, 50, { 0, 30, 264, 20 }, { 225, 6, 33, 18 }, { 264, 0, 566, 50 },
          { 272, 58, 550, 0 }, { 272, 50, 441, 0 }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        main.setSize (c.w, c.h);
        EXPECT_EQ (main.getSidebar().getBounds(), c.sidebar);
        EXPECT_EQ (main.getHeader().getBounds(), c.header);
        EXPECT_EQ (main.getContent().getBounds(), c.content);
        EXPECT_EQ (main.getTooltipStrip().getBounds(), c.strip);

        if (! c.toggle.isEmpty())
            EXPECT_EQ (main.getSidebarToggle().getBounds(), c.toggle);
        else
            EXPECT_TRUE (main.getSidebarToggle().getBounds().isEmpty());

        if (! c.logo.isEmpty())
        {
            EXPECT_EQ (main.getLogoButton().getBounds(), c.logo);
        }
    }

    // Widened again, the sidebar has its whole width back.
    main.setSize (830, 670);
    EXPECT_EQ (main.getSidebar().getWidth(), 264);

    ComponentSnapshot snapshot (main, 830, 670);
    snapshot.save ("main/main-view");
}

TEST_F (MainViewTest, TogglingTheSidebarCollapsesItClosesRingSettingsAndUndoes)
{
    auto ring = addRing (0, 2, false);
    ring.setProperty (ID::settings_visible, true, nullptr);
    undo().clearUndoHistory();

    auto& main = makeMainView();
    ComponentSnapshot snapshot (main, 830, 670);

    snapshot.click (main.getSidebarToggle());
    EXPECT_FALSE (static_cast<bool> (root()[ID::sidebar_visible]));
    EXPECT_EQ (main.getSidebar().getWidth(), 45);
    EXPECT_EQ (main.getHeader().getX(), 45);
    EXPECT_FALSE (static_cast<bool> (ring[ID::settings_visible]));
    EXPECT_FALSE (main.getSidebar().getBankName().isVisible());
    EXPECT_EQ (main.getSidebar().getNewPresetButton().getBounds(), juce::Rectangle<int> (0, 640 - 50, 45, 50));
    snapshot.save ("main/main-view-collapsed");

    endTransaction();
    undo().undo();
    EXPECT_TRUE (static_cast<bool> (root()[ID::sidebar_visible]));
    EXPECT_EQ (main.getSidebar().getWidth(), 264);
    EXPECT_TRUE (main.getSidebar().getBankName().isVisible());
}

// Which tree changes rebuild the header bar and the grid, and which leave them.
TEST_F (MainViewTest, RebuildsForTheChangesThatMoveTheCurrentNode)
{
    auto ring = addRing (1, 3, false);
    auto& main = makeMainView();
    auto slotA = devices().getChild (0);

    struct Case
    {
        const char* name;
        std::function<void()> change;
        bool rebuilds;
    };

    const Case cases[] = {
        { "another application preset selected", [&] { bank().setProperty (ID::selected_id, idAt (2), nullptr); }, true },
        { "a preset renamed", [&] { bank().getChild (2).setProperty (ID::custom_preset_name, "x", nullptr); }, false },
        { "the ring selected", [&] { ring.setProperty (ID::selected, true, nullptr); }, true },
        { "its stored bank edited", [&] { ring.setProperty (ID::editing, ID::STANDALONE.toString(), nullptr); }, true },
        { "another stored preset selected",
          [&] { ringBankOf (ring).setProperty (ID::selected_id, ringBankOf (ring).getChild (1)[ID::id], nullptr); }, true },
        { "the ring's name", [&] { ring.setProperty (ID::name, "Renamed", nullptr); }, false },
        { "the empty slot selected", [&] { slotA.setProperty (ID::selected, true, nullptr); }, true },
        { "a processor broadcast", [&] { processor->sendSynchronousChangeMessage(); }, true },
        { "the known plug-ins broadcast", [&] { processor->getKnownPlugins().sendSynchronousChangeMessage(); }, true },
        { "the selected ring removed", [&] { slotA.setProperty (ID::selected, false, nullptr); ring.setProperty (ID::selected, true, nullptr);
                                             devices().removeChild (ring, nullptr); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A rebuilt header may reuse the old one's address, so watch the old one being deleted.
        juce::Component::SafePointer<HeaderView> before (&main.getHeader());
        c.change();
        EXPECT_EQ (before == nullptr, c.rebuilds);
        EXPECT_EQ (main.getHeader().getNode(), processor->getCurrentPreset());
        EXPECT_EQ (main.getContent().list.node, processor->getCurrentPreset());
    }
}

// The sidebar follows the bank being edited: a ring's own bank while its presets are edited, dimmed
// and disabled while its output module is.
TEST_F (MainViewTest, SidebarFollowsTheEditedBankAndDimsForTheOutputModule)
{
    auto ring = addRing (0, 3);
    auto& main = makeMainView();
    ComponentSnapshot snapshot (main, 830, 670);
    auto& sidebar = main.getSidebar();
    const auto appBank = bank();
    EXPECT_EQ (sidebar.getShownBank(), appBank);

    ring.setProperty (ID::editing, ID::STANDALONE.toString(), nullptr);
    EXPECT_EQ (sidebar.getShownBank(), ringBankOf (ring));
    EXPECT_EQ (sidebar.getBankName().getText(), "Standalone preset bank");
    snapshot.save ("main/main-view-ring-bank");

    ring.setProperty (ID::editing, ID::QUINTOR.toString(), nullptr);
    EXPECT_EQ (main.getHeader().getNode(), ring.getChildWithName (ID::QUINTOR));

    for (auto* control : std::initializer_list<juce::Component*> { &sidebar.getPresetTree(), &sidebar.getBankName(),
                                                                    &sidebar.getNewPresetButton(), &sidebar.getLoadButton(),
                                                                    &sidebar.getSaveButton() })
    {
        EXPECT_FALSE (control->isEnabled());
        EXPECT_NEAR (control->getAlpha(), 0.5f, 1.0f / 255.0f); // alpha is stored in eight bits
    }

    snapshot.save ("main/main-view-output-module");

    ring.removeProperty (ID::editing, nullptr);
    EXPECT_EQ (sidebar.getShownBank(), appBank);
    EXPECT_EQ (sidebar.getBankName().getText(), appBank[ID::name].toString());
    EXPECT_TRUE (sidebar.getPresetTree().isEnabled());
    EXPECT_EQ (sidebar.getNewPresetButton().getAlpha(), 1.0f);
}

// The overlay is worked out from both flags on every change: the question first, then the picker.
TEST_F (MainViewTest, OverlayFollowsBothFlags)
{
    root().removeProperty (ID::analytics_enabled, nullptr);
    root().setProperty (ID::bluetooth_overlay_visible, true, nullptr);

    auto& main = makeMainView();
    EXPECT_EQ (main.getOverlay(), nullptr) << "the question comes one loop turn later";
    runPendingMessages();

    const auto shown = [&]
    {
        if (dynamic_cast<AnalyticsOverlay*> (main.getOverlay()) != nullptr)
            return "question";
        if (dynamic_cast<BluetoothOverlay*> (main.getOverlay()) != nullptr)
            return "picker";
        return main.getOverlay() == nullptr ? "none" : "other";
    };

    EXPECT_STREQ (shown(), "question");
    EXPECT_EQ (main.getOverlay()->getBounds(), main.getLocalBounds());

    struct Step
    {
        const char* what;
        std::function<void()> change;
        const char* overlay;
    };

    const Step steps[] = {
        { "the picker closed under the question", [&] { root().setProperty (ID::bluetooth_overlay_visible, false, nullptr); }, "question" },
        { "the picker asked for under the question", [&] { root().setProperty (ID::bluetooth_overlay_visible, true, nullptr); }, "question" },
        { "answered: the picker asked for comes next", [&] { root().setProperty (ID::analytics_enabled, true, nullptr); }, "picker" },
        { "closed", [&] { root().setProperty (ID::bluetooth_overlay_visible, false, nullptr); }, "none" },
        { "the window's command opens it", [&] { root().setProperty (ID::bluetooth_overlay_visible, true, nullptr); }, "picker" },
        { "the answer taken back: asked again", [&] { root().removeProperty (ID::analytics_enabled, nullptr); }, "question" },
        { "answered no", [&] { root().setProperty (ID::analytics_enabled, false, nullptr); }, "picker" },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        const auto* before = main.getOverlay();
        step.change();
        EXPECT_STREQ (shown(), step.overlay);

        if (juce::String (step.what).startsWith ("the picker") && before != nullptr)
        {
            EXPECT_EQ (main.getOverlay(), before) << "an overlay that stays is not rebuilt";
        }
    }

    EXPECT_FALSE (undo().canUndo());
}

// The alert comes a second after a start without a working adapter, unless the adapter came up
// meanwhile; a later status change raises it at once, and "powered on" closes it.
TEST_F (MainViewTest, BluetoothAlertFollowsTheAdapterStatus)
{
    if (! tessel::test::hasDisplay())
        GTEST_SKIP() << "the alert is a window";

    struct Case
    {
        const char* name;
        int statusAtStart;
        std::optional<int> statusBeforeDue;
        bool alert;
    };

    const Case cases[] = {
        { "powered off", 1, {}, true },
        { "no adapter", 0, {}, true },
        { "powered on before the alert was due", 1, 2, false },
        { "powered on", 2, {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        root().setProperty (ID::bluetooth_status, c.statusAtStart, nullptr);
        auto& main = makeMainView();
        ComponentSnapshot snapshot (main, 830, 670);
        EXPECT_FALSE (main.getBluetoothAlert().isOpen());

        if (c.statusBeforeDue)
            root().setProperty (ID::bluetooth_status, *c.statusBeforeDue, nullptr);

        tessel::test::pumpMessages (1300);
        EXPECT_EQ (main.getBluetoothAlert().isOpen(), c.alert);

        if (c.alert && c.statusAtStart == 1)
            tessel::test::writePng (tessel::test::renderComponent (*main.getBluetoothAlert().getWindow()),
                                    "main/bluetooth-alert-powered-off");

        root().setProperty (ID::bluetooth_status, 2, nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return ! main.getBluetoothAlert().isOpen(); }));

        root().setProperty (ID::bluetooth_status, 1, nullptr);
        runPendingMessages();
        EXPECT_TRUE (main.getBluetoothAlert().isOpen());
        main.getBluetoothAlert().dismiss();
        ASSERT_TRUE (pumpUntil ([&] { return ! main.getBluetoothAlert().isOpen(); }));
        root().setProperty (ID::bluetooth_status, 2, nullptr);
    }
}

// A whole bank put in place starts the window over: the processor's editor builds a new main view, at
// the editor's full size, over the new bank.
TEST_F (MainViewTest, EditorBuildsANewMainViewWhenABankIsPutInPlace)
{
    TesselAudioProcessor::setEditorFactory ([] (juce::AudioProcessor& owner, ProcessorFace& face)
                                            { return new TesselEditor (owner, face); });
    std::unique_ptr<juce::AudioProcessorEditor> made (processor->createEditorIfNeeded());
    TesselAudioProcessor::setEditorFactory ({});
    auto* editor = dynamic_cast<TesselEditor*> (made.get());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 830, 670));
    juce::Component::SafePointer<MainView> first (&editor->getMainView());
    EXPECT_EQ (first->getBounds(), editor->getLocalBounds());

    const auto file = folder.getChildFile ("bank.xml");
    bank().setProperty (ID::name, "From the file", nullptr);
    ASSERT_TRUE (processor->saveBankToFile (file));
    bank().setProperty (ID::name, "In use before", nullptr);

    processor->postMessage (new LoadPresetBankFile (file));
    tessel::test::runPendingMessages();
    ASSERT_EQ (alerts->questions.size(), 1u);
    alerts->answer (true);
    tessel::test::runPendingMessages();

    EXPECT_EQ (first, nullptr) << "the old view is deleted";
    auto& fresh = editor->getMainView();
    EXPECT_EQ (fresh.getParentComponent(), editor);
    EXPECT_TRUE (fresh.isVisible());
    EXPECT_EQ (fresh.getBounds(), editor->getLocalBounds());
    EXPECT_EQ (fresh.getSidebar().getShownBank(), bank());
    EXPECT_EQ (fresh.getSidebar().getBankName().getText(), "From the file");
    EXPECT_EQ (fresh.getHeader().getNode(), processor->getCurrentPreset());

    ComponentSnapshot snapshot (*editor, 830, 670);
    snapshot.save ("main/editor-after-bank-load");
}

namespace
{
/** The texts of the showing components of the type inside the component (the function views'
    parameter selectors, the header's labels). */
template <typename Type>
juce::StringArray showingTexts (juce::Component& component)
{
    juce::StringArray texts;

    for (auto* child : component.getChildren())
    {
        if (! child->isVisible())
            continue;

        if (auto* box = dynamic_cast<juce::ComboBox*> (child); box != nullptr && std::is_same_v<Type, juce::ComboBox>)
            texts.add (box->getText());

        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && std::is_same_v<Type, juce::Label>)
        {
            texts.add (label->getText());

            // A sentence that does not fit its label is cut: it counts only whole.
            if (label->getFont().getStringWidthFloat (label->getText()) > (float) label->getWidth())
                texts.add ("(cut) " + label->getText());
        }

        texts.addArray (showingTexts<Type> (*child));
    }

    return texts;
}
} // namespace

// Without an audio device no plug-in is loaded (the first device prepares the graph, and the plug-ins
// with it): the header says so above the plug-in's place and points to the settings, and the plug-in
// window button's tooltip says the same. Once a device runs, the notice goes and the functions offer
// the plug-in's parameters.
TEST_F (MainViewTest, WithoutAnAudioDeviceTheHeaderSaysWhyNoPluginIsLoaded)
{
    auto& main = makeMainView();
    ComponentSnapshot snapshot (main, 830, 670);

    const juce::String notice ("No audio device, so no plugin is loaded: choose one in Menu > Audio/MIDI Settings...");
    const auto headerTexts = showingTexts<juce::Label> (main.getHeader());
    EXPECT_TRUE (headerTexts.contains (notice)) << headerTexts.joinIntoString ("|");
    EXPECT_FALSE (headerTexts.contains ("(cut) " + notice)) << "the sentence fits the header";
    EXPECT_EQ (main.getHeader().getPluginWindowButton().getTooltip(), notice);
    EXPECT_FALSE (showingTexts<juce::ComboBox> (main.getContent()).contains ("Filter - Cutoff"));
    snapshot.save ("main/header-without-audio-device");

    processor->prepareToPlay (48000.0, 256);
    ASSERT_TRUE (pumpUntil ([&] { return ! showingTexts<juce::Label> (main.getHeader()).contains (notice); }, 10000));
    EXPECT_EQ (main.getHeader().getPluginWindowButton().getTooltip(), "Open plugin window");
    EXPECT_TRUE (pumpUntil ([&] { return showingTexts<juce::ComboBox> (main.getContent()).contains ("Filter - Cutoff"); }, 10000))
        << "the functions show their parameters";
    snapshot.save ("main/header-with-audio-device");
    processor->releaseResources();
}

// The maker's logo and the help link of the Bluetooth alert, clicked on a machine without a browser
// (no xdg-open on the PATH), did nothing that showed. Each click now says so, with the address to open
// by hand, through the processor's alerts.
TEST_F (MainViewTest, APageThatNoBrowserOpensIsNamedInAWarningEveryTime)
{
    if (! tessel::test::hasDisplay())
        GTEST_SKIP() << "the Bluetooth alert is a window";

    const auto noPrograms = folder.getChildFile ("bin");
    ASSERT_TRUE (noPrograms.createDirectory());
    const tessel::test::ScopedEnvironmentVariable path ("PATH", noPrograms.getFullPathName());
    root().setProperty (ID::bluetooth_status, 0, nullptr); // no adapter: the alert offers its help page
    auto& main = makeMainView();
    ComponentSnapshot snapshot (main, 830, 670);
    ASSERT_TRUE (pumpUntil ([&] { return main.getBluetoothAlert().isOpen(); }, 5000));
    auto* alertWindow = main.getBluetoothAlert().getWindow();
    ASSERT_EQ (alertWindow->getNumCustomComponents(), 1);
    auto* helpLink = dynamic_cast<juce::Button*> (alertWindow->getCustomComponent (0));
    ASSERT_NE (helpLink, nullptr);

    struct Case
    {
        const char* what;
        juce::Button& button;
        juce::URL page;
    };

    const Case cases[] = {
        { "the maker's logo", main.getLogoButton(), Browser::makerWebSite },
        { "the Bluetooth alert's help link", *helpLink, Browser::bluetoothHelpPage },
    };

    auto& warnings = alerts->warnings;
    warnings.clear();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        for (int click = 1; click <= 20; ++click)
        {
            const auto told = warnings.size();
            c.button.triggerClick();
            ASSERT_TRUE (pumpUntil ([&] { return warnings.size() == told + 1; }, 5000)) << "click " << click;
            EXPECT_EQ (warnings.back().title, "No Web Browser");
            EXPECT_TRUE (warnings.back().message.contains (c.page.toString (true))) << warnings.back().message;
        }
    }

    EXPECT_TRUE (main.getBluetoothAlert().isOpen()) << "the alert stays open";
    main.getBluetoothAlert().dismiss();
    ASSERT_TRUE (pumpUntil ([&] { return ! main.getBluetoothAlert().isOpen(); }));
}

namespace
{
/** Whether the process is a child of this one that has ended and was not reaped (a zombie). */
bool isUnreapedChild (int pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();

    // "pid (name) state ppid ...": the name may hold spaces and parentheses, the last ')' ends it.
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), true);
    return fields.size() >= 2 && fields[0] == "Z" && fields[1].getIntValue() == (int) ::getpid();
}
} // namespace

// xdg-open was waited for a minute on a thread of its own: one that ran longer (the browser it started
// stays in the foreground until closed) stayed a zombie until Tessel ended, and an error it ended with
// after that minute was never told. Now each is followed until it ends, however long, and reaped then;
// an xdg-open that fails late says so as one that fails at once does. Twenty clicks of each kind.
TEST_F (MainViewTest, AnXdgOpenThatEndsLateIsReapedAndItsFailureTold)
{
    const auto programs = folder.getChildFile ("bin");
    ASSERT_TRUE (programs.createDirectory());
    const auto pids = folder.getChildFile ("xdg-open-pids");
    const auto exitStatus = folder.getChildFile ("xdg-open-exit-status");
    const auto xdgOpen = programs.getChildFile ("xdg-open");
    ASSERT_TRUE (xdgOpen.replaceWithText ("#!/bin/sh\necho $$ >> '" + pids.getFullPathName() + "'\n/bin/sleep 0.3\nexit $(/bin/cat '"
                                              + exitStatus.getFullPathName() + "')\n",
                                          false, false, "\n"));
    ASSERT_TRUE (xdgOpen.setExecutePermission (true));
    const tessel::test::ScopedEnvironmentVariable path ("PATH", programs.getFullPathName());
    auto& main = makeMainView();
    auto& warnings = alerts->warnings;
    const auto address = Browser::makerWebSite.toString (true);

    struct Case
    {
        const char* what;
        int exitStatus;
        bool told;
    };

    const Case cases[] = {
        { "a browser that was closed", 0, false },
        { "no browser found, late", 4, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (exitStatus.replaceWithText (juce::String (c.exitStatus)));

        for (int click = 1; click <= 20; ++click)
        {
            SCOPED_TRACE ("click " + std::to_string (click));
            ASSERT_TRUE (pids.deleteFile());
            warnings.clear();
            main.getLogoButton().triggerClick();

            auto pid = 0;
            ASSERT_TRUE (pumpUntil ([&] { return (pid = pids.loadFileAsString().getIntValue()) > 0; }, 5000)) << "xdg-open did not run";

            // Gone from the process table once it has ended: reaped.
            EXPECT_TRUE (pumpUntil ([&] { return ! juce::File ("/proc/" + juce::String (pid)).exists(); }, 5000))
                << "xdg-open " << pid << (isUnreapedChild (pid) ? " was left a zombie" : " still runs");

            if (c.told)
            {
                EXPECT_TRUE (pumpUntil ([&] { return ! warnings.empty(); }, 5000)) << "the late failure was not told";
            }
            else
            {
                runPendingMessages();
            }

            ASSERT_EQ (warnings.size(), c.told ? 1u : 0u);

            if (c.told)
            {
                EXPECT_EQ (warnings.back().title, "No Web Browser");
                EXPECT_TRUE (warnings.back().message.contains (address)) << warnings.back().message;
            }
        }
    }
}
