#pragma once

#include "platform/EveryLoopTurn.h"
#include "processor/PluginCrashGuard.h"
#include "processor/PluginGraph.h"
#include "processor/PluginWindow.h"
#include "processor/ProcessorFace.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <optional>

/** The message-thread side of the plug-in host: turns the PLUGIN nodes of the state tree into nodes of
    the plug-in graph and back, keeps the mappings' parameter references valid, learns parameters,
    follows the known-plug-in list and keeps one plug-in window per node.

    It is told about the rest of the processor through Owner, which the processor implements. */
class PluginHost
    : private juce::AudioProcessorListener
    , private juce::Timer
{
public:
    /** What the host needs of the processor that owns it. */
    class Owner
    {
    public:
        virtual ~Owner() = default;

        virtual juce::ValueTree getStateRoot() const = 0;
        virtual juce::UndoManager& getUndoManagerForHost() = 0;
        virtual juce::ValueTree getCurrentPreset() const = 0;
        virtual juce::ValueTree getPresetBank() const = 0;
        /** The processor properties file, where the known-plug-in list is saved under "pluginList". */
        virtual juce::PropertiesFile* getPropertiesForHost() = 0;
        /** The built-in instruments' descriptions, the synthesizer's first. */
        virtual const juce::OwnedArray<juce::PluginDescription>& getInternalTypes() const = 0;
        /** Tells the views that the plug-ins or their parameters changed (a change broadcast). */
        virtual void pluginsChanged() = 0;
        /** Shows a warning box without owner or callback (a failed plug-in creation). */
        virtual void showWarning (const juce::String& title, const juce::String& message) = 0;
        /** The "page_view" event with "page" = "plugin_window" and the plug-in's name as "label". */
        virtual void logPluginWindowShown (const juce::String& pluginName) = 0;
        /** Has the saved state written to disk now: a plug-in is about to be made, and should it crash
            Tessel, the next start must find the presets as they were then, the choice of that plug-in
            among them. */
        virtual void saveStateBeforeMakingPlugins() = 0;
        /** The making of the bank's plug-ins began, went on or ended (getLoadProgress). */
        virtual void loadProgressed() = 0;
    };

    using LoadProgress = BankLoadProgress;

    /** How long the message thread spends on one slice of a bank's plug-ins before it lets the window
        paint and answer again: loadSliceMs, or as long as the loop spent elsewhere since the last
        slice, up to maxLoadSliceMs. (The framework's graph takes in each slice's nodes with a pass
        over all of its nodes that grows with the square of their number; a slice as long as that
        pass keeps it from taking most of the loading time.) A plug-in that takes longer by itself
        still ends its slice. */
    static constexpr double loadSliceMs = 40.0, maxLoadSliceMs = 100.0;

    /** The item id of the first known plug-in type in the plug-in chooser; the others follow in list order. */
    static constexpr int firstPluginMenuItemId = 843383796;

    /** Registers the plug-in formats of this platform, in this order: LV2, VST3 and the built-in
        instruments' "Internal" (only the last without outside plug-ins). (Audio Units do not exist on
        Linux.) The manager owns them. */
    static void addFormats (juce::AudioPluginFormatManager& formats, bool outsidePlugins = true);

    PluginHost (Owner& owner, PluginGraph& graph, juce::KnownPluginList& knownPlugins,
                juce::AudioPluginFormatManager& formats);
    ~PluginHost() override;

    /** Guards the making of plug-ins (PluginCrashGuard): a plug-in that crashed Tessel while it was being
        made is not made again, its preset keeps its PLUGIN as it is, the log names it and the user is
        told once; choosing the plug-in again retries it. Without a guard every plug-in is made. */
    void setCrashGuard (std::unique_ptr<PluginCrashGuard> guard) { crashGuard = std::move (guard); }
    PluginCrashGuard* getCrashGuard() const noexcept { return crashGuard.get(); }

    //==============================================================================
    /** The graph node that hosts the preset's plug-in (through its first PLUGIN's node_id), or null. */
    PluginGraph::Node::Ptr findNode (const juce::ValueTree& preset) const;

    /** The first known type whose identifier string is the PLUGIN's id. */
    std::optional<juce::PluginDescription> getPluginDescription (const juce::ValueTree& plugin) const;

    /** Makes every plug-in of the application bank that has no node yet, with its node and window,
        the current preset's first: a slice of at most about loadSliceMs at once, then a slice on each
        later turn of the message loop, so that the window paints and answers meanwhile (getLoadProgress
        says how far it is). A second call while plug-ins are being made starts over with the bank as
        it is then. Once all are made it requests a patch and opens the current preset's window when
        the preset asks for that. */
    void addNodes();

    /** No audio device runs any more: the instruments go, as if none had run yet, and addNodes makes
        them again once a device prepares the graph. Each plug-in's state is written into its PLUGIN
        node first (addNodes restores it from there), the bank load stops, the plug-in windows close and
        the graph lets every node go, its I/O nodes too. The window made again for a preset opens
        where the preset's window was, and shows at once when that one showed and the preset is still
        the current one. The views are told (Owner::pluginsChanged).
        Nothing happens while the graph has no I/O nodes. Message thread, while no audio device calls
        the graph. */
    void releaseInstruments();

    /** Lists the plug-ins of the application bank that addNodes is about to make, without making any
        yet, so that a patch requested before it runs (the first preset of a bank coming in is
        selected first) counts their presets as on their way. */
    void expectNodes();

    LoadProgress getLoadProgress() const noexcept { return loadProgress; }

    /** Creates the described plug-in for the preset asynchronously; the completion adds its node.
        With replaceExisting, the preset's current plug-in gives way to the new one only once the new
        one exists; otherwise the new instance restores the preset's PLUGIN. A request made before
        the graph has its I/O nodes is left to addNodes, which runs once they exist.

        Before the plug-in is made, the crash guard marks it and the saved state is written, the choice
        of the new plug-in already in its preset (see applyPendingChoices): a plug-in that crashes
        Tessel while it is made is named and skipped by the next start, and that start's preset still
        names it. */
    void addPluginAndPatch (const juce::PluginDescription& description, const juce::ValueTree& preset,
                            bool replaceExisting = false);

    /** Where a created instance (or the failure to create one) arrives: a node is born, wired, given
        the preset's stored state and a window. */
    void addFilterCallback (std::unique_ptr<juce::AudioPluginInstance> instance, juce::ValueTree preset,
                            const juce::PluginDescription& description, const juce::String& error,
                            bool replaceExisting = false);

    /** The plug-in chooser's choice for the current preset: a known type's menu item id, or 0 (or less)
        for none, which removes the preset's plug-in. Choosing the type of the preset's own plug-in while
        it has no node (it failed to load, or was not made after a crash) makes it again from its PLUGIN,
        with the state stored there. A non-empty identifier is the identifier string of the type the
        chooser showed: when the id names another type now (the list changed meanwhile), the type of
        that identifier is taken, and nothing happens when it is no longer known. */
    void choosePlugin (int menuItemId, const juce::String& identifier = {});

    /** Takes the PLUGIN's node and window away. The plug-in's state is written into the PLUGIN node
        first, so that a PLUGIN brought back by undo comes back as it was. */
    void removePlugin (juce::ValueTree plugin);

    /** Puts the plug-ins chosen for presets but still being made into a saved copy of the application
        bank, as their presets will hold them once made: the chosen PLUGIN in place of the old one, and
        no function of the preset pointing at a parameter of the old plug-in any more. A choice whose
        creation ended (made or failed) is no longer pending; a failed one thus leaves the next saved
        state as the preset is. */
    void applyPendingChoices (juce::ValueTree savedBank) const;

    /** Writes the hosted plug-in's state into the preset's first PLUGIN; false when it has no node. */
    bool storePluginState (const juce::ValueTree& preset);

    /** Asks the audio callback to re-patch for the preset that is current now. Its log line says that
        the preset was patched, or, when its plug-in has no node and none is on its way (isBeingMade),
        that patching it failed. */
    void requestPatch();

    /** True while the preset's plug-in waits in the bank load or its creation has not completed, and
        while no audio device has prepared the graph, before which no plug-in is made. */
    bool isBeingMade (const juce::ValueTree& preset) const;

    /** True while a completion inserts the PLUGIN node of the plug-in it has just created; the reaction
        to an added PLUGIN must not create a second instance for it. */
    bool isInsertingPlugin() const noexcept { return insertingPlugin; }

    //==============================================================================
    /** Sets a hosted plug-in's parameter for a ring. Its listeners are told, as when the user moves it
        in an editor, so that every editor of the plug-in (its own, or the generic one) shows the value;
        the report that reaches this host is not taken for a move of the user's, so a function armed for
        learning goes on waiting. Message thread. */
    void setParameterFromRing (juce::AudioProcessorParameter& parameter, float value);

    /** The names of the current preset's plug-in parameters, in index order; nothing without a node. */
    std::optional<juce::StringArray> getPluginParameters() const;

    /** The reaction to a change of the known-plug-in list: the built-in types are put back, presets
        whose type has gone keep their PLUGIN (it is not playable until the type is known again), and
        the list is saved under "pluginList". */
    void knownPluginListChanged();

    /** Loads the list saved under "pluginList" (or logs that there is none) and adds the built-in types. */
    void loadKnownPluginList();

    //==============================================================================
    /** Shows the preset's plug-in window and hides every other one; with bringMainWindowToFront false
        the main window is brought in front of it. Nothing happens when the preset has no node. */
    void selectPluginWindow (const juce::ValueTree& preset, bool keepPluginWindowInFront);

    /** Hides every plug-in window (a preset switch). */
    void hidePluginWindows();

    const juce::OwnedArray<PluginWindow>& getPluginWindows() const noexcept { return activePluginWindows; }

    /** Reports queued by other threads (parameter changes, plug-in changes, dropped MIDI, log lines)
        are handled on a timer; tests call this to handle them at once. */
    void handlePendingReports();

private:
    void audioProcessorParameterChanged (juce::AudioProcessor* processor, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override;
    void timerCallback() override;

    /** Makes the waiting plug-ins of the bank until the slice's time is up; true when all are made. */
    bool addNextNodes (double sliceMs, PluginGraph::Batch::Rebuild rebuild);
    void addNextSlice();
    void addNodeFor (juce::ValueTree preset);
    void listWaitingPresets();
    void finishLoad();
    void setLoadProgress (LoadProgress progress);

    /** Shows the window: brought to the front when it shows already, else placed whole inside the
        work area (where it was closed, when it lies whole inside) and put on the desktop. */
    void showPluginWindow (PluginWindow& window);

    /** Keeps where each window is and whether it shows, for the window made for its preset when
        the instrument is made again (releaseInstruments). */
    void rememberWindowPlaces();

    /** Gives a window just made for its preset the place the preset's last window had, if one was
        kept; true when that window showed and the preset is still the current one, so that the new
        window shows again. */
    bool takeRememberedPlace (PluginWindow& window);

    void learnParameter (juce::AudioProcessor* processor, int parameterIndex);
    void refreshParameterReferences (juce::AudioProcessor* processor);
    bool isHostedProcessor (const juce::AudioProcessor* processor) const;
    void queueReport (juce::AudioProcessor* processor, int parameterIndex);
    bool isSkippedAfterCrash (const juce::String& identifier, const juce::String& name);
    void saveKnownPluginList();
    juce::ValueTree getApplicationBank() const;

    Owner& owner;
    PluginGraph& graph;
    juce::KnownPluginList& knownPluginList;
    juce::AudioPluginFormatManager& formatManager;
    juce::OwnedArray<PluginWindow> activePluginWindows;

    /** The places of the windows that went with their instruments when no audio device ran any more:
        the preset, the top-left corner of the window's frame (PluginWindow::getFramePosition) and
        whether the window showed. Each is taken by the window made for its preset again. */
    struct WindowPlace
    {
        juce::ValueTree preset;
        juce::Point<int> framePosition;
        bool showing = false;
    };
    std::vector<WindowPlace> windowPlaces;
    std::unique_ptr<PluginCrashGuard> crashGuard;
    bool insertingPlugin = false;

    /** Plug-ins chosen for a preset whose creation has not completed: the preset and the PLUGIN it will
        hold. Message thread. */
    struct PendingChoice
    {
        int number;
        juce::ValueTree preset, plugin;
    };
    std::vector<PendingChoice> pendingChoices;
    int lastChoiceNumber = 0;
    /** The presets whose plug-in is being created asynchronously, once per creation. Message thread. */
    std::vector<juce::ValueTree> presetsInCreation;

    /** The parameter a ring is setting while its listeners are told; written and read on the message
        thread only (a report from any other thread is never the ring's write). */
    const juce::AudioProcessorParameter* parameterSetByRing = nullptr;
    /** The bank load: the presets still waiting for their plug-in, in the order they are made, and
        the next slice made on each turn of the message loop until none waits (EveryLoopTurn tells
        why neither posted messages nor a timer would do). */
    std::vector<juce::ValueTree> waitingPresets;
    std::size_t nextWaiting = 0;
    double lastSliceEnd = 0.0; // Time::getMillisecondCounterHiRes
    LoadProgress loadProgress;
    EveryLoopTurn loadTurns;

    /** Parameter and change reports from threads other than the message thread. The reporting threads
        (a plug-in's audio or worker threads) push under a spin lock that only they take, so pushing
        never waits for the message thread; the message thread's timer pops through the AbstractFifo's
        atomic indices. A report holds a processor pointer and an index only: everything else (names,
        the current preset, the node) is looked up on the message thread, after checking that the
        processor is still hosted. Reports beyond the capacity are dropped.

        A processor's report of a change of its own (which the message thread answers by looking at the
        whole plug-in again) takes no place in the queue: it marks the processor in changedProcessors,
        once however often it comes before the message thread looks, so that a plug-in that reports
        changes all the time cannot crowd out the parameter moves. The writers fill an empty mark under
        the same spin lock; the message thread takes each mark with an atomic exchange. Only when more
        processors than there are marks wait does a change report go into the queue. */
    struct Report
    {
        juce::AudioProcessor* processor = nullptr;
        int parameterIndex = -1; // -1: the processor reported a change of its own
    };
    static constexpr int reportCapacity = 256;
    juce::AbstractFifo reportFifo { reportCapacity };
    std::array<Report, (size_t) reportCapacity> reports {};
    std::array<std::atomic<juce::AudioProcessor*>, 16> changedProcessors {};
    juce::SpinLock reportWriters;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginHost)
    JUCE_DECLARE_NON_COPYABLE (PluginHost)
};
