#include "processor/PluginHost.h"

#include "instruments/InternalPlugin.h"
#include "instruments/InternalPluginFormat.h"
#include "vocabulary/Identifiers.h"
#include "platform/Base64Block.h"
#include "platform/EveryLoopTurn.h"
#include "platform/Logging.h"
#include "platform/PropertiesFileXml.h"
#include "platform/ThreadChecks.h"
#include "processor/ProcessorMessages.h"

#include <algorithm>

namespace
{
constexpr auto pluginListKey = "pluginList";
constexpr int learnedNameLength = 100;
constexpr int parameterNameLength = 256;

/** A tree as XML with the standard header, wrapped at 60 columns, CR LF line ends. */
juce::String treeToXmlText (const juce::ValueTree& tree)
{
    const auto xml = tree.createXml();

    if (xml == nullptr)
        return {};

    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 60;
    format.newLineChars = "\r\n";
    return xml->toString (format);
}

/** Marks a plug-in as being made for as long as it lives (PluginCrashGuard). */
class ScopedCreation
{
public:
    ScopedCreation (PluginCrashGuard* guardToUse, juce::String identifierToUse)
        : guard (guardToUse)
        , identifier (std::move (identifierToUse))
    {
        if (guard != nullptr)
            guard->beginCreation (identifier);
    }

    ~ScopedCreation()
    {
        if (guard != nullptr)
            guard->endCreation (identifier);
    }

private:
    PluginCrashGuard* guard;
    const juce::String identifier;

    JUCE_DECLARE_NON_COPYABLE (ScopedCreation)
};

juce::AudioProcessorParameter* getParameter (juce::AudioProcessor& processor, int index)
{
    const auto& parameters = processor.getParameters();
    return juce::isPositiveAndBelow (index, parameters.size()) ? parameters.getUnchecked (index) : nullptr;
}
} // namespace

void PluginHost::addFormats (juce::AudioPluginFormatManager& formats, bool outsidePlugins)
{
    if (outsidePlugins)
    {
        formats.addFormat (new juce::LV2PluginFormat());
        formats.addFormat (new juce::VST3PluginFormat());
    }

    formats.addFormat (new InternalPluginFormat());
}

PluginHost::PluginHost (Owner& ownerToUse, PluginGraph& graphToUse, juce::KnownPluginList& knownPlugins,
                        juce::AudioPluginFormatManager& formats)
    : owner (ownerToUse)
    , graph (graphToUse)
    , knownPluginList (knownPlugins)
    , formatManager (formats)
    , loadTurns ([this] { addNextSlice(); })
{
    startTimer (50);
}

PluginHost::~PluginHost()
{
    loadTurns.stop();
    stopTimer();

    for (auto* node : graph.getGraph().getNodes())
        node->getProcessor()->removeListener (this);

    activePluginWindows.clear();
}

//==============================================================================
PluginGraph::Node::Ptr PluginHost::findNode (const juce::ValueTree& preset) const
{
    const auto plugin = preset.getChildWithName (ID::PLUGIN);

    if (! plugin.isValid())
        return nullptr;

    const auto id = static_cast<int> (plugin[ID::node_id]);

    for (auto* node : graph.getGraph().getNodes())
        if ((int) node->nodeID.uid == id)
            return node;

    return nullptr;
}

std::optional<juce::PluginDescription> PluginHost::getPluginDescription (const juce::ValueTree& plugin) const
{
    if (! plugin.isValid())
        return std::nullopt;

    const auto identifier = plugin[ID::id].toString();

    for (const auto& type : knownPluginList.getTypes())
        if (type.createIdentifierString() == identifier)
            return type;

    return std::nullopt;
}

juce::ValueTree PluginHost::getApplicationBank() const
{
    return owner.getStateRoot().getChildWithName (ID::PRESET_BANK);
}

void PluginHost::listWaitingPresets()
{
    const auto bank = getApplicationBank();
    const auto current = owner.getCurrentPreset();
    const auto waits = [this] (const juce::ValueTree& preset)
    { return preset.getChildWithName (ID::PLUGIN).isValid() && findNode (preset) == nullptr; };

    waitingPresets.clear();
    nextWaiting = 0;

    // The current preset's plug-in comes first, so that it plays while the others are being made.
    if (current.isValid() && current.getParent() == bank && waits (current))
        waitingPresets.push_back (current);

    for (const auto& preset : bank)
        if (preset != current && waits (preset))
            waitingPresets.push_back (preset);
}

void PluginHost::expectNodes()
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    listWaitingPresets();
}

void PluginHost::addNodes()
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    listWaitingPresets();

    setLoadProgress ({ 0, (int) waitingPresets.size() });

    // The bank as it is now (a bank just opened, a plug-in chosen while no audio device ran) is what
    // the next start finds, should one of its plug-ins crash Tessel.
    if (! waitingPresets.empty())
        owner.saveStateBeforeMakingPlugins();

    // The first slice is made at once, and the graph takes it in at once: a small bank is ready
    // when this returns, as the audio device's preparation expects.
    if (addNextNodes (loadSliceMs, PluginGraph::Batch::Rebuild::whenClosed))
    {
        loadTurns.stop();
        finishLoad();
    }
    else
    {
        loadTurns.start();
    }
}

void PluginHost::releaseInstruments()
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    if (! graph.hasIoNodes())
        return;

    loadTurns.stop();
    waitingPresets.clear();
    nextWaiting = 0;
    setLoadProgress ({});

    for (const auto& preset : getApplicationBank())
    {
        storePluginState (preset);
        preset.getChildWithName (ID::PLUGIN).removeProperty (ID::node_id, nullptr);
    }

    rememberWindowPlaces();
    activePluginWindows.clear();

    for (auto* node : graph.getGraph().getNodes())
        node->getProcessor()->removeListener (this);

    graph.clear();
    owner.pluginsChanged();
}

void PluginHost::addNextSlice()
{
    const auto away = juce::Time::getMillisecondCounterHiRes() - lastSliceEnd;

    if (! addNextNodes (juce::jlimit (loadSliceMs, maxLoadSliceMs, away), PluginGraph::Batch::Rebuild::onNextTurn))
        return;

    loadTurns.stop();
    finishLoad();
}

bool PluginHost::addNextNodes (double sliceMs, PluginGraph::Batch::Rebuild rebuild)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto bank = getApplicationBank();
    const auto current = owner.getCurrentPreset();
    const auto currentWaits = isBeingMade (current);

    {
        // The graph takes the slice's nodes in at once, when the batch closes.
        const PluginGraph::Batch batch (graph, rebuild);

        while (nextWaiting < waitingPresets.size())
        {
            const auto preset = waitingPresets[nextWaiting++];

            // A preset deleted meanwhile, or of a bank replaced meanwhile, or whose plug-in was made
            // meanwhile by another way (a plug-in chosen for it) needs nothing more.
            if (preset.getParent() == bank && preset.getChildWithName (ID::PLUGIN).isValid()
                && findNode (preset) == nullptr)
                addNodeFor (preset);

            if (juce::Time::getMillisecondCounterHiRes() - started >= sliceMs)
                break;
        }
    }

    lastSliceEnd = juce::Time::getMillisecondCounterHiRes();

    const auto done = nextWaiting >= waitingPresets.size();
    setLoadProgress ({ (int) nextWaiting, (int) waitingPresets.size() });

    // The current preset plays as soon as its plug-in is there (or the log says that it could not be
    // made, once its turn has come); the end of the load patches again.
    if (! done && currentWaits && ! isBeingMade (current))
        requestPatch();

    return done;
}

void PluginHost::addNodeFor (juce::ValueTree preset)
{
    const auto plugin = preset.getChildWithName (ID::PLUGIN);
    const auto description = getPluginDescription (plugin);

    if (! description)
    {
        Logging::logMessage ("Couldn't load plugin description for preset: \n" + treeToXmlText (preset));
        return;
    }

    const auto identifier = description->createIdentifierString();

    if (isSkippedAfterCrash (identifier, plugin.getProperty (ID::name, description->name).toString()))
        return;

    // The plug-in, its stored state and its window are made under the crash guard's eye.
    const ScopedCreation creation (crashGuard.get(), identifier);

    // Without a matching format the manager gives no instance and fills in the error text.
    juce::String error;
    const auto sampleRate = graph.getGraph().getSampleRate();
    const auto blockSize = graph.getGraph().getBlockSize();
    auto instance = formatManager.createPluginInstance (*description, sampleRate, blockSize, error);

    // A built-in instrument is prepared at once, within this slice of the load: its preparation
    // touches the memory of its delay lines for the first time, which costs more than anything else
    // in making it, and would otherwise fall for all of a slice's instruments into the graph's next
    // pass over its nodes. That pass prepares it again, which then only clears the lines.
    if (auto* builtIn = dynamic_cast<InternalPlugin*> (instance.get()); builtIn != nullptr && sampleRate > 0.0)
    {
        builtIn->setRateAndBufferSizeDetails (sampleRate, blockSize);
        builtIn->prepareToPlay (sampleRate, blockSize);
    }

    addFilterCallback (std::move (instance), preset, *description, error);
}

void PluginHost::finishLoad()
{
    waitingPresets.clear();
    nextWaiting = 0;
    setLoadProgress ({});
    requestPatch();

    const auto current = owner.getCurrentPreset();

    if (current[ID::open_by_default])
    {
        selectPluginWindow (current, true);
        owner.logPluginWindowShown (current.getChildWithName (ID::PLUGIN)[ID::name].toString());
    }
}

void PluginHost::setLoadProgress (LoadProgress progress)
{
    if (progress == loadProgress)
        return;

    loadProgress = progress;
    owner.loadProgressed();
}

void PluginHost::addPluginAndPatch (const juce::PluginDescription& description, const juce::ValueTree& preset,
                                    bool replaceExisting)
{
    // The PLUGIN that a completion inserts for the instance it has just created needs no second one.
    if (insertingPlugin)
        return;

    if (! graph.hasIoNodes())
    {
        // Nothing can be wired before the first prepareToPlay; addNodes creates the instance then.
        // A preset that has no PLUGIN yet gets one now, so that addNodes finds it.
        auto target = preset;

        if (replaceExisting || ! target.getChildWithName (ID::PLUGIN).isValid())
        {
            auto& undo = owner.getUndoManagerForHost();
            const juce::ScopedValueSetter<bool> inserting (insertingPlugin, true);

            if (auto old = target.getChildWithName (ID::PLUGIN); old.isValid())
                target.removeChild (old, &undo);

            juce::ValueTree plugin (ID::PLUGIN);
            plugin.setProperty (ID::id, description.createIdentifierString(), &undo);
            plugin.setProperty (ID::name, description.name, &undo);
            plugin.setProperty (ID::version, description.version, &undo);
            target.addChild (plugin, 0, &undo);
        }

        return;
    }

    const auto identifier = description.createIdentifierString();

    if (isSkippedAfterCrash (identifier, description.name))
        return;

    // A new plug-in for the preset is a choice that the saved state holds from now on, until its
    // creation ends.
    auto choiceNumber = 0;

    if (replaceExisting || ! preset.getChildWithName (ID::PLUGIN).isValid())
    {
        juce::ValueTree plugin (ID::PLUGIN);
        plugin.setProperty (ID::id, identifier, nullptr);
        plugin.setProperty (ID::name, description.name, nullptr);
        plugin.setProperty (ID::version, description.version, nullptr);
        choiceNumber = ++lastChoiceNumber;
        pendingChoices.push_back ({ choiceNumber, preset, plugin });
    }

    // The guard's mark spans the creation message: the framework makes the instance when the message
    // is handled, and the completion then restores its state and builds its window. (A host that is
    // gone by then took its guard along, and a guard that ends cleanly drops its marks.) Both the mark
    // and the choice are on disk before the plug-in is made: a crash while it is made ends the process
    // at once.
    if (crashGuard != nullptr)
        crashGuard->beginCreation (identifier);

    owner.saveStateBeforeMakingPlugins();
    presetsInCreation.push_back (preset);

    formatManager.createPluginInstanceAsync (
        description, graph.getGraph().getSampleRate(), graph.getGraph().getBlockSize(),
        [safe = juce::WeakReference<PluginHost> (this), description, preset, replaceExisting, identifier,
         choiceNumber] (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error)
        {
            auto* host = safe.get();

            if (host == nullptr)
                return; // the instance goes with this function

            auto& creating = host->presetsInCreation;
            if (const auto found = std::find (creating.begin(), creating.end(), preset); found != creating.end())
                creating.erase (found);

            host->addFilterCallback (std::move (instance), preset, description, error, replaceExisting);

            auto& pending = host->pendingChoices;
            pending.erase (std::remove_if (pending.begin(), pending.end(),
                                           [choiceNumber] (const PendingChoice& choice) { return choice.number == choiceNumber; }),
                           pending.end());

            if (auto* guard = host->crashGuard.get())
                guard->endCreation (identifier);

            host->requestPatch();
        });
}

void PluginHost::addFilterCallback (std::unique_ptr<juce::AudioPluginInstance> instance, juce::ValueTree preset,
                                    const juce::PluginDescription& description, const juce::String& error,
                                    bool replaceExisting)
{
    if (instance == nullptr)
    {
        Logging::logMessage ("Error creating filter: " + error);
        owner.showWarning (TRANS ("Couldn't create filter"), error);
        return;
    }

    if (! graph.hasIoNodes())
    {
        // The audio device went while the plug-in was being made: the preset keeps the choice, and
        // the plug-in is made with the others once a device runs again.
        addPluginAndPatch (description, preset, replaceExisting);
        return;
    }

    auto* processor = instance.get();
    auto node = graph.addPluginNode (std::move (instance));

    if (node == nullptr)
        return;

    Logging::logMessage ("Node added: " + processor->getName());
    Logging::logMessage ("Num nodes: " + juce::String (graph.getGraph().getNumNodes()));

    processor->addListener (this);

    auto& undo = owner.getUndoManagerForHost();
    auto plugin = preset.getChildWithName (ID::PLUGIN);

    if (replaceExisting && plugin.isValid())
    {
        // The plug-in that gives way keeps its state in its PLUGIN node, so undo brings it back as it was.
        storePluginState (preset);
        preset.removeChild (plugin, &undo);
        plugin = {};
    }

    auto inserted = false;

    if (plugin.isValid())
    {
        juce::MemoryBlock state;
        const auto stored = plugin[ID::state].toString();

        // With nothing stored (a preset whose plug-in was never saved) the plug-in starts with its
        // own default sound; that is no failure.
        if (stored.isNotEmpty() && Base64Block::decode (stored, state))
        {
            processor->setStateInformation (state.getData(), (int) state.getSize());
            plugin.removeProperty (ID::state, nullptr);
        }
        else if (stored.isNotEmpty())
        {
            Logging::logMessage ("Failed to restore plugin state\n" + treeToXmlText (preset));
        }
    }
    else
    {
        inserted = true;
        const juce::ScopedValueSetter<bool> inserting (insertingPlugin, true);
        plugin = juce::ValueTree (ID::PLUGIN);
        plugin.setProperty (ID::id, description.createIdentifierString(), &undo);
        plugin.setProperty (ID::name, description.name, &undo);
        plugin.setProperty (ID::version, description.version, &undo);
        preset.addChild (plugin, 0, &undo);
    }

    // The link to the node goes into the undo step that inserted the PLUGIN. For a PLUGIN that was
    // there already (a bank's, restored) it is no edit of the user's: undoing it alone would leave the
    // preset without its instrument.
    plugin.setProperty (ID::node_id, (int) node->nodeID.uid, inserted ? &undo : nullptr);

    auto* window = activePluginWindows.add (std::make_unique<PluginWindow> (node, preset));
    const auto showAgain = takeRememberedPlace (*window);
    owner.pluginsChanged();

    if (showAgain)
        showPluginWindow (*window);
}

void PluginHost::rememberWindowPlaces()
{
    // Places of presets that have left the bank since are of no more use.
    const auto bank = getApplicationBank();
    windowPlaces.erase (std::remove_if (windowPlaces.begin(), windowPlaces.end(),
                                        [&bank] (const WindowPlace& place) { return place.preset.getParent() != bank; }),
                        windowPlaces.end());

    for (auto* window : activePluginWindows)
    {
        const auto preset = window->getPreset();
        const WindowPlace place { preset, window->getFramePosition(), window->isVisible() };
        const auto found = std::find_if (windowPlaces.begin(), windowPlaces.end(),
                                         [&preset] (const WindowPlace& known) { return known.preset == preset; });

        if (found != windowPlaces.end())
            *found = place;
        else
            windowPlaces.push_back (place);
    }
}

bool PluginHost::takeRememberedPlace (PluginWindow& window)
{
    const auto preset = window.getPreset();
    const auto found = std::find_if (windowPlaces.begin(), windowPlaces.end(),
                                     [&preset] (const WindowPlace& known) { return known.preset == preset; });

    if (found == windowPlaces.end())
        return false;

    // Not on the desktop yet: the window manager will put the window's frame where the old one's was.
    window.setFramePosition (found->framePosition);
    const auto showAgain = found->showing && preset == owner.getCurrentPreset();
    windowPlaces.erase (found);
    return showAgain;
}

static_assert (PluginHost::firstPluginMenuItemId == AddPluginMessage::firstMenuItemId);

void PluginHost::choosePlugin (int menuItemId, const juce::String& chosenIdentifier)
{
    auto preset = owner.getCurrentPreset();

    if (menuItemId <= 0)
    {
        if (auto plugin = preset.getChildWithName (ID::PLUGIN); plugin.isValid())
            preset.removeChild (plugin, nullptr);

        owner.pluginsChanged();
        return;
    }

    const auto index = menuItemId - firstPluginMenuItemId;
    const auto types = knownPluginList.getTypes();
    auto description =
        juce::isPositiveAndBelow (index, types.size()) ? types.getReference (index) : juce::PluginDescription();

    if (chosenIdentifier.isNotEmpty() && description.createIdentifierString() != chosenIdentifier)
    {
        // The list changed between building the menu and this choice: the index names another type.
        const auto found = std::find_if (types.begin(), types.end(), [&] (const juce::PluginDescription& type)
                                         { return type.createIdentifierString() == chosenIdentifier; });

        if (found == types.end())
        {
            Logging::logMessage ("Plug-in not chosen: {} is no longer among the known plug-ins", chosenIdentifier);
            return;
        }

        description = *found;
    }

    const auto identifier = description.createIdentifierString();

    // The user's choice is the one way back for a plug-in that once crashed Tessel.
    if (crashGuard != nullptr)
        crashGuard->clearMark (identifier);

    const auto plugin = preset.getChildWithName (ID::PLUGIN);
    const auto retry = plugin.isValid() && plugin[ID::id].toString() == identifier && findNode (preset) == nullptr;
    addPluginAndPatch (description, preset, ! retry);
}

bool PluginHost::isSkippedAfterCrash (const juce::String& identifier, const juce::String& name)
{
    if (crashGuard == nullptr || ! crashGuard->isMarked (identifier))
        return false;

    Logging::logMessage ("Plug-in not loaded: {} ({}) crashed Tessel while it was being loaded; choose it again "
                         "for a preset to load it again",
                         name, identifier);

    if (crashGuard->takeNewCrash (identifier))
        owner.showWarning (TRANS ("Plug-in not loaded"),
                           "\"" + name + "\" " + TRANS ("crashed Tessel when it was last loaded, so it was not loaded "
                                                     "this time. Its presets keep their settings. Choose the "
                                                     "plug-in again for a preset to load it again."));

    return true;
}

void PluginHost::removePlugin (juce::ValueTree plugin)
{
    const auto id = static_cast<int> (plugin[ID::node_id]);

    if (id == 0)
        return;

    const auto nodeId = PluginGraph::NodeID ((juce::uint32) id);

    if (auto* node = graph.getGraph().getNodeForId (nodeId))
    {
        // The node is about to go: keep its state with the PLUGIN, which an undo may bring back.
        juce::MemoryBlock state;
        node->getProcessor()->getStateInformation (state);
        plugin.setProperty (ID::state, state.toBase64Encoding(), nullptr);
        node->getProcessor()->removeListener (this);
    }

    for (int i = activePluginWindows.size(); --i >= 0;)
        if (activePluginWindows.getUnchecked (i)->getNodeId() == nodeId)
            activePluginWindows.remove (i);

    graph.removePluginNode (nodeId);
}

void PluginHost::applyPendingChoices (juce::ValueTree savedBank) const
{
    for (const auto& choice : pendingChoices)
    {
        auto preset = savedBank.getChildWithProperty (ID::id, choice.preset[ID::id]);

        if (! preset.isValid() || choice.preset.getParent() != getApplicationBank())
            continue;

        // As the completion and the reaction to the removed PLUGIN will leave the preset.
        if (auto old = preset.getChildWithName (ID::PLUGIN); old.isValid())
        {
            preset.removeChild (old, nullptr);

            for (auto mapping : preset)
            {
                mapping.removeProperty (ID::parameter_id, nullptr);
                mapping.removeProperty (ID::parameter_name, nullptr);
            }
        }

        preset.addChild (choice.plugin.createCopy(), 0, nullptr);
    }
}

bool PluginHost::storePluginState (const juce::ValueTree& preset)
{
    const auto node = findNode (preset);

    if (node == nullptr)
        return false;

    juce::MemoryBlock state;
    node->getProcessor()->getStateInformation (state);

    if (auto plugin = preset.getChildWithName (ID::PLUGIN); plugin.isValid())
        plugin.setProperty (ID::state, state.toBase64Encoding(), nullptr);

    return true;
}

void PluginHost::requestPatch()
{
    const auto preset = owner.getCurrentPreset();
    const auto node = findNode (preset);
    juce::String line;

    if (node != nullptr)
        line = "Preset patched successfully: " + Logging::treeToLogText (preset);
    else if (preset.getChildWithName (ID::PLUGIN).isValid() && ! isBeingMade (preset))
        line = "Error patching node for preset: " + Logging::treeToLogText (preset);

    graph.requestPatch (node != nullptr ? node->nodeID : PluginGraph::NodeID(), line);
}

bool PluginHost::isBeingMade (const juce::ValueTree& preset) const
{
    if (! preset.isValid())
        return false;

    // Until an audio device has prepared the graph no plug-in is made: every preset's waits for the
    // load that the device's preparation starts (a start asks for the default bank's patch before
    // any device has opened).
    if (! graph.hasIoNodes())
        return true;

    if (std::find (presetsInCreation.begin(), presetsInCreation.end(), preset) != presetsInCreation.end())
        return true;

    const auto waiting = waitingPresets.begin() + (std::ptrdiff_t) juce::jmin (nextWaiting, waitingPresets.size());
    return std::find (waiting, waitingPresets.end(), preset) != waitingPresets.end();
}

//==============================================================================
std::optional<juce::StringArray> PluginHost::getPluginParameters() const
{
    const auto node = findNode (owner.getCurrentPreset());

    if (node == nullptr || dynamic_cast<juce::AudioPluginInstance*> (node->getProcessor()) == nullptr)
        return std::nullopt;

    juce::StringArray names;

    for (auto* parameter : node->getProcessor()->getParameters())
        names.add (parameter->getName (parameterNameLength));

    return names;
}

void PluginHost::setParameterFromRing (juce::AudioProcessorParameter& parameter, float value)
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    // setValue alone reaches the plug-in but none of the parameter's listeners, and the generic editor
    // (and any other editor that listens) would go on showing the old value. The listeners are called
    // here, synchronously on this thread; this host's own listener is among them.
    parameter.setValue (value);
    const juce::ScopedValueSetter<const juce::AudioProcessorParameter*> settingFromRing (parameterSetByRing, &parameter);
    parameter.sendValueChangedMessageToListeners (value);
}

void PluginHost::audioProcessorParameterChanged (juce::AudioProcessor* processor, int parameterIndex, float)
{
    const auto* parameter = getParameter (*processor, parameterIndex);

    // The patch sets bypass parameters from the audio thread; a function armed for learning must not
    // learn those.
    if (parameter == nullptr || parameter == processor->getBypassParameter())
        return;

    // Nor does it learn what a ring sets. (The thread is checked first: only the message thread
    // touches parameterSetByRing.)
    if (juce::MessageManager::existsAndIsCurrentThread() && parameter == parameterSetByRing)
        return;

    queueReport (processor, parameterIndex);
}

void PluginHost::audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails&)
{
    queueReport (processor, -1);
}

void PluginHost::queueReport (juce::AudioProcessor* processor, int parameterIndex)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        juce::MessageManager::callAsync (
            [safe = juce::WeakReference<PluginHost> (this), processor, parameterIndex]
            {
                if (safe == nullptr || ! safe->isHostedProcessor (processor))
                    return;

                if (parameterIndex < 0)
                    safe->refreshParameterReferences (processor);
                else
                    safe->learnParameter (processor, parameterIndex);
            });
        return;
    }

    const juce::SpinLock::ScopedLockType lock (reportWriters);

    if (parameterIndex < 0)
    {
        for (auto& mark : changedProcessors)
            if (mark.load (std::memory_order_acquire) == processor)
                return;

        for (auto& mark : changedProcessors)
        {
            auto* empty = static_cast<juce::AudioProcessor*> (nullptr);

            if (mark.compare_exchange_strong (empty, processor, std::memory_order_acq_rel))
                return;
        }
    }

    const auto scope = reportFifo.write (1);

    if (scope.blockSize1 > 0)
        reports[(size_t) scope.startIndex1] = { processor, parameterIndex };
}

void PluginHost::handlePendingReports()
{
    for (auto& mark : changedProcessors)
        if (auto* processor = mark.exchange (nullptr, std::memory_order_acq_rel); processor != nullptr && isHostedProcessor (processor))
            refreshParameterReferences (processor);

    for (;;)
    {
        Report report;

        {
            const auto scope = reportFifo.read (1);

            if (scope.blockSize1 == 0)
                break;

            report = reports[(size_t) scope.startIndex1];
        }

        if (! isHostedProcessor (report.processor))
            continue;

        if (report.parameterIndex < 0)
            refreshParameterReferences (report.processor);
        else
            learnParameter (report.processor, report.parameterIndex);
    }

    if (const auto dropped = graph.getThruQueue().takeDroppedCount(); dropped > 0)
        Logging::logMessage ("MIDI pass-through queue full: {} messages dropped", dropped);

    graph.logAppliedPatches();
}

void PluginHost::timerCallback() { handlePendingReports(); }

bool PluginHost::isHostedProcessor (const juce::AudioProcessor* processor) const
{
    for (auto* node : graph.getGraph().getNodes())
        if (node->getProcessor() == processor)
            return true;

    return false;
}

void PluginHost::learnParameter (juce::AudioProcessor* processor, int parameterIndex)
{
    const auto preset = owner.getCurrentPreset();
    const auto node = findNode (preset);
    const auto* parameter = getParameter (*processor, parameterIndex);

    // Only the current preset's own plug-in teaches its functions: an index of another preset's
    // plug-in would point at some unrelated parameter of this one.
    if (parameter == nullptr || node == nullptr || node->getProcessor() != processor)
        return;

    const auto name = parameter->getName (learnedNameLength);

    for (auto mapping : preset)
    {
        if (! mapping.hasType (ID::MAPPING) || ! static_cast<bool> (mapping[ID::speed_mapping]))
            continue;

        mapping.setProperty (ID::parameter_id, parameterIndex, nullptr);
        mapping.setProperty (ID::parameter_name, name, nullptr);
        mapping.setProperty (ID::speed_mapping, false, nullptr);
    }
}

void PluginHost::refreshParameterReferences (juce::AudioProcessor* processor)
{
    PluginGraph::Node::Ptr node;

    for (auto* candidate : graph.getGraph().getNodes())
        if (candidate->getProcessor() == processor)
            node = candidate;

    juce::ValueTree preset;

    for (const auto& candidate : getApplicationBank())
        if (node != nullptr
            && static_cast<int> (candidate.getChildWithName (ID::PLUGIN)[ID::node_id]) == (int) node->nodeID.uid)
        {
            preset = candidate;
            break;
        }

    if (! preset.isValid())
        return;

    const auto& parameters = processor->getParameters();

    for (auto mapping : preset)
    {
        if (! mapping.hasType (ID::MAPPING) || ! mapping.hasProperty (ID::parameter_id))
            continue;

        const auto index = static_cast<int> (mapping[ID::parameter_id]);
        const auto name = mapping[ID::parameter_name].toString();
        auto found = -1;

        for (int i = 0; i < parameters.size() && found < 0; ++i)
            if (parameters.getUnchecked (i)->getName (parameterNameLength) == name)
                found = i;

        if (found < 0)
        {
            mapping.removeProperty (ID::parameter_id, nullptr);
            mapping.removeProperty (ID::parameter_name, nullptr);
        }
        else if (found != index)
        {
            mapping.setProperty (ID::parameter_id, found, nullptr);
            mapping.setProperty (ID::parameter_name, name, nullptr);
        }
    }

    owner.pluginsChanged();
}

//==============================================================================
void PluginHost::loadKnownPluginList()
{
    auto* properties = owner.getPropertiesForHost();

    if (auto xml = properties != nullptr ? PropertiesFileXml::getXmlValue (*properties, pluginListKey) : nullptr)
        knownPluginList.recreateFromXml (*xml);
    else
        Logging::logMessage ("savedPluginList not found");

    for (auto* type : owner.getInternalTypes())
        knownPluginList.addType (*type);
}

void PluginHost::knownPluginListChanged()
{
    for (auto* type : owner.getInternalTypes())
    {
        const auto identifier = type->createIdentifierString();
        const auto types = knownPluginList.getTypes();

        if (std::none_of (types.begin(), types.end(),
                          [&] (const auto& known) { return known.createIdentifierString() == identifier; }))
            knownPluginList.addType (*type);
    }

    // A preset whose plug-in type has left the list keeps its PLUGIN, its state and its mappings'
    // parameters: the type may come back with the next scan, and the preset is then whole again.
    saveKnownPluginList();
}

void PluginHost::saveKnownPluginList()
{
    auto* properties = owner.getPropertiesForHost();

    if (properties == nullptr)
        return;

    if (auto xml = knownPluginList.createXml())
        properties->setValue (pluginListKey, xml.get());

    properties->saveIfNeeded();
}

//==============================================================================
void PluginHost::selectPluginWindow (const juce::ValueTree& preset, bool keepPluginWindowInFront)
{
    const auto node = findNode (preset);

    if (node == nullptr)
        return;

    for (auto* window : activePluginWindows)
    {
        if (window->getNodeId() == node->nodeID)
            showPluginWindow (*window);
        else
            window->setVisible (false);

        if (! keepPluginWindowInFront)
            if (auto* main = juce::TopLevelWindow::getTopLevelWindow (0); main != nullptr && main != window)
                main->toFront (true);
    }
}

void PluginHost::showPluginWindow (PluginWindow& window)
{
    if (window.isVisible())
    {
        window.toFront (true);
    }
    else
    {
        // Placed now that the editor has its size: a window opens whole on the screen, and opens
        // again where it was closed.
        window.placeInsideWorkArea();

        if (! window.isOnDesktop())
            window.addToDesktop();
    }

    window.setVisible (true);
}

void PluginHost::hidePluginWindows()
{
    for (auto* window : activePluginWindows)
        window->setVisible (false);

    // A window that showed when its instrument went stays hidden too when the instrument comes back.
    for (auto& place : windowPlaces)
        place.showing = false;
}
