#pragma once

#include "app/DialogOwnership.h"
#include "app/StandalonePluginHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class TesselAudioProcessor;

/** The application's one document window.

    It owns the device holder (and so the processor), shows the processor's editor inside its content
    component, keeps its bounds and always-on-top state in the settings, carries the menu bar and the
    command manager, and disables the commands while a computer key is being learned anywhere in the
    processor's state tree, and all but Quit while a quit waits for the rings. On Linux the menu bar
    sits at the top of the window. The dialogs and alerts the program opens while it lives belong to
    it (DialogOwnership).
*/
class StandaloneFilterWindow
    : public juce::DocumentWindow
    , public juce::Button::Listener
    , public juce::MenuBarModel
    , public juce::MessageListener
    , public juce::ApplicationCommandTarget
    , public juce::ValueTree::Listener
{
public:
    class MainContentComponent;
    class PluginListWindow;

    /** Command identifiers, in registration order. 7, 8 and 12 to 14 are plain menu items; quit is
        the framework's standard quit command. */
    enum CommandIds
    {
        openSettings = 1,
        connectBluetoothDevice = 2,
        undo = 3,
        redo = 4,
        save = 5,
        newPresetBank = 6,
        loadDefaultPresetBank = 7,
        scanForPlugins = 8,
        previousPreset = 9,
        nextPreset = 10,
        selectPreset = 11,
        about = 12,
        alwaysOnTop = 13,
        help = 14,
        quit = juce::StandardApplicationCommandIDs::quit
    };

    static constexpr std::array<int, 10> commandIdentifiers { 1, 2, 3, 4, 5, 6, 9, 10, 11, quit };

    static constexpr int defaultWidth = 830;
    static constexpr int defaultHeight = 670;
    static constexpr int centredPosition = -100;

    /** Builds the window, its holder and processor (of the factory's making, and over audio devices of
        the given types; by default the application's processor and the machine's devices), the content
        with the editor; takes the saved bounds and registers the commands. The settings are not owned
        and may be absent. */
    StandaloneFilterWindow (const juce::String& title, juce::Colour backgroundColour, juce::PropertySet* settings,
                            StandalonePluginHolder::ProcessorFactory processorFactory = {},
                            StandalonePluginHolder::DeviceTypesFactory deviceTypes = {});
    ~StandaloneFilterWindow() override;

    void resized() override;
    void closeButtonPressed() override;

    /** Keys that reach the window itself (it holds the focus whenever no control inside it does) go
        to the content's computer keyboard, so that the keyboard plays whenever the window has the
        focus. */
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void handleMessage (const juce::Message&) override {}
    void buttonClicked (juce::Button*) override {}

    StandalonePluginHolder* getPluginHolder() const noexcept { return pluginHolder.get(); }
    juce::ApplicationCommandManager& getCommandManager() noexcept { return commandManager; }
    MainContentComponent* getMainContent() const;
    bool areCommandsEnabled() const noexcept { return commandsEnabled; }

    // Menu bar
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    juce::StringArray getMenuBarNames() override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;
    void handleMenuResult (int menuItemID);

    // Commands
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override;

    /** The open About dialog and plug-in list window, if any. */
    juce::DialogWindow* getAboutDialog() const noexcept { return aboutDialog.getComponent(); }
    PluginListWindow* getPluginListWindow() const noexcept { return pluginListWindow.get(); }
    void closePluginListWindow();

    /** The index a "Select Preset" key press stands for (digits and keypad 1..9 give 0..8), or -1. */
    static int presetIndexForKey (const juce::KeyPress& key);

    /** Ends the edit of any name still being edited in the editor, keeping what was typed, as a click
        elsewhere does: the quit does it first, so that a ring preset's new name is queued for its ring
        before the rings close. */
    void keepNamesBeingEdited();

    /** The holder's processor when it is of the expected type, else nullptr. */
    TesselAudioProcessor* getTesselProcessor() const;

    /** The processor's state tree; invalid without a processor of the expected type. */
    juce::ValueTree getProcessorState() const;

    /** The address the Help menu item opens (in the user's browser; without one, an alert names it). */
    static juce::URL getHelpPageUrl();

private:
    void openAboutDialog();
    void openPluginListWindow();
    void openHelpPage();
    void toggleAlwaysOnTop();
    void restoreBounds();
    void registerCommands();

    /** Invokes the command when the key is one of its key presses; false when it is not, or when the
        command is disabled. */
    bool invokeForKeyPress (juce::CommandID command, const juce::KeyPress& key);

    void requestQuit();
    void saveBank();
    void createNewPresetBank();
    void loadDefaultBank();
    void postToProcessor (juce::Message* message);

    class QuitKeys;

    juce::PropertySet* settings = nullptr;
    // The dialogs and alerts shown while the window lives are dialogs of it for the window manager.
    DialogOwnership dialogOwnership { *this };
    std::unique_ptr<juce::LookAndFeel> lookAndFeel;
    std::unique_ptr<StandalonePluginHolder> pluginHolder;
    juce::ApplicationCommandManager commandManager;
    // Listens to the settings dialog's keys; the dialog goes with the holder, before this.
    std::unique_ptr<QuitKeys> quitKeys;
    std::unique_ptr<PluginListWindow> pluginListWindow;
    juce::Component::SafePointer<juce::DialogWindow> aboutDialog;
    juce::ValueTree listenedState;
    bool commandsEnabled = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneFilterWindow)
};
