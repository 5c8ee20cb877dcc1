#pragma once

#include "bluetooth/BleAdapter.h"
#include "bluetooth/BleBackend.h"
#include "common/firmware/FirmwareImages.h"
#include "common/firmware/FirmwareUpdater.h"
#include "devicelink/PotentialZerra.h"
#include "look/TesselLookAndFeel.h"
#include "model/EditHistory.h"
#include "platform/DelayedCalls.h"
#include "platform/PostedCall.h"
#include "processor/AlertPresenter.h"
#include "processor/FirmwareDialogPresenter.h"
#include "processor/GestureHandler.h"
#include "update/SparkleAutoUpdater.h"
#include "vocabulary/Schema.h"
#include "processor/MidiLearn.h"
#include "processor/PluginGraph.h"
#include "processor/PluginHost.h"
#include "processor/ProcessorFace.h"
#include "processor/ProcessorHost.h"
#include "vocabulary/Identifiers.h"

#include <juce_analytics/juce_analytics.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

/** The one central object of the application: it owns the state tree and its undo manager, the
    plug-in graph with the plug-in formats and the known-plug-in list, the processor properties file
    and the log file, and carries out what the rest of the application asks of it through tree edits,
    command nodes and posted messages.

    Everything but the audio callback runs on the message thread. */
class TesselAudioProcessor final : public juce::AudioProcessor,
                                   public juce::ValueTree::Listener,
                                   public juce::MessageListener,
                                   public juce::ChangeBroadcaster,
                                   public juce::MultiTimer,
                                   public juce::MidiInputCallback,
                                   public juce::ChangeListener,
                                   public PluginHost::Owner,
                                   public ProcessorFace
{
public:
    /** Timer ids of the processor's timers. */
    enum TimerIds
    {
        undoTransactionTimer = 2,
        slotPushTimer = 3,
        availabilityTimer = 5
    };

    /** A remembered device counts as seen for this long after its last report. */
    static constexpr int availabilityWindowMs = 2000;
    /** A ring connection that has not finished its set-up this long after it was opened is dropped. */
    static constexpr int connectionCheckMs = 3000;
    /** A ring that has not acknowledged its slots this long after they were sent lets motion through again. */
    static constexpr int slotAcknowledgeTimeoutMs = 1000;

    /** Messages that the application shell and the processor itself post. */
    struct SelectPreset final : juce::Message
    {
        explicit SelectPreset (int presetIndex) : index (presetIndex) {}
        const int index;
    };
    struct IncrementPreset final : juce::Message
    {
    };
    struct DecrementPreset final : juce::Message
    {
    };
    struct ResetView final : juce::Message
    {
    };

    /** Which plug-in formats the processor hosts: all of them, or only the built-in instruments (for
        tools that feed it saved states and need no outside plug-in, nor the libraries that load them). */
    enum class PluginFormats
    {
        all,
        builtInOnly
    };

    /** The processor over the given Bluetooth backend (the application's default: BlueZ, or simulated
        rings when TESSEL_SIMULATED_RINGS is set). */
    explicit TesselAudioProcessor (PluginFormats formats = PluginFormats::all,
                                   std::unique_ptr<BleBackend> bluetooth = BleBackend::createDefault());
    explicit TesselAudioProcessor (std::unique_ptr<BleBackend> bluetooth)
        : TesselAudioProcessor (PluginFormats::all, std::move (bluetooth))
    {
    }
    ~TesselAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Tessel"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    /** The player's word that the audio device stopped. On the message thread the current preset's
        plug-in state is kept in its preset and the graph lets its resources go. A device that stops
        by itself (a JACK server that went away) calls on a thread of its own: then the same is posted
        to the message thread, which owns the tree and the graph; a prepareToPlay before it gets there
        withdraws it. */
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    /** Makes the processor's editor; the application fills it in at start-up with its window's
        editor (the processor does not know the views). Without one the framework's generic editor is
        shown. Message thread. */
    using EditorFactory = std::function<juce::AudioProcessorEditor* (juce::AudioProcessor&, ProcessorFace&)>;
    static void setEditorFactory (EditorFactory factory);
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void handleMessage (const juce::Message& message) override;
    void timerCallback (int timerID) override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int formerIndex) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;

    //==============================================================================
    /** The preset the application works on: the selected preset of the application bank, or, while a
        selected ring is being edited, that ring's selected stored preset or its output-module node.
        Invalid when there is none. */
    juce::ValueTree getCurrentPreset() const override;

    /** The bank that the preset commands step through and that bank files load into and save from. */
    juce::ValueTree getPresetBank() const override;

    /** The graph node that hosts the preset's plug-in, or null. */
    juce::AudioProcessorGraph::Node::Ptr findNode (const juce::ValueTree& preset) const { return pluginHost.findNode (preset); }

    /** Builds the two empty ring slots and appends the available-rings node and the slots to the root. */
    void addDevices (juce::ValueTree& root, juce::ValueTree availableDevices);

    /** The anonymous user id of the state, created and stored on first need. */
    juce::String getAnonymousUserId();

    /** Gives every ring in a slot the current preset's active_by_default, on the next message-loop turn. */
    void setDefaultActiveState() const;

    /** Hands a usage event to the analytics singleton, only while the user has agreed to analytics. */
    void logAnalyticsEvent (const juce::Identifier& name,
                            std::initializer_list<std::pair<juce::String, juce::String>> parameters,
                            AnalyticsEventType type) const override;

    //==============================================================================
    /** A deep copy of the bank without the properties that only mean something while the program runs. */
    static juce::ValueTree stripRuntimeSettings (const juce::ValueTree& bank);

    /** The embedded default bank, parsed afresh. */
    static juce::ValueTree createDefaultPresetBank();

    /** Asks the user to confirm, then swaps the bank in use for the given one. */
    void promptAndSetPresetBank (const juce::ValueTree& bank, juce::StringRef title);

    /** Reads a bank file and, when it holds a preset bank, asks to swap the bank in use for it. A file
        that is no bank is refused with an alert naming it, and the bank in use stays. */
    void loadBankFile (const juce::File& file);

    /** Asks for a file name and saves the bank in use to it. */
    void showSaveFileDialog();

    /** Saves the bank in use to the file; true when the file now holds it. A failure is logged and
        shown, and the file is then not remembered as the last one saved. */
    bool saveBankToFile (const juce::File& file);

    //==============================================================================
    /** Writes the hosted plug-in's state into the preset's PLUGIN node; false when it has no node. */
    bool storePluginState (const juce::ValueTree& preset) { return pluginHost.storePluginState (preset); }

    /** The known-plug-in list's description of a PLUGIN node, matched by its identifier string. */
    std::optional<juce::PluginDescription> getPluginDescription (const juce::ValueTree& plugin) const
    {
        return pluginHost.getPluginDescription (plugin);
    }

    /** Repairs a preset that has just entered the tree: duplicate ids and older built-in synthesizer plug-ins. */
    void fixPreset (juce::ValueTree preset);

    /** Instantiates every plug-in of the application bank that has no node yet. */
    void addNodes() { pluginHost.addNodes(); }

    /** Creates the described plug-in for the preset asynchronously. */
    void addPluginAndPatch (const juce::PluginDescription& description, const juce::ValueTree& preset)
    {
        pluginHost.addPluginAndPatch (description, preset);
    }

    /** Takes the PLUGIN node's instance out of the graph. */
    void removePlugin (const juce::ValueTree& plugin) { pluginHost.removePlugin (plugin); }

    //==============================================================================
    /** Replaces the presenter of alerts (tests and headless tools answer them without a window). */
    void setAlertPresenter (std::unique_ptr<AlertPresenter> presenter);

    /** The processor properties file. */
    juce::PropertiesFile& getProperties() noexcept { return *properties; }

    /** This run's log file. */
    juce::File getLogFile() const { return logger != nullptr ? logger->getLogFile() : juce::File(); }

    /** The file of the processor properties: "Tessel" in the configuration folder of the vendor. */
    static juce::File getPropertiesFileLocation();

    /** True once the audio callback should re-apply the bypass states of the graph. */
    bool isPatchPending() const noexcept { return pluginGraph.isPatchPending(); }

    //==============================================================================
    /** Called by the shell that created the processor: on a later turn of the message loop (the shell is
        still setting up its devices now) the processor attaches itself to the host's MIDI inputs. The
        processor keeps the host, and has it save the state before it makes plug-ins. */
    void setHost (ProcessorHost& host);

    /** Registers the processor for every enabled MIDI input of the device manager (empty identifier)
        and makes the manager's default MIDI output the learn device; undone by the destructor. */
    void attachMidiInputs (juce::AudioDeviceManager& manager);

    /** The device manager whose MIDI inputs this processor listens to, or none yet. */
    juce::AudioDeviceManager* getAttachedDeviceManager() const noexcept { return deviceManager; }

    /** The MIDI input callback: learning or pass-through (MidiLearn). MIDI input thread. */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    /** The known-plug-in list's change broadcasts. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The names of the current preset's plug-in parameters; nothing when it has no plug-in node. */
    std::optional<juce::StringArray> getPluginParameters() const override { return pluginHost.getPluginParameters(); }

    /** The shell's word that no audio device runs any more (the one that ran closed, and none took its
        place): the instruments go as at a start without a device, their states kept in their presets,
        and the views are told; the next prepareToPlay makes them again. Message thread, while no audio
        device calls the processor. */
    void audioDeviceClosed() { pluginHost.releaseInstruments(); }

    /** Says so while the current preset names a plug-in and no audio device has prepared the graph
        (none has run yet, or the one that ran has closed). */
    juce::String getPluginNotice() const override;

    /** The header bar's sentence while no audio device runs. */
    static constexpr const char* noAudioDeviceNotice =
        "No audio device, so no plugin is loaded: choose one in Menu > Audio/MIDI Settings...";

    //==============================================================================
    // What the views see (ProcessorFace).
    juce::UndoManager& getUndoManager() override { return undoManager; }
    juce::ChangeBroadcaster& getRebuildBroadcaster() override { return *this; }
    juce::KnownPluginList& getKnownPlugins() override { return knownPluginList; }
    BankLoadProgress getBankLoadProgress() const override { return pluginHost.getLoadProgress(); }
    juce::ChangeBroadcaster& getBankLoadBroadcaster() override { return bankLoadBroadcaster; }
    void post (juce::Message* request) override { postMessage (request); }
    AlertPresenter& getAlertPresenter() override { return *alertPresenter; }

    /** Shows the preset's plug-in window and hides the others (PluginHost::selectPluginWindow). */
    void selectPluginWindow (const juce::ValueTree& preset, bool keepPluginWindowInFront);

    //==============================================================================
    /** One motion message of a ring: parameter values, key presses and `display_norm_t` of the
        current preset's functions (GestureHandler). */
    void handleTesselPayload (const Zerra::MotionPairs& payload) { gestureHandler.handlePayload (payload); }

    /** Applies one slot value to the parameter the function drives. */
    void updatePluginParam (const juce::ValueTree& mapping, juce::AudioProcessorParameter& parameter, float value)
    {
        gestureHandler.updatePluginParam (mapping, parameter, value);
    }

    /** The parameter of the preset's plug-in that the function drives, or null. */
    juce::AudioProcessorParameter* getPluginParam (const juce::ValueTree& mapping) const
    {
        return gestureHandler.getPluginParam (mapping);
    }

    /** Replaces where ring gestures send their key presses (tests record them). */
    void setKeyPresser (std::unique_ptr<KeyPresser> keys) { gestureHandler.setKeyPresser (std::move (keys)); }

    //==============================================================================
    // Rings.

    /** Asks the adapter to scan for BLE-MIDI devices and rings in bootloader mode. */
    void startScan();

    /** Creates or updates the remembered entry (BLUETOOTH_DEVICES) of an adapter device. */
    void handleBluetoothDeviceUpdate (const juce::ValueTree& device);

    /** Closes the ring's connection and frees its slot (or its place among the available rings); the
        remembered entry loses `is_connected`. Nothing for an address that nothing holds. */
    void removeDevice (const juce::String& address);

    /** Before the application quits: sends each ring the preset bank edits still queued for it, each
        confirmed, then closes every ring connection, so that each ring gets its standalone mode and
        then its disconnection, and opens no connection or firmware prompt from here on. whenClosed
        runs once every ring is disconnected, at the latest PotentialZerra::editsBoundMs +
        PotentialZerra::closeBoundMs after this call (the edits a ring has not confirmed by its bound
        are logged and left; a ring whose closing write is still unanswered then is disconnected at
        once). Meanwhile the root is marked `is_quitting`, and each ring `is_sending_edits` until it has
        taken its edits (or its bound passed), so that the window can say what the quit waits for. */
    void closeRingsForQuit (std::function<void()> whenClosed);

    /** Marks each remembered device available or not at the given millisecond counter, and forgets
        those neither available nor marked for automatic connection (the 100 ms timer's work). */
    void updateAvailability (juce::uint32 now);

    /** Writes the slots of the preset in use to every connected ring in a ring slot (to a ring whose
        last push is still on its way, once that has ended); false when a ring's link had no room (the
        next tick tries again). Each ring's slots stay marked until it has acknowledged a push made
        after the marking; a push refused at the link or not acknowledged goes again, whole. */
    bool sendSlots();

    /** The Bluetooth LE central (its tree is the adapter tree). */
    BleAdapter& getAdapter() noexcept { return adapter; }

    //==============================================================================
    // Firmware update (TesselAudioProcessorFirmware.cpp).

    /** Opens the update prompt for the device (a ZERRA ring node or a BLUETOOTH_DEVICE node) with the
        firmware to install: creates the updater and its FIRMWARE_UPDATE node under the root, and shows
        the dialog. When the dialog closes, the updater and its node go and a new scan starts. */
    void displayFirmwareUpdatePrompt (const juce::ValueTree& device, juce::MemoryBlock initPacket, juce::MemoryBlock image,
                                      Zerra::Version newVersion, Dfu::DeviceKind kind);

    /** Replaces the presenter of the firmware dialog (the application shows a window). */
    void setFirmwareDialogPresenter (std::unique_ptr<FirmwareDialogPresenter> presenter);

    /** Replaces the firmware that updates are offered with (tests, demonstrations). Without any, a
        device with old firmware or in its bootloader is only logged. */
    void setFirmwareImages (FirmwareImages images)
    {
        firmwareImages = std::move (images);
        bootloadersNotOffered.clear();
    }

    /** The update being shown, or null. */
    FirmwareUpdater* getFirmwareUpdater() const noexcept { return firmwareUpdater.get(); }
    bool isFirmwareDialogOpen() const { return firmwareDialog != nullptr && firmwareDialog->isOpen(); }

    /** True while a slot write to a ring waits for its acknowledgement. */
    bool areSlotsBusy() const noexcept { return slotsBusy; }

    /** A copy of the identifiers recorded since the last slot push. */
    std::vector<juce::Identifier> getChangedIds() const;

private:
    struct IdentifierOrder
    {
        bool operator() (const juce::Identifier& a, const juce::Identifier& b) const
        {
            return a.toString() < b.toString();
        }
    };
    using IdentifierSet = std::set<juce::Identifier, IdentifierOrder>;

    void releaseNow();
    void recordChange (const juce::Identifier& id);
    void adapterStatusChanged (const juce::ValueTree& adapterNode);
    void rememberedDeviceChanged (const juce::ValueTree& entry, const juce::Identifier& property);
    void placeRing (juce::ValueTree ring);
    void deviceRemoved (const juce::String& address, const juce::ValueTree& formerParent);
    void closeAllRings();
    void slotPushTick();
    void expireUnacknowledgedSlots (juce::uint32 now);
    /** Takes the changes of watched identifiers out of the record; true when there were any. */
    bool takeWatchedChanges();
    void markRingsForSlots();
    bool pushMarkedSlots();
    /** The connection of that ring tells what became of its last slot push. */
    void slotPushEnded (const juce::String& address, bool taken);
    bool isFirmwareUpdateShown() const;

    // The ring connections, by canonical address.
    void openConnection (const juce::ValueTree& entry);
    void checkConnection (const juce::String& address, const juce::String& name);
    /** A ring seen again whose last connection ended with changes it had not confirmed: the user is
        told of them, once. */
    void tellChangesNotConfirmed (const juce::String& address);
    void closeConnection (const juce::String& address);
    void closeAllConnections();
    bool hasConnection (const juce::String& address) const;
    PotentialZerra* findConnection (const juce::String& address) const;
    std::vector<juce::String> getConnectedAddresses() const;
    juce::ValueTree getConnectedRing (const juce::String& address) const;
    void selectPresetIndex (int index);
    void stepPreset (int step, bool userAskedThroughWindow);
    /** The bank whose selected preset is the current preset: the application bank, or the selected
        ring's stored bank while it is edited; invalid while a ring's output-module node is edited. */
    juce::ValueTree getSelectingBank() const;
    void presetSwitched();
    void editingSwitched (const juce::ValueTree& ring);
    void recomputeSlotsBusy();
    void postChannelReencoding (const juce::ValueTree& preset);
    void bankAdded (juce::ValueTree bank);
    void presetAdded (juce::ValueTree preset);
    void presetRemoved (const juce::ValueTree& bank, const juce::ValueTree& preset, int formerIndex);
    void pluginRemoved (juce::ValueTree& formerParent, const juce::ValueTree& plugin);
    void moveNewRing (juce::ValueTree& command);
    void replacePresetBank (const juce::ValueTree& bank);
    bool refuseBank (const juce::ValueTree& bank, const juce::String& title);
    void reportFailure (const juce::String& title, const juce::String& message, bool userActed);
    void promptForRing (const juce::ValueTree& ring);
    void refuseRingWithoutFirmware (const juce::ValueTree& ring);
    void promptForBootloader (const juce::ValueTree& device);
    bool wasBootloaderNotOffered (const juce::ValueTree& device) const;
    void firmwareDialogClosed();

    // What the plug-in host needs of the processor.
    juce::ValueTree getStateRoot() const override { return state; }
    juce::UndoManager& getUndoManagerForHost() override { return undoManager; }
    juce::PropertiesFile* getPropertiesForHost() override { return properties.get(); }
    const juce::OwnedArray<juce::PluginDescription>& getInternalTypes() const override { return internalTypes; }
    void pluginsChanged() override { sendChangeMessage(); }
    void showWarning (const juce::String& title, const juce::String& message) override;
    void logPluginWindowShown (const juce::String& pluginName) override;
    void saveStateBeforeMakingPlugins() override;
    void loadProgressed() override { bankLoadBroadcaster.sendChangeMessage(); }

    //==============================================================================
    // Members in the order of their construction; destruction runs bottom to top.
    juce::OwnedArray<juce::PluginDescription> internalTypes;
    TesselLookAndFeel lookAndFeel;
    std::unique_ptr<juce::FileLogger> logger;
    Model::EditHistory undoManager;
    juce::ChangeBroadcaster bankLoadBroadcaster;

public:
    /** The state tree, root TESSEL. The views bind to it and edit it through undoManager. */
    juce::ValueTree state { ID::TESSEL };

private:
    // Guards changedIds only: the tree listeners record into it on the message thread, and the slot
    // push consumes the record on its timer.
    juce::CriticalSection changedIdsLock;
    IdentifierSet changedIds;
    IdentifierSet watchedIds;

    bool slotsBusy = false;
    bool quitting = false; // closeRingsForQuit was called: no ring is connected or prompted again

public:
    // The graph with its I/O nodes, the patch-pending flag and the MIDI pass-through queue, and the
    // audio callback's work on them (PluginGraph tells how each crosses threads).
    PluginGraph pluginGraph;
    juce::KnownPluginList knownPluginList;
    juce::AudioPluginFormatManager formatManager;
    // PLUGIN nodes to graph nodes, parameter learning, the known-plug-in list and the plug-in windows.
    PluginHost pluginHost { *this, pluginGraph, knownPluginList, formatManager };
    MidiLearn midiLearn { pluginGraph.getThruQueue(), [this] { return getCurrentPreset(); } };

private:
    GestureHandler gestureHandler { GestureHandler::Host { [this] { return getCurrentPreset(); },
                                                           [this] (const juce::ValueTree& preset) { return findNode (preset); },
                                                           [this] { return slotsBusy; },
                                                           [this] (juce::AudioProcessorParameter& parameter, float value)
                                                           { pluginHost.setParameterFromRing (parameter, value); } },
                                    KeyPresser::createForDesktop() };

public:

private:
    const juce::Uuid bleMidiServiceUuid { "03b80e5a-ede8-4b33-a751-6ce34ec4c700" };
    const juce::Uuid dfuServiceUuid { "0000fe59-0000-1000-8000-00805f9b34fb" };

public:
    /** The Bluetooth LE central; the processor listens to its tree. */
    BleAdapter adapter;

private:
    // One connection per ring, by canonical address; destroyed before the adapter they talk through.
    std::map<juce::String, std::unique_ptr<PotentialZerra>> connections;
    std::map<juce::String, juce::uint32> slotPushSent; // canonical address -> when its slots were sent
    // canonical address -> the ring's name and the changes its last connection ended without
    std::map<juce::String, std::pair<juce::String, juce::StringArray>> changesNotConfirmed;

    /** Where the slot push to one ring stands. */
    struct RingSlotPush
    {
        bool marked = false;  // the ring has not taken the slots of the latest changes
        bool sent = false;    // a push is on its way: not yet taken, nor lost
        bool again = false;   // the marked push goes again after one was lost: it holds no motion back
        int lostInARow = 0;   // pushes lost since the ring last took one
        int ticksToWait = 0;  // before the push goes again
    };
    /** The longest a push waits, in slot-push ticks, before it goes again after pushes lost in a row. */
    static constexpr int maxSlotPushWaitTicks = 31;
    std::map<juce::String, RingSlotPush> ringSlotPushes; // by canonical address

    juce::PropertiesFile::Options propertiesOptions;
    std::unique_ptr<juce::PropertiesFile> properties;
    juce::Analytics* analytics = nullptr;
    std::unique_ptr<SparkleAutoUpdater> updater;
    std::unique_ptr<AlertPresenter> alertPresenter;
    std::unique_ptr<juce::FileChooser> saveChooser;
    juce::AudioDeviceManager* deviceManager = nullptr;
    ProcessorHost* host = nullptr; // the shell that made the processor; it outlives the processor
    size_t lastStateSize = 0;

private:
    FirmwareImages firmwareImages = FirmwareImages::embedded();
    std::unique_ptr<FirmwareDialogPresenter> firmwareDialog = FirmwareDialogPresenter::createHeadless();
    std::unique_ptr<FirmwareUpdater> firmwareUpdater; // while the firmware dialog is open
    // Devices in their bootloader told to have no firmware for them, by canonical address, with the
    // name they had: not looked at again until they change name or leave the adapter's list.
    std::map<juce::String, juce::String> bootloadersNotOffered;
    // Rings whose firmware is too old and that this build cannot update, by canonical address: the
    // person is told once a run.
    std::set<juce::String> ringsToldTooOld;

    // The ring connection checks and the closing of the finished firmware dialog; last, so that they
    // are cancelled before anything they reach goes.
    DelayedCalls delayedCalls;
    // The release of a device that stopped on a thread of its own (releaseResources), made on the
    // message thread; dropped first as the processor goes.
    PostedCall releaseOnMessageThread { [this] { releaseNow(); } };

    JUCE_DECLARE_WEAK_REFERENCEABLE (TesselAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TesselAudioProcessor)
};
