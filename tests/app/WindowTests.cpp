#include "app/AboutWindow.h"
#include "app/FirmwareDialogWindow.h"
#include "app/MainContentComponent.h"
#include "app/PluginListWindow.h"
#include "app/SettingsComponent.h"
#include "app/StandaloneFilterApp.h"
#include "app/StandaloneFilterWindow.h"
#include "bluetooth/SimulatedBleBackend.h"
#include "bluetooth/SimulatedRing.h"
#include "look/TesselLookAndFeel.h"
#include "model/Bank.h"
#include "platform/InputClock.h"
#include "processor/PluginWindow.h"
#include "processor/TesselAudioProcessor.h"
#include "views/instruments/VeloraEditor.h"
#include "views/main/BluetoothAlert.h"
#include "views/main/DeviceTreeView.h"
#include "views/main/HeaderView.h"
#include "views/main/MainView.h"
#include "views/main/PresetTreeView.h"
#include "views/main/QuitOverlay.h"
#include "views/main/TesselEditor.h"
#include "vocabulary/SynthIdentifiers.h"

#include "FakeAudioDevice.h"
#include "MenuChoice.h"
#include "PrivateServers.h"
#include "RecordingAlerts.h"
#include "Snapshot.h"
#include "StoredPresets.h"
#include "TestSupport.h"
#include "vocabulary/Identifiers.h"

#include <gtest/gtest.h>

#include <juce_gui_extra/juce_gui_extra.h>

#include <csignal>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include <dlfcn.h>
#include <unistd.h>

namespace
{
using tessel::test::TemporaryFolder;

struct WindowFixture : ::testing::Test
{
    void SetUp() override
    {
        if (! app_test::hasDisplay())
            GTEST_SKIP() << "no X display";

        // The processor keeps its log and properties in the XDG folders: these go to the test's folder.
        setenv ("XDG_CONFIG_HOME", folder.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_STATE_HOME", folder.getChildFile ("state").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_DATA_HOME", folder.getChildFile ("data").getFullPathName().toRawUTF8(), 1);

        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = -1;
        settings = std::make_unique<juce::PropertiesFile> (folder.getChildFile ("Tessel.settings"), options);
    }

    void TearDown() override
    {
        window = nullptr;
        tessel::test::runPendingMessages();
    }

    /** The window over the application's processor; without an audio device unless the test offers
        one (what the machine offers never reaches it). */
    StandaloneFilterWindow& openWindow (StandalonePluginHolder::DeviceTypesFactory devices = noAudioDevices)
    {
        window = std::make_unique<StandaloneFilterWindow> ("Tessel", juce::Colours::black, settings.get(),
                                                           StandalonePluginHolder::ProcessorFactory(), std::move (devices));
        window->setVisible (true);
        tessel::test::runPendingMessages();
        return *window;
    }

    TesselAudioProcessor& processor() const { return *window->getTesselProcessor(); }

    /** How many lines of the processor's log contain the text. */
    int countLogLines (const juce::String& text) const;

    /** The bank's plug-ins are made, and no bank load is under way. */
    bool instrumentsMade() const;

    /** Opens the window over the fake audio device and waits until the window manager has framed it
        and the current preset's plug-in is made with the rest of the bank's; the window's editor, or
        null after a fatal failure when either does not come. */
    TesselEditor* openFramedWindow();

    /** The window says and offers what it does while the instruments play (sounding), or what it does
        without an audio device: the header's notice, the functions' parameters, what the header's
        plug-in window button opens, and the current preset's node. */
    void expectSound (bool sounding, const char* when);

    /** Chooses the device type in the open Audio/MIDI Settings, as the user does in its list. */
    void chooseDeviceType (const juce::String& type);

    /** The current preset's instrument parameter of that name, or null. */
    juce::AudioProcessorParameter* findCurrentParameter (const juce::String& name) const;

    /** Has the current preset host the LV2 instrument with an X11 editor of its own, chosen as the
        header's plug-in chooser does, once its window is made; its name, or an empty text when it was
        not made. The test has put the instrument in a folder that LV2_PATH names. */
    juce::String chooseTheListeningInstrument() { return chooseLv2Instrument ("http://corvel.invalid/plugins/tessel-listening"); }

    /** The same for the LV2 instrument of that URI. */
    juce::String chooseLv2Instrument (const juce::String& uri);

    juce::Rectangle<int> screenArea() const
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    }

    tessel::test::ScopedDefaultLookAndFeel<TesselLookAndFeel> look;
    TemporaryFolder folder;
    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<StandaloneFilterWindow> window;
};

juce::ApplicationCommandInfo infoFor (StandaloneFilterWindow& window, int id)
{
    juce::ApplicationCommandInfo info (id);
    window.getCommandInfo (id, info);
    return info;
}

/** The names of the top-level windows (those on screen only, or hidden ones too), so that a failure says
    which one is too many. The tests' machine has no Bluetooth adapter: the alert that says so comes a
    second after the window opens, and whether it is up by the time a test counts depends on the
    machine's speed; it is not counted. */
juce::StringArray topLevelWindows (bool onScreenOnly)
{
    juce::StringArray names;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = juce::TopLevelWindow::getTopLevelWindow (i);
            (window->isVisible() || ! onScreenOnly) && window->getName() != BluetoothAlert::title)
            names.add (window->getName() + " (" + typeid (*window).name() + ")");
    return names;
}
/** The texts of the showing labels and combo boxes inside the component. */
juce::StringArray showingTexts (juce::Component& component)
{
    juce::StringArray texts;

    for (auto* child : component.getChildren())
    {
        if (! child->isVisible())
            continue;

        if (auto* label = dynamic_cast<juce::Label*> (child))
            texts.add (label->getText());
        else if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            texts.add (box->getText());

        texts.addArray (showingTexts (*child));
    }

    return texts;
}

/** The first component of the type inside the component (depth first) that matches, or null. */
template <typename ComponentType, typename Matches>
ComponentType* findFirstInside (juce::Component& component, Matches&& matches)
{
    for (auto* child : component.getChildren())
    {
        if (auto* typed = dynamic_cast<ComponentType*> (child); typed != nullptr && matches (*typed))
            return typed;

        if (auto* found = findFirstInside<ComponentType> (*child, matches))
            return found;
    }

    return nullptr;
}

/** The row of the list's item with the text, or -1. */
int rowOfItem (const juce::ComboBox& list, const juce::String& itemText)
{
    for (int i = 0; i < list.getNumItems(); ++i)
        if (list.getItemText (i) == itemText)
            return i;

    return -1;
}

/** The first combo box inside the component that offers an item with the text. */
juce::ComboBox* findComboBoxOffering (juce::Component& component, const juce::String& itemText)
{
    return findFirstInside<juce::ComboBox> (component,
                                            [&itemText] (juce::ComboBox& box) { return rowOfItem (box, itemText) >= 0; });
}

/** The control inside the component that a label with the text is attached to, or null. */
juce::Component* findLabelledControl (juce::Component& component, const juce::String& labelText)
{
    auto* label = findFirstInside<juce::Label> (component, [&labelText] (juce::Label& l)
                                                { return l.getText() == labelText && l.getAttachedComponent() != nullptr; });
    return label != nullptr ? label->getAttachedComponent() : nullptr;
}

/** Chooses an item of a list as a person does: a click on the list (through its window's peer, as the
    system's events arrive) opens its menu, the pointer goes onto the item's row and Return takes it;
    what the choice sets off has run when this returns. Fails when the list has no such item or no menu
    opened. */
::testing::AssertionResult chooseInList (juce::ComboBox& list, const juce::String& itemText)
{
    const auto row = rowOfItem (list, itemText);

    if (row < 0)
        return ::testing::AssertionFailure() << "the list has no item " << itemText;

    auto* peer = list.getPeer();

    if (peer == nullptr || ! list.isShowing())
        return ::testing::AssertionFailure() << "the list is not on screen";

    const auto position = peer->globalToLocal (list.localPointToGlobal (list.getLocalBounds().getCentre()).toFloat());
    const auto now = InputClock::now().toMilliseconds(); // the clock the system's events carry
    using Source = juce::MouseInputSource;
    peer->handleMouseEvent (Source::InputSourceType::mouse, position,
                            juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), Source::defaultPressure,
                            Source::defaultOrientation, now);
    peer->handleMouseEvent (Source::InputSourceType::mouse, position, juce::ModifierKeys(), Source::defaultPressure,
                            Source::defaultOrientation, now + 5);

    if (! tessel::test::chooseMenuRow (row))
        return ::testing::AssertionFailure() << "a click on the list opened no menu with row " << row;

    return ::testing::AssertionSuccess();
}

int WindowFixture::countLogLines (const juce::String& text) const
{
    auto count = 0;
    for (const auto& line : juce::StringArray::fromLines (processor().getLogFile().loadFileAsString()))
        count += line.contains (text) ? 1 : 0;
    return count;
}

bool WindowFixture::instrumentsMade() const
{
    return ! processor().pluginHost.getPluginWindows().isEmpty() && ! processor().getBankLoadProgress().isLoading();
}

TesselEditor* WindowFixture::openFramedWindow()
{
    auto& w = openWindow (onlyTheFakeDevice);

    if (! tessel::test::pumpUntil ([&]
                                   {
                                       const auto frame = w.getPeer()->getFrameSizeIfPresent();
                                       return frame && ! (*frame).isEmpty();
                                   }, 10000))
    {
        ADD_FAILURE() << "the window manager gave the main window no frame";
        return nullptr;
    }

    if (! tessel::test::pumpUntil ([&]
                                   {
                                       return processor().findNode (processor().getCurrentPreset()) != nullptr
                                              && ! processor().pluginHost.getLoadProgress().isLoading();
                                   }, 20000))
    {
        ADD_FAILURE() << "the bank's plug-ins were not made";
        return nullptr;
    }

    return dynamic_cast<TesselEditor*> (w.getMainContent()->getEditor());
}

void WindowFixture::expectSound (bool sounding, const char* when)
{
    SCOPED_TRACE (when);
    auto* editor = dynamic_cast<TesselEditor*> (window->getMainContent()->getEditor());
    ASSERT_NE (editor, nullptr);
    auto& main = editor->getMainView();
    const juce::String notice (TesselAudioProcessor::noAudioDeviceNotice);

    // The header and the functions are built anew on a later turn of the loop.
    EXPECT_TRUE (tessel::test::pumpUntil ([&]
    {
        return showingTexts (main.getHeader()).contains (notice) != sounding
               && showingTexts (main.getContent()).contains ("Filter - Cutoff") == sounding;
    }, 10000)) << "the header's notice and the functions' parameters";
    EXPECT_EQ (main.getHeader().getPluginWindowButton().getTooltip() == notice, ! sounding);
    EXPECT_EQ (processor().getPluginParameters().has_value(), sounding);
    EXPECT_EQ (processor().findNode (processor().getCurrentPreset()) != nullptr, sounding);

    // The header's plug-in window button opens the preset's window only while its instrument is made.
    // (Its click handler runs at once: a click message could reach a header that a rebuild replaced.)
    main.getHeader().getPluginWindowButton().onClick();
    tessel::test::runPendingMessages();
    auto shown = 0;
    for (auto* pluginWindow : processor().pluginHost.getPluginWindows())
        shown += pluginWindow->isVisible() ? 1 : 0;
    EXPECT_EQ (shown, sounding ? 1 : 0);
    processor().pluginHost.hidePluginWindows();
}

void WindowFixture::chooseDeviceType (const juce::String& type)
{
    auto* dialog = window->getPluginHolder()->getAudioSettingsDialog();
    ASSERT_NE (dialog, nullptr);
    auto* types = findComboBoxOffering (*dialog, type);
    ASSERT_NE (types, nullptr) << type;
    types->setText (type, juce::sendNotificationSync);
}

juce::AudioProcessorParameter* WindowFixture::findCurrentParameter (const juce::String& name) const
{
    if (const auto node = processor().findNode (processor().getCurrentPreset()))
        for (auto* parameter : node->getProcessor()->getParameters())
            if (parameter->getName (100) == name)
                return parameter;

    return nullptr;
}

juce::String WindowFixture::chooseLv2Instrument (const juce::String& uri)
{
    juce::LV2PluginFormat format;
    juce::KnownPluginList list;
    juce::OwnedArray<juce::PluginDescription> found;
    list.scanAndAddFile (uri, true, found, format);

    if (found.size() != 1)
        return {};

    processor().knownPluginList.addType (*found[0]);
    const auto types = processor().knownPluginList.getTypes();
    int index = 0;
    while (index < types.size() && types.getReference (index).name != found[0]->name)
        ++index;
    processor().pluginHost.choosePlugin (PluginHost::firstPluginMenuItemId + index, found[0]->createIdentifierString());

    const auto made = tessel::test::pumpUntil ([&]
                                               {
                                                   const auto& windows = processor().pluginHost.getPluginWindows();
                                                   return std::any_of (windows.begin(), windows.end(), [&] (auto* candidate)
                                                                       { return candidate->getName() == found[0]->name; });
                                               }, 20000);
    return made ? found[0]->name : juce::String();
}
} // namespace

TEST_F (WindowFixture, FirstStartCentresTheEditorSizedWindowAndSnapshotsIt)
{
    auto& w = openWindow();
    auto* content = w.getMainContent();
    ASSERT_NE (content, nullptr);
    ASSERT_NE (content->getEditor(), nullptr);

    EXPECT_EQ (content->getEditor()->getWidth(), 830);
    EXPECT_EQ (content->getEditor()->getHeight(), 670);
    EXPECT_EQ (w.getWidth(), 830);
    EXPECT_NEAR (w.getBounds().getCentreX(), screenArea().getCentreX(), 1);
    EXPECT_NE (w.getMenuBarComponent(), nullptr) << "the menu bar sits in the window";
    EXPECT_FALSE (w.isAlwaysOnTop());

    const auto png = app_test::savePng (w, "app-main-window");
    EXPECT_GT (png.getSize(), 1000);

    // On a later turn of the message loop the processor finds this window and listens to its holder's MIDI inputs.
    auto* processor = dynamic_cast<TesselAudioProcessor*> (w.getPluginHolder()->getProcessor());
    ASSERT_NE (processor, nullptr);
    EXPECT_TRUE (tessel::test::pumpUntil ([&] { return processor->getAttachedDeviceManager() != nullptr; }, 2000));
    EXPECT_EQ (processor->getAttachedDeviceManager(), &w.getPluginHolder()->getDeviceManager());
}

TEST_F (WindowFixture, BoundsAreStoredOnCloseAndRestoredThroughTheLimits)
{
    struct Case
    {
        const char* description;
        int x, y, w, h;
        juce::Rectangle<int> expected; // empty: centred with the expected size
        int expectedW, expectedH;
    };

    const Case cases[] = {
        { "saved position and size", 40, 50, 900, 700, { 40, 50, 900, 700 }, 900, 700 },
        { "x of -100 centres with the saved size", -100, 50, 900, 700, {}, 900, 700 },
        { "y of -100 centres too", 40, -100, 700, 500, {}, 700, 500 },
        { "too small for the limits", 40, 50, 100, 100, { 40, 50, 555, 415 }, 555, 415 },
        { "too large for the limits", -100, -100, 5000, 5000, {}, 2000, 2000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        settings->setValue (ID::windowX.toString(), c.x);
        settings->setValue (ID::windowY.toString(), c.y);
        settings->setValue (ID::windowW.toString(), c.w);
        settings->setValue (ID::windowH.toString(), c.h);

        auto& w = openWindow();
        EXPECT_EQ (w.getWidth(), c.expectedW);
        EXPECT_EQ (w.getHeight(), c.expectedH);

        if (! c.expected.isEmpty())
            EXPECT_EQ (w.getPosition(), c.expected.getPosition());
        else
            EXPECT_NEAR (w.getBounds().getCentreX(), screenArea().getCentreX(), 1);

        w.setBounds (30, 40, 800, 600);
        window = nullptr;

        EXPECT_EQ (settings->getIntValue (ID::windowX.toString()), 30);
        EXPECT_EQ (settings->getIntValue (ID::windowY.toString()), 40);
        EXPECT_EQ (settings->getIntValue (ID::windowW.toString()), 800);
        EXPECT_EQ (settings->getIntValue (ID::windowH.toString()), 600);
    }
}

TEST_F (WindowFixture, AlwaysOnTopTogglesAndSurvivesARestart)
{
    {
        auto& w = openWindow();
        w.handleMenuResult (StandaloneFilterWindow::alwaysOnTop);
        EXPECT_TRUE (w.isAlwaysOnTop());
        EXPECT_TRUE (settings->getBoolValue (ID::alwaysOnTop.toString()));
        window = nullptr;
    }

    auto& w = openWindow();
    EXPECT_TRUE (w.isAlwaysOnTop());
    w.handleMenuResult (StandaloneFilterWindow::alwaysOnTop);
    EXPECT_FALSE (w.isAlwaysOnTop());
    EXPECT_FALSE (settings->getBoolValue (ID::alwaysOnTop.toString(), true));
}

TEST_F (WindowFixture, MenuHoldsTheItemsInOrder)
{
    auto& w = openWindow();
    EXPECT_EQ (w.getMenuBarNames(), juce::StringArray ("Menu"));

    juce::StringArray texts;
    const auto menu = w.getMenuForIndex (0, "Menu");
    juce::PopupMenu::MenuItemIterator items (menu);

    while (items.next())
        texts.add (items.getItem().isSeparator ? juce::String ("-") : items.getItem().text);

    EXPECT_EQ (texts.joinIntoString ("|"),
               "About Tessel|-|Audio/MIDI Settings...|Connect Bluetooth Device|Scan for plugins|Undo|Redo|Save|"
               "New Preset Bank|Always on top|Help|-|Load Default Preset Bank|-|Quit");

    tessel::test::writePng (tessel::test::renderPopupMenu (menu, look.get(), 260), "app-menu");
}

TEST_F (WindowFixture, CommandsWithTheirKeysAndInfo)
{
    auto& w = openWindow();

    juce::Array<juce::CommandID> ids;
    w.getAllCommands (ids);
    EXPECT_EQ (ids, juce::Array<juce::CommandID> ({ 1, 2, 3, 4, 5, 6, 9, 10, 11, 0x1001 }));

    const auto cmd = juce::ModifierKeys::commandModifier;
    EXPECT_EQ (infoFor (w, 1).shortName, "Open settings");
    EXPECT_TRUE (infoFor (w, 1).defaultKeypresses.contains (juce::KeyPress (',', cmd, 0)));
    EXPECT_TRUE (infoFor (w, 2).defaultKeypresses.isEmpty());
    EXPECT_EQ (infoFor (w, 3).description, "Undo the last change");
    EXPECT_TRUE (
        infoFor (w, 4).defaultKeypresses.contains (juce::KeyPress ('z', cmd | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (infoFor (w, 6).description, "Create a blank session, overwriting the current one");
    EXPECT_TRUE (infoFor (w, 9).defaultKeypresses.contains (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (infoFor (w, 10).defaultKeypresses.contains (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (infoFor (w, 11).defaultKeypresses.size(), 18);
    EXPECT_EQ (infoFor (w, 11).categoryName, "Actions");
    EXPECT_EQ (infoFor (w, 0x1001).shortName, "Quit");
    EXPECT_TRUE (infoFor (w, 0x1001).defaultKeypresses.contains (juce::KeyPress ('q', cmd, 0)));
    EXPECT_EQ (infoFor (w, 7).shortName, "") << "menu items are no commands";

    juce::ApplicationCommandTarget::InvocationInfo unknown (7);
    EXPECT_FALSE (w.perform (unknown));
}

TEST_F (WindowFixture, PresetKeysGiveTheirIndex)
{
    const std::pair<juce::KeyPress, int> cases[] = {
        { juce::KeyPress ('1'), 0 },
        { juce::KeyPress ('9'), 8 },
        { juce::KeyPress (juce::KeyPress::numberPad1), 0 },
        { juce::KeyPress (juce::KeyPress::numberPad9), 8 },
        { juce::KeyPress ('0'), -1 },
        { juce::KeyPress (juce::KeyPress::numberPad0), -1 },
        { juce::KeyPress ('a'), -1 },
    };

    for (const auto& [key, index] : cases)
        EXPECT_EQ (StandaloneFilterWindow::presetIndexForKey (key), index) << key.getTextDescription();
}

TEST_F (WindowFixture, KeyLearnDisablesEveryCommandAndTheirKeys)
{
    auto& w = openWindow();
    auto& manager = w.getCommandManager();

    ASSERT_NE (w.getTesselProcessor(), nullptr);

    // A key learn anywhere in the processor's tree: here on a function of the selected preset.
    auto preset = processor().getPresetBank().getChild (0);
    juce::ValueTree mapping (ID::MAPPING);
    preset.appendChild (mapping, nullptr);

    mapping.setProperty (ID::key_learn, true, nullptr);
    EXPECT_FALSE (w.areCommandsEnabled());

    for (const auto id : StandaloneFilterWindow::commandIdentifiers)
        EXPECT_NE (infoFor (w, id).flags & juce::ApplicationCommandInfo::isDisabled, 0) << id;

    // The settings shortcut is not consumed while disabled.
    EXPECT_FALSE (
        manager.getKeyMappings()->keyPressed (juce::KeyPress (',', juce::ModifierKeys::commandModifier, 0), &w));
    EXPECT_FALSE (manager.getKeyMappings()->keyPressed (juce::KeyPress (juce::KeyPress::downKey), &w));
    EXPECT_EQ (w.getPluginHolder()->getAudioSettingsDialog(), nullptr);

    // Plain menu items still work.
    w.handleMenuResult (StandaloneFilterWindow::alwaysOnTop);
    EXPECT_TRUE (w.isAlwaysOnTop());

    mapping.setProperty (ID::key_learn, false, nullptr);
    EXPECT_TRUE (w.areCommandsEnabled());
    EXPECT_EQ (infoFor (w, 1).flags & juce::ApplicationCommandInfo::isDisabled, 0);
    EXPECT_TRUE (
        manager.getKeyMappings()->keyPressed (juce::KeyPress (',', juce::ModifierKeys::commandModifier, 0), &w));
    EXPECT_TRUE (
        tessel::test::pumpUntil ([&] { return w.getPluginHolder()->getAudioSettingsDialog() != nullptr; }, 2000));
}

TEST_F (WindowFixture, OctaveKeysStayWithinRange)
{
    auto& w = openWindow();
    auto& content = *w.getMainContent();
    EXPECT_EQ (content.getKeyMappingOctave(), 4);

    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (content.keyPressed (juce::KeyPress ('z')));

    EXPECT_EQ (content.getKeyMappingOctave(), 0);
    EXPECT_FALSE (content.keyPressed (juce::KeyPress ('z'))) << "the keyboard does not use z";
    EXPECT_EQ (content.getKeyMappingOctave(), 0);

    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE (content.keyPressed (juce::KeyPress ('x')));

    EXPECT_EQ (content.getKeyMappingOctave(), 10);
    EXPECT_FALSE (content.keyPressed (juce::KeyPress ('x')));
    EXPECT_TRUE (content.keyPressed (juce::KeyPress ('a'))) << "a plays a note";
    EXPECT_FALSE (content.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)))
        << "Cmd+Z is left to the commands";
    EXPECT_EQ (content.getKeyMappingOctave(), 10);
}

// Keys typed into the window reach its computer keyboard whether the window itself holds the focus
// (as it does after it is shown or clicked on a part that takes none) or a control inside it does.
TEST_F (WindowFixture, KeysTypedIntoTheWindowReachTheComputerKeyboard)
{
    auto& w = openWindow();
    auto& content = *w.getMainContent();
    auto* peer = w.getPeer();
    ASSERT_NE (peer, nullptr);

    w.grabKeyboardFocus();
    ASSERT_TRUE (w.hasKeyboardFocus (false)) << "the window takes the focus itself";

    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress ('x')));
    EXPECT_EQ (content.getKeyMappingOctave(), 5);
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress ('a'))) << "a plays a note";

    // A control of the editor that takes the focus passes the keys it leaves alone up to the content,
    // which handles each once.
    juce::TextButton focusable ("focusable");
    focusable.setWantsKeyboardFocus (true);
    content.getEditor()->addAndMakeVisible (focusable);
    focusable.grabKeyboardFocus();
    ASSERT_TRUE (focusable.hasKeyboardFocus (false));

    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress ('z')));
    EXPECT_EQ (content.getKeyMappingOctave(), 4);

    // Keys with Ctrl stay with the commands.
    EXPECT_FALSE (peer->handleKeyPress (juce::KeyPress ('x', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (content.getKeyMappingOctave(), 4);
    content.getEditor()->removeChildComponent (&focusable);
}

// A window manager gives a plug-in window the focus when its title bar is clicked; the window then
// holds the focus itself, no control of the editor does. The keys the editor leaves alone play the main
// window's computer keyboard from that moment, each key once: with a built-in instrument's editor, and
// with an LV2 plug-in's own X11 editor embedded in the window and the pointer over that editor.
TEST_F (WindowFixture, KeysTypedIntoAPluginWindowFocusedByTheWindowManagerPlay)
{
    // An adapter that is on, whatever the machine has: no alert about Bluetooth takes the focus.
    const tessel::test::ScopedEnvironmentVariable simulatedAdapter ("TESSEL_SIMULATED_RINGS", "0");
    // The LV2 instrument with an editor of its own, in the one LV2 folder searched.
    const auto lv2Folder = folder.getChildFile (".lv2");
    ASSERT_TRUE (juce::File (TESSEL_LISTENING_BUNDLE).copyDirectoryTo (lv2Folder.getChildFile ("TesselListening.lv2")));
    const tessel::test::ScopedEnvironmentVariable lv2Path ("LV2_PATH", lv2Folder.getFullPathName());

    auto& w = openWindow (onlyTheFakeDevice);
    ASSERT_TRUE (tessel::test::pumpUntil ([&]
                                          {
                                              return ! processor().pluginHost.getPluginWindows().isEmpty()
                                                     && ! processor().pluginHost.getLoadProgress().isLoading();
                                          }, 20000))
        << "the bank's plug-ins were not made";

    auto& content = *w.getMainContent();
    auto* editor = dynamic_cast<TesselEditor*> (content.getEditor());
    ASSERT_NE (editor, nullptr);
    auto& keyboard = content.getKeyboardState();

    struct KeyRepeatOff
    {
        KeyRepeatOff() { app_test::setKeyRepeat (false); } // a held key stays one press
        ~KeyRepeatOff() { app_test::setKeyRepeat (true); }
    } repeatOff;

    const auto focusThroughX = [] (juce::Component& topLevel)
    {
        return app_test::focusWindowAsWindowManager ((unsigned long) topLevel.getPeer()->getNativeHandle())
               && tessel::test::pumpUntil ([&] { return topLevel.hasKeyboardFocus (true); }, 5000);
    };

    const auto playThroughPluginWindow = [&] (const juce::String& pluginName)
    {
        SCOPED_TRACE (pluginName.toStdString());
        editor->getMainView().getHeader().getPluginWindowButton().triggerClick();

        PluginWindow* pluginWindow = nullptr;
        ASSERT_TRUE (tessel::test::pumpUntil ([&]
                                              {
                                                  for (auto* shown : processor().pluginHost.getPluginWindows())
                                                      if (shown->isShowing() && shown->getName() == pluginName)
                                                          pluginWindow = shown;
                                                  return pluginWindow != nullptr;
                                              }, 5000))
            << "the header's button showed no window of the plug-in";

        // The window took the focus as it showed; the framework learns of that from X events, which
        // it handles before the focus moves on. Then the focus goes to the main window and back to
        // the plug-in window, each time through X alone.
        tessel::test::runPendingMessages();
        ASSERT_TRUE (focusThroughX (w));
        app_test::movePointer (pluginWindow->getScreenBounds().getCentre());
        ASSERT_TRUE (focusThroughX (*pluginWindow));
        ASSERT_TRUE (pluginWindow->hasKeyboardFocus (false)) << "the window itself holds the focus";

        ASSERT_TRUE (app_test::pressKey ("a", true));
        EXPECT_TRUE (tessel::test::pumpUntil ([&] { return keyboard.isNoteOn (1, 48); }, 5000))
            << "a held in the plug-in window plays no note";
        ASSERT_TRUE (app_test::pressKey ("a", false));
        EXPECT_TRUE (tessel::test::pumpUntil ([&] { return ! keyboard.isNoteOn (1, 48); }, 5000));

        // x and z move the octave up and back, each once.
        for (const auto& step : { std::pair { "x", 5 }, std::pair { "z", 4 } })
        {
            const auto* key = step.first;
            const auto octave = step.second;
            ASSERT_TRUE (app_test::pressKey (key, true));
            ASSERT_TRUE (app_test::pressKey (key, false));
            EXPECT_TRUE (tessel::test::pumpUntil ([&] { return content.getKeyMappingOctave() == octave; }, 5000)) << key;
            tessel::test::runPendingMessages();
            EXPECT_EQ (content.getKeyMappingOctave(), octave) << key;
        }
    };

    playThroughPluginWindow ("Velora");

    // The current preset now hosts the LV2 instrument.
    const auto listening = chooseTheListeningInstrument();
    ASSERT_TRUE (listening.isNotEmpty()) << "the LV2 instrument was not made";
    playThroughPluginWindow (listening);
}

namespace
{
/** The window's tests under openbox, as on a desktop (skipped where openbox is not installed), with
    an adapter that is on, whatever the machine has: no alert about Bluetooth takes the focus. */
struct WindowManagerFixture : WindowFixture
{
    void SetUp() override
    {
        WindowFixture::SetUp();
        if (IsSkipped())
            return;

        manager = std::make_unique<app_test::WindowManager> (folder.getChildFile ("wm"));
        if (! manager->isRunning())
            GTEST_SKIP() << "no window manager: openbox is not installed (tools/install-deps.sh installs it)";
    }

    void TearDown() override
    {
        WindowFixture::TearDown();
        manager.reset();
    }

    const tessel::test::ScopedEnvironmentVariable simulatedAdapter { "TESSEL_SIMULATED_RINGS", "0" };
    std::unique_ptr<app_test::WindowManager> manager;
};

/** The main window on the fake device under a window manager, framed, with the bank's instruments
    made. */
struct FramedWindowFixture : WindowManagerFixture
{
    void SetUp() override
    {
        WindowManagerFixture::SetUp();
        if (IsSkipped())
            return;

        if (openFramedWindow() == nullptr)
            GTEST_FAIL() << "the main window was not framed with its instruments";
    }
};

/** The main window under a window manager, with the bank's instruments made, for clicks and keys
    through X into the current preset's plug-in window. */
struct EditorKeysFixture : FramedWindowFixture
{
    struct Spot
    {
        const char* what;
        juce::Component* component;
        juce::Point<int> at;
    };

    void SetUp() override
    {
        FramedWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;

        ASSERT_TRUE (tessel::test::pumpUntil ([&] { return instrumentsMade(); }, 20000))
            << "the bank's plug-ins were not made";
        app_test::setKeyRepeat (false); // a held key stays one press
        keyRepeatOff = true;
        mainEditor = dynamic_cast<TesselEditor*> (window->getMainContent()->getEditor());
        ASSERT_NE (mainEditor, nullptr);
    }

    void TearDown() override
    {
        if (keyRepeatOff)
            app_test::setKeyRepeat (true);

        FramedWindowFixture::TearDown();
    }

    /** The current preset's window, shown by the header's button and framed by the window manager. */
    PluginWindow* showPluginWindow (const juce::String& pluginName)
    {
        mainEditor->getMainView().getHeader().getPluginWindowButton().triggerClick();
        PluginWindow* shown = nullptr;
        tessel::test::pumpUntil (
            [&]
            {
                for (auto* made : processor().pluginHost.getPluginWindows())
                    if (made->isShowing() && made->getName() == pluginName
                        && app_test::framedAreaOf ((unsigned long) made->getPeer()->getNativeHandle()).second)
                        shown = made;
                return shown != nullptr;
            },
            5000);
        tessel::test::runPendingMessages();
        return shown;
    }

    static bool click (juce::Component& component, juce::Point<int> at)
    {
        return app_test::clickOnScreen (component.localPointToGlobal (at));
    }

    static bool type (const char* key) { return app_test::pressKey (key, true) && app_test::pressKey (key, false); }

    static bool isOn (juce::AudioProcessorParameter& parameter) { return parameter.getValue() >= 0.5f; }

    /** a, typed after other keys, plays the main window's keyboard; once it has, the keys before it
        have been handled too. */
    bool playsANote()
    {
        auto& keyboard = window->getMainContent()->getKeyboardState();
        const auto played =
            app_test::pressKey ("a", true) && tessel::test::pumpUntil ([&] { return keyboard.isNoteOn (1, 48); }, 5000);
        app_test::pressKey ("a", false);
        const auto released = tessel::test::pumpUntil ([&] { return ! keyboard.isNoteOn (1, 48); }, 5000);
        tessel::test::runPendingMessages();
        return played && released;
    }

    static bool controlHasFocus()
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return dynamic_cast<juce::Button*> (focused) != nullptr || dynamic_cast<juce::ComboBox*> (focused) != nullptr;
    }

    /** Twenty rounds of a click on a spot that takes no focus, then Return and a. In two rounds of
        every four the control is clicked first, which switches its parameter, so that each spot is
        clicked with the focus on the control as well as elsewhere. */
    void clickBesideTheControlTwentyTimes (PluginWindow& pluginWindow, const std::vector<Spot>& spots,
                                           juce::Button& control, juce::AudioProcessorParameter& parameter)
    {
        // Where the framework put the focus as the spot was pressed: the listeners of the component
        // pressed hear the press before those of the components around it.
        struct PressProbe final : juce::MouseListener
        {
            void mouseDown (const juce::MouseEvent&) override { controlFocused = controlHasFocus(); }
            bool controlFocused = false;
        } probe;

        auto expected = isOn (parameter);
        // The content drawn after the first click beside the controls, the control not focused.
        juce::Image unmarked;

        for (int round = 0; round < 20; ++round)
        {
            const auto& spot = spots[(size_t) round % spots.size()];
            SCOPED_TRACE ("round " + std::to_string (round) + ", " + spot.what);
            const auto controlFirst = round / 2 % 2 == 1;

            auto& content = *pluginWindow.getWindowComponent();

            if (controlFirst)
            {
                ASSERT_TRUE (click (control, control.getLocalBounds().getCentre()));
                expected = ! expected;
                ASSERT_TRUE (tessel::test::pumpUntil ([&] { return isOn (parameter) == expected; }, 5000))
                    << "a click on the control switches it";
                EXPECT_TRUE (control.hasKeyboardFocus (false)) << "the control clicked takes the focus";
                EXPECT_TRUE (showsFocusMark (content, control, unmarked, true)) << "the control clicked";
            }

            auto* hit = content.getComponentAt (content.getLocalPoint (spot.component, spot.at));
            ASSERT_NE (hit, nullptr);
            ASSERT_TRUE (hit == content.getEditor() || ! hit->getWantsKeyboardFocus())
                << spot.what << " takes the focus itself";

            hit->addMouseListener (&probe, false);
            ASSERT_TRUE (click (*spot.component, spot.at));
            ASSERT_TRUE (type ("Return"));
            ASSERT_TRUE (playsANote()) << "a plays no note on the main window's keyboard";
            hit->removeMouseListener (&probe);
            EXPECT_EQ (isOn (parameter), expected) << "Return switched the control";
            EXPECT_FALSE (controlHasFocus()) << "a control has the focus";
            EXPECT_TRUE (pluginWindow.hasKeyboardFocus (true));
            if (unmarked.isValid())
                EXPECT_TRUE (showsNoFocusMark (content, unmarked, &control)) << "after the click beside the controls";
            else
                unmarked = drawing (content);

            // Not even for a moment, unless the control had it from its own click.
            EXPECT_FALSE (probe.controlFocused && ! controlFirst) << "the press handed a control the focus";
        }
    }

    /** The window's content as it draws itself once what was posted has run. */
    static juce::Image drawing (PluginWindow::WindowComponent& content)
    {
        tessel::test::runPendingMessages();
        return tessel::test::renderComponent (content);
    }

    /** Where two drawings of the same size differ, and in how many pixels; pixels inside leftOut
        are not compared. */
    static std::pair<juce::Rectangle<int>, int> differences (const juce::Image& a, const juce::Image& b,
                                                             juce::Rectangle<int> leftOut = {})
    {
        juce::Rectangle<int> area;
        int count = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (! leftOut.contains (x, y) && a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    area = count++ == 0 ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });

        return { area, count };
    }

    /** How far around the component it marks a focus mark may reach. */
    static constexpr int markReach = 4;

    /** The component shows the focus mark: the window's content, drawn now, differs from its drawing
        without a mark only around the component (the component itself left out when its own look
        has changed since, as a switch clicked has), in at least as many pixels as a line along its
        shorter sides. */
    static ::testing::AssertionResult showsFocusMark (PluginWindow::WindowComponent& content, juce::Component& component,
                                                      const juce::Image& unmarked, bool componentChanged = false)
    {
        const auto bounds = content.getLocalArea (&component, component.getLocalBounds());
        const auto [area, count] = differences (unmarked, drawing (content), componentChanged ? bounds : juce::Rectangle<int>());

        if (count < 2 * juce::jmin (bounds.getWidth(), bounds.getHeight(), 20) || ! bounds.expanded (markReach).contains (area))
            return ::testing::AssertionFailure() << "no focus mark: " << count << " pixels differ from the drawing without one, in "
                                                 << area.toString() << ", around " << typeid (component).name() << " at "
                                                 << bounds.toString();

        return ::testing::AssertionSuccess();
    }

    /** No focus mark shows: the window's content draws as it does without one (a component whose
        look may have changed since left out). */
    static ::testing::AssertionResult showsNoFocusMark (PluginWindow::WindowComponent& content, const juce::Image& unmarked,
                                                        juce::Component* changed = nullptr)
    {
        const auto leftOut = changed != nullptr ? content.getLocalArea (changed, changed->getLocalBounds()) : juce::Rectangle<int>();

        if (const auto [area, count] = differences (unmarked, drawing (content), leftOut); count > 0)
            return ::testing::AssertionFailure() << "a focus mark shows: " << count << " pixels differ in " << area.toString();

        return ::testing::AssertionSuccess();
    }

    /** Tab typed twenty times (Shift+Tab the last six) from a click beside the controls at the spot:
        each step moves the focus, and the component it reaches shows the focus mark, which a PNG of
        the place shows; the controls given are reached on the way, and a click beside the controls
        afterwards shows no mark. */
    void tabTwentyTimes (PluginWindow& pluginWindow, const Spot& beside, const std::vector<juce::Component*>& controls,
                         const juce::String& pngFolder)
    {
        auto& content = *pluginWindow.getWindowComponent();
        ASSERT_TRUE (click (*beside.component, beside.at));
        ASSERT_TRUE (playsANote());
        const auto unmarked = drawing (content);

        std::vector<juce::Component*> reached;

        for (int step = 1; step <= 20; ++step)
        {
            SCOPED_TRACE ("Tab " + std::to_string (step));
            auto* before = juce::Component::getCurrentlyFocusedComponent();
            const auto backwards = step > 14;
            ASSERT_TRUE (backwards ? app_test::pressKey ("Shift_L", true) : true);
            ASSERT_TRUE (type ("Tab"));
            ASSERT_TRUE (backwards ? app_test::pressKey ("Shift_L", false) : true);
            ASSERT_TRUE (tessel::test::pumpUntil ([&] { return juce::Component::getCurrentlyFocusedComponent() != before; }, 5000))
                << "Tab did not move the focus";

            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            ASSERT_TRUE (content.isParentOf (focused)) << "Tab left the window's controls";
            EXPECT_TRUE (showsFocusMark (content, *focused, unmarked));

            if (std::find (reached.begin(), reached.end(), focused) == reached.end())
            {
                reached.push_back (focused);
                // Twice the size, so that the mark can be seen.
                const auto place = content.getLocalArea (focused, focused->getLocalBounds()).expanded (12) * 2;
                auto* button = dynamic_cast<juce::Button*> (focused);
                auto* list = dynamic_cast<juce::ComboBox*> (focused);
                auto what = button != nullptr ? button->getButtonText() : list != nullptr ? list->getText() : juce::String();
                if (what.isEmpty())
                    what = typeid (*focused).name();
                tessel::test::writePng (tessel::test::renderComponent (content, 2.0f).getClippedImage (place),
                                        pngFolder + "/" + juce::String ((int) reached.size()) + "-"
                                            + what.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"));
            }
        }

        for (auto* control : controls)
            EXPECT_NE (std::find (reached.begin(), reached.end(), control), reached.end())
                << "Tab did not reach " << control->getName() << " (" << typeid (*control).name() << ")";

        ASSERT_TRUE (click (*beside.component, beside.at));
        ASSERT_TRUE (playsANote());
        EXPECT_TRUE (showsNoFocusMark (content, unmarked)) << "after the Tabs, a click beside the controls";
    }

    /** The showing label inside the component that has the text, or null. */
    static juce::Component* findShowingLabel (juce::Component& parent, const juce::String& text);

    /** Makes the default bank's Tambrel preset the current one, as a click on it in the list does, and
        shows its window. Tambrel has no editor of its own: its window shows the framework's list of its
        parameters, scrolled here to its end, where the list's one control that takes the focus, the
        freeze switch, shows. */
    PluginWindow* showTambrelScrolledToItsEnd (juce::Button*& freezeSwitch);

    bool keyRepeatOff = false;
    TesselEditor* mainEditor = nullptr;
};

juce::Point<int> centreOf (juce::Component& component) { return component.getLocalBounds().getCentre(); }

/** The showing components inside the parent that match. */
template <typename Matches>
std::vector<juce::Component*> findShowing (juce::Component& parent, Matches&& matches)
{
    std::vector<juce::Component*> found;

    for (auto* child : parent.getChildren())
    {
        if (child->isShowing() && matches (*child))
            found.push_back (child);

        const auto inner = findShowing (*child, matches);
        found.insert (found.end(), inner.begin(), inner.end());
    }

    return found;
}

juce::Component* EditorKeysFixture::findShowingLabel (juce::Component& parent, const juce::String& text)
{
    const auto labels = findShowing (parent,
                                     [&] (juce::Component& c)
                                     {
                                         auto* label = dynamic_cast<juce::Label*> (&c);
                                         return label != nullptr && label->getText() == text;
                                     });
    return labels.empty() ? nullptr : labels.front();
}

PluginWindow* EditorKeysFixture::showTambrelScrolledToItsEnd (juce::Button*& freezeSwitch)
{
    Model::Bank bank (processor().state.getChildWithName (ID::PRESET_BANK));
    int index = 0;
    while (index < bank.getNumPresets()
           && bank.getPreset (index).getTree().getChildWithName (ID::PLUGIN)[ID::name].toString() != "Tambrel")
        ++index;
    [&] { ASSERT_LT (index, bank.getNumPresets()) << "the default bank has no Tambrel preset"; }();
    if (index >= bank.getNumPresets())
        return nullptr;

    bank.select (bank.getPreset (index), nullptr); // as a click on the preset in the list selects it
    auto* pluginWindow = tessel::test::pumpUntil ([&] { return findCurrentParameter ("Reverb - Freeze") != nullptr; }, 5000)
                             ? showPluginWindow ("Tambrel")
                             : nullptr;
    [&] { ASSERT_NE (pluginWindow, nullptr) << "the header's button showed no framed window of Tambrel"; }();
    if (pluginWindow == nullptr)
        return nullptr;

    auto& editor = *pluginWindow->getWindowComponent()->getEditor();
    const auto lists = findShowing (editor, [] (juce::Component& c) { return dynamic_cast<juce::Viewport*> (&c) != nullptr; });
    [&] { ASSERT_EQ (lists.size(), 1u); }();
    if (lists.size() != 1)
        return nullptr;

    auto& list = static_cast<juce::Viewport&> (*lists.front());
    list.setViewPosition (0, list.getViewedComponent()->getHeight());

    freezeSwitch = nullptr;
    const auto shown = tessel::test::pumpUntil (
        [&]
        {
            const auto switches =
                findShowing (editor, [] (juce::Component& c) { return dynamic_cast<juce::ToggleButton*> (&c) != nullptr; });
            freezeSwitch = switches.size() == 1 ? static_cast<juce::Button*> (switches.front()) : nullptr;
            return freezeSwitch != nullptr;
        },
        5000);
    [&] { ASSERT_TRUE (shown) << "the freeze switch is not shown"; }();
    return pluginWindow;
}
} // namespace

// A click on a part of a built-in instrument's window that takes no keyboard focus (the editor's
// background, a title or caption, a slider, a parameter's name, the strip beside the function buttons)
// gives the focus to no control, not even to one clicked just before: Return switches nothing and the
// note keys play the main window's keyboard. (The framework handed such a click's focus to the first
// control of the part clicked, Velora's "Status" button, and Return turned the arpeggiator on.) A
// control clicked or reached with Tab takes its keys. Real clicks and keys through X, twenty times over.
TEST_F (EditorKeysFixture, AClickBesideTheControlsOfVelorasEditorLeavesItsKeysToTheMainWindow)
{
    auto* pluginWindow = showPluginWindow ("Velora");
    ASSERT_NE (pluginWindow, nullptr) << "the header's button showed no framed window of Velora";
    auto* editor = dynamic_cast<VeloraEditor*> (pluginWindow->getWindowComponent()->getEditor());
    ASSERT_NE (editor, nullptr);
    auto& status = *editor->getButton (ID::arp_state)->button;
    auto* arp = findCurrentParameter ("Arp - On/Off");
    ASSERT_NE (arp, nullptr);
    ASSERT_FALSE (isOn (*arp));

    // The window's strip holds a button for each of the preset's three functions, and room beside them.
    auto& content = *pluginWindow->getWindowComponent();
    ASSERT_EQ (content.getButtons().size(), 3u);
    auto& statusCaption = editor->getButton (ID::arp_state)->caption;
    auto& harmonics = *editor->getSlider (ID::harmonics)->slider;
    const std::vector<Spot> spots {
        { "the background between the columns", editor, { 130, 240 } },
        { "the Macro Oscillator title", editor->getTitles()[0], centreOf (*editor->getTitles()[0]) },
        { "the status button's caption", &statusCaption, centreOf (statusCaption) },
        { "the harmonics slider", &harmonics, centreOf (harmonics) },
        { "the strip beside the function buttons", &content, { content.getWidth() - 20, 15 } },
        { "the Arp title", editor->getTitles()[4], centreOf (*editor->getTitles()[4]) },
    };

    for (const auto& spot : spots)
        ASSERT_EQ (content.getComponentAt (content.getLocalPoint (spot.component, spot.at)), spot.component)
            << spot.what;

    clickBesideTheControlTwentyTimes (*pluginWindow, spots, status, *arp);
    for (const auto& mapping : processor().getCurrentPreset())
        EXPECT_FALSE (mapping[ID::speed_mapping]) << "Return armed a function for learning";

    // The status button clicked takes Return, as a button does.
    const auto before = isOn (*arp);
    ASSERT_TRUE (click (status, centreOf (status)));
    ASSERT_TRUE (tessel::test::pumpUntil ([&] { return isOn (*arp) != before; }, 5000));
    ASSERT_TRUE (type ("Return"));
    ASSERT_TRUE (playsANote());
    EXPECT_EQ (isOn (*arp), before) << "Return on the status button switches it";

    // Tab from a click beside the controls reaches the editor's first control, the status button,
    // which then takes Return.
    ASSERT_TRUE (click (*editor, { 130, 240 }));
    ASSERT_TRUE (type ("Tab"));
    ASSERT_TRUE (playsANote());
    EXPECT_TRUE (status.hasKeyboardFocus (false)) << "Tab did not reach the status button";
    ASSERT_TRUE (type ("Return"));
    ASSERT_TRUE (playsANote());
    EXPECT_NE (isOn (*arp), before);

    EXPECT_TRUE (app_test::savePng (*pluginWindow->getWindowComponent(), "instruments/velora-editor-in-plugin-window")
                     .existsAsFile());
}

// Tambrel has no editor of its own: its window shows the framework's list of its parameters. Scrolled
// to its end, the list shows its one control that takes the focus, the freeze switch.
TEST_F (EditorKeysFixture, AClickBesideTheControlsOfTambrelsEditorLeavesItsKeysToTheMainWindow)
{
    juce::Button* freezeSwitch = nullptr;
    auto* pluginWindow = showTambrelScrolledToItsEnd (freezeSwitch);
    if (HasFatalFailure())
        return;
    auto* freeze = findCurrentParameter ("Reverb - Freeze");
    ASSERT_FALSE (isOn (*freeze));

    auto& editor = *pluginWindow->getWindowComponent()->getEditor();
    auto* sizeName = findShowingLabel (editor, "Reverb - Size");
    auto* depthName = findShowingLabel (editor, "Reverb - Mod Depth");
    auto* freezeName = findShowingLabel (editor, "Reverb - Freeze");
    ASSERT_TRUE (sizeName != nullptr && depthName != nullptr && freezeName != nullptr);

    const std::vector<Spot> spots {
        { "a parameter's name", sizeName, { 10, sizeName->getHeight() / 2 } },
        { "the freeze switch's name", freezeName, { 10, freezeName->getHeight() / 2 } },
        { "another parameter's name", depthName, { 10, depthName->getHeight() / 2 } },
    };

    clickBesideTheControlTwentyTimes (*pluginWindow, spots, *freezeSwitch, *freeze);
    EXPECT_TRUE (app_test::savePng (*pluginWindow->getWindowComponent(), "instruments/tambrel-editor-in-plugin-window")
                     .existsAsFile());
}

namespace
{
/** The main window under a window manager with an LV2 folder (LV2_PATH) that holds the listening
    instrument, whose own X11 editor has a text field, and synthv1 when it is installed (Debian's
    synthv1-lv2), whose own editor (Qt) has a box for a preset's name and boxes for values: for the keys
    typed into a plug-in's own editor, embedded in its plug-in window. */
struct OwnEditorKeysFixture : EditorKeysFixture
{
    static constexpr const char* synthv1Uri = "http://synthv1.sourceforge.net/lv2";

    void SetUp() override
    {
        const auto lv2Folder = folder.getChildFile (".lv2");
        ASSERT_TRUE (juce::File (TESSEL_LISTENING_BUNDLE).copyDirectoryTo (lv2Folder.getChildFile ("TesselListening.lv2")));
        listeningEditorLibrary = lv2Folder.getChildFile ("TesselListening.lv2/tessel_listening_ui.so");

        if (const juce::File synthv1 ("/usr/lib/lv2/synthv1.lv2"); synthv1.isDirectory())
            synthv1.createSymbolicLink (lv2Folder.getChildFile ("synthv1.lv2"), false);

        lv2Path.emplace ("LV2_PATH", lv2Folder.getFullPathName());
        EditorKeysFixture::SetUp();
    }

    /** Has the current preset host the LV2 instrument of the URI and shows its window, framed, low at the
        left of the screen (clear of the main window's title bar), once the plug-in's own editor shows in
        it: a spot of it that is drawn white (a box to type into) is white on the screen. Null after a
        failure. */
    PluginWindow* showOwnEditor (const juce::String& uri, juce::Point<int> whiteSpot)
    {
        const auto name = chooseLv2Instrument (uri);
        [&] { ASSERT_TRUE (name.isNotEmpty()) << "the LV2 instrument was not made: " << uri; }();
        if (name.isEmpty())
            return nullptr;

        auto* pluginWindow = showPluginWindow (name);
        [&] { ASSERT_NE (pluginWindow, nullptr) << "the header's button showed no framed window of " << name; }();
        if (pluginWindow == nullptr)
            return nullptr;

        const auto area = screenArea();
        pluginWindow->setFramePosition ({ area.getX() + 10, area.getBottom() - pluginWindow->getHeight() - 60 });
        const auto windowId = (unsigned long) pluginWindow->getPeer()->getNativeHandle();

        const auto shown = tessel::test::pumpUntil (
            [&]
            {
                if (app_test::viewableClientPositionOf (windowId) != pluginWindow->getScreenPosition())
                    return false;

                const auto spot = app_test::captureScreenArea (juce::Rectangle<int> (1, 1).withPosition (editorOrigin (*pluginWindow) + whiteSpot));
                return spot.isValid() && spot.getPixelAt (0, 0).getBrightness() > 0.95f;
            },
            20000);
        [&]
        {
            const auto spot = app_test::captureScreenArea (juce::Rectangle<int> (1, 1).withPosition (editorOrigin (*pluginWindow) + whiteSpot));
            ASSERT_TRUE (shown) << "the plug-in's own editor did not show in its window where it was moved: the window is at "
                                << app_test::viewableClientPositionOf (windowId).value_or (juce::Point<int> (-1, -1)).toString()
                                << " for X, " << pluginWindow->getScreenPosition().toString() << " for Tessel; the spot at "
                                << (editorOrigin (*pluginWindow) + whiteSpot).toString() << " is "
                                << (spot.isValid() ? spot.getPixelAt (0, 0).toDisplayString (false) : juce::String ("not captured"));
        }();
        return shown ? pluginWindow : nullptr;
    }

    /** Where the plug-in's own editor lies on the screen: at the top-left corner of the window's editor. */
    static juce::Point<int> editorOrigin (PluginWindow& pluginWindow)
    {
        return pluginWindow.getWindowComponent()->getEditor()->getScreenPosition();
    }

    /** The plug-in's own editor holds the keyboard: the embedding of its window has the focus, as it
        has once the person sees the cursor in the box clicked. */
    static bool ownEditorHoldsTheKeys (PluginWindow& pluginWindow)
    {
        return tessel::test::pumpUntil (
            [&]
            {
                auto* focused = juce::Component::getCurrentlyFocusedComponent();
                return dynamic_cast<juce::XEmbedComponent*> (focused) != nullptr && pluginWindow.isParentOf (focused);
            },
            3000);
    }

    static bool typeWithControl (const char* key)
    {
        return app_test::pressKey ("Control_L", true) && type (key) && app_test::pressKey ("Control_L", false);
    }

    static bool typeTimes (const char* key, int times)
    {
        for (int i = 0; i < times; ++i)
            if (! type (key))
                return false;

        return true;
    }

    /** Types the text as a person who mends two slips: its first character left out and one character
        too many at its end, taken back with BackSpace, then the cursor moved to the start with the left
        arrow and the first character typed there. */
    static bool typeWithMendedSlips (const juce::String& text)
    {
        return app_test::typeText (text.substring (1) + "q") && type ("BackSpace")
               && typeTimes ("Left", text.length() - 1) && app_test::typeText (text.substring (0, 1));
    }

    /** The keys go back to the main window's keyboard as a person sends them there: by a click beside
        the controls, on the strip of the plug-in window beside its function buttons (in even rounds), or
        into the main window, on its title bar (in odd rounds). Then a plays a note. */
    ::testing::AssertionResult leaveTheKeysToTheKeyboard (PluginWindow& pluginWindow, int round)
    {
        auto& content = *pluginWindow.getWindowComponent();

        if (round % 2 == 0)
        {
            if (! click (content, { content.getWidth() - 20, PluginWindow::WindowComponent::stripHeight / 2 }))
                return ::testing::AssertionFailure() << "no click beside the controls";
        }
        else
        {
            const auto mainXWindow = (unsigned long) window->getPeer()->getNativeHandle();
            const auto frame = app_test::framedAreaOf (mainXWindow).first;
            const auto client = app_test::viewableClientPositionOf (mainXWindow).value_or (frame.getPosition());

            if (! app_test::clickOnScreen ({ client.x + window->getWidth() - 250, (frame.getY() + client.y) / 2 }))
                return ::testing::AssertionFailure() << "no click into the main window";
        }

        if (! playsANote())
            return ::testing::AssertionFailure() << "a plays no note on the main window's keyboard after the click "
                                                 << (round % 2 == 0 ? "beside the controls" : "into the main window");

        return ::testing::AssertionSuccess();
    }

    /** What the clipboard holds once the editor has copied to it (the editor's toolkit answers on the
        turns of the message loop). */
    static std::optional<juce::String> clipboard()
    {
        return app_test::readClipboard ([] { tessel::test::pumpMessages (10); }, 5000);
    }

    /** The listening instrument's text field, as it shows (entered false) or as last entered with Return,
        and how often Return entered a text. */
    std::pair<juce::String, unsigned> listeningText (bool entered) const
    {
        auto* library = dlopen (listeningEditorLibrary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);

        if (library == nullptr)
            return { {}, 0u };

        using Query = unsigned (*) (int, char*, unsigned);
        auto* query = reinterpret_cast<Query> (dlsym (library, "tessel_listening_text"));
        char text[128] = {};
        const auto entries = query != nullptr ? query (entered ? 1 : 0, text, sizeof (text)) : 0u;
        dlclose (library);
        return { juce::String::fromUTF8 (text), entries };
    }

    /** The listening instrument's text field shows that it takes the keys, as it does once it has X's
        focus: a person sees that before typing. */
    bool listeningFieldShowsFocus() const
    {
        return tessel::test::pumpUntil (
            [&]
            {
                auto* library = dlopen (listeningEditorLibrary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);

                if (library == nullptr)
                    return false;

                using Query = int (*)();
                auto* query = reinterpret_cast<Query> (dlsym (library, "tessel_listening_field_focused"));
                const auto focused = query != nullptr && query() != 0;
                dlclose (library);
                return focused;
            },
            3000);
    }

    /** The notes the main window's keyboard plays (each key of it that goes down). */
    struct NoteOns final : juce::MidiKeyboardState::Listener
    {
        explicit NoteOns (juce::MidiKeyboardState& keyboardToWatch) : keyboard (keyboardToWatch) { keyboard.addListener (this); }
        ~NoteOns() override { keyboard.removeListener (this); }

        void handleNoteOn (juce::MidiKeyboardState*, int, int, float) override { ++count; }
        void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override {}

        juce::MidiKeyboardState& keyboard;
        int count = 0;
    };

    static bool synthv1Installed() { return juce::File ("/usr/lib/lv2/synthv1.lv2/manifest.ttl").existsAsFile(); }

    juce::File listeningEditorLibrary;
    std::optional<tessel::test::ScopedEnvironmentVariable> lv2Path;
};

// Where synthv1's own editor (0.9.29, Debian 12) has its controls, from its top-left corner: the box
// of the preset's name, and the value box under the filter's cutoff knob (50.0 at first).
const juce::Point<int> synthv1PresetName { 168, 13 };
const juce::Point<int> synthv1CutoffValue { 226, 246 };
} // namespace

// A click into a plug-in's own text field gives it the keyboard, and the keys typed reach it whole:
// letters with Shift, digits, spaces, BackSpace and the arrows; none plays a note meanwhile. A click
// beside the controls or into the main window gives the keys back to the main window's keyboard, and
// the text field takes none of them. (The keys played notes and no text arrived: the plug-in's window
// is embedded in Tessel's, and the keyboard stayed with Tessel.) Twenty rounds with synthv1's box of
// the preset's name, read back through the clipboard after Ctrl+A and Ctrl+C as a person would paste it.
TEST_F (OwnEditorKeysFixture, ANameTypedIntoSynthv1sPresetBoxArrivesWhole)
{
    if (! synthv1Installed())
    {
        GTEST_SKIP() << "synthv1 is not installed (tools/install-deps.sh installs synthv1-lv2)";
    }

    auto* pluginWindow = showOwnEditor (synthv1Uri, synthv1PresetName);
    ASSERT_NE (pluginWindow, nullptr);
    const auto box = editorOrigin (*pluginWindow) + synthv1PresetName;
    auto& mainContent = *window->getMainContent();
    NoteOns notes (mainContent.getKeyboardState());

    const juce::StringArray names { "Bass Saw", "Lead 7", "Glass Pad 2", "Sub 808", "Wide Strings", "Pluck 12" };
    juce::String shown;

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        const auto name = names[round % names.size()];

        ASSERT_TRUE (app_test::clickOnScreen (box));
        EXPECT_TRUE (ownEditorHoldsTheKeys (*pluginWindow)) << "the plug-in's editor did not take the keyboard";
        const auto notesBefore = notes.count;
        const auto octave = mainContent.getKeyMappingOctave();

        // The box still shows the name of the round before: the a typed after the click that gave the
        // keys back did not reach it.
        if (shown.isNotEmpty())
        {
            ASSERT_TRUE (app_test::clearClipboard());
            ASSERT_TRUE (typeWithControl ("a") && typeWithControl ("c"));
            EXPECT_EQ (clipboard().value_or ("(nothing)"), shown) << "the box took a key typed after the keys went back";
        }

        ASSERT_TRUE (typeWithControl ("a"));
        ASSERT_TRUE (typeWithMendedSlips (name));
        ASSERT_TRUE (app_test::clearClipboard());
        ASSERT_TRUE (typeWithControl ("a") && typeWithControl ("c"));
        const auto copied = clipboard();
        ASSERT_EQ (copied.value_or ("(nothing)"), name) << "the name typed did not arrive whole";
        shown = name;

        EXPECT_EQ (notes.count, notesBefore) << "the keys typed into the box played notes";
        EXPECT_EQ (mainContent.getKeyMappingOctave(), octave);

        if (round == 0)
        {
            EXPECT_TRUE (tessel::test::writePng (app_test::captureScreenArea (pluginWindow->getScreenBounds()),
                                                 "plugin-windows/synthv1-preset-name-typed")
                             .existsAsFile());
        }

        ASSERT_TRUE (leaveTheKeysToTheKeyboard (*pluginWindow, round));
    }
}

// A value box of a plug-in's own editor takes a value typed as a person types it: a double click on it,
// Ctrl+A, the digits, Return. The plug-in's parameter follows each time,
// no key plays a note meanwhile, and the keys go back to the main window's keyboard after a click
// beside the controls or into the main window. (The box kept 50.0, and the digits chose presets.)
// Twenty rounds with synthv1's value box of the filter's cutoff.
TEST_F (OwnEditorKeysFixture, AValueTypedIntoSynthv1sValueBoxSetsItsParameter)
{
    if (! synthv1Installed())
    {
        GTEST_SKIP() << "synthv1 is not installed (tools/install-deps.sh installs synthv1-lv2)";
    }

    auto* pluginWindow = showOwnEditor (synthv1Uri, synthv1PresetName);
    ASSERT_NE (pluginWindow, nullptr);
    auto* cutoff = findCurrentParameter ("DCF1 Cutoff");
    ASSERT_NE (cutoff, nullptr);
    auto* device = dynamic_cast<FakeAudioDevice*> (window->getPluginHolder()->getDeviceManager().getCurrentAudioDevice());
    ASSERT_NE (device, nullptr);
    const auto valueBox = editorOrigin (*pluginWindow) + synthv1CutoffValue;
    auto& mainContent = *window->getMainContent();
    NoteOns notes (mainContent.getKeyboardState());
    const auto presetId = processor().getCurrentPreset()[ID::id].toString();

    // The box shows the parameter (0 to 1) in percent. The plug-in takes what its editor writes to it as
    // its audio runs: a block is played before each look.
    const auto percentNow = [&]
    {
        device->render (0.0f);
        return (double) cutoff->getValue() * 100.0;
    };
    const auto shows = [&] (double percent) { return std::abs (percentNow() - percent) < 0.05; };
    const std::vector<std::pair<const char*, double>> values { { "42", 42.0 }, { "17", 17.0 }, { "63", 63.0 },
                                                               { "8", 8.0 },   { "90", 90.0 }, { "33", 33.0 } };

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        // Copied out of the pair: a lambda below reads them, and a structured binding cannot be captured.
        const char* const typed = values[(size_t) round % values.size()].first;
        const double percent = values[(size_t) round % values.size()].second;

        ASSERT_TRUE (app_test::clickOnScreen (valueBox, 2));
        EXPECT_TRUE (ownEditorHoldsTheKeys (*pluginWindow)) << "the plug-in's editor did not take the keyboard";
        const auto notesBefore = notes.count;

        ASSERT_TRUE (typeWithControl ("a") && app_test::typeText (typed) && type ("Return"));
        ASSERT_TRUE (tessel::test::pumpUntil ([&] { return shows (percent); }, 5000))
            << typed << " typed and Return: the parameter is " << percentNow() << " %";


        EXPECT_EQ (notes.count, notesBefore) << "the keys typed into the box played notes";
        EXPECT_EQ (processor().getCurrentPreset()[ID::id].toString(), presetId) << "a digit typed chose another preset";
        ASSERT_TRUE (leaveTheKeysToTheKeyboard (*pluginWindow, round));
    }
}

// The same with the text field of the in-tree test instrument's own X11 editor, whose toolkit takes X's
// focus itself as the field is clicked (synthv1's asks for it through the embedding protocol): each key
// reaches it, Return enters the text and Escape takes back what was typed since; a click beside the
// controls or into the main window gives the keys back to the main window's keyboard. Twenty rounds.
TEST_F (OwnEditorKeysFixture, ATextTypedIntoTheTestInstrumentsOwnFieldArrivesWhole)
{
    const juce::Point<int> field { 12 + 150, 12 + 13 }; // inside the field, right of any text typed here
    auto* pluginWindow = showOwnEditor ("http://corvel.invalid/plugins/tessel-listening", field);
    ASSERT_NE (pluginWindow, nullptr);
    auto& mainContent = *window->getMainContent();
    NoteOns notes (mainContent.getKeyboardState());

    const juce::StringArray texts { "Bass Saw", "Lead 7", "Glass Pad 2", "Sub 808", "Wide Strings", "Pluck 12" };
    const auto shows = [&] (const juce::String& text) { return tessel::test::pumpUntil ([&] { return listeningText (false).first == text; }, 5000); };

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        const auto text = texts[round % texts.size()];
        const auto before = listeningText (false).first;
        const auto entries = listeningText (true).second;

        // The pointer goes on to rest on the editor's background below the field: the keys go where the
        // focus is, not where the pointer is.
        ASSERT_TRUE (app_test::clickOnScreen (editorOrigin (*pluginWindow) + field));
        EXPECT_TRUE (ownEditorHoldsTheKeys (*pluginWindow)) << "the plug-in's editor did not take the keyboard";
        EXPECT_TRUE (listeningFieldShowsFocus()) << "the field does not show that it takes the keys";
        ASSERT_TRUE (app_test::movePointer (editorOrigin (*pluginWindow) + juce::Point<int> (120, 80)));
        const auto notesBefore = notes.count;

        // The field is emptied: the cursor to its end, then one BackSpace for each character.
        ASSERT_TRUE (type ("End") && typeTimes ("BackSpace", before.length()));
        ASSERT_TRUE (shows ({})) << "the field was not emptied: " << listeningText (false).first;

        ASSERT_TRUE (typeWithMendedSlips (text) && type ("Return"));
        ASSERT_TRUE (tessel::test::pumpUntil ([&] { return listeningText (true).second == entries + 1; }, 5000))
            << "Return entered no text; the field shows " << listeningText (false).first;
        EXPECT_EQ (listeningText (true).first, text) << "the text typed did not arrive whole";

        ASSERT_TRUE (app_test::typeText (" 99") && type ("Escape"));
        EXPECT_TRUE (shows (text)) << "Escape did not take back what was typed after Return: " << listeningText (false).first;
        EXPECT_EQ (notes.count, notesBefore) << "the keys typed into the field played notes";

        if (round == 0)
        {
            EXPECT_TRUE (tessel::test::writePng (app_test::captureScreenArea (pluginWindow->getScreenBounds()),
                                                 "plugin-windows/test-instrument-field-typed")
                             .existsAsFile());
        }

        ASSERT_TRUE (leaveTheKeysToTheKeyboard (*pluginWindow, round));
        EXPECT_EQ (listeningText (false).first, text) << "the field took a key typed after the keys went back";
    }
}

// Ctrl+, typed while a preset's name was being edited typed a comma into the name (X gives Ctrl with a
// punctuation key that key's own character) and the settings did not open, where Ctrl+S and Ctrl+Q
// worked. The command keys with Ctrl reach their commands while a name is edited, each time, and the
// name keeps what was typed, as with a click elsewhere: Ctrl+, opens the settings, Ctrl+S saves the bank
// with the name as typed (it saved the name as it was before), Ctrl+N asks for a new bank. The keys a
// name uses itself stay with it: a digit is typed, Ctrl+Z and Ctrl+Shift+Z take back and redo the typing
// (not the bank's last change).
TEST_F (EditorKeysFixture, CommandKeysReachTheirCommandsWhileAPresetNameIsEdited)
{
    processor().state.setProperty (ID::analytics_enabled, false, nullptr); // the question answered, out of the way
    auto recordingAlerts = std::make_unique<tessel::test::RecordingAlerts>();
    auto& alerts = *recordingAlerts;
    processor().setAlertPresenter (std::move (recordingAlerts));
    const auto bankFile = folder.getChildFile ("saved-bank.xml");
    processor().getProperties().setValue ("lastSaveFile", bankFile.getFullPathName());
    auto* holder = window->getPluginHolder();
    auto& undoManager = processor().getUndoManager();
    const auto preset = processor().getCurrentPreset();
    const auto nameOfPreset = [&preset] { return preset[ID::custom_preset_name].toString(); };
    const auto selectedId = [this] { return processor().getPresetBank()[ID::selected_id].toString(); };
    const auto selectedAtStart = selectedId();

    const auto nameLabel = [this]() -> juce::Label& { return mainEditor->getMainView().getHeader().getNameLabel(); };
    const auto field = [&nameLabel] { return nameLabel().getCurrentTextEditor(); };

    // The name in the header, edited as the user does: a click opens its field with all of it
    // selected, and what is typed replaces it.
    const auto editName = [&] (const juce::String& typed) -> ::testing::AssertionResult
    {
        // The field gone, no component of the window may hold the focus, though the window has it.
        if (! app_test::focusWindowAsWindowManager ((unsigned long) window->getPeer()->getNativeHandle())
            || ! tessel::test::pumpUntil ([&] { return window->getPeer()->isFocused(); }, 5000))
            return ::testing::AssertionFailure() << "the main window did not get the focus";

        if (! click (nameLabel(), centreOf (nameLabel()))
            || ! tessel::test::pumpUntil ([&] { return field() != nullptr && field()->hasKeyboardFocus (false); }, 5000))
            return ::testing::AssertionFailure() << "a click on the name opened no field";

        for (int i = 0; i < typed.length(); ++i)
            if (! type (juce::String::charToString (typed[i]).toRawUTF8()))
                return ::testing::AssertionFailure() << "X took no key";

        if (! tessel::test::pumpUntil ([&] { return field() != nullptr && field()->getText() == typed; }, 5000))
            return ::testing::AssertionFailure() << "the field reads " << (field() != nullptr ? field()->getText() : "nothing");

        return ::testing::AssertionSuccess();
    };

    const auto typeWithControl = [] (const char* key, bool shift = false)
    {
        auto typed = app_test::pressKey ("Control_L", true) && (! shift || app_test::pressKey ("Shift_L", true))
                     && type (key);
        typed = (! shift || app_test::pressKey ("Shift_L", false)) && typed;
        return app_test::pressKey ("Control_L", false) && typed;
    };

    struct OtherKey
    {
        const char* what;
        std::function<void (const juce::String& typed)> pressAndCheck;
    };

    const OtherKey otherKeys[] = {
        { "Ctrl+S saves the bank with the name as typed",
          [&] (const juce::String& typed)
          {
              ASSERT_TRUE (typeWithControl ("s"));
              EXPECT_TRUE (tessel::test::pumpUntil ([&] { return bankFile.loadFileAsString().contains ("\"" + typed + "\""); }, 5000))
                  << "the bank saved holds no preset named " << typed;
              EXPECT_EQ (nameOfPreset(), typed);
              EXPECT_EQ (field(), nullptr) << "the name's field is still open";
          } },
        { "Ctrl+N asks for a new bank",
          [&] (const juce::String& typed)
          {
              const auto asked = alerts.questions.size();
              ASSERT_TRUE (typeWithControl ("n"));
              ASSERT_TRUE (tessel::test::pumpUntil ([&] { return alerts.questions.size() == asked + 1; }, 5000))
                  << "no new bank was asked for";
              EXPECT_EQ (alerts.questions.back().title, "Create a New Preset Bank");
              EXPECT_EQ (nameOfPreset(), typed);
              EXPECT_EQ (field(), nullptr) << "the name's field is still open";
              alerts.answer (false);
          } },
        { "Ctrl+Z and Ctrl+Shift+Z take back and redo the typing",
          [&] (const juce::String& typed)
          {
              const auto before = nameOfPreset();
              const auto undoable = undoManager.getUndoDescription();
              ASSERT_TRUE (typeWithControl ("z"));
              EXPECT_TRUE (tessel::test::pumpUntil ([&] { return field() != nullptr && field()->getText() == before; }, 5000))
                  << "Ctrl+Z did not take back what was typed";
              ASSERT_TRUE (typeWithControl ("z", true));
              EXPECT_TRUE (tessel::test::pumpUntil ([&] { return field() != nullptr && field()->getText() == typed; }, 5000))
                  << "Ctrl+Shift+Z did not redo what was typed";
              EXPECT_EQ (nameOfPreset(), before);
              EXPECT_EQ (undoManager.getUndoDescription(), undoable) << "the bank's history moved";
              ASSERT_TRUE (type ("Return"));
              EXPECT_TRUE (tessel::test::pumpUntil ([&] { return nameOfPreset() == typed; }, 5000));
          } },
        { "a digit is typed into the name",
          [&] (const juce::String& typed)
          {
              ASSERT_TRUE (type ("1"));
              EXPECT_TRUE (tessel::test::pumpUntil ([&] { return field() != nullptr && field()->getText() == typed + "1"; }, 5000));
              ASSERT_TRUE (type ("Return"));
              EXPECT_TRUE (tessel::test::pumpUntil ([&] { return nameOfPreset() == typed + "1"; }, 5000));
              EXPECT_EQ (selectedId(), selectedAtStart) << "the digit selected a preset";
          } },
    };

    // Ctrl+, twenty times, and after each one of the other keys in turn (each five times).
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round + 1));
        const auto letter = juce::String::charToString (static_cast<juce::juce_wchar> ('a' + round));

        const auto typed = "lead" + letter;
        ASSERT_TRUE (editName (typed));

        if (round == 0)
        {
            EXPECT_TRUE (app_test::savePng (*window, "app-preset-name-edited-before-ctrl-comma").existsAsFile());
        }

        ASSERT_TRUE (typeWithControl ("comma"));
        EXPECT_TRUE (tessel::test::pumpUntil ([&] { return holder->getAudioSettingsDialog() != nullptr; }, 5000))
            << "Ctrl+, did not open the settings";
        EXPECT_TRUE (tessel::test::pumpUntil ([&] { return nameOfPreset() == typed; }, 5000))
            << "the name reads " << nameOfPreset();
        EXPECT_FALSE (nameOfPreset().containsChar (','));
        EXPECT_EQ (field(), nullptr) << "the name's field is still open";

        if (auto* dialog = holder->getAudioSettingsDialog())
        {
            dialog->toFront (true);
            tessel::test::pumpUntil ([&] { return dialog->hasKeyboardFocus (true); }, 5000);
            ASSERT_TRUE (type ("Escape"));
            EXPECT_TRUE (tessel::test::pumpUntil ([&] { return holder->getAudioSettingsDialog() == nullptr; }, 5000))
                << "Escape did not close the settings";
        }

        const auto& other = otherKeys[static_cast<size_t> (round) % std::size (otherKeys)];
        SCOPED_TRACE (other.what);
        const auto typedNext = "pad" + letter;
        ASSERT_TRUE (editName (typedNext));
        other.pressAndCheck (typedNext);

        if (HasFatalFailure())
            return;
    }

    EXPECT_EQ (selectedId(), selectedAtStart);
}

// Tab moves the keyboard focus in a plug-in window over the function buttons and the editor's
// controls, and the one it reaches shows a focus mark drawn in the look of the editor or the window
// (nothing showed where the focus was, and Return armed a function or switched a control that the user
// could not see): in Velora's editor, and in the list of Tambrel's parameters. Twenty Tabs through X in
// each; a click beside the controls, before and after, shows no mark. From the window's own focus
// (given by the window manager) Tab enters the controls (it did nothing).
TEST_F (EditorKeysFixture, TheComponentTabReachesInAPluginWindowShowsTheFocusMark)
{
    auto* pluginWindow = showPluginWindow ("Velora");
    ASSERT_NE (pluginWindow, nullptr) << "the header's button showed no framed window of Velora";
    auto* velora = dynamic_cast<VeloraEditor*> (pluginWindow->getWindowComponent()->getEditor());
    ASSERT_NE (velora, nullptr);

    std::vector<juce::Component*> controls { velora->getButton (ID::arp_state)->button.get(), &velora->getModeList().box,
                                             &velora->getRangeList().box, velora->getButton (ID::freeze)->button.get() };
    for (auto* button : pluginWindow->getWindowComponent()->getButtons())
        controls.push_back (button);
    ASSERT_EQ (controls.size(), 7u) << "the preset has three functions";

    // The window holds the focus itself (a window manager gave it the focus, as a click on its title
    // bar does): Tab enters its controls, at the first function button.
    auto& content = *pluginWindow->getWindowComponent();
    ASSERT_TRUE (app_test::focusWindowAsWindowManager ((unsigned long) pluginWindow->getPeer()->getNativeHandle()));
    ASSERT_TRUE (tessel::test::pumpUntil ([&] { return pluginWindow->hasKeyboardFocus (false); }, 5000));
    const auto unmarked = drawing (content);
    ASSERT_TRUE (type ("Tab"));
    EXPECT_TRUE (tessel::test::pumpUntil ([&] { return content.getButtons().front()->hasKeyboardFocus (false); }, 5000))
        << "Tab from the window did not reach its first function button";
    EXPECT_TRUE (showsFocusMark (content, *content.getButtons().front(), unmarked));

    tabTwentyTimes (*pluginWindow, { "the background between the columns", velora, { 130, 240 } }, controls,
                    "instruments/focus-mark/velora");

    // Tambrel's own preset, its list scrolled to the freeze switch.
    juce::Button* freezeSwitch = nullptr;
    pluginWindow = showTambrelScrolledToItsEnd (freezeSwitch);
    if (HasFatalFailure())
        return;
    auto* sizeName = findShowingLabel (*pluginWindow->getWindowComponent()->getEditor(), "Reverb - Size");
    ASSERT_NE (sizeName, nullptr);

    controls = { freezeSwitch };
    for (auto* button : pluginWindow->getWindowComponent()->getButtons())
        controls.push_back (button);

    tabTwentyTimes (*pluginWindow, { "a parameter's name", sizeName, { 10, sizeName->getHeight() / 2 } }, controls,
                    "instruments/focus-mark/tambrel");
}

// Tambrel has no editor of its own: its window shows the framework's list of its parameters, a tree that
// takes the focus, filled by a scrolling view that takes it too. Both were Tab stops, one after the other,
// with the same mark around the whole list, so that one Tab of each round seemed to do nothing. Each Tab
// moves the mark somewhere else: twenty rounds through every stop, forwards and then backwards, and each
// Tab's mark covers another area than the one before and changes what the window shows.
TEST_F (EditorKeysFixture, EachTabInTambrelsWindowMovesTheFocusMarkSomewhereElse)
{
    juce::Button* freezeSwitch = nullptr;
    auto* pluginWindow = showTambrelScrolledToItsEnd (freezeSwitch);
    if (HasFatalFailure())
        return;

    auto& content = *pluginWindow->getWindowComponent();
    ASSERT_TRUE (app_test::focusWindowAsWindowManager ((unsigned long) pluginWindow->getPeer()->getNativeHandle()));
    ASSERT_TRUE (tessel::test::pumpUntil ([&] { return pluginWindow->hasKeyboardFocus (false); }, 5000));

    const auto markedArea = [&content] (juce::Component& focused)
    { return content.getLocalArea (&focused, focused.getLocalBounds()); };
    auto lastDrawing = drawing (content);
    std::optional<juce::Rectangle<int>> lastArea;
    std::vector<juce::Component*> stops; // in the order of the first round

    // The first round finds the stops: Tab until the focus comes back to the first.
    const auto tab = [&] (bool backwards, const std::string& what) -> juce::Component*
    {
        SCOPED_TRACE (what);
        auto* before = juce::Component::getCurrentlyFocusedComponent();
        if (! ((! backwards || app_test::pressKey ("Shift_L", true)) && type ("Tab")
               && (! backwards || app_test::pressKey ("Shift_L", false))))
            return nullptr;

        if (! tessel::test::pumpUntil ([&] { return juce::Component::getCurrentlyFocusedComponent() != before; }, 5000))
        {
            ADD_FAILURE() << "Tab did not move the focus";
            return nullptr;
        }

        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (! content.isParentOf (focused))
        {
            ADD_FAILURE() << "Tab left the window's controls";
            return nullptr;
        }

        const auto area = markedArea (*focused);
        const auto shown = drawing (content);
        EXPECT_NE (lastArea, std::optional (area)) << "the mark stays around " << area.toString() << " ("
                                                   << typeid (*focused).name() << ")";
        EXPECT_GT (differences (lastDrawing, shown, {}).second, 0) << "the window shows what it showed before the Tab";
        lastArea = area;
        lastDrawing = shown;
        return focused;
    };

    while (stops.size() < 20)
    {
        auto* focused = tab (false, "the first round, stop " + std::to_string (stops.size() + 1));
        ASSERT_NE (focused, nullptr);
        if (! stops.empty() && focused == stops.front())
            break;
        stops.push_back (focused);
    }

    ASSERT_LT (stops.size(), 20u) << "Tab did not come back to the first stop";
    EXPECT_NE (std::find (stops.begin(), stops.end(), freezeSwitch), stops.end()) << "Tab did not reach the freeze switch";

    // The focus is on the first stop. Nineteen more rounds, the last nine backwards.
    for (int round = 2; round <= 20; ++round)
    {
        const auto backwards = round > 11;
        for (size_t step = 1; step <= stops.size(); ++step)
        {
            const auto index = backwards ? (stops.size() - step) % stops.size() : step % stops.size();
            auto* focused = tab (backwards, "round " + std::to_string (round) + ", Tab " + std::to_string (step));
            ASSERT_NE (focused, nullptr);
            EXPECT_EQ (focused, stops[index]) << "the stops came in another order";
            if (focused != stops[index])
                return;
        }
    }
}

// Under a window manager a new plug-in window opens whole inside the work area, its frame with it,
// wherever its random place: one that fills the area's height but for the frame opens at its top.
TEST_F (FramedWindowFixture, APluginWindowOpensWithItsFrameInsideTheWorkArea)
{
    auto& w = *window;

    // The current preset's window, not shown yet; its editor grows as a plug-in's editor may.
    const auto node = processor().findNode (processor().getCurrentPreset());
    PluginWindow* pluginWindow = nullptr;
    for (auto* made : processor().pluginHost.getPluginWindows())
        if (made->getNodeId() == node->nodeID)
            pluginWindow = made;
    ASSERT_NE (pluginWindow, nullptr);
    ASSERT_FALSE (pluginWindow->isOnDesktop());

    const auto frame = *w.getPeer()->getFrameSizeIfPresent();
    const auto area = screenArea();
    pluginWindow->getWindowComponent()->getEditor()->setSize (
        900, area.getHeight() - frame.getTopAndBottom() - PluginWindow::WindowComponent::stripHeight);
    tessel::test::runPendingMessages();
    ASSERT_EQ (pluginWindow->getHeight(), area.getHeight() - frame.getTopAndBottom());

    auto* editor = dynamic_cast<TesselEditor*> (w.getMainContent()->getEditor());
    ASSERT_NE (editor, nullptr);
    editor->getMainView().getHeader().getPluginWindowButton().triggerClick();
    ASSERT_TRUE (tessel::test::pumpUntil ([&] { return pluginWindow->isShowing(); }, 5000));

    // What X shows once the window manager has framed the window.
    std::pair<juce::Rectangle<int>, bool> framed;
    const auto windowId = (unsigned long) pluginWindow->getPeer()->getNativeHandle();
    EXPECT_TRUE (tessel::test::pumpUntil ([&]
                                          {
                                              framed = app_test::framedAreaOf (windowId);
                                              return framed.second && area.contains (framed.first);
                                          }, 5000))
        << "the framed window " << framed.first.toString() << " is not inside the work area " << area.toString();
    EXPECT_EQ (framed.first.getY(), area.getY());
}

namespace
{
/** Where X shows a top-level window: the position of its own area and the area its frame covers. */
struct WindowPlace
{
    juce::Point<int> client;
    juce::Rectangle<int> framed;
};

/** What the last call of settledPlace saw, each place once as it came: what a test prints when the
    window did not settle. */
std::string& settlingSeen()
{
    static std::string seen;
    return seen;
}

/** Where X shows the window once the window manager has framed it and it has stayed put for a while;
    nothing when that does not come within ten seconds. */
std::optional<WindowPlace> settledPlace (unsigned long windowId)
{
    std::optional<WindowPlace> last;
    int unchanged = 0, places = 0;
    auto& seen = settlingSeen();
    seen = "seen:";
    tessel::test::pumpUntil ([&]
                             {
                                 const auto client = app_test::viewableClientPositionOf (windowId);
                                 const auto framed = app_test::framedAreaOf (windowId);

                                 if (! client || ! framed.second)
                                 {
                                     if (last || places == 0)
                                         seen += std::string (" ") + (client ? "unframed" : "not viewable");

                                     last.reset();
                                     unchanged = 0;
                                     ++places;
                                     return false;
                                 }

                                 unchanged = (last && last->client == *client && last->framed == framed.first) ? unchanged + 1 : 0;

                                 if (unchanged == 0 && ++places < 40)
                                     seen += " client " + client->toString().toStdString() + " frame " + framed.first.toString().toStdString() + ";";

                                 last = WindowPlace { *client, framed.first };
                                 juce::Thread::sleep (20);
                                 return unchanged >= 15;
                             }, 10000);
    return unchanged >= 15 ? last : std::nullopt;
}

/** The processor's plug-in window of that name that shows, or null. */
PluginWindow* findShowingPluginWindow (const TesselAudioProcessor& processor, const juce::String& pluginName)
{
    for (auto* shown : processor.pluginHost.getPluginWindows())
        if (shown->isShowing() && shown->getName() == pluginName)
            return shown;

    return nullptr;
}

/** Closes a plug-in window as its title bar's close button does, and waits until the window is hidden
    and the window manager has taken it out of its frame. */
::testing::AssertionResult closeAsWindowManager (PluginWindow& pluginWindow)
{
    const auto windowId = (unsigned long) pluginWindow.getPeer()->getNativeHandle();

    if (! app_test::closeWindowAsWindowManager (windowId))
        return ::testing::AssertionFailure() << "the window takes no WM_DELETE_WINDOW";

    if (! tessel::test::pumpUntil ([&]
                                   {
                                       return ! pluginWindow.isVisible() && ! app_test::viewableClientPositionOf (windowId)
                                              && ! app_test::framedAreaOf (windowId).second;
                                   }, 5000))
        return ::testing::AssertionFailure() << "the window did not close, or the window manager kept its frame";

    tessel::test::runPendingMessages();
    return ::testing::AssertionSuccess();
}
} // namespace

// A plug-in window closed by the window manager (its title bar's close button) and opened again from
// the header comes back where it was closed, as X reports it, the twentieth time as the first, its frame
// whole inside the work area: with a built-in instrument's editor, and with an LV2 plug-in's own X11
// editor that sizes itself anew while its window is closed (the window manager has taken the window
// out of its frame then).
TEST_F (WindowManagerFixture, APluginWindowClosedByTheWindowManagerReopensWhereItWasClosed)
{
    const auto lv2Folder = folder.getChildFile (".lv2");
    ASSERT_TRUE (juce::File (TESSEL_LISTENING_BUNDLE).copyDirectoryTo (lv2Folder.getChildFile ("TesselListening.lv2")));
    const tessel::test::ScopedEnvironmentVariable lv2Path ("LV2_PATH", lv2Folder.getFullPathName());

    auto* editor = openFramedWindow();
    ASSERT_NE (editor, nullptr);
    const auto clickOpenButton = [editor] { editor->getMainView().getHeader().getPluginWindowButton().triggerClick(); };
    const auto area = screenArea();

    // Opens the plug-in's window and closes and opens it twenty times; whileClosed runs before each
    // open but the first.
    const auto reopenTwentyTimes = [&] (const juce::String& pluginName,
                                        const std::function<void (PluginWindow&, int reopen)>& whileClosed)
    {
        SCOPED_TRACE (pluginName.toStdString());
        clickOpenButton();

        PluginWindow* pluginWindow = nullptr;
        ASSERT_TRUE (tessel::test::pumpUntil ([&] { return (pluginWindow = findShowingPluginWindow (processor(), pluginName)) != nullptr; }, 5000))
            << "the header's button showed no window of the plug-in";

        const auto windowId = (unsigned long) pluginWindow->getPeer()->getNativeHandle();
        const auto opened = settledPlace (windowId);
        ASSERT_TRUE (opened.has_value()) << "the window manager did not frame the window, or it did not stay put\n" << settlingSeen();
        EXPECT_TRUE (area.contains (opened->framed)) << opened->framed.toString() << " in " << area.toString();

        for (int reopen = 1; reopen <= 20; ++reopen)
        {
            SCOPED_TRACE ("reopen " + std::to_string (reopen));
            ASSERT_TRUE (closeAsWindowManager (*pluginWindow));

            if (whileClosed)
                whileClosed (*pluginWindow, reopen);

            clickOpenButton();
            ASSERT_TRUE (tessel::test::pumpUntil ([&] { return pluginWindow->isShowing(); }, 5000));
            const auto place = settledPlace (windowId);
            ASSERT_TRUE (place.has_value()) << "the window manager did not frame the window, or it did not stay put\n" << settlingSeen();
            EXPECT_TRUE (area.contains (place->framed)) << place->framed.toString() << " in " << area.toString();
            EXPECT_EQ (place->client, opened->client)
                << "the window came back at " << place->client.toString() << ", not at " << opened->client.toString();

            if (place->client != opened->client)
                break;
        }
    };

    reopenTwentyTimes ("Velora", {});

    // The LV2 instrument's editor lays itself out anew for its gain, whether or not its window shows:
    // between a close and the next open the gain goes up and down, as a ring's gesture moves it.
    const auto listening = chooseTheListeningInstrument();
    ASSERT_TRUE (listening.isNotEmpty()) << "the LV2 instrument was not made";
    reopenTwentyTimes (listening, [&] (PluginWindow& pluginWindow, int reopen)
                       {
                           auto* gain = findCurrentParameter ("Gain");
                           ASSERT_NE (gain, nullptr);
                           auto* editorOfPlugin = pluginWindow.getWindowComponent()->getEditor();
                           const auto height = editorOfPlugin->getHeight();
                           gain->setValueNotifyingHost (reopen % 2 == 1 ? 1.0f : 0.0f);
                           ASSERT_TRUE (tessel::test::pumpUntil ([&] { return editorOfPlugin->getHeight() != height; }, 5000))
                               << "the editor did not lay itself out for the gain";
                       });
}

namespace
{
/** The showing top-level window of the type with that name, or null. */
template <typename WindowType>
WindowType* findShowingWindow (const juce::String& name)
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = dynamic_cast<WindowType*> (juce::TopLevelWindow::getTopLevelWindow (i));
            window != nullptr && window->isShowing() && window->getName() == name)
            return window;

    return nullptr;
}

/** The X window of a component on the desktop. */
unsigned long xWindowOf (juce::Component& window)
{
    return (unsigned long) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
}

/** Gives the top-level window the focus as a window manager does, until the program knows (the window
    manager may still be passing the focus on as a window closed, or have given the window the focus
    already, before the program took it). */
bool focusThroughX (juce::Component& topLevel)
{
    return tessel::test::pumpUntil ([&]
                                    {
                                        if (topLevel.hasKeyboardFocus (true))
                                            return true;

                                        app_test::focusWindowAsWindowManager (xWindowOf (topLevel));
                                        tessel::test::pumpMessages (100);
                                        return false;
                                    }, 5000);
}

/** A point in the middle of the title bar of the framed window. */
juce::Point<int> titleBarCentreOf (juce::Component& window)
{
    const auto frame = app_test::framedAreaOf (xWindowOf (window)).first;
    const auto client = app_test::viewableClientPositionOf (xWindowOf (window)).value_or (frame.getPosition());
    return { client.x + window.getWidth() / 2, (frame.getY() + client.y) / 2 };
}

/** Clicks a point of a window's title bar where a person sees it: a dialog lying over the point (the
    framework centres an alert on the window it belongs to, and in one run of many moved one to the
    screen's top-left corner after showing it) is moved down out of the way first, as a person would drag it. */
bool clickTitleBarAt (juce::Point<int> point, juce::Component* dialog)
{
    if (dialog != nullptr && dialog->getPeer() != nullptr)
    {
        const auto dialogXWindow = xWindowOf (*dialog);
        const auto covers = [&] { return app_test::framedAreaOf (dialogXWindow).first.contains (point); };

        if (covers())
        {
            dialog->setTopLeftPosition (dialog->getX(), point.y + 80);

            if (! tessel::test::pumpUntil ([&] { return ! covers(); }, 5000))
                return false;
        }
    }

    return app_test::clickOnScreen (point);
}

/** The dialog that open() shows (asked again until it gives one), once the window manager has framed
    it; null when that does not come within five seconds. */
juce::Component* openFramed (const std::function<juce::Component*()>& open)
{
    juce::Component::SafePointer<juce::Component> dialog;
    const auto framed = tessel::test::pumpUntil ([&]
                                                 {
                                                     if (dialog == nullptr)
                                                         dialog = open();
                                                     return dialog != nullptr && dialog->isShowing()
                                                            && app_test::framedAreaOf (xWindowOf (*dialog)).second;
                                                 }, 5000);
    return framed ? dialog.getComponent() : nullptr;
}

/** Whether the dialog closes, once close() is called, within five seconds. */
bool closes (const std::function<void()>& close, const juce::Component::SafePointer<juce::Component>& dialog)
{
    close();
    const auto closed = tessel::test::pumpUntil ([&] { return dialog == nullptr || ! dialog->isShowing(); }, 5000);
    tessel::test::runPendingMessages();
    return closed;
}

/** What brings a window up, and how it is said. */
using RaiseAction = std::pair<const char*, std::function<bool()>>;

/** Twenty rounds, the actions in turn: another window is raised until it lies over the windows it is to
    cover, then the action brings the window raised up over it; the dialog lies above it in X's stacking
    order then (dialogAbove), and stays so while the program answers. */
void expectTheDialogAboveTwentyTimes (unsigned long raisedXWindow, unsigned long otherXWindow,
                                      const std::vector<unsigned long>& coveredByOther,
                                      const std::function<bool()>& dialogAbove, const std::vector<RaiseAction>& actions)
{
    for (int round = 0; round < 20; ++round)
    {
        const auto& [how, act] = actions[(size_t) round % actions.size()];
        SCOPED_TRACE ("round " + std::to_string (round) + ", the window " + how);

        // (The other window is raised again while the program is still bringing a dialog just opened to
        // the front.)
        ASSERT_TRUE (tessel::test::pumpUntil ([&]
                                              {
                                                  if (std::all_of (coveredByOther.begin(), coveredByOther.end(), [&] (auto covered)
                                                                   { return app_test::isStackedAbove (otherXWindow, covered); }))
                                                      return true;

                                                  app_test::raiseWindow (otherXWindow);
                                                  tessel::test::pumpMessages (50);
                                                  return false;
                                              }, 5000))
            << "the other window stays below\n" << std::hex << "raised 0x" << raisedXWindow << " other 0x" << otherXWindow << "\n" << app_test::describeStacking();

        // Once the window is above the other one, the window manager has done what was asked.
        ASSERT_TRUE (act());
        ASSERT_TRUE (tessel::test::pumpUntil ([&] { return app_test::isStackedAbove (raisedXWindow, otherXWindow); }, 5000))
            << "the window did not come up\n" << app_test::describeStacking();
        const auto above = dialogAbove();
        EXPECT_TRUE (above) << "the window came over the dialog";
        const auto stays = ! tessel::test::pumpUntil ([&] { return ! dialogAbove(); }, 100);
        EXPECT_TRUE (stays) << "the window came over the dialog a moment later";

        if (! above || ! stays)
            return;
    }
}
} // namespace

// Every dialog and alert is a dialog of the main window for the window manager: its WM_TRANSIENT_FOR
// names the main window (an alert opened over the Audio/MIDI Settings names the settings), so the
// window manager keeps it above the window it belongs to. The main window raised by another client,
// activated as a task bar does, or clicked on its title bar, twenty times for each dialog, stays below
// the dialog in X's stacking order. (A click on the main window's title bar put the main window over
// the open settings, and the main window then ignored every key with nothing in sight to say why.) A
// plug-in window is a window of its own: not transient, and raised, it comes above the dialogs. The
// main window made anew (always on top switched) keeps its dialogs.
TEST_F (WindowManagerFixture, DialogsAndAlertsStayAboveTheMainWindowWhenItIsRaisedOrClicked)
{
    auto* editor = openFramedWindow();
    ASSERT_NE (editor, nullptr);
    auto& w = *window;
    auto& mainView = editor->getMainView();
    auto* holder = w.getPluginHolder();

    // The current preset's plug-in window lies over the lower part of the main window (its title bar
    // stays clear for the clicks), so that each window covers the other when it is on top.
    mainView.getHeader().getPluginWindowButton().triggerClick();
    PluginWindow* pluginWindow = nullptr;
    ASSERT_TRUE (tessel::test::pumpUntil ([&]
                                          {
                                              for (auto* shown : processor().pluginHost.getPluginWindows())
                                                  if (shown->isShowing()
                                                      && app_test::framedAreaOf (xWindowOf (*shown)).second)
                                                      pluginWindow = shown;
                                              return pluginWindow != nullptr;
                                          }, 5000))
        << "the header's button showed no framed plug-in window";
    pluginWindow->setTopLeftPosition (w.getScreenX() + 300, w.getScreenY() + 200);
    const auto pluginXWindow = xWindowOf (*pluginWindow);
    EXPECT_EQ (app_test::transientForOf (pluginXWindow), 0ul) << "the plug-in window is a dialog";

    // What the dialogs and alerts are opened on.
    auto firmware = createFirmwareDialogWindow();
    juce::ValueTree ring (ID::ZERRA);
    ring.setProperty (ID::firmware_version, "v1.7.1", nullptr);
    const auto bankFile = folder.getChildFile ("Imported Bank.xml");
    ASSERT_TRUE (processor().saveBankToFile (bankFile));
    const auto showAlert = [this] (const juce::String& title) -> juce::Component*
    {
        processor().getAlertPresenter().showWarning (title, "Something to say.");
        return findShowingWindow<juce::AlertWindow> (title);
    };
    const auto closeAlert = [] (const juce::String& title)
    {
        if (auto* alert = findShowingWindow<juce::AlertWindow> (title))
            alert->exitModalState (0);
    };

    struct Case
    {
        const char* what;
        std::function<juce::Component*()> open;  // the dialog, once it shows
        std::function<juce::Component*()> owner; // the window it belongs to
        std::function<void()> close;
    };

    const auto mainWindow = [&w]() -> juce::Component* { return &w; };
    const Case cases[] = {
        { "Audio/MIDI Settings",
          [&]() -> juce::Component*
          {
              w.getCommandManager().invokeDirectly (StandaloneFilterWindow::openSettings, false);
              return holder->getAudioSettingsDialog();
          },
          mainWindow, [&] { holder->closeAudioSettingsDialog(); } },
        { "About",
          [&]() -> juce::Component*
          {
              w.handleMenuResult (StandaloneFilterWindow::about);
              return w.getAboutDialog();
          },
          mainWindow, [&] { w.getAboutDialog()->exitModalState (0); } },
        { "the plug-in list",
          [&]() -> juce::Component*
          {
              w.handleMenuResult (StandaloneFilterWindow::scanForPlugins);
              return w.getPluginListWindow();
          },
          mainWindow, [&] { w.closePluginListWindow(); } },
        { "a warning", [&] { return showAlert ("A warning"); }, mainWindow, [&] { closeAlert ("A warning"); } },
        { "a question",
          [&]
          {
              processor().getAlertPresenter().showOkCancel ("A question", "Go on?", editor, [] (bool) {});
              return findShowingWindow<juce::AlertWindow> ("A question");
          },
          mainWindow, [&] { closeAlert ("A question"); } },
        { "the preset import",
          [&]
          {
              mainView.getSidebar().loadFile (SidebarView::addToBank, bankFile);
              return findShowingWindow<juce::DialogWindow> ("Imported Bank");
          },
          mainWindow,
          [&]
          {
              if (auto* dialog = findShowingWindow<juce::DialogWindow> ("Imported Bank"))
                  dialog->exitModalState (0);
          } },
        { "the firmware update",
          [&]
          {
              firmware->open (juce::ValueTree ("FIRMWARE_UPDATE"), ring, { 1, 7, 2 }, &w, {});
              return findShowingWindow<juce::DialogWindow> ("Firmware update available");
          },
          mainWindow, [&] { firmware->close(); } },
        { "a warning over Audio/MIDI Settings",
          [&]
          {
              w.getCommandManager().invokeDirectly (StandaloneFilterWindow::openSettings, false);
              return holder->getAudioSettingsDialog() != nullptr ? showAlert ("A warning over the settings") : nullptr;
          },
          [&]() -> juce::Component* { return holder->getAudioSettingsDialog(); },
          [&]
          {
              closeAlert ("A warning over the settings");
              holder->closeAudioSettingsDialog();
          } },
    };

    const auto mainXWindow = xWindowOf (w);
    EXPECT_EQ (app_test::transientForOf (mainXWindow), 0ul);

    // A point of the main window's title bar, right of the middle (the plug-in list lies at the left).
    juce::Component::SafePointer<juce::Component> shownDialog;
    const auto titleBarPoint = [&]
    {
        const auto frame = app_test::framedAreaOf (mainXWindow).first;
        const auto client = app_test::viewableClientPositionOf (mainXWindow).value_or (frame.getPosition());
        return juce::Point<int> (client.x + w.getWidth() - 250, (frame.getY() + client.y) / 2);
    };

    const std::vector<RaiseAction> actions {
        { "raised by another client", [&] { return app_test::raiseWindow (mainXWindow); } },
        { "activated as a task bar does", [&] { return app_test::activateWindow (mainXWindow); } },
        { "clicked on its title bar", [&] { return clickTitleBarAt (titleBarPoint(), shownDialog.getComponent()); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each is opened from the main window: it holds the focus, as after the user's click in it.
        ASSERT_TRUE (focusThroughX (w));
        const juce::Component::SafePointer<juce::Component> dialog = openFramed (c.open);
        ASSERT_NE (dialog, nullptr) << "the dialog did not show";
        shownDialog = dialog.getComponent();
        auto* owner = c.owner();
        ASSERT_NE (owner, nullptr);
        const auto dialogXWindow = xWindowOf (*dialog);
        const auto ownerXWindow = xWindowOf (*owner);
        EXPECT_EQ (app_test::transientForOf (dialogXWindow), ownerXWindow) << "the dialog is not the owner's";

        const auto dialogAbove = [&]
        {
            return app_test::isStackedAbove (dialogXWindow, ownerXWindow)
                   && app_test::isStackedAbove (dialogXWindow, mainXWindow);
        };

        // The plug-in window, a window of its own, comes above the main window and the dialog; the main
        // window brought up comes below the dialog.
        expectTheDialogAboveTwentyTimes (mainXWindow, pluginXWindow, { mainXWindow, dialogXWindow }, dialogAbove, actions);
        if (HasFatalFailure())
            return;

        ASSERT_TRUE (closes (c.close, dialog)) << "the dialog did not close";
    }

    // The main window switched to always on top is a new X window: the open plug-in list follows it.
    ASSERT_TRUE (focusThroughX (w));
    w.handleMenuResult (StandaloneFilterWindow::scanForPlugins);
    auto* list = w.getPluginListWindow();
    ASSERT_NE (list, nullptr);
    ASSERT_TRUE (tessel::test::pumpUntil ([&] { return app_test::framedAreaOf (xWindowOf (*list)).second; }, 5000));
    w.handleMenuResult (StandaloneFilterWindow::alwaysOnTop);
    ASSERT_TRUE (w.isAlwaysOnTop());
    const auto onTopXWindow = xWindowOf (w);
    ASSERT_TRUE (tessel::test::pumpUntil ([&] { return app_test::framedAreaOf (onTopXWindow).second; }, 5000));
    EXPECT_EQ (app_test::transientForOf (xWindowOf (*list)), onTopXWindow);
    ASSERT_TRUE (app_test::activateWindow (onTopXWindow));
    const auto listAbove = [&] { return app_test::isStackedAbove (xWindowOf (*list), onTopXWindow); };
    EXPECT_TRUE (tessel::test::pumpUntil (listAbove, 5000)) << "the main window kept on top covers the plug-in list";
    EXPECT_FALSE (tessel::test::pumpUntil ([&] { return ! listAbove(); }, 100))
        << "the main window kept on top came over the plug-in list a moment later";
    w.handleMenuResult (StandaloneFilterWindow::alwaysOnTop);
    w.closePluginListWindow();
}

// A dialog belongs to the window it was opened from: the folders to scan, which the plug-in list's
// Options... open, to the list, and an alert opened while a plug-in window holds the focus (from a key
// typed in it or a control of its editor) to that window. The window raised by another client, activated
// as a task bar does, or clicked on its title bar, twenty times for each dialog, stays below the dialog in
// X's stacking order. (Both dialogs were the main window's: a click on the list's title bar put the list
// over the modal dialog that blocked it, and a plug-in window raised covered its alert.)
TEST_F (WindowManagerFixture, ADialogStaysAboveTheWindowItWasOpenedFrom)
{
    auto* editor = openFramedWindow();
    ASSERT_NE (editor, nullptr);
    auto& w = *window;

    // The windows lie apart, their title bars clear of the others: the plug-in list at the left, the
    // plug-in window right of it at the top, the main window below the plug-in window.
    editor->getMainView().getHeader().getPluginWindowButton().triggerClick();
    PluginWindow* pluginWindow = nullptr;
    ASSERT_TRUE (tessel::test::pumpUntil ([&]
                                          {
                                              for (auto* shown : processor().pluginHost.getPluginWindows())
                                                  if (shown->isShowing() && app_test::framedAreaOf (xWindowOf (*shown)).second)
                                                      pluginWindow = shown;
                                              return pluginWindow != nullptr;
                                          }, 5000))
        << "the header's button showed no framed plug-in window";

    // The plug-in list is picked from the main window's menu: the main window holds the focus then, not
    // the plug-in window that took it as it showed.
    ASSERT_TRUE (focusThroughX (w)) << app_test::describeStacking();
    w.handleMenuResult (StandaloneFilterWindow::scanForPlugins);
    auto* list = w.getPluginListWindow();
    ASSERT_NE (list, nullptr);
    ASSERT_TRUE (tessel::test::pumpUntil ([&] { return app_test::framedAreaOf (xWindowOf (*list)).second; }, 5000));
    list->setTopLeftPosition (20, 60);
    pluginWindow->setTopLeftPosition (list->getRight() + 40, 60);
    w.setTopLeftPosition (pluginWindow->getX(), 200);
    tessel::test::pumpMessages (200);

    const auto alertTitled = [] (const juce::String& title) { return findShowingWindow<juce::AlertWindow> (title); };
    const auto closeAlert = [&] (const juce::String& title)
    {
        if (auto* alert = alertTitled (title))
            alert->exitModalState (0);
    };
    const auto focusPluginWindow = [&] { return focusThroughX (*pluginWindow); };

    struct Case
    {
        const char* what;
        juce::Component* owner;  // the window it is opened from
        juce::Component* other;  // a window brought over the owner before each round
        std::function<juce::Component*()> open; // the dialog, once it shows
        std::function<void()> close;
    };

    const juce::String folders (TRANS ("Select folders to scan..."));
    const Case cases[] = {
        { "the folders to scan, from the plug-in list's Options...", list, pluginWindow,
          [&]() -> juce::Component*
          {
              if (auto* shown = alertTitled (folders))
                  return shown;

              // The user clicks Options... and chooses to scan for VST3 plug-ins.
              auto* options = findFirstInside<juce::TextButton> (*list, [] (juce::TextButton& b) { return b.getButtonText() == TRANS ("Options..."); });
              if (options == nullptr || ! app_test::clickOnScreen (options->getScreenBounds().getCentre())
                  || ! tessel::test::pumpUntil ([] { return tessel::test::ComponentSnapshot::findOpenPopupMenu() != nullptr; }, 3000))
                  return nullptr;

              auto* menu = tessel::test::ComponentSnapshot::findOpenPopupMenu();
              for (int row = 0; row < menu->getNumChildComponents(); ++row)
                  if (auto* handler = menu->getChildComponent (row)->getAccessibilityHandler();
                      handler != nullptr && handler->getTitle().startsWith ("Scan") && handler->getTitle().contains ("VST3"))
                      return tessel::test::chooseMenuRow (row) ? alertTitled (folders) : nullptr;

              tessel::test::ComponentSnapshot::dismissPopupMenus();
              return nullptr;
          },
          [&] { closeAlert (folders); } },
        { "a warning while the plug-in window holds the focus", pluginWindow, &w,
          [&]() -> juce::Component*
          {
              if (alertTitled ("A warning") == nullptr && focusPluginWindow())
                  processor().getAlertPresenter().showWarning ("A warning", "Something to say.");
              return alertTitled ("A warning");
          },
          [&] { closeAlert ("A warning"); } },
        { "a question from the plug-in window's editor", pluginWindow, &w,
          [&]() -> juce::Component*
          {
              if (alertTitled ("A question") == nullptr && focusPluginWindow())
                  processor().getAlertPresenter().showOkCancel ("A question", "Go on?",
                                                                pluginWindow->getWindowComponent()->getEditor(), [] (bool) {});
              return alertTitled ("A question");
          },
          [&] { closeAlert ("A question"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& owner = *c.owner;
        const auto ownerXWindow = xWindowOf (owner);
        const auto otherXWindow = xWindowOf (*c.other);

        // Opened from the owner: the user acts in it.
        ASSERT_TRUE (focusThroughX (owner));
        const juce::Component::SafePointer<juce::Component> dialog = openFramed (c.open);
        ASSERT_NE (dialog, nullptr) << "the dialog did not show";
        const auto dialogXWindow = xWindowOf (*dialog);
        EXPECT_EQ (app_test::transientForOf (dialogXWindow), ownerXWindow) << "the dialog is not the owner's";

        const std::vector<RaiseAction> actions {
            { "raised by another client", [&] { return app_test::raiseWindow (ownerXWindow); } },
            { "activated as a task bar does", [&] { return app_test::activateWindow (ownerXWindow); } },
            { "clicked on its title bar", [&] { return clickTitleBarAt (titleBarCentreOf (owner), dialog.getComponent()); } },
        };

        // The other window comes over the owner; the owner brought up comes below the dialog.
        expectTheDialogAboveTwentyTimes (ownerXWindow, otherXWindow, { ownerXWindow },
                                         [&] { return app_test::isStackedAbove (dialogXWindow, ownerXWindow); }, actions);
        if (HasFatalFailure())
            return;

        ASSERT_TRUE (closes (c.close, dialog)) << "the dialog did not close";
    }

    w.closePluginListWindow();
}

namespace
{
/** How long the pointer rests on a spot before a click, as a person's does (the pointer moved there and
    the button then pressed). */
constexpr int restBeforeClick = 300;

/** Moves the pointer to the point and lets it rest there while the program runs, then presses and
    releases the left button there, as a person clicks. */
bool clickAfterRest (juce::Point<int> at, int restMilliseconds = restBeforeClick)
{
    if (! app_test::movePointer (at))
        return false;

    tessel::test::pumpMessages (restMilliseconds);

    if (! app_test::pressButton (true))
        return false;

    tessel::test::pumpMessages (60);
    return app_test::pressButton (false);
}

/** The row of the open pop-up menu whose text passes the test, or null. */
juce::Component* findMenuRow (const std::function<bool (const juce::String&)>& matches)
{
    if (auto* menu = tessel::test::ComponentSnapshot::findOpenPopupMenu())
        for (auto* row : menu->getChildren())
            if (auto* handler = row->getAccessibilityHandler(); handler != nullptr && matches (handler->getTitle()))
                return row;

    return nullptr;
}

/** Opens the plug-in list as a person does, by clicks: on the menu bar's Menu, then on its row "Scan
    for plugins"; the list once the window manager has framed it, or null. */
juce::Component* openPluginListByClicks (StandaloneFilterWindow& w)
{
    auto* bar = w.getMenuBarComponent();

    if (bar == nullptr || ! clickAfterRest (bar->localPointToGlobal (juce::Point<int> (15, bar->getHeight() / 2)))
        || ! tessel::test::pumpUntil ([] { return tessel::test::ComponentSnapshot::findOpenPopupMenu() != nullptr; }, 3000))
        return nullptr;

    auto* row = findMenuRow ([] (const juce::String& text) { return text == TRANS ("Scan for plugins"); });

    if (row == nullptr || ! clickAfterRest (row->getScreenBounds().getCentre()))
        return nullptr;

    const auto framed = tessel::test::pumpUntil ([&]
                                                 {
                                                     auto* list = w.getPluginListWindow();
                                                     return list != nullptr && list->isShowing()
                                                            && app_test::framedAreaOf (xWindowOf (*list)).second;
                                                 }, 5000);

    // Where the window manager put it, as the program learns of it: a window moved under a menu just
    // opened closes the menu, as a drag of its title bar does.
    if (! framed || ! settledPlace (xWindowOf (*w.getPluginListWindow())))
        return nullptr;

    tessel::test::runPendingMessages();
    return w.getPluginListWindow();
}

/** The centre of the plug-in list's Options... button on the screen. */
juce::Point<int> optionsButtonOf (juce::Component& list)
{
    auto* options = findFirstInside<juce::TextButton> (list, [] (juce::TextButton& b) { return b.getButtonText() == TRANS ("Options..."); });
    return options != nullptr ? options->getScreenBounds().getCentre() : juce::Point<int>();
}
} // namespace

// The folders to scan, chosen by clicks from the plug-in list's Options... (Menu > Scan for plugins
// clicked, then Options... and "Scan for new or updated VST3 plug-ins", the pointer resting before each
// click), are a dialog of the list, twenty times: the list clicked on its title bar, the main window
// activated or the list raised, the dialog stays above the list; Cancel, clicked, closes it. (The press
// on the menu's row took X's input focus into the menu, and as the menu went no window of the program
// held the focus: the dialog became the main window's, and the list covered its Scan and Cancel.)
TEST_F (WindowManagerFixture, TheFoldersToScanChosenByClicksAreADialogOfThePluginList)
{
    auto* editor = openFramedWindow();
    ASSERT_NE (editor, nullptr);
    auto& w = *window;
    const juce::Component::SafePointer<juce::Component> list (openPluginListByClicks (w));
    ASSERT_NE (list, nullptr) << "Menu > Scan for plugins, clicked, showed no plug-in list\n" << app_test::describeStacking();
    const auto listXWindow = xWindowOf (*list);
    const auto mainXWindow = xWindowOf (w);
    const juce::String folders (TRANS ("Select folders to scan..."));
    juce::Component::SafePointer<juce::Component> dialog;

    const std::vector<RaiseAction> actions {
        { "the list clicked on its title bar", [&] { return clickTitleBarAt (titleBarCentreOf (*list), dialog.getComponent()); } },
        { "the main window activated as a task bar does", [&] { return app_test::activateWindow (mainXWindow); } },
        { "the list raised by another client", [&] { return app_test::raiseWindow (listXWindow); } },
    };

    for (int round = 0; round < 20; ++round)
    {
        const auto& [how, act] = actions[(size_t) round % actions.size()];
        SCOPED_TRACE ("round " + std::to_string (round + 1) + ", " + how);
        ASSERT_NE (list, nullptr);

        ASSERT_TRUE (clickAfterRest (optionsButtonOf (*list)));
        ASSERT_TRUE (tessel::test::pumpUntil ([] { return tessel::test::ComponentSnapshot::findOpenPopupMenu() != nullptr; }, 3000))
            << "Options... opened no menu";
        auto* row = findMenuRow ([] (const juce::String& text) { return text.startsWith ("Scan") && text.contains ("VST3"); });
        ASSERT_NE (row, nullptr) << "the menu offers no scan for VST3 plug-ins";
        ASSERT_TRUE (clickAfterRest (row->getScreenBounds().getCentre()));

        dialog = openFramed ([&] { return findShowingWindow<juce::AlertWindow> (folders); });
        ASSERT_NE (dialog, nullptr) << "the row clicked showed no folders to scan";
        const auto dialogXWindow = xWindowOf (*dialog);
        EXPECT_EQ (app_test::transientForOf (dialogXWindow), listXWindow)
            << "the folders to scan are not a dialog of the list\n" << app_test::describeStacking();

        const auto dialogAbove = [&] { return app_test::isStackedAbove (dialogXWindow, listXWindow); };
        ASSERT_TRUE (act());
        // What the window manager makes of the action shows within half a second.
        EXPECT_FALSE (tessel::test::pumpUntil ([&] { return ! dialogAbove(); }, 500))
            << "the list came over its folders to scan\n" << app_test::describeStacking();

        // Closed as a person does, by a click on Cancel (which the list covers when it came over).
        auto* cancel = findFirstInside<juce::TextButton> (*dialog, [] (juce::TextButton& b) { return b.getButtonText() == TRANS ("Cancel"); });
        ASSERT_NE (cancel, nullptr);
        const auto cancelCentre = cancel->getScreenBounds().getCentre();
        ASSERT_TRUE (clickAfterRest (cancelCentre));
        ASSERT_TRUE (tessel::test::pumpUntil ([&] { return dialog == nullptr || ! dialog->isShowing(); }, 5000))
            << "a click on Cancel did not close the folders to scan: the dialog at "
            << (dialog != nullptr ? dialog->getScreenBounds().toString() : juce::String ("(gone)")) << " framed at "
            << app_test::framedAreaOf (dialogXWindow).first.toString() << ", Cancel clicked at "
            << cancelCentre.toString() << "\n" << app_test::describeStacking();

        if (HasFailure())
            break;
    }

    if (auto* shown = findShowingWindow<juce::AlertWindow> (folders))
        shown->exitModalState (0);

    w.closePluginListWindow();
}

// The plug-in list's Options..., clicked after the pointer rested on it for three seconds while the main
// window held the focus, opens its menu and the menu stays open, twenty times: the main window clicked on
// its title bar before each, the menu closed with Escape. (Openbox, giving the list the focus a few
// seconds after the focus last moved, told the list and the main window of their unchanged places, which
// the framework took for a drag of the list's title bar: the menu closed at once.)
TEST_F (WindowManagerFixture, ThePluginListsOptionsMenuStaysOpenAfterThePointerRestedOnTheButton)
{
    auto* editor = openFramedWindow();
    ASSERT_NE (editor, nullptr);
    auto& w = *window;
    const juce::Component::SafePointer<juce::Component> list (openPluginListByClicks (w));
    ASSERT_NE (list, nullptr) << "Menu > Scan for plugins, clicked, showed no plug-in list\n" << app_test::describeStacking();

    // A point of the main window's title bar right of the middle, clear of the list at the left.
    const auto mainTitleBar = [&]
    {
        const auto frame = app_test::framedAreaOf (xWindowOf (w)).first;
        const auto client = app_test::viewableClientPositionOf (xWindowOf (w)).value_or (frame.getPosition());
        return juce::Point<int> (client.x + w.getWidth() - 250, (frame.getY() + client.y) / 2);
    };
    ASSERT_FALSE (app_test::framedAreaOf (xWindowOf (*list)).first.contains (mainTitleBar())) << app_test::describeStacking();

    for (int round = 1; round <= 20; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        ASSERT_NE (list, nullptr);

        ASSERT_TRUE (clickAfterRest (mainTitleBar()));
        ASSERT_TRUE (tessel::test::pumpUntil ([&] { return w.getPeer()->isFocused(); }, 5000))
            << "a click on its title bar gave the main window no focus\n" << app_test::describeStacking();

        // The pointer rests on Options... for three seconds (a click sooner after the focus moved did
        // not show the fault).
        ASSERT_TRUE (clickAfterRest (optionsButtonOf (*list), 3000));
        tessel::test::pumpMessages (1000);
        EXPECT_NE (tessel::test::ComponentSnapshot::findOpenPopupMenu(), nullptr) << "the menu of Options... closed at once";

        if (tessel::test::ComponentSnapshot::findOpenPopupMenu() != nullptr)
        {
            ASSERT_TRUE (app_test::pressKey ("Escape", true) && app_test::pressKey ("Escape", false));
            ASSERT_TRUE (tessel::test::pumpUntil ([] { return tessel::test::ComponentSnapshot::findOpenPopupMenu() == nullptr; }, 5000))
                << "Escape did not close the menu";
        }

        if (HasFailure())
            break;
    }

    w.closePluginListWindow();
}

// The audio device closes and opens again (a JACK server that goes and comes back, another device
// chosen): the instruments are made again, and with them their plug-in windows. Velora's window, closed
// by the window manager, opens again from the header where it was closed, and left open it comes back
// by itself where it was, after each of twenty rounds of each. (The new window opened at a random place.)
TEST_F (FramedWindowFixture, APluginWindowKeepsItsPlaceWhenTheAudioDeviceOpensAgain)
{
    auto& w = *window;
    auto* holder = w.getPluginHolder();
    auto* editor = dynamic_cast<TesselEditor*> (w.getMainContent()->getEditor());
    ASSERT_NE (editor, nullptr);
    const juce::String velora ("Velora");

    const auto showsSettled = [&] (std::optional<WindowPlace>& place) -> PluginWindow*
    {
        PluginWindow* shown = nullptr;
        if (tessel::test::pumpUntil ([&] { return (shown = findShowingPluginWindow (processor(), velora)) != nullptr; }, 5000))
            place = settledPlace ((unsigned long) shown->getPeer()->getNativeHandle());
        return place ? shown : nullptr;
    };

    // The device stops by itself, as JACK's does when its server goes; the user chooses it again.
    const auto deviceGoesAndComesBack = [&]
    {
        auto* device = dynamic_cast<FakeAudioDevice*> (holder->getDeviceManager().getCurrentAudioDevice());
        ASSERT_NE (device, nullptr);
        std::thread deviceThread ([device] { device->stopByItself ([] {}); });
        deviceThread.join();
        ASSERT_TRUE (tessel::test::pumpUntil ([&] { return ! processor().pluginGraph.hasIoNodes(); }, 5000))
            << "the instruments did not go with the device";
        EXPECT_TRUE (processor().pluginHost.getPluginWindows().isEmpty());
        ASSERT_TRUE (holder->openChosenAudioDeviceAgain());
        ASSERT_TRUE (tessel::test::pumpUntil ([&] { return instrumentsMade(); }, 20000))
            << "the bank's plug-ins were not made again";
        // The header is made anew for the instruments, which a click on the old one would miss.
        tessel::test::runPendingMessages();
    };

    editor->getMainView().getHeader().getPluginWindowButton().triggerClick();
    std::optional<WindowPlace> opened;
    auto* pluginWindow = showsSettled (opened);
    ASSERT_NE (pluginWindow, nullptr) << "the header's button showed no framed window of Velora";

    for (int round = 1; round <= 20; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));

        ASSERT_TRUE (closeAsWindowManager (*pluginWindow));
        deviceGoesAndComesBack();
        if (HasFatalFailure())
            return;
        EXPECT_EQ (findShowingPluginWindow (processor(), velora), nullptr) << "the closed window showed by itself";

        editor->getMainView().getHeader().getPluginWindowButton().triggerClick();
        std::optional<WindowPlace> reopened;
        pluginWindow = showsSettled (reopened);
        ASSERT_NE (pluginWindow, nullptr) << "the header's button showed no framed window of Velora";
        EXPECT_EQ (reopened->client, opened->client) << "the window closed came back elsewhere";

        // Now across the rebuild with the window open.
        deviceGoesAndComesBack();
        if (HasFatalFailure())
            return;
        std::optional<WindowPlace> back;
        pluginWindow = showsSettled (back);
        ASSERT_NE (pluginWindow, nullptr) << "the window left open did not come back";
        EXPECT_EQ (back->client, opened->client) << "the window left open came back elsewhere";

        if (HasFailure())
            break;
    }

    EXPECT_GT (app_test::savePng (*pluginWindow, "plugin-window-after-the-device-came-back").getSize(), 1000);
}

// Alt+F4, the window manager's close key, closes a window of the program: Audio/MIDI Settings, About or
// the current preset's plug-in window. Alt comes up where the program does not see it: at a window
// already gone when the program learns of the close, or at the main window once it has the focus
// again. The main window then plays a held key and opens the settings with Ctrl+, twenty times for each
// window. (It took Alt as held until the mouse moved: a played nothing and Ctrl+, opened nothing.)
TEST_F (EditorKeysFixture, KeysReachTheMainWindowAfterAltF4ClosedAnotherOfItsWindows)
{
    auto& w = *window;
    auto* holder = w.getPluginHolder();
    auto& commands = w.getCommandManager();

    const auto settingsShown = [&] (bool shown)
    {
        return tessel::test::pumpUntil ([&] { return (holder->getAudioSettingsDialog() != nullptr) == shown; }, 5000);
    };

    struct Case
    {
        const char* what;
        std::function<juce::Component*()> open;
    };

    const Case cases[] = {
        { "Audio/MIDI Settings",
          [&]() -> juce::Component*
          {
              commands.invokeDirectly (StandaloneFilterWindow::openSettings, false);
              return settingsShown (true) ? holder->getAudioSettingsDialog() : nullptr;
          } },
        { "About",
          [&]() -> juce::Component*
          {
              w.handleMenuResult (StandaloneFilterWindow::about);
              return tessel::test::pumpUntil ([&] { return w.getAboutDialog() != nullptr; }, 5000) ? w.getAboutDialog() : nullptr;
          } },
        { "Velora's window", [&]() -> juce::Component* { return showPluginWindow ("Velora"); } },
    };

    const auto isFocused = [] (juce::Component& topLevel)
    {
        return tessel::test::pumpUntil ([&] { return topLevel.getPeer() != nullptr && topLevel.getPeer()->isFocused(); }, 5000);
    };

    // The pointer stays off the program's windows: the state of the keys that its crossing events
    // carry would tell the main window of Alt.
    ASSERT_TRUE (app_test::movePointer (screenArea().getBottomRight() - juce::Point<int> (2, 2)));

    const auto closeTwentyTimes = [&] (const Case& c)
    {
        for (int round = 1; round <= 20; ++round)
        {
            SCOPED_TRACE (std::string (c.what) + ", round " + std::to_string (round));
            juce::Component::SafePointer<juce::Component> shown (c.open());
            ASSERT_NE (shown, nullptr) << "the window did not open";
            // The window manager gives a window shown by a click made in code (no user time) the focus
            // or not as its rule against focus stealing weighs it, which on a loaded machine it
            // sometimes does not: the window is then given the focus as a click on it gives it.
            ASSERT_TRUE (isFocused (*shown) || focusThroughX (*shown)) << "the window opened without the focus";

            // Alt comes up while the window manager holds the keyboard for its close key (before F4
            // does), as soon as the window has gone, or once the main window has the focus again.
            const auto altUp = (round - 1) % 3;
            ASSERT_TRUE (app_test::pressKey ("Alt_L", true));
            ASSERT_TRUE (app_test::pressKey ("F4", true));

            if (altUp == 0)
                ASSERT_TRUE (app_test::pressKey ("Alt_L", false));

            ASSERT_TRUE (app_test::pressKey ("F4", false));

            ASSERT_TRUE (tessel::test::pumpUntil ([&] { return shown == nullptr || ! shown->isShowing(); }, 5000))
                << "Alt+F4 did not close the window";
            if (altUp == 1)
                ASSERT_TRUE (app_test::pressKey ("Alt_L", false));
            ASSERT_TRUE (isFocused (w)) << "the main window did not take the focus back";

            if (altUp == 2)
                ASSERT_TRUE (app_test::pressKey ("Alt_L", false));

            ASSERT_TRUE (playsANote()) << "a held plays no note";

            ASSERT_TRUE (app_test::pressKey ("Control_L", true));
            ASSERT_TRUE (type ("comma"));
            ASSERT_TRUE (app_test::pressKey ("Control_L", false));
            ASSERT_TRUE (settingsShown (true)) << "Ctrl+, did not open the settings";
            commands.invokeDirectly (StandaloneFilterWindow::openSettings, false);
            ASSERT_TRUE (settingsShown (false));
            ASSERT_TRUE (isFocused (w));
        }
    };

    for (const auto& c : cases)
        closeTwentyTimes (c);
}

/** The main window and a plug-in window placed apart, their title bars clear of each other (the plug-in
    window at the left, the main window at the right), with a point on each title bar off the window icon
    at its left and the buttons at its right. */
struct WindowsApart
{
    unsigned long pluginXWindow = 0, mainXWindow = 0;
    juce::Point<int> mainTitleBar, pluginTitleBar;

    /** Neither window covers the other's title bar point. */
    bool titleBarsClear() const
    {
        return ! app_test::framedAreaOf (pluginXWindow).first.contains (mainTitleBar)
               && ! app_test::framedAreaOf (mainXWindow).first.contains (pluginTitleBar);
    }
};

WindowsApart placeApart (juce::Component& main, juce::Component& plugin, juce::Rectangle<int> screen)
{
    plugin.setTopLeftPosition (20, 60);
    main.setTopLeftPosition (screen.getRight() - main.getWidth() - 20, 100);
    tessel::test::pumpMessages (300);

    const auto titleBarPoint = [] (juce::Component& topLevel, int x)
    {
        const auto xWindow = xWindowOf (topLevel);
        const auto frame = app_test::framedAreaOf (xWindow).first;
        const auto client = app_test::viewableClientPositionOf (xWindow).value_or (frame.getPosition());
        return juce::Point<int> (client.x + x, (frame.getY() + client.y) / 2);
    };

    return { xWindowOf (plugin), xWindowOf (main), titleBarPoint (main, main.getWidth() - 250), titleBarPoint (plugin, 100) };
}

// Ctrl+, typed in a plug-in window that a click on its title bar gave the focus opens Audio/MIDI Settings,
// a dialog of that window, twenty times: the main window clicked on its title bar before each (the focus
// moves there and back), the settings closed with Escape. (The plug-in window passed only the keys of the
// computer keyboard on to the main window: Ctrl+, opened nothing, while a played.)
TEST_F (EditorKeysFixture, CtrlCommaInAPluginWindowOpensTheSettingsAsItsDialog)
{
    auto& w = *window;
    auto* holder = w.getPluginHolder();
    const juce::Component::SafePointer<PluginWindow> pluginWindow (showPluginWindow ("Velora"));
    ASSERT_NE (pluginWindow, nullptr) << "the header's button showed no framed window of Velora";

    const auto apart = placeApart (w, *pluginWindow, screenArea());
    ASSERT_TRUE (apart.titleBarsClear()) << app_test::describeStacking();
    const auto pluginXWindow = apart.pluginXWindow;
    const auto mainTitleBar = apart.mainTitleBar, pluginTitleBar = apart.pluginTitleBar;

    const auto hasTheFocus = [] (juce::Component& topLevel)
    {
        return tessel::test::pumpUntil ([&] { return topLevel.getPeer()->isFocused() && topLevel.hasKeyboardFocus (true); }, 5000);
    };

    for (int round = 1; round <= 20; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        ASSERT_NE (pluginWindow, nullptr);

        ASSERT_TRUE (clickAfterRest (mainTitleBar));
        ASSERT_TRUE (hasTheFocus (w)) << "a click on its title bar gave the main window no focus\n" << app_test::describeStacking();
        ASSERT_TRUE (clickAfterRest (pluginTitleBar));
        ASSERT_TRUE (hasTheFocus (*pluginWindow)) << "a click on its title bar gave Velora's window no focus\n" << app_test::describeStacking();

        ASSERT_TRUE (app_test::pressKey ("Control_L", true));
        ASSERT_TRUE (type ("comma"));
        ASSERT_TRUE (app_test::pressKey ("Control_L", false));

        const juce::Component::SafePointer<juce::Component> opened (
            openFramed ([&]() -> juce::Component* { return holder->getAudioSettingsDialog(); }));
        ASSERT_NE (opened, nullptr) << "Ctrl+, in Velora's window opened no settings";
        EXPECT_EQ (app_test::transientForOf (xWindowOf (*opened)), pluginXWindow)
            << "the settings are not a dialog of Velora's window\n" << app_test::describeStacking();

        ASSERT_TRUE (type ("Escape"));
        ASSERT_TRUE (tessel::test::pumpUntil ([&] { return holder->getAudioSettingsDialog() == nullptr; }, 5000))
            << "Escape did not close the settings";

        if (HasFailure())
            break;
    }
}

// Audio/MIDI Settings opened with Ctrl+, from Velora's window are a dialog of that window, and while
// they are open they block every window of the program; as a modal dialog they stay above each window
// they block. Twenty rounds, the pointer resting before each click: a click in the main window's header,
// one on Velora's title bar and Ctrl+, there, then a click on the main window's title bar and one on
// Velora's (in turn the one first or the other); after each click the settings lie above both windows
// and hold the focus, and Escape, typed last, closes them. (A click on the main window's title bar
// brought it over the settings, and the main window, blocked, took the focus back into the control that
// had it: the settings stayed hidden while every key typed went to them unseen.)
TEST_F (EditorKeysFixture, SettingsOpenedFromAPluginWindowStayAboveEveryWindowTheyBlock)
{
    auto& w = *window;
    auto* holder = w.getPluginHolder();
    const juce::Component::SafePointer<PluginWindow> pluginWindow (showPluginWindow ("Velora"));
    ASSERT_NE (pluginWindow, nullptr) << "the header's button showed no framed window of Velora";

    const auto apart = placeApart (w, *pluginWindow, screenArea());
    ASSERT_TRUE (apart.titleBarsClear()) << app_test::describeStacking();
    const auto pluginXWindow = apart.pluginXWindow, mainXWindow = apart.mainXWindow;
    const auto mainTitleBar = apart.mainTitleBar, pluginTitleBar = apart.pluginTitleBar;

    // A click on a title bar where a person sees it: the settings, lying over the point, are dragged
    // down out of the way first.
    const auto clickTitleBar = [] (juce::Point<int> point, juce::Component& dialog)
    {
        const auto covers = [&] { return app_test::framedAreaOf (xWindowOf (dialog)).first.contains (point); };

        if (covers())
        {
            dialog.setTopLeftPosition (dialog.getX(), point.y + 80);

            if (! tessel::test::pumpUntil ([&] { return ! covers(); }, 5000))
                return false;
        }

        return clickAfterRest (point);
    };

    // A spot of the main window's header where no control lies: a click there puts the keyboard focus
    // inside the main window (the framework hands it to a control of the header).
    auto& header = mainEditor->getMainView().getHeader();
    std::optional<juce::Point<int>> headerSpot;
    for (int x = header.getWidth() - 10; x > 0 && ! headerSpot; x -= 10)
        if (header.getComponentAt (x, header.getHeight() / 2) == &header)
            headerSpot = juce::Point<int> (x, header.getHeight() / 2);
    ASSERT_TRUE (headerSpot.has_value()) << "the header has no spot without a control";
    const auto headerBackground = header.localPointToGlobal (*headerSpot);

    const std::pair<const char*, juce::Point<int>> titleBars[] = { { "the main window's title bar", mainTitleBar },
                                                                   { "Velora's title bar", pluginTitleBar } };

    for (int round = 1; round <= 20; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        ASSERT_NE (pluginWindow, nullptr);

        // A control of the main window had the keys last before Velora's window took them, as when the
        // user clicked in the main window, then on Velora's title bar.
        ASSERT_TRUE (clickAfterRest (headerBackground));
        ASSERT_TRUE (tessel::test::pumpUntil ([&] { return w.getPeer()->isFocused() && w.hasKeyboardFocus (true) && ! w.hasKeyboardFocus (false); }, 5000))
            << "a click in its header left no control of the main window the focus\n" << app_test::describeStacking();
        ASSERT_TRUE (clickAfterRest (pluginTitleBar));
        ASSERT_TRUE (tessel::test::pumpUntil ([&] { return pluginWindow->getPeer()->isFocused() && pluginWindow->hasKeyboardFocus (true); }, 5000))
            << "a click on its title bar gave Velora's window no focus\n" << app_test::describeStacking();

        ASSERT_TRUE (app_test::pressKey ("Control_L", true));
        ASSERT_TRUE (type ("comma"));
        ASSERT_TRUE (app_test::pressKey ("Control_L", false));

        const juce::Component::SafePointer<juce::Component> opened (
            openFramed ([&]() -> juce::Component* { return holder->getAudioSettingsDialog(); }));
        ASSERT_NE (opened, nullptr) << "Ctrl+, in Velora's window opened no settings";
        const auto settingsXWindow = xWindowOf (*opened);
        EXPECT_EQ (app_test::transientForOf (settingsXWindow), pluginXWindow)
            << "the settings are not a dialog of Velora's window\n" << app_test::describeStacking();

        const auto settingsOnTopWithTheKeys = [&]
        {
            return opened != nullptr && app_test::isStackedAbove (settingsXWindow, mainXWindow)
                   && app_test::isStackedAbove (settingsXWindow, pluginXWindow) && opened->getPeer()->isFocused()
                   && opened->hasKeyboardFocus (true);
        };

        for (int click = 0; click < 2; ++click)
        {
            const auto& [what, point] = titleBars[(size_t) (round + click) % 2];
            SCOPED_TRACE (std::string ("a click on ") + what);
            ASSERT_TRUE (clickTitleBar (point, *opened));
            EXPECT_TRUE (tessel::test::pumpUntil (settingsOnTopWithTheKeys, 3000))
                << "the settings are not above every window they block, with the focus\n" << app_test::describeStacking();
            EXPECT_FALSE (tessel::test::pumpUntil ([&] { return ! settingsOnTopWithTheKeys(); }, 300))
                << "a moment later, the settings are not above every window they block, with the focus\n"
                << app_test::describeStacking();
        }

        ASSERT_TRUE (type ("Escape"));
        ASSERT_TRUE (tessel::test::pumpUntil ([&] { return holder->getAudioSettingsDialog() == nullptr; }, 5000))
            << "Escape did not close the settings";

        if (HasFailure())
            break;
    }
}

// Escape, typed as a person does, closes About as it closes Audio/MIDI Settings: each opened by clicks on
// the menu bar's Menu and on its row, the pointer resting before each click, ten times each in turn.
// (About ignored Escape.)
TEST_F (FramedWindowFixture, EscapeClosesTheDialogsOpenedFromTheMenu)
{
    auto& w = *window;
    auto* holder = w.getPluginHolder();

    struct Case
    {
        const char* row; // the menu's row, as its text begins
        std::function<juce::Component*()> dialog;
    };

    const Case cases[] = {
        { "About Tessel", [&]() -> juce::Component* { return w.getAboutDialog(); } },
        { "Audio/MIDI Settings", [&]() -> juce::Component* { return holder->getAudioSettingsDialog(); } },
    };

    for (int round = 1; round <= 20; ++round)
    {
        const auto& c = cases[(size_t) round % 2];
        SCOPED_TRACE (std::string (c.row) + ", round " + std::to_string (round));

        auto* bar = w.getMenuBarComponent();
        ASSERT_NE (bar, nullptr);
        ASSERT_TRUE (clickAfterRest (bar->localPointToGlobal (juce::Point<int> (15, bar->getHeight() / 2))));
        ASSERT_TRUE (tessel::test::pumpUntil ([] { return tessel::test::ComponentSnapshot::findOpenPopupMenu() != nullptr; }, 3000))
            << "a click on Menu opened no menu";
        auto* row = findMenuRow ([&] (const juce::String& text) { return text.startsWith (c.row); });
        ASSERT_NE (row, nullptr) << "the menu has no such row";
        ASSERT_TRUE (clickAfterRest (row->getScreenBounds().getCentre()));

        const juce::Component::SafePointer<juce::Component> dialog (openFramed (c.dialog));
        ASSERT_NE (dialog, nullptr) << "the row clicked opened no dialog";
        ASSERT_TRUE (tessel::test::pumpUntil ([&] { return dialog->getPeer()->isFocused() && dialog->hasKeyboardFocus (true); }, 5000))
            << "the dialog opened without the focus\n" << app_test::describeStacking();

        ASSERT_TRUE (app_test::pressKey ("Escape", true) && app_test::pressKey ("Escape", false));
        ASSERT_TRUE (tessel::test::pumpUntil ([&] { return dialog == nullptr || ! dialog->isShowing(); }, 5000))
            << "Escape did not close the dialog";
        tessel::test::runPendingMessages();

        if (HasFailure())
            break;
    }
}

// The focus goes from the main window to the plug-in window and back before the program reads either
// move (the window manager's focus of a window just shown, then a click on the main window), and in
// between the program moved its keyboard focus into the plug-in window, which the X server then said
// held the focus. The main window takes the keys back as it has the focus again: a key typed in it
// reaches it, twenty times. (The main window, taken for focused all along, ignored both its loss and
// its gaining of the focus, and the keys typed in it went to the plug-in window.)
TEST_F (EditorKeysFixture, TheMainWindowTakesTheKeysBackWhenItHasTheFocusAgainBeforeTheProgramSawItGo)
{
    auto& w = *window;
    auto* shown = showPluginWindow ("Velora");
    ASSERT_NE (shown, nullptr);
    const juce::Component::SafePointer<juce::Component> pluginWindow (shown);

    struct KeysSeen final : juce::KeyListener
    {
        bool keyPressed (const juce::KeyPress&, juce::Component*) override
        {
            ++count;
            return false;
        }

        int count = 0;
    } seen;

    w.addKeyListener (&seen);

    for (int round = 1; round <= 20; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        ASSERT_NE (pluginWindow, nullptr);
        ASSERT_TRUE (focusThroughX (w));

        // None of these moves is read by the program until the end. (The window manager may still be
        // moving the focus itself, the plug-in window being new: the move is made again until the
        // program's keyboard focus is in the plug-in window.)
        for (int attempt = 0; attempt < 50 && ! pluginWindow->hasKeyboardFocus (true); ++attempt)
        {
            ASSERT_TRUE (app_test::setInputFocus (xWindowOf (*pluginWindow)));
            pluginWindow->grabKeyboardFocus();
            juce::Thread::sleep (attempt == 0 ? 0 : 20);
        }

        ASSERT_TRUE (pluginWindow->hasKeyboardFocus (true)) << "the program did not move its focus\n" << app_test::describeStacking();
        ASSERT_TRUE (app_test::setInputFocus (xWindowOf (w)));

        EXPECT_TRUE (tessel::test::pumpUntil ([&] { return w.hasKeyboardFocus (true); }, 5000))
            << "the main window has the focus, the program's keyboard focus stays in the plug-in window";
        const auto before = seen.count;
        ASSERT_TRUE (type ("b"));
        EXPECT_TRUE (tessel::test::pumpUntil ([&] { return seen.count > before; }, 5000)) << "b did not reach the main window";

        if (HasFailure())
            break;
    }

    w.removeKeyListener (&seen);
}

// "Always on top" switched on and off twenty times leaves the main window where it is: where X shows
// it, where the window takes itself to be and where it stores itself as it closes; the window manager
// keeps it above the others while it is on. (Each switch moved it down and right by the size of its
// frame's top and left edges.)
TEST_F (WindowManagerFixture, AlwaysOnTopSwitchedTwentyTimesLeavesTheMainWindowWhereItIs)
{
    settings->setValue (ID::windowX.toString(), 386);
    settings->setValue (ID::windowY.toString(), 173);
    auto& w = openWindow();
    const auto xWindow = [&] { return (unsigned long) w.getPeer()->getNativeHandle(); };
    const auto start = settledPlace (xWindow());
    ASSERT_TRUE (start.has_value()) << "the window manager did not frame the main window, or it did not stay put\n"
                                    << settlingSeen() << "\n" << app_test::describeStacking();
    EXPECT_EQ (w.getPosition(), start->client) << w.getPosition().toString() << ", " << start->client.toString();

    for (int toggle = 1; toggle <= 20; ++toggle)
    {
        SCOPED_TRACE ("switch " + std::to_string (toggle));
        const auto onTop = toggle % 2 == 1;
        w.handleMenuResult (StandaloneFilterWindow::alwaysOnTop);
        ASSERT_EQ (w.isAlwaysOnTop(), onTop);

        const auto place = settledPlace (xWindow());
        ASSERT_TRUE (place.has_value()) << "the main window is not framed, or it did not stay put\n" << settlingSeen();
        EXPECT_EQ (place->client, start->client)
            << "X shows the window at " << place->client.toString() << ", not " << start->client.toString();
        EXPECT_EQ (place->framed, start->framed) << place->framed.toString() << ", " << start->framed.toString();
        EXPECT_EQ (w.getPosition(), start->client)
            << "the window takes itself to be at " << w.getPosition().toString() << ", not " << start->client.toString();
        EXPECT_TRUE (tessel::test::pumpUntil ([&] { return app_test::hasWindowState (xWindow(), "_NET_WM_STATE_ABOVE") == onTop; },
                                              5000))
            << "the window manager does not keep the window above the others while it is on top";

        if (HasFailure())
            break;
    }

    window = nullptr;
    EXPECT_EQ (settings->getIntValue (ID::windowX.toString()), start->client.x);
    EXPECT_EQ (settings->getIntValue (ID::windowY.toString()), start->client.y);
}

// Ctrl+Q and the menu's last item hand the quit to the application object, the same road as the
// desktop's quit request (which saves the processor state and closes open dialogs first).
TEST_F (WindowFixture, CtrlQAndTheQuitItemQuitTheWayTheDesktopDoes)
{
    struct RecordingApplication final : juce::JUCEApplication
    {
        const juce::String getApplicationName() override { return "Tessel"; }
        const juce::String getApplicationVersion() override { return "0"; }
        void initialise (const juce::String&) override {}
        void shutdown() override {}
        void systemRequestedQuit() override { ++quitRequests; }
        int quitRequests = 0;
    };

    auto& w = openWindow();
    auto& manager = w.getCommandManager();
    RecordingApplication application;

    const juce::KeyPress ctrlQ ('q', juce::ModifierKeys::commandModifier, 0);
    EXPECT_TRUE (manager.getKeyMappings()->containsMapping (juce::StandardApplicationCommandIDs::quit, ctrlQ));

    const auto menu = w.getMenuForIndex (0, "Menu");
    const juce::PopupMenu::Item* last = nullptr;
    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
        last = &items.getItem();
    ASSERT_NE (last, nullptr);
    EXPECT_EQ (last->text, "Quit");
    EXPECT_EQ (last->commandManager, &manager) << "the item shows the command's key";
    EXPECT_EQ (last->itemID, juce::StandardApplicationCommandIDs::quit);

    EXPECT_TRUE (manager.getKeyMappings()->keyPressed (ctrlQ, &w));
    EXPECT_EQ (application.quitRequests, 1);
    EXPECT_TRUE (manager.invokeDirectly (juce::StandardApplicationCommandIDs::quit, false));
    EXPECT_EQ (application.quitRequests, 2);

    // While a key is being learned, Ctrl+Q is the key being learned, not a way out.
    auto mapping = juce::ValueTree (ID::MAPPING);
    processor().getPresetBank().getChild (0).appendChild (mapping, nullptr);
    mapping.setProperty (ID::key_learn, true, nullptr);
    EXPECT_FALSE (manager.getKeyMappings()->keyPressed (ctrlQ, &w));
    EXPECT_EQ (application.quitRequests, 2);
}

TEST_F (WindowFixture, SettingsCommandOpensAndClosesTheDialog)
{
    auto& w = openWindow();
    auto* holder = w.getPluginHolder();

    w.getCommandManager().invokeDirectly (StandaloneFilterWindow::openSettings, false);
    ASSERT_TRUE (tessel::test::pumpUntil ([&] { return holder->getAudioSettingsDialog() != nullptr; }, 2000));
    auto* dialog = holder->getAudioSettingsDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Audio/MIDI Settings");
    tessel::test::runPendingMessages();

    auto* viewport = dynamic_cast<juce::Viewport*> (dialog->getContentComponent());
    ASSERT_NE (viewport, nullptr);
    auto* settingsContent = dynamic_cast<StandalonePluginHolder::SettingsComponent*> (viewport->getViewedComponent());
    ASSERT_NE (settingsContent, nullptr);
    EXPECT_EQ (settingsContent->getWidth(), 500);
    EXPECT_TRUE (settingsContent->getMuteToggle().isVisible());
    EXPECT_TRUE (settingsContent->getAnalyticsToggle().isVisible());

    ASSERT_EQ (holder->getDeviceManager().getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (settingsContent->getDeviceProblemLabel().isVisible());
    EXPECT_TRUE (settingsContent->getDeviceProblemLabel().getText().startsWith ("No audio device"));

    // Clicking the mute toggle changes the holder's mute value.
    settingsContent->getMuteToggle().triggerClick();
    tessel::test::runPendingMessages();
    EXPECT_FALSE (static_cast<bool> (holder->getMuteInputValue().getValue()));

    EXPECT_GT (app_test::savePng (*dialog, "app-audio-midi-settings").getSize(), 1000);

    w.getCommandManager().invokeDirectly (StandaloneFilterWindow::openSettings, false);
    EXPECT_TRUE (tessel::test::pumpUntil ([&] { return holder->getAudioSettingsDialog() == nullptr; }, 2000));
}

TEST_F (WindowFixture, AnalyticsToggleWritesTheStateTree)
{
    auto& w = openWindow();
    juce::ValueTree state ("TESSEL");
    StandalonePluginHolder::SettingsComponent component (*w.getPluginHolder(), state);

    EXPECT_FALSE (component.getAnalyticsToggle().getToggleState());
    EXPECT_FALSE (state.hasProperty (ID::analytics_enabled)) << "not asked yet stays absent";

    component.getAnalyticsToggle().triggerClick();
    tessel::test::runPendingMessages();
    EXPECT_TRUE (static_cast<bool> (state[ID::analytics_enabled]));

    component.getAnalyticsToggle().triggerClick();
    tessel::test::runPendingMessages();
    EXPECT_TRUE (state.hasProperty (ID::analytics_enabled));
    EXPECT_FALSE (static_cast<bool> (state[ID::analytics_enabled]));
}

TEST_F (WindowFixture, AboutContentShowsVersionDriverAndRings)
{
    struct Case
    {
        const char* description;
        bool driverVersion;
        int rings;
        int expectedHeight;
    };

    const Case cases[] = {
        { "no ring, no driver version", false, 0, 165 },
        { "one ring", false, 1, 230 },
        { "two rings and the driver version", true, 2, 315 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        juce::ValueTree root (ID::TESSEL);
        juce::ValueTree devices (ID::DEVICES);
        root.appendChild (devices, nullptr);

        if (c.driverVersion)
            root.setProperty (ID::virtual_midi_driver_version, "2.1.0", nullptr);

        for (int i = 0; i < 2; ++i)
        {
            if (i < c.rings)
            {
                juce::ValueTree ring (ID::ZERRA);
                ring.setProperty (ID::name, i == 0 ? "Zerra A" : "Zerra B", nullptr);
                ring.setProperty (ID::firmware_version, "v1.7.2", nullptr);
                if (i == 0)
                    ring.setProperty (ID::serial_number, "ZR-000123", nullptr);
                devices.appendChild (ring, nullptr);
            }
            else
            {
                devices.appendChild (juce::ValueTree (ID::EMPTY_SLOT), nullptr);
            }
        }

        AboutWindow about (root);
        EXPECT_EQ (about.getWidth(), 300);
        EXPECT_EQ (about.getHeight(), c.expectedHeight);
        EXPECT_EQ (about.getNumberOfRingRows(), c.rings);
        EXPECT_EQ (about.getEmblemBounds(), juce::Rectangle<int> (125, 20, 50, 50));

        if (c.rings == 2 && c.driverVersion)
        {
            EXPECT_GT (app_test::savePng (about, "app-about-content").getSize(), 500);
        }
    }
}

TEST_F (WindowFixture, AboutDialogIsOpenedOnceAndSnapshotted)
{
    auto& w = openWindow();

    juce::ValueTree root (ID::TESSEL);
    root.appendChild (juce::ValueTree (ID::DEVICES), nullptr);
    auto* dialog = AboutWindow::launch (root, &w);
    ASSERT_NE (dialog, nullptr);
    tessel::test::runPendingMessages();

    EXPECT_EQ (dialog->getName(), "About");
    EXPECT_NE (dynamic_cast<AboutWindow*> (dialog->getContentComponent()), nullptr);
    EXPECT_GT (app_test::savePng (*dialog, "app-about").getSize(), 500);
    delete dialog;
}

TEST_F (WindowFixture, PluginListWindowSizesAndSnapshot)
{
    auto& w = openWindow();
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::KnownPluginList known;

    juce::PropertiesFile::Options options;
    juce::PropertiesFile scannerSettings (folder.getChildFile ("Tessel"), options);

    StandaloneFilterWindow::PluginListWindow list (w, formats, known, &scannerSettings);
    tessel::test::runPendingMessages();

    EXPECT_EQ (list.getName(), "Available Plugins");
    EXPECT_EQ (list.getPosition(), juce::Point<int> (60, 60));
    EXPECT_GE (list.getWidth(), 300);
    EXPECT_GE (list.getHeight(), 400);
    EXPECT_GT (app_test::savePng (list, "app-plugin-list").getSize(), 1000);
}

TEST_F (WindowFixture, CommandsActOnTheProcessor)
{
    auto& w = openWindow();
    ASSERT_NE (w.getTesselProcessor(), nullptr);
    auto& manager = w.getCommandManager();
    auto bank = processor().getPresetBank();
    const auto idOf = [&] (int index) { return bank.getChild (index)[ID::id].toString(); };
    const auto selected = [&] { return processor().getPresetBank()[ID::selected_id].toString(); };

    if (bank.getNumChildren() < 3)
        GTEST_SKIP() << "the default bank has fewer than three presets";

    // Digit 3 selects the third preset, the arrows step from there.
    manager.getKeyMappings()->keyPressed (juce::KeyPress ('3'), &w);
    EXPECT_TRUE (tessel::test::pumpUntil ([&] { return selected() == idOf (2); }, 2000));
    manager.getKeyMappings()->keyPressed (juce::KeyPress (juce::KeyPress::upKey), &w);
    EXPECT_TRUE (tessel::test::pumpUntil ([&] { return selected() == idOf (1); }, 2000));
    manager.getKeyMappings()->keyPressed (juce::KeyPress (juce::KeyPress::downKey), &w);
    EXPECT_TRUE (tessel::test::pumpUntil ([&] { return selected() == idOf (2); }, 2000));

    // The Bluetooth command opens the picker overlay through the tree.
    manager.invokeDirectly (StandaloneFilterWindow::connectBluetoothDevice, false);
    EXPECT_TRUE (static_cast<bool> (processor().state[ID::bluetooth_overlay_visible]));

    // Undo and redo reach the processor's undo manager.
    processor().getUndoManager().beginNewTransaction();
    bank.setProperty (ID::name, "Renamed", &processor().getUndoManager());
    manager.invokeDirectly (StandaloneFilterWindow::undo, false);
    EXPECT_NE (bank[ID::name].toString(), "Renamed");
    manager.invokeDirectly (StandaloneFilterWindow::redo, false);
    EXPECT_EQ (bank[ID::name].toString(), "Renamed");

    // Save writes to the last saved file without asking.
    const auto bankFile = folder.getChildFile ("saved-bank.xml");
    processor().getProperties().setValue ("lastSaveFile", bankFile.getFullPathName());
    manager.invokeDirectly (StandaloneFilterWindow::save, false);
    EXPECT_TRUE (bankFile.existsAsFile());
    EXPECT_TRUE (bankFile.loadFileAsString().contains ("Renamed"));
}

// Ctrl+Z in the main window brought back a preset deleted at the end of a long bank and made it the
// current one (the header showed "38. B038"), while the list went to its top and stayed there (rows 1
// to 20), in a bank of 40 presets as in one of 500. The list went there whenever its own update came
// before the tree view's layout of the rows, which followed where objects lay in memory. As a person
// does it, through X: the list scrolled to its end with the wheel, the last twenty presets deleted with
// their buttons one after another, and Ctrl+Z typed into the window twenty times.
TEST_F (WindowFixture, CtrlZAfterDeletingAtTheEndOfALongBankShowsEachPresetBroughtBack)
{
    // An adapter that is on, whatever the machine has: no alert about Bluetooth takes the focus.
    const tessel::test::ScopedEnvironmentVariable simulatedAdapter ("TESSEL_SIMULATED_RINGS", "0");
    auto& w = openWindow();
    processor().state.setProperty (ID::analytics_enabled, false, nullptr); // the question answered
    auto* editor = dynamic_cast<TesselEditor*> (w.getMainContent()->getEditor());
    ASSERT_NE (editor, nullptr);

    for (const auto presets : { 40, 500 })
    {
        SCOPED_TRACE (juce::String (presets) + " presets");
        const auto name = [] (int index) { return "B" + juce::String (index + 1).paddedLeft ('0', 3); };

        // The bank of presets without instruments, "B001" and on, the first selected.
        auto bank = processor().getPresetBank();
        bank.removeAllChildren (nullptr);

        for (int i = 0; i < presets; ++i)
        {
            juce::ValueTree preset (ID::PRESET);
            preset.setProperty (ID::id, juce::Uuid().toString().removeCharacters ("-"), nullptr);
            preset.setProperty (ID::custom_preset_name, name (i), nullptr);
            bank.appendChild (preset, nullptr);
        }

        bank.setProperty (ID::selected_id, bank.getChild (0)[ID::id], nullptr);
        tessel::test::runPendingMessages();
        processor().getUndoManager().clearUndoHistory();

        auto& main = editor->getMainView();
        auto& tree = main.getSidebar().getPresetTree();
        auto* viewport = tree.getTreeView().getViewport();
        ASSERT_EQ (bank.getNumChildren(), presets);
        ASSERT_EQ (main.getSidebar().getShownBank(), bank);
        const auto order = [&]
        {
            juce::StringArray ids;
            for (const auto& preset : bank)
                ids.add (preset[ID::id].toString());
            return ids;
        }();

        const auto rowOf = [&] (int index) { return tree.getItemFor (bank.getChild (index)); };
        const auto atEnd = [&]
        { return viewport->getViewPositionY() == bank.getNumChildren() * 25 - viewport->getViewHeight(); };
        const auto inView = [&] (int index)
        {
            auto* item = rowOf (index);
            const auto area = item != nullptr ? item->getItemPosition (true) : juce::Rectangle<int>();
            return item != nullptr && area.getY() >= 0 && area.getBottom() <= viewport->getViewHeight();
        };

        // Scrolled to the end with the wheel over the list; the first preset stays selected, out of view.
        ASSERT_TRUE (app_test::movePointer (tree.localPointToGlobal (juce::Point<int> { 60, 100 })));

        for (int i = 0; i < 200 && ! atEnd(); ++i)
        {
            ASSERT_TRUE (app_test::turnWheel (10, true));
            tessel::test::pumpMessages (20);
        }

        ASSERT_TRUE (tessel::test::pumpUntil (atEnd, 3000));
        ASSERT_FALSE (inView (0));

        // The last twenty presets deleted with their buttons, each shown under the pointer, one step each
        // (as the processor ends a step every half second).
        for (int i = 0; i < 20; ++i)
        {
            const auto last = bank.getNumChildren() - 1;
            SCOPED_TRACE ("delete of " + name (last));
            auto* content = rowOf (last) != nullptr ? rowOf (last)->getRow() : nullptr;
            ASSERT_NE (content, nullptr);
            auto& button = content->deleteButton;
            const auto centre = button.localPointToGlobal (button.getLocalBounds().getCentre());
            ASSERT_TRUE (app_test::movePointer (centre));
            ASSERT_TRUE (tessel::test::pumpUntil ([&] { return button.isVisible(); }, 3000));
            tessel::test::pumpMessages (50);
            processor().getUndoManager().beginNewTransaction();
            ASSERT_TRUE (app_test::clickOnScreen (centre));
            ASSERT_TRUE (tessel::test::pumpUntil ([&] { return bank.getNumChildren() == last; }, 3000));
            tessel::test::pumpMessages (50);
            ASSERT_TRUE (atEnd()) << "at " << viewport->getViewPositionY();
        }

        // Ctrl+Z, twenty times: each brings back the preset deleted last, at the end, as the current one;
        // the header names it and the list shows its row.
        ASSERT_TRUE (app_test::focusWindowAsWindowManager ((unsigned long) w.getPeer()->getNativeHandle()));
        ASSERT_TRUE (tessel::test::pumpUntil ([&] { return w.hasKeyboardFocus (true); }, 5000));

        for (int i = 0; i < 20; ++i)
        {
            const auto restored = bank.getNumChildren();
            SCOPED_TRACE ("Ctrl+Z " + juce::String (i + 1) + ", bringing back " + name (restored));
            ASSERT_TRUE (app_test::pressKey ("Control_L", true) && app_test::pressKey ("z", true)
                         && app_test::pressKey ("z", false) && app_test::pressKey ("Control_L", false));
            ASSERT_TRUE (tessel::test::pumpUntil ([&] { return bank.getNumChildren() == restored + 1; }, 5000));
            tessel::test::runPendingMessages();

            EXPECT_EQ (bank.getChild (restored)[ID::id].toString(), order[restored]);
            EXPECT_EQ (processor().getCurrentPreset(), bank.getChild (restored));
            auto& header = editor->getMainView().getHeader();
            EXPECT_EQ (header.getNumberText() + header.getNameLabel().getText(), juce::String (restored + 1) + ". " + name (restored));
            EXPECT_TRUE (inView (restored)) << "the list at " << viewport->getViewPositionY();
            EXPECT_TRUE (atEnd());
        }

        EXPECT_EQ (bank.getNumChildren(), presets);
        app_test::savePng (w, "app-ctrl-z-after-deletes-at-the-end-of-" + juce::String (presets) + "-presets");
    }
}

TEST_F (WindowFixture, AboutAndPluginListOpenOnceFromTheMenu)
{
    auto& w = openWindow();

    w.handleMenuResult (StandaloneFilterWindow::about);
    ASSERT_TRUE (tessel::test::pumpUntil ([&] { return w.getAboutDialog() != nullptr; }, 2000));
    auto* about = w.getAboutDialog();
    w.handleMenuResult (StandaloneFilterWindow::about);
    tessel::test::runPendingMessages();
    EXPECT_EQ (w.getAboutDialog(), about) << "brought to the front, not opened twice";
    EXPECT_EQ (topLevelWindows (false).size(), 2) << topLevelWindows (false).joinIntoString (", ");

    w.handleMenuResult (StandaloneFilterWindow::scanForPlugins);
    auto* list = w.getPluginListWindow();
    ASSERT_NE (list, nullptr);
    w.handleMenuResult (StandaloneFilterWindow::scanForPlugins);
    EXPECT_EQ (w.getPluginListWindow(), list);
    tessel::test::runPendingMessages();
    EXPECT_GT (app_test::savePng (*list, "app-plugin-list-from-menu").getSize(), 1000);

    list->closeButtonPressed();
    EXPECT_TRUE (tessel::test::pumpUntil ([&] { return w.getPluginListWindow() == nullptr; }, 2000));
}

// A quit with the plug-in list and About still open: the main window takes them along before the
// processor they show goes, the twentieth time as the first. (The plug-in list went after the
// processor and stopped listening to its list of known plug-ins, already freed.)
TEST_F (WindowFixture, AWindowClosedWithThePluginListAndAboutOpenTakesThemAlong)
{
    for (int round = 1; round <= 20; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        auto& w = openWindow();
        w.handleMenuResult (StandaloneFilterWindow::about);
        w.handleMenuResult (StandaloneFilterWindow::scanForPlugins);
        ASSERT_TRUE (tessel::test::pumpUntil ([&] { return w.getAboutDialog() != nullptr; }, 2000));
        juce::Component::SafePointer<juce::Component> about (w.getAboutDialog());
        juce::Component::SafePointer<juce::Component> list (w.getPluginListWindow());
        ASSERT_NE (list, nullptr);

        window = nullptr;
        tessel::test::runPendingMessages();
        EXPECT_EQ (about, nullptr);
        EXPECT_EQ (list, nullptr);
        EXPECT_TRUE (topLevelWindows (false).isEmpty()) << topLevelWindows (false).joinIntoString (", ");
    }
}

// A musician's machine has a sound card: over an open device the processor is prepared, the default
// bank's plug-ins are made with their hidden windows, and the About dialog still opens once.
TEST_F (WindowFixture, OverAnOpenAudioDeviceTheBankIsMadeAndAboutStillOpensOnce)
{
    auto& w = openWindow (onlyTheFakeDevice);
    ASSERT_NE (w.getPluginHolder()->getDeviceManager().getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (w.getPluginHolder()->getAudioDeviceProblem().isEmpty());
    // A bank's plug-ins are made a slice per turn of the message loop: all of them, however slowly.
    EXPECT_TRUE (tessel::test::pumpUntil ([&]
                                          {
                                              return ! processor().pluginHost.getPluginWindows().isEmpty()
                                                     && ! processor().pluginHost.getLoadProgress().isLoading();
                                          }, 20000))
        << "the bank's plug-ins were not made";

    w.handleMenuResult (StandaloneFilterWindow::about);
    ASSERT_TRUE (tessel::test::pumpUntil ([&] { return w.getAboutDialog() != nullptr; }, 2000));
    auto* about = w.getAboutDialog();
    w.handleMenuResult (StandaloneFilterWindow::about);
    tessel::test::runPendingMessages();
    EXPECT_EQ (w.getAboutDialog(), about);
    EXPECT_EQ (topLevelWindows (true).size(), 2) << topLevelWindows (true).joinIntoString (", ");
}

TEST_F (WindowFixture, SettingsDialogBindsTheAnalyticsSwitchToTheProcessorState)
{
    auto& w = openWindow();
    auto* holder = w.getPluginHolder();
    holder->showAudioSettingsDialog();
    ASSERT_TRUE (tessel::test::pumpUntil ([&] { return holder->getAudioSettingsDialog() != nullptr; }, 2000));

    auto* dialog = holder->getAudioSettingsDialog();
    ASSERT_NE (dialog, nullptr);
    auto* viewport = dynamic_cast<juce::Viewport*> (dialog->getContentComponent());
    ASSERT_NE (viewport, nullptr);
    auto* content = dynamic_cast<StandalonePluginHolder::SettingsComponent*> (viewport->getViewedComponent());
    ASSERT_NE (content, nullptr);

    content->getAnalyticsToggle().triggerClick();
    tessel::test::runPendingMessages();
    EXPECT_TRUE (static_cast<bool> (processor().state[ID::analytics_enabled]));

    holder->closeAudioSettingsDialog();
    EXPECT_TRUE (tessel::test::pumpUntil ([&] { return holder->getAudioSettingsDialog() == nullptr; }, 2000));
    EXPECT_TRUE (static_cast<bool> (processor().state[ID::analytics_enabled])) << "closing keeps the choice";
}

namespace
{
template <typename ComponentType>
ComponentType* findInside (juce::Component& parent)
{
    return findFirstInside<ComponentType> (parent, [] (ComponentType&) { return true; });
}

juce::RangedAudioParameter* parameterOf (TesselAudioProcessor& processor, const juce::ValueTree& preset,
                                         const juce::Identifier& id)
{
    if (const auto node = processor.findNode (preset))
        for (auto* parameter : node->getProcessor()->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
                ranged != nullptr && ranged->paramID == id.toString())
                return ranged;

    return nullptr;
}
} // namespace

// The quit saves the state first, then closes the dialogs and the rings (which takes a while) and the
// window. What comes after that first save is kept as well: a preset name still being edited when the
// window goes, and an instrument parameter that its own window moves while the rings
// close. The next start, a window over the same settings, shows both.
TEST_F (WindowFixture, ANameBeingEditedAndAParameterMovedWhileTheRingsCloseReachTheNextStart)
{
    juce::String presetId;
    const float moved = 0.75f; // the instrument keeps its values to two places

    {
        const tessel::test::ScopedEnvironmentVariable rings ("TESSEL_SIMULATED_RINGS", "1");
        auto& w = openWindow (onlyTheFakeDevice);
        const auto preset = processor().getCurrentPreset();
        presetId = preset[ID::id].toString();
        ASSERT_TRUE (tessel::test::pumpUntil (
            [&] { return parameterOf (processor(), preset, ID::resonance) != nullptr; }, 20000))
            << "the preset's instrument was not made";
        ASSERT_TRUE (tessel::test::pumpUntil (
            [&] { return processor().state.getChildWithName (ID::DEVICES).getChildWithName (ID::ZERRA).isValid(); },
            20000))
            << "the simulated ring did not connect";

        // The selected preset's name is being edited: typed, not yet kept.
        auto* tree = findInside<PresetTreeView> (w);
        ASSERT_NE (tree, nullptr);
        auto& name = tree->getItemFor (preset)->getRow()->nameLabel;
        name.showEditor();
        auto* editor = name.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->selectAll();
        editor->insertTextAtCaret ("Kept At Quit");

        // The quit's steps as the application takes them: the state saved, the dialogs closed (the
        // name field stays open), the rings closing; meanwhile the instrument's window moves a
        // parameter; the window goes once the rings are closed.
        w.getPluginHolder()->savePluginState();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        bool closed = false;
        processor().closeRingsForQuit ([&closed] { closed = true; });
        ASSERT_FALSE (closed) << "the ring answers on a later turn";
        auto* parameter = parameterOf (processor(), preset, ID::resonance);
        ASSERT_NE (parameter->getValue(), moved);
        parameter->setValueNotifyingHost (moved);
        ASSERT_TRUE (tessel::test::pumpUntil ([&closed] { return closed; }, 5000));
        ASSERT_NE (name.getCurrentTextEditor(), nullptr) << "the field is still open as the window goes";
        window = nullptr;
    }

    openWindow (onlyTheFakeDevice);
    const auto preset = processor().getPresetBank().getChildWithProperty (ID::id, presetId);
    ASSERT_TRUE (preset.isValid());
    EXPECT_EQ (preset[ID::custom_preset_name].toString(), "Kept At Quit");
    ASSERT_TRUE (
        tessel::test::pumpUntil ([&] { return parameterOf (processor(), preset, ID::resonance) != nullptr; }, 20000));
    EXPECT_NEAR (parameterOf (processor(), preset, ID::resonance)->getValue(), moved, 0.001f);
}

namespace
{
/** The application object as the program has it, its window without audio devices: its quit is the
    program's, through the rings' closing to the end of the message loop. */
struct ApplicationWithoutSound final : StandaloneFilterApp
{
    StandaloneFilterWindow* createWindow() override
    {
        return new StandaloneFilterWindow ("Tessel", juce::Colours::black, getApplicationProperties().getUserSettings(),
                                           StandalonePluginHolder::ProcessorFactory(), noAudioDevices);
    }
};
} // namespace

// A ring preset renamed just before Ctrl+Q kept its old name on the ring: the name still being edited
// was kept only as the window went, after the rings had closed. The quit, through the application
// object as the program takes it, now keeps the name first, so the ring takes it before it is set
// standalone and disconnected.
TEST_F (WindowFixture, ARingPresetNameLeftBeingEditedAtCtrlQReachesTheRing)
{
    const tessel::test::ScopedEnvironmentVariable rings ("TESSEL_SIMULATED_RINGS", "1");
    ApplicationWithoutSound application;
    application.initialise ({});
    auto& w = *application.getMainWindow();
    auto& tessel = *w.getTesselProcessor();
    const auto devices = tessel.state.getChildWithName (ID::DEVICES);

    // The ring connects by itself and its stored bank is read.
    ASSERT_TRUE (tessel::test::pumpUntil (
        [&] { return devices.getChildWithName (ID::ZERRA).getChildWithName (ID::PRESET_BANK).getNumChildren() == 2; },
        20000))
        << "the simulated ring did not connect";
    const auto ringNode = devices.getChildWithName (ID::ZERRA);
    const auto address = ringNode[ID::address].toString();
    auto* ring =
        dynamic_cast<SimulatedRing*> (dynamic_cast<SimulatedBleBackend&> (tessel.adapter.getBackend()).find (address));
    ASSERT_NE (ring, nullptr);

    // The usage question of a first start answered, the ring's row's first mode button puts its stored
    // bank into the preset list.
    tessel.state.setProperty (ID::analytics_enabled, false, nullptr);
    auto* deviceTree = findInside<DeviceTreeView> (w);
    ASSERT_NE (deviceTree, nullptr);
    auto* slot = deviceTree->getSlotItem (ringNode);
    ASSERT_TRUE (slot != nullptr && slot->getRow() != nullptr);
    slot->getRow()->standaloneButton.triggerClick();
    const auto ringBank = ringNode.getChildWithName (ID::PRESET_BANK);
    const auto selected = ringBank.getChildWithProperty (ID::id, ringBank[ID::selected_id]);
    ASSERT_EQ (ringBank.indexOf (selected), 1);
    PresetTreeView* presets = nullptr;
    ASSERT_TRUE (tessel::test::pumpUntil (
        [&]
        {
            presets = findInside<PresetTreeView> (w);
            return presets != nullptr && presets->getItemFor (selected) != nullptr
                   && presets->getItemFor (selected)->getRow() != nullptr;
        },
        5000))
        << "the ring's stored bank is not listed";

    // The selected preset's name is being edited: typed, not yet kept, when Ctrl+Q is pressed.
    auto& name = presets->getItemFor (selected)->getRow()->nameLabel;
    name.showEditor();
    auto* editor = name.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->selectAll();
    editor->insertTextAtCaret ("Kept On Ring");
    app_test::savePng (w, "app-ring-preset-name-at-quit");

    ASSERT_NE (w.getPeer(), nullptr);
    w.getPeer()->handleKeyPress (juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 0));
    EXPECT_TRUE (tessel::test::pumpUntil ([] { return juce::MessageManager::getInstance()->hasStopMessageBeenSent(); },
                                          PotentialZerra::editsBoundMs + PotentialZerra::closeBoundMs + 2000))
        << "the quit did not end";

    EXPECT_EQ (selected[ID::custom_preset_name].toString(), "Kept On Ring");
    ASSERT_EQ (ring->storedPresets.size(), 2u);
    EXPECT_EQ (tessel::test::fieldText (ring->storedPresets[0]), "Stored 1");
    EXPECT_EQ (tessel::test::fieldText (ring->storedPresets[1]), "Kept On Ring");
    EXPECT_EQ (ring->deviceMode, 0x64);
    EXPECT_FALSE (ring->isConnected());

    application.shutdown();
}

// While a quit waited for a ring that answers slowly, the window stood as before: nothing said why it
// stayed, a second Ctrl+Q did nothing, and a preset of a ring already closed could still be deleted,
// renamed or have its rename undone: the list showed it, the ring never got it and no line said so.
// Now the window says which ring the quit waits for, updated as each ring is done, and takes no edit
// until the program ends; Ctrl+Q again, or the close button, is the quit under way. A quit ends the
// program's message loop, so one runs here: twenty rounds of edits tried and quits asked for again,
// through X, while it waits for the slow ring.
TEST_F (WindowFixture, AQuitThatWaitsForASlowRingSaysSoAndTakesNoEditMeanwhile)
{
    const tessel::test::ScopedEnvironmentVariable rings ("TESSEL_SIMULATED_RINGS", "2");
    ApplicationWithoutSound application;
    application.initialise ({});
    auto& w = *application.getMainWindow();
    auto& tessel = *w.getTesselProcessor();
    auto& backend = dynamic_cast<SimulatedBleBackend&> (tessel.adapter.getBackend());
    SimulatedRing* simulated[2] {};

    for (int n = 0; n < 2; ++n)
    {
        simulated[n] = dynamic_cast<SimulatedRing*> (backend.find (SimulatedRing (n + 1).getAddress()));
        ASSERT_NE (simulated[n], nullptr);
    }

    simulated[1]->setStoredPresetCount (12); // before it connects

    const auto devices = tessel.state.getChildWithName (ID::DEVICES);
    const auto ringBank = [&] (int n)
    { return devices.getChildWithProperty (ID::address, simulated[n]->getAddress()).getChildWithName (ID::PRESET_BANK); };
    const auto shownNames = [&]
    {
        juce::StringArray names;
        for (const auto& preset : ringBank (0))
            names.add (preset[ID::custom_preset_name].toString());
        return names.joinIntoString (" | ");
    };
    const auto logLines = [&] (const juce::String& text)
    {
        int count = 0;
        for (const auto& line : juce::StringArray::fromLines (tessel.getLogFile().loadFileAsString()))
            count += line.contains (text) ? 1 : 0;
        return count;
    };

    ASSERT_TRUE (tessel::test::pumpUntil (
        [&] { return ringBank (0).getNumChildren() == 2 && ringBank (1).getNumChildren() == 12; }, 20000))
        << "the simulated rings did not connect";

    // Ring 1's stored bank in the preset list (the usage question answered, out of the way).
    tessel.state.setProperty (ID::analytics_enabled, false, nullptr);
    auto* deviceTree = findInside<DeviceTreeView> (w);
    ASSERT_NE (deviceTree, nullptr);
    auto* slot = deviceTree->getSlotItem (ringBank (0).getParent());
    ASSERT_TRUE (slot != nullptr && slot->getRow() != nullptr);
    slot->getRow()->standaloneButton.triggerClick();
    PresetTreeView* presets = nullptr;
    ASSERT_TRUE (tessel::test::pumpUntil (
        [&]
        {
            presets = findInside<PresetTreeView> (w);
            return presets != nullptr && presets->getItemFor (ringBank (0).getChild (0)) != nullptr
                   && presets->getItemFor (ringBank (0).getChild (0))->getRow() != nullptr;
        },
        5000))
        << "ring 1's stored bank is not listed";

    // Just before the quit: ring 1's first preset renamed (an undo step), and each of ring 2's twelve,
    // which answers every request half a second late, so that it takes them for some six seconds.
    auto& undo = tessel.getUndoManager();
    undo.beginNewTransaction();
    Model::Bank (ringBank (0)).getPreset (0).setCustomName ("Before Quit", &undo);
    undo.beginNewTransaction();
    simulated[1]->answerDelayMs = 500;
    for (int i = 0; i < 12; ++i)
        Model::Bank (ringBank (1)).getPreset (i).setCustomName ("Slow " + juce::String (i + 1), nullptr);

    ASSERT_TRUE (app_test::typeKeyIntoProcessWindow (getpid(), "q", true));
    ASSERT_TRUE (tessel::test::pumpUntil ([&] { return ! simulated[0]->isConnected(); }, 5000))
        << "ring 1 did not take its edit and close";
    ASSERT_TRUE (simulated[1]->isConnected());

    auto& mainView = dynamic_cast<TesselEditor&> (*w.getMainContent()->getEditor()).getMainView();
    const auto notice = [&]
    {
        auto* overlay = dynamic_cast<QuitOverlay*> (mainView.getOverlay());
        return overlay != nullptr && overlay->isCurrentlyModal() ? overlay->getText() : juce::String();
    };
    EXPECT_EQ (notice(), "Sending the last preset edits to Zerra 2");
    EXPECT_GT (app_test::savePng (w, "app-quit-waits-for-a-ring").getSize(), 1000);

    // Events through X arrive in order: once the pointer's move to a new spot is heard, the clicks and
    // keys sent before it have been handled.
    struct Moves final : juce::MouseListener
    {
        Moves() { juce::Desktop::getInstance().addGlobalMouseListener (this); }
        ~Moves() override { juce::Desktop::getInstance().removeGlobalMouseListener (this); }
        void mouseMove (const juce::MouseEvent& event) override { last = event.getScreenPosition(); }
        juce::Point<int> last;
    } moves;
    int spots = 0;
    const auto handled = [&]
    {
        const auto spot = mainView.getHeader().getScreenBounds().getCentre().translated (++spots % 2 * 9, 0);
        const auto heard =
            app_test::movePointer (spot) && tessel::test::pumpUntil ([&] { return moves.last == spot; }, 5000);
        tessel::test::runPendingMessages();
        return heard;
    };
    const auto clickAt = [] (juce::Point<int> spot, int clicks)
    {
        auto clicked = app_test::movePointer (spot);
        for (int click = 0; click < clicks; ++click)
            clicked = clicked && app_test::pressButton (true) && app_test::pressButton (false);
        return clicked;
    };
    const auto typeKeys = [] (std::initializer_list<const char*> keys, bool withControl)
    {
        auto typed = ! withControl || app_test::pressKey ("Control_L", true);
        for (const auto* key : keys)
            typed = typed && app_test::pressKey (key, true) && app_test::pressKey (key, false);
        return (! withControl || app_test::pressKey ("Control_L", false)) && typed;
    };

    const auto namesAtQuit = shownNames();
    ASSERT_TRUE (namesAtQuit.startsWith ("Before Quit | "));
    const auto takesNothing = [&] (const char* what)
    {
        SCOPED_TRACE (what);
        ASSERT_TRUE (handled());
        ASSERT_EQ (shownNames(), namesAtQuit) << "the closed ring's bank took an edit";
        ASSERT_EQ (tessel::test::storedPresetsDiffer (*simulated[0], ringBank (0)), "");
        ASSERT_FALSE (undo.canRedo()) << "an undo was taken";
        EXPECT_EQ (notice(), "Sending the last preset edits to Zerra 2");
    };
    ASSERT_TRUE (app_test::focusNewestProcessWindow (getpid()));

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        const auto bank = ringBank (0);
        auto* selected = presets->getItemFor (bank.getChildWithProperty (ID::id, bank[ID::selected_id]));
        ASSERT_TRUE (selected != nullptr && selected->getRow() != nullptr);
        const juce::Component::SafePointer<juce::Label> name (&selected->getRow()->nameLabel);

        ASSERT_TRUE (clickAt (selected->getRow()->deleteButton.getScreenBounds().getCentre(), 1));
        takesNothing ("the selected preset's x");
        if (HasFatalFailure())
            return;

        ASSERT_TRUE (clickAt (name->getScreenBounds().getCentre(), 2));
        ASSERT_TRUE (typeKeys ({ "l", "o", "s", "t", "Return" }, false));
        takesNothing ("its name double-clicked and typed over");
        if (HasFatalFailure())
            return;
        EXPECT_FALSE (name != nullptr && name->isBeingEdited());

        ASSERT_TRUE (typeKeys ({ "z" }, true));
        takesNothing ("Ctrl+Z");
        if (HasFatalFailure())
            return;

        // The quit asked for again: Ctrl+Q, or the window's close button.
        if (round % 2 == 0)
            ASSERT_TRUE (typeKeys ({ "q" }, true));
        else
            ASSERT_TRUE (app_test::requestCloseOfProcessWindow (getpid()));

        takesNothing (round % 2 == 0 ? "Ctrl+Q" : "the close button");
        if (HasFatalFailure())
            return;
        EXPECT_TRUE (tessel::test::pumpUntil ([&] { return logLines ("Quit asked again") == round + 1; }, 5000))
            << "the quit asked for again was not heard";
        ASSERT_TRUE (simulated[1]->isConnected()) << "the slow ring was done before the rounds were";
    }

    // The one quit ends: ring 2 took every edit queued for it, ring 1 holds what its list shows.
    EXPECT_TRUE (tessel::test::pumpUntil ([] { return juce::MessageManager::getInstance()->hasStopMessageBeenSent(); },
                                          PotentialZerra::editsBoundMs + PotentialZerra::closeBoundMs + 2000))
        << "the quit did not end";
    ASSERT_EQ (simulated[1]->storedPresets.size(), 12u);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (tessel::test::fieldText (simulated[1]->storedPresets[(size_t) i]), "Slow " + juce::String (i + 1));
    EXPECT_EQ (tessel::test::storedPresetsDiffer (*simulated[0], ringBank (0)), "");

    for (auto* ring : simulated)
    {
        EXPECT_FALSE (ring->isConnected());
        EXPECT_EQ (ring->deviceMode, 0x64);
    }

    EXPECT_EQ (logLines ("Closing 2 ring connection(s) before quitting"), 1) << "one quit";
    EXPECT_EQ (logLines ("Ring bank of"), 0) << "nothing was left unsent";
    application.shutdown();
}

// Choosing a device type without a device in the settings (ALSA on a machine without a sound card)
// silenced Tessel, and only the settings said so: the header, the log, the plug-in windows and the
// functions' parameter lists went on as if the instruments played. They follow the device whenever it
// closes or opens, as they do at the start.
TEST_F (WindowFixture, SoundThatStopsSaysSoAndComesBackWithTheDevice)
{
    auto& w = openWindow (theFakeDeviceAndATypeWithoutDevices);
    auto* holder = w.getPluginHolder();
    auto& manager = holder->getDeviceManager();

    processor().state.setProperty (ID::analytics_enabled, false, nullptr); // the question answered, out of the way

    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    ASSERT_TRUE (tessel::test::pumpUntil ([&] { return instrumentsMade(); }, 20000)) << "the bank's plug-ins were not made";
    expectSound (true, "at the start");
    EXPECT_EQ (countLogLines ("Audio device: Fake Device (Fake)"), 1);
    EXPECT_EQ (countLogLines ("No audio device is open"), 0);

    // The user chooses the type without devices in Audio/MIDI Settings.
    w.getCommandManager().invokeDirectly (StandaloneFilterWindow::openSettings, false);
    ASSERT_TRUE (tessel::test::pumpUntil ([&] { return holder->getAudioSettingsDialog() != nullptr; }, 2000));
    auto* dialog = holder->getAudioSettingsDialog();
    chooseDeviceType ("No Card");

    ASSERT_EQ (manager.getCurrentAudioDevice(), nullptr);
    expectSound (false, "after the device type without devices was chosen");
    EXPECT_TRUE (processor().pluginHost.getPluginWindows().isEmpty()) << "the instruments and their windows went";
    EXPECT_EQ (countLogLines ("No audio device is open"), 1);
    auto* viewport = dynamic_cast<juce::Viewport*> (dialog->getContentComponent());
    ASSERT_NE (viewport, nullptr);
    auto* settingsContent = dynamic_cast<StandalonePluginHolder::SettingsComponent*> (viewport->getViewedComponent());
    ASSERT_NE (settingsContent, nullptr);
    EXPECT_EQ (settingsContent->getDeviceProblemLabel().getText(), holder->getAudioDeviceProblem());
    EXPECT_TRUE (settingsContent->getDeviceProblemLabel().getText().startsWith ("No audio device found"));
    EXPECT_GT (app_test::savePng (w, "app-sound-stopped").getSize(), 1000);

    // And back: the instruments are made again, with what their presets hold.
    chooseDeviceType ("Fake");
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    ASSERT_TRUE (tessel::test::pumpUntil ([&] { return instrumentsMade(); }, 20000)) << "the bank's plug-ins were not made again";
    expectSound (true, "after the device came back");
    EXPECT_EQ (countLogLines ("Audio device: Fake Device (Fake)"), 2);
    EXPECT_EQ (countLogLines ("No audio device is open"), 1);
    EXPECT_FALSE (settingsContent->getDeviceProblemLabel().isVisible());
    EXPECT_GT (app_test::savePng (w, "app-sound-back").getSize(), 1000);

    holder->closeAudioSettingsDialog();
    EXPECT_TRUE (tessel::test::pumpUntil ([&] { return holder->getAudioSettingsDialog() == nullptr; }, 2000));
}

// A device can stop by itself, as JACK's does when its server goes away: on a thread of its own it lets
// its callback go and tells it so, and counts as closed only a moment later. The processor was released
// on that thread, writing to the state tree off the message thread, and the window missed the closing
// whenever the device manager's word of it came before the device counted as closed.
TEST_F (WindowFixture, ADeviceThatStopsByItselfIsFollowedOnTheMessageThread)
{
    auto& w = openWindow (theFakeDeviceAndATypeWithoutDevices);
    auto& manager = w.getPluginHolder()->getDeviceManager();
    processor().state.setProperty (ID::analytics_enabled, false, nullptr); // the question answered, out of the way
    ASSERT_TRUE (tessel::test::pumpUntil ([&] { return instrumentsMade(); }, 20000)) << "the bank's plug-ins were not made";

    auto* cutoff = findCurrentParameter ("Filter - Cutoff");
    ASSERT_NE (cutoff, nullptr);
    cutoff->setValueNotifyingHost (cutoff->getValue() < 0.5f ? 0.875f : 0.125f);
    const auto movedCutoff = cutoff->getValue(); // on the parameter's steps

    auto* device = dynamic_cast<FakeAudioDevice*> (manager.getCurrentAudioDevice());
    ASSERT_NE (device, nullptr);
    juce::WaitableEvent stopped, mayClose;
    std::thread deviceThread ([&] { device->stopByItself ([&] { stopped.signal(); mayClose.wait (20000); }); });

    // What the stop posts is handled while the device still counts as open.
    const auto stoppedInTime = stopped.wait (20000);
    tessel::test::runPendingMessages();
    mayClose.signal();
    deviceThread.join();
    ASSERT_TRUE (stoppedInTime);

    expectSound (false, "after the device stopped by itself");
    EXPECT_EQ (countLogLines ("No audio device is open (Fake Device (Fake) closed)"), 1);

    // The user chooses another type and the device's own again: the instrument has kept its sound.
    w.getCommandManager().invokeDirectly (StandaloneFilterWindow::openSettings, false);
    ASSERT_TRUE (tessel::test::pumpUntil ([&] { return w.getPluginHolder()->getAudioSettingsDialog() != nullptr; }, 2000));
    chooseDeviceType ("No Card");
    chooseDeviceType ("Fake");
    ASSERT_TRUE (tessel::test::pumpUntil ([&] { return instrumentsMade(); }, 20000)) << "the bank's plug-ins were not made again";
    expectSound (true, "after the device came back");
    ASSERT_NE (findCurrentParameter ("Filter - Cutoff"), nullptr);
    EXPECT_NEAR (findCurrentParameter ("Filter - Cutoff")->getValue(), movedCutoff, 1.0e-4f);
    EXPECT_EQ (countLogLines ("Audio device: Fake Device (Fake)"), 2);
}

namespace
{
/** The window on a JACK server of the test's own (and a device type without devices beside JACK),
    which the test can end and start again. The window goes before the server. */
struct JackWindowFixture : WindowFixture
{
    void SetUp() override
    {
        WindowFixture::SetUp();

        if (IsSkipped())
            return;

        if (const auto reason = desktop_test::reasonNotToRun (true); reason.isNotEmpty())
            GTEST_SKIP() << reason;

        jack = std::make_unique<desktop_test::PrivateJackServer>();
        ASSERT_TRUE (jack->getName().isNotEmpty()) << "jackd did not start";
        serverName = std::make_unique<tessel::test::ScopedEnvironmentVariable> ("JACK_DEFAULT_SERVER", jack->getName());
    }

    static void jackAndATypeWithoutDevices (juce::OwnedArray<juce::AudioIODeviceType>& types)
    {
        types.add (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
        types.add (new NoCardAudioDeviceType());
    }

    /** Closes the alert that says there is no Bluetooth adapter: it keeps clicks from the other
        windows. */
    void dismissBluetoothAlert()
    {
        auto* editor = dynamic_cast<TesselEditor*> (window->getMainContent()->getEditor());
        ASSERT_NE (editor, nullptr);
        auto& bluetoothAlert = editor->getMainView().getBluetoothAlert();
        tessel::test::pumpUntil ([&] { return bluetoothAlert.isOpen(); }, 5000);
        bluetoothAlert.dismiss();
        ASSERT_TRUE (tessel::test::pumpUntil ([&] { return ! bluetoothAlert.isOpen(); }, 2000));
    }

    /** Opens the window, Tessel playing on the server, closes the Bluetooth alert and opens the
        settings. */
    void openWindowAndSettings()
    {
        auto& w = openWindow (jackAndATypeWithoutDevices);
        auto* holder = w.getPluginHolder();
        processor().state.setProperty (ID::analytics_enabled, false, nullptr); // the question answered, out of the way
        ASSERT_NE (holder->getOpenAudioDevice(), nullptr) << "Tessel did not open the JACK server";
        dismissBluetoothAlert();
        w.getCommandManager().invokeDirectly (StandaloneFilterWindow::openSettings, false);
        ASSERT_TRUE (tessel::test::pumpUntil ([&] { return holder->getAudioSettingsDialog() != nullptr; }, 2000));
    }

    /** Chooses the device type in the open settings' list as a person does, through its menu. */
    void chooseTypeInList (const juce::String& type)
    {
        auto* dialog = window->getPluginHolder()->getAudioSettingsDialog();
        ASSERT_NE (dialog, nullptr);
        auto* types = dynamic_cast<juce::ComboBox*> (findLabelledControl (*dialog, "Audio device type:"));
        ASSERT_NE (types, nullptr);
        ASSERT_TRUE (chooseInList (*types, type));
    }

    std::unique_ptr<desktop_test::PrivateJackServer> jack;
    std::unique_ptr<tessel::test::ScopedEnvironmentVariable> serverName;
};
} // namespace

// The JACK server Tessel plays on goes away: a musician stops or restarts it (SIGTERM: the server closes
// its clients), or it crashes (SIGKILL: they find it gone). Tessel says so as when no device runs, and
// once the server is back and JACK is chosen again in the settings, the instruments play as before.
TEST_F (JackWindowFixture, AJackServerThatGoesIsFollowedAndJackChosenAgainBringsTheInstrumentsBack)
{
    auto& w = openWindow (jackAndATypeWithoutDevices);
    auto* holder = w.getPluginHolder();
    processor().state.setProperty (ID::analytics_enabled, false, nullptr); // the question answered, out of the way
    const juce::String running ("Audio device: system (JACK), 48000 Hz, 256 samples");
    ASSERT_NE (holder->getOpenAudioDevice(), nullptr) << "Tessel did not open the JACK server";
    dismissBluetoothAlert();
    w.getCommandManager().invokeDirectly (StandaloneFilterWindow::openSettings, false);
    ASSERT_TRUE (tessel::test::pumpUntil ([&] { return holder->getAudioSettingsDialog() != nullptr; }, 2000));

    const std::pair<int, const char*> goings[] { { SIGTERM, "the server stopped" }, { SIGKILL, "the server crashed" } };
    auto round = 0;

    for (const auto& [ending, how] : goings)
    {
        SCOPED_TRACE (how);
        ++round;
        ASSERT_TRUE (tessel::test::pumpUntil ([&] { return instrumentsMade(); }, 20000)) << "the bank's plug-ins were not made";
        expectSound (true, "while the server runs");
        EXPECT_EQ (countLogLines (running), round);

        auto* cutoff = findCurrentParameter ("Filter - Cutoff");
        ASSERT_NE (cutoff, nullptr);
        cutoff->setValueNotifyingHost (cutoff->getValue() < 0.5f ? 0.875f : 0.125f);
        const auto movedCutoff = cutoff->getValue(); // on the parameter's steps

        jack->end (ending);
        expectSound (false, "after the server went");
        EXPECT_TRUE (tessel::test::pumpUntil ([&]
        {
            auto* type = holder->getDeviceManager().getCurrentDeviceTypeObject();
            return type != nullptr && ! type->getDeviceNames (false).contains ("system");
        }, 5000)) << "the lists still offer the server that went";
        EXPECT_EQ (holder->getOpenAudioDevice(), nullptr);
        EXPECT_FALSE (processor().pluginGraph.hasIoNodes()) << "the processor's nodes went";
        EXPECT_EQ (processor().pluginGraph.getGraph().getNumNodes(), 0);
        EXPECT_EQ (countLogLines ("No audio device is open (system (JACK) closed)"), round);
        EXPECT_GT (app_test::savePng (w, "app-jack-gone").getSize(), 1000);

        // The server comes back, and the user chooses another type and then JACK again at once,
        // before the lists show it (JACK alone, chosen again, does as well: the test below).
        ASSERT_TRUE (jack->restart()) << "jackd did not start again";
        chooseTypeInList ("No Card");
        chooseTypeInList ("JACK");
        ASSERT_NE (holder->getOpenAudioDevice(), nullptr) << "Tessel did not open the JACK server again";
        ASSERT_TRUE (tessel::test::pumpUntil ([&] { return instrumentsMade(); }, 20000)) << "the bank's plug-ins were not made again";
        expectSound (true, "after JACK was chosen again");
        ASSERT_NE (findCurrentParameter ("Filter - Cutoff"), nullptr);
        EXPECT_NEAR (findCurrentParameter ("Filter - Cutoff")->getValue(), movedCutoff, 1.0e-4f);
        EXPECT_EQ (countLogLines (running), round + 1);
    }

    holder->closeAudioSettingsDialog();
    tessel::test::runPendingMessages();
}

namespace
{
/** The ports of the JACK server JACK_DEFAULT_SERVER names, each with the ports it is connected to, as
    jack_lsp lists them. */
std::map<juce::String, juce::StringArray> jackConnections()
{
    juce::ChildProcess lsp;
    std::map<juce::String, juce::StringArray> ports;

    if (! lsp.start (juce::StringArray { "jack_lsp", "-c" }))
        return ports;

    juce::String port;

    for (const auto& line : juce::StringArray::fromLines (lsp.readAllProcessOutput()))
    {
        if (line.isEmpty())
            continue;

        if (line.startsWithChar (' '))
            ports[port].add (line.trim());
        else
            ports[port = line.trim()];
    }

    return ports;
}

/** The text button inside the component with that text, or null. */
juce::Button* findTextButton (juce::Component& component, const juce::String& text)
{
    return findFirstInside<juce::TextButton> (component, [&text] (juce::TextButton& b) { return b.getButtonText() == text; });
}

/** The brightest pixel of the component as it shows in its window (drawn over what lies behind it). */
float brightestPixelOf (juce::Component& component)
{
    auto* window = component.getTopLevelComponent();
    const auto image = window->createComponentSnapshot (window->getLocalArea (&component, component.getLocalBounds()));
    auto brightest = 0.0f;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            brightest = juce::jmax (brightest, image.getPixelAt (x, y).getBrightness());

    return brightest;
}

/** What the open settings show of the audio device: the lists of its sample rate and buffer size and
    its test button (null when the settings have none), and every text that shows. */
struct DeviceFigures
{
    explicit DeviceFigures (juce::Component& settings)
        : rate (dynamic_cast<juce::ComboBox*> (findLabelledControl (settings, "Sample rate:")))
        , bufferSize (dynamic_cast<juce::ComboBox*> (findLabelledControl (settings, "Audio buffer size:")))
        , test (findTextButton (settings, "Test"))
        , texts (showingTexts (settings))
    {
    }

    /** No figure of a device shows, and what would show one cannot be used. */
    void expectNone() const
    {
        for (const auto& text : texts)
            EXPECT_FALSE (text.endsWith (" Hz") || text.contains (" samples")) << text;

        for (auto* list : { rate, bufferSize })
        {
            if (list != nullptr)
            {
                EXPECT_TRUE (list->getText().isEmpty() && ! list->isEnabled() && list->getNumItems() == 0)
                    << list->getText();
            }
        }

        EXPECT_TRUE (test == nullptr || ! test->isEnabled()) << "a test tone offered without a device";
    }

    /** The rows of the sample rate and the buffer size show, with a dash and disabled; the test button
        shows, disabled and drawn so: fainter than the brightest it is drawn while it can be pressed. */
    void expectEmptyRows (float brightestEnabledTest) const
    {
        expectNone();

        for (auto* list : { rate, bufferSize })
        {
            ASSERT_NE (list, nullptr) << "the row went";
            EXPECT_TRUE (list->isShowing());
            EXPECT_EQ (list->getTextWhenNothingSelected(), juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94")));
        }

        ASSERT_NE (test, nullptr);
        EXPECT_TRUE (test->isShowing());
        EXPECT_LT (brightestPixelOf (*test), brightestEnabledTest - 0.2f) << "the disabled test button is drawn as enabled";
    }

    juce::ComboBox* rate;
    juce::ComboBox* bufferSize;
    juce::Button* test;
    juce::StringArray texts;
};
} // namespace

// With ALSA chosen and no ALSA device (the tests' ALSA configuration has none), the settings showed no
// rows of the sample rate and buffer size, where a device that closed (JACK's, its server gone) keeps
// them, reading a dash. Whenever no device runs both rows show, empty and disabled, reading the dash,
// and the test button is drawn disabled; a device that runs fills them again: twenty switches between the
// fake device's type and ALSA.
TEST_F (WindowFixture, WithoutADeviceTheSettingsKeepTheRateAndBufferRowsReadingADash)
{
    auto& w = openWindow ([] (juce::OwnedArray<juce::AudioIODeviceType>& types)
                          {
                              types.add (new FakeAudioDeviceType());
                              types.add (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
                          });
    auto* holder = w.getPluginHolder();
    processor().state.setProperty (ID::analytics_enabled, false, nullptr); // the question answered, out of the way
    ASSERT_NE (holder->getOpenAudioDevice(), nullptr);

    w.getCommandManager().invokeDirectly (StandaloneFilterWindow::openSettings, false);
    ASSERT_TRUE (tessel::test::pumpUntil ([&] { return holder->getAudioSettingsDialog() != nullptr; }, 2000));
    juce::Component& dialog = *holder->getAudioSettingsDialog();
    float brightestTest = 0.0f;

    // Round 0 is the fake device the window opened; then ALSA and the fake device in turn.
    for (int round = 0; round <= 20; ++round)
    {
        const auto alsa = round % 2 == 1;
        SCOPED_TRACE ("round " + std::to_string (round) + (alsa ? ", ALSA" : ", the fake device"));

        if (round > 0)
            chooseDeviceType (alsa ? "ALSA" : "Fake");

        tessel::test::runPendingMessages();

        if (alsa)
        {
            ASSERT_EQ (holder->getOpenAudioDevice(), nullptr) << "ALSA opened a device: the test needs none";
            DeviceFigures (dialog).expectEmptyRows (brightestTest);

            if (round == 1)
            {
                EXPECT_GT (app_test::savePng (dialog, "app-alsa-without-device-settings").getSize(), 1000);
            }
        }
        else
        {
            ASSERT_NE (holder->getOpenAudioDevice(), nullptr);
            ASSERT_TRUE (tessel::test::pumpUntil ([&]
                                                  {
                                                      const DeviceFigures figures (dialog);
                                                      return figures.rate != nullptr && figures.rate->isEnabled()
                                                             && figures.rate->getText().endsWith (" Hz");
                                                  }, 2000))
                << "the fake device's figures do not show";
            const DeviceFigures figures (dialog);
            ASSERT_NE (figures.bufferSize, nullptr);
            EXPECT_TRUE (figures.bufferSize->isEnabled() && figures.bufferSize->getText().contains (" samples"));
            ASSERT_TRUE (figures.test != nullptr && figures.test->isEnabled());
            brightestTest = brightestPixelOf (*figures.test);
        }
    }

    holder->closeAudioSettingsDialog();
    tessel::test::runPendingMessages();
}

// Once the JACK server had gone away and come back, choosing JACK in the settings, the type still chosen,
// did nothing: no log line, no client, and the settings went on showing the device that had stopped, at
// "0 Hz". Only another type first and then JACK brought it back. Choosing the type, or its device, again
// opens it, every time; and while no device runs, the settings show no figures of one.
//
// With the settings open, the lists did not follow the server: one that came back was not offered in the
// output list ("<< none >>" only) until the type was chosen again or the settings reopened. Chosen while
// the server was gone, JACK said "No such device: system" and the rows of the sample rate and the buffer
// size went, where right after the loss they showed a dash; and the test button, disabled, was drawn as
// enabled. Now the lists follow the server either way, such a choice says that the JACK server is not
// running and keeps the rows, and the disabled button is drawn faded.
TEST_F (JackWindowFixture, JackOrItsDeviceChosenAgainOpensTheServerThatCameBackEveryTime)
{
    auto& w = openWindow (jackAndATypeWithoutDevices);
    auto* holder = w.getPluginHolder();
    processor().state.setProperty (ID::analytics_enabled, false, nullptr); // the question answered, out of the way
    const juce::String running ("Audio device: system (JACK), 48000 Hz, 256 samples");
    const juce::String closed ("No audio device is open (system (JACK) closed)");
    const juce::String noServer ("No audio device is open (the JACK server is not running)");
    ASSERT_NE (holder->getOpenAudioDevice(), nullptr) << "Tessel did not open the JACK server";

    // The user closes the alert that says there is no Bluetooth adapter, then opens the settings.
    dismissBluetoothAlert();
    ASSERT_FALSE (HasFatalFailure());
    w.getCommandManager().invokeDirectly (StandaloneFilterWindow::openSettings, false);
    ASSERT_TRUE (tessel::test::pumpUntil ([&] { return holder->getAudioSettingsDialog() != nullptr; }, 2000));
    auto* settingsWindow = holder->getAudioSettingsDialog();
    ASSERT_NE (settingsWindow, nullptr);
    juce::Component& dialog = *settingsWindow;
    auto* viewport = dynamic_cast<juce::Viewport*> (settingsWindow->getContentComponent());
    ASSERT_NE (viewport, nullptr);
    auto* content = dynamic_cast<StandalonePluginHolder::SettingsComponent*> (viewport->getViewedComponent());
    ASSERT_NE (content, nullptr);

    const auto list = [&dialog] (const char* label) { return dynamic_cast<juce::ComboBox*> (findLabelledControl (dialog, label)); };
    const auto offers = [&list] (const char* label, const juce::String& item)
    {
        auto* box = list (label);
        return box != nullptr && rowOfItem (*box, item) >= 0;
    };
    const auto problem = [&content] { return content->getDeviceProblemLabel().getText(); };

    struct Cycle
    {
        int ending;
        const char* list; // the list in which the item already chosen is chosen again, the server back
        bool chosenWhileGone; // JACK chosen again before the server is back as well
    };

    const Cycle cycles[] = {
        { SIGTERM, "Audio device type:", false },
        { SIGKILL, "Output:", false },
        { SIGKILL, "Audio device type:", true },
        { SIGTERM, "Output:", true },
    };

    // Twenty rounds, five of each kind: a choice that only works the first time shows on a later one.
    // Each takes some six seconds (the server starts anew, the lists follow it within a second either
    // way, Tessel's client and graph are made again).
    constexpr auto rounds = 5 * static_cast<int> (std::size (cycles));
    auto failedOpenings = 0;

    for (int round = 1; round <= rounds; ++round)
    {
        const auto& cycle = cycles[(round - 1) % std::size (cycles)];
        SCOPED_TRACE (juce::String ("round ") + juce::String (round) + ", " + cycle.list
                      + (cycle.ending == SIGKILL ? " (the server crashed)" : " (the server stopped)")
                      + (cycle.chosenWhileGone ? ", chosen while gone" : ""));

        ASSERT_TRUE (tessel::test::pumpUntil ([&] { return instrumentsMade(); }, 20000)) << "the bank's plug-ins were not made";
        float brightestTest = 0.0f;
        {
            const DeviceFigures figures (dialog);
            ASSERT_NE (figures.rate, nullptr);
            ASSERT_NE (figures.bufferSize, nullptr);
            EXPECT_EQ (figures.rate->getText(), "48000 Hz");
            EXPECT_TRUE (figures.bufferSize->getText().startsWith ("256 samples"));
            EXPECT_TRUE (figures.rate->isEnabled() && figures.bufferSize->isEnabled());
            ASSERT_TRUE (figures.test != nullptr && figures.test->isEnabled());
            brightestTest = brightestPixelOf (*figures.test);
        }

        // The server goes: the rows stay, empty, and the lists follow it within a second.
        jack->end (cycle.ending);
        ASSERT_TRUE (tessel::test::pumpUntil ([&] { return countLogLines (closed) == round; }, 10000));
        tessel::test::runPendingMessages();
        EXPECT_EQ (holder->getOpenAudioDevice(), nullptr);
        DeviceFigures (dialog).expectEmptyRows (brightestTest);
        EXPECT_EQ (problem(), "No audio device is open: system (JACK) closed");

        if (round == 1)
        {
            EXPECT_GT (app_test::savePng (dialog, "app-jack-gone-settings").getSize(), 1000);
        }

        EXPECT_TRUE (tessel::test::pumpUntil ([&] { return ! offers ("Output:", "system") && ! offers ("Input:", "system"); }, 5000))
            << "the lists still offer the server that went";
        ASSERT_NE (list ("Output:"), nullptr);
        EXPECT_EQ (list ("Output:")->getText(), "<< none >>");
        DeviceFigures (dialog).expectEmptyRows (brightestTest);

        if (cycle.chosenWhileGone)
        {
            ASSERT_NE (list ("Audio device type:"), nullptr);
            ASSERT_TRUE (chooseInList (*list ("Audio device type:"), "JACK"));
            EXPECT_EQ (holder->getOpenAudioDevice(), nullptr);
            EXPECT_EQ (countLogLines (noServer), ++failedOpenings);
            EXPECT_EQ (problem(), "No audio device is open: the JACK server is not running");
            tessel::test::runPendingMessages();
            DeviceFigures (dialog).expectEmptyRows (brightestTest);
            ASSERT_NE (list ("Audio device type:"), nullptr);
            EXPECT_EQ (list ("Audio device type:")->getText(), "JACK");

            if (round == 3)
            {
                EXPECT_GT (app_test::savePng (dialog, "app-jack-not-running-settings").getSize(), 1000);
            }
        }

        // The server comes back: the lists offer it again without any choice, and no longer say it
        // is not running; nothing opens until it is chosen.
        ASSERT_TRUE (jack->restart()) << "jackd did not start again";
        ASSERT_TRUE (tessel::test::pumpUntil ([&] { return offers ("Output:", "system") && offers ("Input:", "system"); }, 5000))
            << "the output list does not offer the server that came back";
        tessel::test::runPendingMessages();
        EXPECT_EQ (holder->getOpenAudioDevice(), nullptr);
        EXPECT_EQ (problem(), "No audio device is open: system (JACK) closed");
        DeviceFigures (dialog).expectEmptyRows (brightestTest);

        if (round == 3)
        {
            EXPECT_GT (app_test::savePng (dialog, "app-jack-offered-again-settings").getSize(), 1000);
        }

        auto* chosenList = list (cycle.list);
        ASSERT_NE (chosenList, nullptr);
        const auto chosen = chosenList->getText();
        ASSERT_EQ (chosen, juce::String (cycle.list) == "Output:" ? "system" : "JACK");
        ASSERT_TRUE (chooseInList (*chosenList, chosen));
        ASSERT_NE (holder->getOpenAudioDevice(), nullptr) << "Tessel did not open the JACK server again";
        EXPECT_EQ (countLogLines (running), round + 1);
        EXPECT_EQ (countLogLines (noServer), failedOpenings);
        EXPECT_FALSE (content->getDeviceProblemLabel().isVisible());

        EXPECT_TRUE (tessel::test::pumpUntil ([]
        {
            auto ports = jackConnections();
            return ports["Tessel:out_1"].contains ("system:playback_1")
                   && ports["Tessel:out_2"].contains ("system:playback_2");
        }, 5000)) << "no client of Tessel's playing into the server's outputs";

        ASSERT_TRUE (tessel::test::pumpUntil ([&] { return instrumentsMade(); }, 20000)) << "the bank's plug-ins were not made again";
        EXPECT_TRUE (processor().pluginGraph.hasIoNodes());
        EXPECT_NE (processor().findNode (processor().getCurrentPreset()), nullptr);

        if (round == 1)
        {
            EXPECT_GT (app_test::savePng (dialog, "app-jack-back-settings").getSize(), 1000);
        }
    }

    expectSound (true, "after the last round");
    holder->closeAudioSettingsDialog();
    tessel::test::runPendingMessages();
}

// As the server goes it disconnects Tessel's ports, and JACK's notification of that posts a port
// update to the message thread. When the message thread gets to it only after the settings looked at
// the lists again (a client opened on no server makes the JACK library let go of what it kept of the
// server that went), the update asked the dead client's ports and libjack's assertion ended the
// program. Had it not, it told of a change the device manager took for one of the lists, which no
// longer held the device: the manager let it go, and the settings no longer said which device had
// closed. Here the message thread stays away from its queue from the server's going until the lists
// were looked at, twenty times; each time the server comes back, JACK is chosen again at once.
TEST_F (JackWindowFixture, APortUpdateLeftOverFromAServerThatWentIsHarmlessAfterTheListsWereLookedAt)
{
    ASSERT_NO_FATAL_FAILURE (openWindowAndSettings());
    auto* holder = window->getPluginHolder();

    for (int round = 1; round <= 20; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        tessel::test::runPendingMessages();

        jack->end (SIGTERM);
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000;
        while (holder->getOpenAudioDevice() != nullptr && juce::Time::getMillisecondCounterHiRes() < deadline)
            juce::Thread::sleep (5);
        ASSERT_EQ (holder->getOpenAudioDevice(), nullptr) << "the device did not stop with its server";
        juce::Thread::sleep (200); // JACK's last notifications of the dead client are in

        EXPECT_TRUE (holder->followDeviceLists()) << "the lists did not follow the server that went";
        tessel::test::runPendingMessages();
        EXPECT_EQ (holder->getOpenAudioDevice(), nullptr);
        EXPECT_NE (holder->getDeviceManager().getCurrentAudioDevice(), nullptr) << "the stopped device was let go";
        EXPECT_EQ (holder->getAudioDeviceProblem(), "No audio device is open: system (JACK) closed");

        // The server comes back, and JACK is chosen again at once, before the lists show it: the
        // type looks for its devices as it is chosen.
        ASSERT_TRUE (jack->restart()) << "jackd did not start again";
        chooseTypeInList ("No Card");
        chooseTypeInList ("JACK");
        ASSERT_NE (holder->getOpenAudioDevice(), nullptr) << "Tessel did not open the JACK server again";
    }

    ASSERT_TRUE (tessel::test::pumpUntil ([&] { return instrumentsMade(); }, 20000)) << "the bank's plug-ins were not made";
    expectSound (true, "after the last round");
    holder->closeAudioSettingsDialog();
    tessel::test::runPendingMessages();
}

// While the settings were open and no device ran, the JACK type looked for its devices every second by
// opening a client on the server: other JACK programs saw a client come and go each second once the
// server was back. Now the lists follow the server without connecting to it. The server stops and
// crashes (its socket file left behind) and comes back, and each time the lists follow it at once; then
// twenty looks (and the settings' own, a few seconds of them) make no client on it.
TEST_F (JackWindowFixture, TheListsFollowTheServerWithoutAClientComingAndGoingEachSecond)
{
    ASSERT_NO_FATAL_FAILURE (openWindowAndSettings());
    auto* holder = window->getPluginHolder();

    const auto offersServer = [holder]
    {
        auto* type = holder->getDeviceManager().getCurrentDeviceTypeObject();
        return type != nullptr && type->getDeviceNames (false).contains ("system");
    };

    const std::pair<int, const char*> goings[] { { SIGTERM, "the server stopped" }, { SIGKILL, "the server crashed" } };

    for (const auto& [ending, how] : goings)
    {
        SCOPED_TRACE (how);
        jack->end (ending);
        EXPECT_TRUE (tessel::test::pumpUntil ([&] { return ! offersServer(); }, 5000)) << "the lists still offer the server that went";
        EXPECT_EQ (holder->getOpenAudioDevice(), nullptr);

        ASSERT_TRUE (jack->restart()) << "jackd did not start again";
        EXPECT_TRUE (tessel::test::pumpUntil (offersServer, 5000)) << "the lists do not offer the server that came back";
        ASSERT_EQ (holder->getOpenAudioDevice(), nullptr) << "nothing opens until it is chosen";

        desktop_test::JackClientCounter clients (jack->getName());
        ASSERT_TRUE (clients.isOpen());

        for (int look = 1; look <= 20; ++look)
        {
            SCOPED_TRACE ("look " + std::to_string (look));
            EXPECT_FALSE (holder->followDeviceLists()) << "the lists changed with nothing changed";
            tessel::test::runPendingMessages();
            EXPECT_TRUE (offersServer());
        }

        tessel::test::pumpMessages (2500); // the settings look twice themselves
        juce::Thread::sleep (200);         // the server's last notifications are in
        EXPECT_TRUE (offersServer());
        EXPECT_EQ (clients.takeChanges().joinIntoString (", "), "") << "clients came and went on the server";
    }

    holder->closeAudioSettingsDialog();
    tessel::test::runPendingMessages();
}

// Help on a machine without a browser did nothing that showed: the shell's errors went to stderr alone.
// Each time it is chosen it now says so, with the address to open by hand: without xdg-open on the PATH,
// and with an xdg-open that finds no browser (it ends with exit status 3, as the real one does then).
TEST_F (WindowFixture, HelpWithoutABrowserSaysSoWithTheAddressEveryTime)
{
    const tessel::test::ScopedEnvironmentVariable adapterOn ("TESSEL_SIMULATED_RINGS", "0"); // no Bluetooth alert in the way
    auto& w = openWindow();
    processor().state.setProperty (ID::analytics_enabled, false, nullptr); // the question answered, out of the way
    const auto address = StandaloneFilterWindow::getHelpPageUrl().toString (true);

    const auto withoutXdgOpen = folder.getChildFile ("bin-without-xdg-open");
    ASSERT_TRUE (withoutXdgOpen.createDirectory());
    const auto withoutBrowser = folder.getChildFile ("bin-without-browser");
    ASSERT_TRUE (withoutBrowser.createDirectory());
    const auto xdgOpen = withoutBrowser.getChildFile ("xdg-open");
    ASSERT_TRUE (xdgOpen.replaceWithText ("#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n",
                                          false, false, "\n"));
    ASSERT_TRUE (xdgOpen.setExecutePermission (true));

    struct Case
    {
        const char* what;
        juce::File path;
        const char* why;
    };

    const Case cases[] = {
        { "no xdg-open", withoutXdgOpen, "xdg-open is not installed" },
        { "an xdg-open that finds no browser", withoutBrowser, "xdg-open ended with exit status 3" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const tessel::test::ScopedEnvironmentVariable path ("PATH", c.path.getFullPathName());

        for (int round = 1; round <= 20; ++round)
        {
            SCOPED_TRACE ("round " + std::to_string (round));
            w.menuItemSelected (StandaloneFilterWindow::help, 0); // Menu > Help, as the menu bar gives it

            juce::AlertWindow* alert = nullptr;
            ASSERT_TRUE (tessel::test::pumpUntil ([&]
            {
                alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
                return alert != nullptr && alert->isShowing();
            }, 10000)) << "nothing says that no browser opened the page";

            EXPECT_EQ (alert->getName(), "No Web Browser");
            EXPECT_TRUE (alert->getDescription().contains (address)) << alert->getDescription();
            EXPECT_EQ (countLogLines ("No web browser opened " + address + " (" + c.why + ")"), round);

            if (round == 1)
            {
                EXPECT_GT (app_test::savePng (*alert, "app-help-without-browser").getSize(), 1000);
            }

            auto* ok = findTextButton (*alert, "OK");
            ASSERT_NE (ok, nullptr);
            ok->triggerClick();
            ASSERT_TRUE (tessel::test::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 5000));
        }
    }
}
