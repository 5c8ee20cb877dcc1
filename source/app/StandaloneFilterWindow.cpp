#include "app/StandaloneFilterWindow.h"

#include "app/AboutWindow.h"
#include "app/MainContentComponent.h"
#include "app/PluginListWindow.h"
#include "look/TesselLookAndFeel.h"
#include "processor/Helpers.h"
#include "processor/TesselAudioProcessor.h"
#include "views/main/Browser.h"
#include "vocabulary/Identifiers.h"
#include "platform/Logging.h"
#include "platform/ThreadChecks.h"

#include <vector>

namespace
{
constexpr auto commandCategory = "Actions";

void findNamesBeingEdited (juce::Component& parent, std::vector<juce::Component::SafePointer<juce::Label>>& found)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->isBeingEdited())
            found.emplace_back (label);
        else
            findNamesBeingEdited (*child, found);
    }
}
} // namespace

/** Passes the quit command's keys, typed into another window of the program (the Audio/MIDI settings
    dialog, which holds the focus while it is open), on to the commands, so that Ctrl+Q quits from there
    as from the main window. The other command keys stay with the main window: in the dialog a digit or
    an arrow is not meant for the presets. */
class StandaloneFilterWindow::QuitKeys final : public juce::KeyListener
{
public:
    explicit QuitKeys (StandaloneFilterWindow& windowToUse)
        : window (windowToUse)
    {
    }

    bool keyPressed (const juce::KeyPress& key, juce::Component*) override { return window.invokeForKeyPress (quit, key); }

private:
    StandaloneFilterWindow& window;
};

StandaloneFilterWindow::StandaloneFilterWindow (const juce::String& title, juce::Colour backgroundColour,
                                                juce::PropertySet* settingsToUse,
                                                StandalonePluginHolder::ProcessorFactory processorFactory,
                                                StandalonePluginHolder::DeviceTypesFactory deviceTypes)
    : DocumentWindow (title, backgroundColour, DocumentWindow::minimiseButton | DocumentWindow::closeButton)
    , settings (settingsToUse)
{
    lookAndFeel = std::make_unique<TesselLookAndFeel>();
    setLookAndFeel (lookAndFeel.get());

    setResizable (true, true);
    setResizeLimits (555, 415, 2000, 2000);
    setUsingNativeTitleBar (true);
    setAlwaysOnTop (settings != nullptr && settings->getBoolValue (ID::alwaysOnTop.toString(), false));

    // Linux has no application menu: the menu bar sits at the top of the window, and "About Tessel"
    // heads its one menu.
    setMenuBar (this);

    quitKeys = std::make_unique<QuitKeys> (*this);
    pluginHolder = std::make_unique<StandalonePluginHolder> (settings, std::move (processorFactory), std::move (deviceTypes));
    pluginHolder->startPersisting();

    listenedState = getProcessorState();

    if (listenedState.isValid())
        listenedState.addListener (this);

    setContentOwned (new MainContentComponent (*this), true);
    restoreBounds();
    registerCommands();
}

StandaloneFilterWindow::~StandaloneFilterWindow()
{
    // First, while the editor and the processor are whole: a name still being edited is part of what
    // the holder saves last, as it goes below.
    keepNamesBeingEdited();

    setLookAndFeel (nullptr);
    setMenuBar (nullptr);
    // The command manager is a member and goes before the menu-bar base, which would otherwise stop
    // listening to it after it is gone.
    setApplicationCommandManagerToWatch (nullptr);
    removeKeyListener (commandManager.getKeyMappings());

    if (settings != nullptr)
    {
        settings->setValue (ID::windowX.toString(), getX());
        settings->setValue (ID::windowY.toString(), getY());
        settings->setValue (ID::windowW.toString(), getWidth());
        settings->setValue (ID::windowH.toString(), getHeight());
    }

    if (listenedState.isValid())
        listenedState.removeListener (this);

    // The windows of our own go while the processor they show is whole: the plug-in list listens to
    // the processor's list of known plug-ins and stops listening as it goes.
    if (auto* dialog = aboutDialog.getComponent())
        delete dialog;

    pluginListWindow = nullptr;

    pluginHolder->getPlayer().setProcessor (nullptr);
    clearContentComponent();
    pluginHolder = nullptr;
}

void StandaloneFilterWindow::keepNamesBeingEdited()
{
    std::vector<juce::Component::SafePointer<juce::Label>> editing;

    if (auto* content = getContentComponent())
        findNamesBeingEdited (*content, editing);

    // What a click elsewhere does to a name being edited: the framework ends a label's edit through
    // its modal input attempt, which keeps the text typed and tells the label's listeners at once (a
    // loss of focus would tell them only on a later turn of the message loop, which a quit no longer
    // runs). A name kept may rebuild rows, and with them other labels: each is checked again.
    for (const auto& label : editing)
        if (auto* name = label.getComponent(); name != nullptr && name->isBeingEdited())
            static_cast<juce::Component*> (name)->inputAttemptWhenModal();
}

void StandaloneFilterWindow::restoreBounds()
{
    if (settings == nullptr)
    {
        centreWithSize (getWidth(), getHeight());
        return;
    }

    // Absent sizes default to the size that fits the editor (830 x 670) below the menu bar.
    const auto x = settings->getIntValue (ID::windowX.toString(), centredPosition);
    const auto y = settings->getIntValue (ID::windowY.toString(), centredPosition);
    const auto w = settings->getIntValue (ID::windowW.toString(), getWidth());
    const auto h = settings->getIntValue (ID::windowH.toString(), getHeight());

    if (x == centredPosition || y == centredPosition)
    {
        auto* limits = getConstrainer();
        centreWithSize (juce::jlimit (limits->getMinimumWidth(), limits->getMaximumWidth(), w),
                        juce::jlimit (limits->getMinimumHeight(), limits->getMaximumHeight(), h));
    }
    else
    {
        setBoundsConstrained ({ x, y, w, h });
    }
}

void StandaloneFilterWindow::registerCommands()
{
    for (const auto id : commandIdentifiers)
    {
        juce::ApplicationCommandInfo info (id);
        getCommandInfo (id, info);
        commandManager.registerCommand (info);
    }

    addKeyListener (commandManager.getKeyMappings());
    commandManager.setFirstCommandTarget (this);
    setApplicationCommandManagerToWatch (&commandManager);
}

void StandaloneFilterWindow::resized() { DocumentWindow::resized(); }

void StandaloneFilterWindow::closeButtonPressed()
{
    // The application's quit saves the state and closes the rings before it ends the program.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
    {
        app->systemRequestedQuit();
        return;
    }

    pluginHolder->savePluginState();
    juce::MessageManager::getInstance()->stopDispatchLoop();
}

bool StandaloneFilterWindow::keyPressed (const juce::KeyPress& key)
{
    // With the focus inside the content the key has passed the content on its way up already.
    if (auto* content = getMainContent(); content != nullptr && ! content->hasKeyboardFocus (true))
        return content->keyPressed (key);

    return DocumentWindow::keyPressed (key);
}

bool StandaloneFilterWindow::keyStateChanged (bool isKeyDown)
{
    if (auto* content = getMainContent(); content != nullptr && ! content->hasKeyboardFocus (true))
        return content->keyStateChanged (isKeyDown);

    return DocumentWindow::keyStateChanged (isKeyDown);
}

bool StandaloneFilterWindow::invokeForKeyPress (juce::CommandID command, const juce::KeyPress& key)
{
    return commandManager.getKeyMappings()->getKeyPressesAssignedToCommand (command).contains (key)
           && commandManager.invokeDirectly (command, false);
}

StandaloneFilterWindow::MainContentComponent* StandaloneFilterWindow::getMainContent() const
{
    return dynamic_cast<MainContentComponent*> (getContentComponent());
}

TesselAudioProcessor* StandaloneFilterWindow::getTesselProcessor() const
{
    return pluginHolder != nullptr ? dynamic_cast<TesselAudioProcessor*> (pluginHolder->getProcessor()) : nullptr;
}

juce::ValueTree StandaloneFilterWindow::getProcessorState() const
{
    if (auto* tessel = getTesselProcessor())
        return tessel->state;

    return {};
}

//==============================================================================
juce::StringArray StandaloneFilterWindow::getMenuBarNames() { return { "Menu" }; }

juce::PopupMenu StandaloneFilterWindow::getMenuForIndex (int, const juce::String&)
{
    juce::PopupMenu menu;
    menu.addItem (about, TRANS ("About Tessel"));
    menu.addSeparator();
    menu.addCommandItem (&commandManager, openSettings, TRANS ("Audio/MIDI Settings..."));
    menu.addCommandItem (&commandManager, connectBluetoothDevice, TRANS ("Connect Bluetooth Device"));
    menu.addItem (scanForPlugins, TRANS ("Scan for plugins"));
    menu.addCommandItem (&commandManager, undo, TRANS ("Undo"));
    menu.addCommandItem (&commandManager, redo, TRANS ("Redo"));
    menu.addCommandItem (&commandManager, save, TRANS ("Save"));
    menu.addCommandItem (&commandManager, newPresetBank, TRANS ("New Preset Bank"));
    menu.addItem (alwaysOnTop, TRANS ("Always on top"), true, isAlwaysOnTop());
    menu.addItem (help, TRANS ("Help"));
    menu.addSeparator();
    menu.addItem (loadDefaultPresetBank, TRANS ("Load Default Preset Bank"));
    menu.addSeparator();
    menu.addCommandItem (&commandManager, quit, TRANS ("Quit"));
    return menu;
}

void StandaloneFilterWindow::menuItemSelected (int menuItemID, int) { handleMenuResult (menuItemID); }

void StandaloneFilterWindow::handleMenuResult (int menuItemID)
{
    switch (menuItemID)
    {
        case loadDefaultPresetBank:
            loadDefaultBank();
            break;
        case scanForPlugins:
            openPluginListWindow();
            break;
        case about:
            openAboutDialog();
            break;
        case alwaysOnTop:
            toggleAlwaysOnTop();
            break;
        case help:
            openHelpPage();
            break;
        default:
            break;
    }
}

juce::URL StandaloneFilterWindow::getHelpPageUrl() { return juce::URL ("https://help.corvel-instruments.com/hc/"); }

void StandaloneFilterWindow::openHelpPage()
{
    // Without a browser the user is told so, with the address, through the processor's alerts.
    Browser::open (getHelpPageUrl(),
                   [self = juce::Component::SafePointer<StandaloneFilterWindow> (this)]() -> AlertPresenter*
                   {
                       auto* tessel = self != nullptr ? self->getTesselProcessor() : nullptr;
                       return tessel != nullptr ? &tessel->getAlertPresenter() : nullptr;
                   });
}

void StandaloneFilterWindow::toggleAlwaysOnTop()
{
    if (settings == nullptr)
        return;

    const auto onTop = ! settings->getBoolValue (ID::alwaysOnTop.toString(), false);
    settings->setValue (ID::alwaysOnTop.toString(), onTop);
    setAlwaysOnTop (onTop);
    menuItemsChanged();
}

void StandaloneFilterWindow::openAboutDialog()
{
    if (auto* open = aboutDialog.getComponent())
    {
        open->toFront (true);
        return;
    }

    const auto state = getProcessorState();

    if (! state.isValid())
        return;

    aboutDialog = AboutWindow::launch (state, this);
}

void StandaloneFilterWindow::openPluginListWindow()
{
    if (pluginListWindow != nullptr)
    {
        pluginListWindow->toFront (true);
        return;
    }

    if (auto* tessel = getTesselProcessor())
        pluginListWindow = std::make_unique<PluginListWindow> (*this, tessel->formatManager, tessel->knownPluginList,
                                                               &tessel->getProperties());
}

void StandaloneFilterWindow::closePluginListWindow()
{
    // Deferred: the request comes from the list window's own close button.
    juce::MessageManager::callAsync (
        [safeThis = juce::Component::SafePointer<StandaloneFilterWindow> (this)]
        {
            if (safeThis != nullptr)
                safeThis->pluginListWindow = nullptr;
        });
}

//==============================================================================
juce::ApplicationCommandTarget* StandaloneFilterWindow::getNextCommandTarget()
{
    return findFirstTargetParentComponent();
}

void StandaloneFilterWindow::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    for (const auto id : commandIdentifiers)
        commands.add (id);
}

void StandaloneFilterWindow::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    const auto command = juce::ModifierKeys::commandModifier;
    // While a quit waits for the rings, Quit alone is left: the quit under way is asked for again.
    const auto quitting = static_cast<bool> (listenedState[ID::is_quitting]);
    const auto set = [&] (const char* shortName, const char* description)
    {
        result.setInfo (shortName, description, commandCategory, 0);
        result.setActive (commandsEnabled && (commandID == quit || ! quitting));
    };

    switch (commandID)
    {
        case openSettings:
            set ("Open settings", "Open settings");
            result.addDefaultKeypress (',', command);
            break;
        case connectBluetoothDevice:
            set ("Connect A Bluetooth Device", "Connect A Bluetooth Device");
            break;
        case undo:
            set ("Undo", "Undo the last change");
            result.addDefaultKeypress ('z', command);
            break;
        case redo:
            set ("Redo", "Redo the last change");
            result.addDefaultKeypress ('z', command | juce::ModifierKeys::shiftModifier);
            break;
        case save:
            set ("Save", "Save the current preset bank");
            result.addDefaultKeypress ('s', command);
            break;
        case newPresetBank:
            set ("Create new Preset Bank", "Create a blank session, overwriting the current one");
            result.addDefaultKeypress ('n', command);
            break;
        case previousPreset:
            set ("Previous Preset", "Select previous preset");
            result.addDefaultKeypress (juce::KeyPress::upKey, 0);
            break;
        case nextPreset:
            set ("Next Preset", "Select next preset");
            result.addDefaultKeypress (juce::KeyPress::downKey, 0);
            break;
        case quit:
            set ("Quit", "Save and quit Tessel");
            result.addDefaultKeypress ('q', command);
            break;
        case selectPreset:
            set ("Select Preset", "Select preset");
            for (int i = 0; i < 9; ++i)
                result.addDefaultKeypress (juce::KeyPress::numberPad1 + i, 0);
            for (int i = 0; i < 9; ++i)
                result.addDefaultKeypress ('1' + i, 0);
            break;
        default:
            break;
    }
}

int StandaloneFilterWindow::presetIndexForKey (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();

    if (code >= '1' && code <= '9')
        return code - '1';

    if (code >= juce::KeyPress::numberPad1 && code <= juce::KeyPress::numberPad9)
        return code - juce::KeyPress::numberPad1;

    return -1;
}

bool StandaloneFilterWindow::perform (const InvocationInfo& info)
{
    // A command key typed into a name being edited reaches the command too. One that opens a dialog or
    // a question, or writes the bank, first keeps the name as typed, as a click elsewhere does: the bank
    // is saved as the user sees it, and a dialog over the name would leave it open beneath. Undo and redo
    // (which the name's field takes for its own typing first) and the preset keys leave it alone.
    if (info.commandID == openSettings || info.commandID == connectBluetoothDevice || info.commandID == save
        || info.commandID == newPresetBank)
        keepNamesBeingEdited();

    switch (info.commandID)
    {
        case openSettings:
            pluginHolder->showAudioSettingsDialog();

            if (auto* dialog = pluginHolder->getAudioSettingsDialog())
                dialog->addKeyListener (quitKeys.get());

            return true;

        case connectBluetoothDevice:
            if (auto state = getProcessorState(); state.isValid())
                state.setProperty (ID::bluetooth_overlay_visible, true, nullptr);
            return true;

        case undo:
        case redo:
            if (auto* tessel = getTesselProcessor())
            {
                if (info.commandID == undo)
                    tessel->getUndoManager().undo();
                else
                    tessel->getUndoManager().redo();
            }
            return true;

        case save:
            saveBank();
            return true;

        case newPresetBank:
            createNewPresetBank();
            return true;

        case previousPreset:
            postToProcessor (new TesselAudioProcessor::DecrementPreset());
            return true;

        case nextPreset:
            postToProcessor (new TesselAudioProcessor::IncrementPreset());
            return true;

        case selectPreset:
            if (const auto index = presetIndexForKey (info.keyPress); index >= 0)
                postToProcessor (new TesselAudioProcessor::SelectPreset (index));
            return true;

        case quit:
            requestQuit();
            return true;

        default:
            return false;
    }
}

void StandaloneFilterWindow::requestQuit()
{
    // The same road as the desktop's quit request: the processor state is saved and open dialogs
    // close before the program ends.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
    else
        closeButtonPressed();
}

void StandaloneFilterWindow::postToProcessor (juce::Message* message)
{
    const juce::Message::Ptr owned (message);

    if (auto* tessel = getTesselProcessor())
        tessel->postMessage (owned.get());
}

void StandaloneFilterWindow::saveBank()
{
    if (auto* tessel = getTesselProcessor())
    {
        const auto lastSaveFile = tessel->getProperties().getValue ("lastSaveFile");

        if (lastSaveFile.isEmpty())
            tessel->showSaveFileDialog();
        else
            tessel->saveBankToFile (juce::File (lastSaveFile));
    }
}

void StandaloneFilterWindow::createNewPresetBank()
{
    if (auto* tessel = getTesselProcessor())
    {
        Logging::logMessage ("Creating a new blank preset bank");

        auto preset = Helpers::createNewPreset ("Preset");
        juce::ValueTree bank (ID::PRESET_BANK);
        bank.setProperty (ID::name, "New Preset Bank", nullptr);
        bank.appendChild (preset, nullptr);
        bank.setProperty (ID::selected_id, preset[ID::id], nullptr);

        tessel->promptAndSetPresetBank (bank, "Create a New Preset Bank");
    }
}

void StandaloneFilterWindow::loadDefaultBank()
{
    if (auto* tessel = getTesselProcessor())
        tessel->promptAndSetPresetBank (TesselAudioProcessor::createDefaultPresetBank(), "Load Default Preset Bank");
}

//==============================================================================
void StandaloneFilterWindow::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    if (property == ID::is_quitting)
    {
        commandManager.commandStatusChanged();
        return;
    }

    if (property != ID::key_learn)
        return;

    commandsEnabled = ! static_cast<bool> (node[ID::key_learn]);
    commandManager.commandStatusChanged();
}
