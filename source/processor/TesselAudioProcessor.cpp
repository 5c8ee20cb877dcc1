#include "processor/TesselAudioProcessor.h"

#include "analytics/GoogleAnalyticsDestination.h"
#include "instruments/InternalPlugin.h"
#include "TesselVersion.h"
#include "platform/EmbeddedResources.h"
#include "platform/PropertiesFileXml.h"
#include "platform/XdgFolders.h"
#include "vocabulary/Identifiers.h"
#include "platform/Logging.h"
#include "platform/ThreadChecks.h"

#include <sys/utsname.h>

namespace
{
/** The running application's version, or this release's when the processor runs without an
    application object (tests, tools). */
juce::String applicationVersion()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        return app->getApplicationVersion();

    return Tessel::versionString;
}

/** "Linux", the distribution's name from os-release and the kernel release, e.g.
    "Linux Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64". */
juce::String describeOperatingSystem()
{
    auto text = juce::SystemStats::getOperatingSystemName();

    juce::StringArray lines;
    juce::File ("/etc/os-release").readLines (lines);

    for (const auto& line : lines)
        if (line.startsWith ("PRETTY_NAME="))
            text << " " << line.fromFirstOccurrenceOf ("=", false, false).unquoted();

    utsname names {};
    if (uname (&names) == 0)
        text << ", kernel " << names.release;

    return text;
}
} // namespace

TesselAudioProcessor::TesselAudioProcessor (PluginFormats formats, std::unique_ptr<BleBackend> bluetooth)
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      logger (Logging::createLogFile()),
      adapter (*this, std::move (bluetooth)),
      alertPresenter (AlertPresenter::createWindowPresenter())
{
    juce::Logger::setCurrentLogger (logger.get());

    state.setProperty (ID::version, Tessel::versionString, nullptr);

    // An edit the model refuses (a ring's thirteenth preset, also by an undo or a redo) was the user's:
    // the refusal is logged and shown.
    undoManager.onRefused = [this] (const juce::String& title, const juce::String& message)
    { reportFailure (title, message, true); };

    watchedIds = { ID::PRESET_BANK,
                   ID::PRESET,
                   ID::MAPPING,
                   ID::DEVICES,
                   ID::ZERRA,
                   ID::selected_id,
                   ID::name,
                   ID::custom_preset_name,
                   ID::accumulative_movements,
                   ID::midi_channel,
                   ID::midi_bank_msb,
                   ID::midi_bank_lsb,
                   ID::midi_program,
                   ID::active,
                   ID::editing,
                   ID::tap_sensitivity,
                   ID::type,
                   ID::zerra_id,
                   ID::points,
                   ID::curve_type,
                   ID::sensitivity,
                   ID::use_velocity,
                   ID::center_value,
                   ID::aux_midi,
                   ID::mapping,
                   ID::mute,
                   ID::solo,
                   ID::button_event,
                   ID::click_type,
                   ID::quintor_output_id,
                   ID::tap_velocity_output_id };

    // The analytics singleton outlives processors and owns its destinations: add ours once per process.
    analytics = juce::Analytics::getInstance();
    if (analytics->getDestinations().isEmpty())
        analytics->addDestination (
            new GoogleAnalyticsDestination (GoogleAnalyticsDestination::Settings::fromEnvironment()));
    analytics->setUserId (getAnonymousUserId());

    updater = std::make_unique<SparkleAutoUpdater> (SparkleAutoUpdater::getFeedAddressFromEnvironment(),
                                                    EmbeddedResources::find ("dsa_pub.pem").asText(),
                                                    SparkleAutoUpdater::Info { "Corvel Instruments", "Tessel", Tessel::versionString });

    PluginHost::addFormats (formatManager, formats == PluginFormats::all);

    // Read before any plug-in is made: a plug-in that crashed the last run is not made again.
    pluginHost.setCrashGuard (std::make_unique<PluginCrashGuard> (PluginCrashGuard::getDefaultFile()));

    // Properties file "Tessel" (no extension) in the vendor's configuration folder.
    propertiesOptions.applicationName = "Tessel";
    propertiesOptions.filenameSuffix = "";
    propertiesOptions.folderName = "";
    propertiesOptions.osxLibrarySubFolder = "Application Support/Corvel Instruments";
    propertiesOptions.commonToAllUsers = false;
    propertiesOptions.ignoreCaseOfKeyNames = false;
    propertiesOptions.doNotSave = false;
    propertiesOptions.millisecondsBeforeSaving = 3000;
    propertiesOptions.storageFormat = juce::PropertiesFile::storeAsXML;
    getPropertiesFileLocation().getParentDirectory().createDirectory();
    PropertiesFileXml::setAsideIfUnreadable (getPropertiesFileLocation());
    properties = std::make_unique<juce::PropertiesFile> (getPropertiesFileLocation(), propertiesOptions);

    Logging::logMessage ("Tessel v{}", applicationVersion());
    Logging::logMessage ("Operating System: {}", describeOperatingSystem());

    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    for (const auto* name : { "Velora", "Tambrel" })
        internalTypes.add (new juce::PluginDescription (
            InternalPlugin::getPluginDescription (name, true, true, juce::AudioChannelSet::stereo())));
    pluginHost.loadKnownPluginList();

    knownPluginList.addChangeListener (this);
    state.addListener (this);
    state.setProperty (ID::sidebar_visible, true, nullptr);
    state.appendChild (createDefaultPresetBank(), nullptr);
    addDevices (state, juce::ValueTree (ID::AVAILABLE_DEVICES));

    startTimer (undoTransactionTimer, 500);
    startTimer (slotPushTimer, 250);
    startTimer (availabilityTimer, 100);

    // One background check per start; without a configured feed it does nothing.
    updater->checkForUpdatesInBackground();
}

void TesselAudioProcessor::setHost (ProcessorHost& hostToUse)
{
    // The host deletes the processor before itself, so the host is still there whenever the processor is.
    host = &hostToUse;

    juce::MessageManager::callAsync ([weak = juce::WeakReference<TesselAudioProcessor> (this)]
    {
        if (weak != nullptr)
            weak->attachMidiInputs (weak->host->getDeviceManager());
    });
}

void TesselAudioProcessor::saveStateBeforeMakingPlugins()
{
    if (host != nullptr)
        host->saveStateNow();
}

TesselAudioProcessor::~TesselAudioProcessor()
{
    if (deviceManager != nullptr)
        deviceManager->removeMidiInputDeviceCallback ({}, this);

    // From here on no line reaches the log file (unless another processor has taken over the log).
    if (juce::Logger::getCurrentLogger() == logger.get())
        juce::Logger::setCurrentLogger (nullptr);

    midiLearn.detach();
    stopTimer (undoTransactionTimer);
    stopTimer (slotPushTimer);
    stopTimer (availabilityTimer);

    // The rings close while their connections are destroyed, before the adapter, which disconnects
    // those still closing as it goes (closeRingsForQuit gives them the time to be answered first):
    // what that changes in the adapter tree is no longer the processor's business.
    adapter.tree.removeListener (this);
    closeAllConnections();
    knownPluginList.removeChangeListener (this);

    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    state.removeListener (this);
    masterReference.clear();
}

juce::File TesselAudioProcessor::getPropertiesFileLocation()
{
    return XdgFolders::getConfigHome().getChildFile (XdgFolders::vendorFolderName).getChildFile ("Tessel");
}

void TesselAudioProcessor::setAlertPresenter (std::unique_ptr<AlertPresenter> presenter)
{
    jassert (presenter != nullptr);
    alertPresenter = std::move (presenter);
}

void TesselAudioProcessor::reportFailure (const juce::String& title, const juce::String& message, bool userActed)
{
    Logging::logMessage ("{}: {}", title, message);

    if (userActed && alertPresenter != nullptr)
        alertPresenter->showWarning (title, message);
}

//==============================================================================
void TesselAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // A release still on its way from a device that stopped is overtaken by this preparation.
    releaseOnMessageThread.withdraw();

    Logging::logMessage ("Sample rate updated: {:g}, samples per block: {}", sampleRate, samplesPerBlock);

    // The I/O nodes exist from the first call on; the bank's plug-ins are instantiated and wired to them.
    const auto firstSinceNoDevice = ! pluginGraph.hasIoNodes();
    pluginGraph.prepare (sampleRate, samplesPerBlock, getMainBusNumInputChannels(), getMainBusNumOutputChannels());
    addNodes();

    // The views drop what they said of the missing device (getPluginNotice), even when no instrument
    // is made that would tell them.
    if (firstSinceNoDevice)
        sendChangeMessage();
}

juce::String TesselAudioProcessor::getPluginNotice() const
{
    // The graph's nodes, and with them every plug-in instance, are made by the first prepareToPlay,
    // which only an open audio device calls, and go when the device closes (audioDeviceClosed).
    if (! pluginGraph.hasIoNodes() && getCurrentPreset().getChildWithName (ID::PLUGIN).isValid())
        return noAudioDeviceNotice;

    return {};
}

void TesselAudioProcessor::releaseResources()
{
    // Off the message thread nothing is touched here: the post only raises a flag and triggers a
    // message made beforehand (PostedCall), and the player calls this after the device has stopped
    // calling processBlock.
    if (! ThreadChecks::isMessageThread())
    {
        releaseOnMessageThread.post();
        return;
    }

    releaseOnMessageThread.withdraw();
    releaseNow();
}

void TesselAudioProcessor::releaseNow()
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    storePluginState (getCurrentPreset());
    pluginGraph.release();
}

void TesselAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    pluginGraph.process (buffer, midi, getTotalNumInputChannels());
}

void TesselAudioProcessor::attachMidiInputs (juce::AudioDeviceManager& manager)
{
    if (deviceManager != nullptr)
        return;

    deviceManager = &manager;
    deviceManager->addMidiInputDeviceCallback ({}, this);
    midiLearn.attach (manager);
}

void TesselAudioProcessor::handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message)
{
    midiLearn.handleIncomingMidiMessage (source, message);
}

void TesselAudioProcessor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &knownPluginList)
        pluginHost.knownPluginListChanged();
}

void TesselAudioProcessor::selectPluginWindow (const juce::ValueTree& preset, bool keepPluginWindowInFront)
{
    pluginHost.selectPluginWindow (preset, keepPluginWindowInFront);
}

void TesselAudioProcessor::showWarning (const juce::String& title, const juce::String& message)
{
    if (alertPresenter != nullptr)
        alertPresenter->showWarning (title, message);
}

void TesselAudioProcessor::logPluginWindowShown (const juce::String& pluginName)
{
    logAnalyticsEvent (ID::page_view, { { "page", "plugin_window" }, { "label", pluginName } },
                       AnalyticsEventType::event);
}

bool TesselAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

namespace
{
TesselAudioProcessor::EditorFactory& editorFactory()
{
    static TesselAudioProcessor::EditorFactory factory;
    return factory;
}
} // namespace

void TesselAudioProcessor::setEditorFactory (EditorFactory factory) { editorFactory() = std::move (factory); }

juce::AudioProcessorEditor* TesselAudioProcessor::createEditor()
{
    if (const auto& factory = editorFactory())
        if (auto* editor = factory (*this, *this))
            return editor;

    auto* editor = new juce::GenericAudioProcessorEditor (*this);
    editor->setSize (830, 670);
    return editor;
}

void TesselAudioProcessor::timerCallback (int timerID)
{
    if (timerID == undoTransactionTimer)
        undoManager.beginNewTransaction();
    else if (timerID == slotPushTimer)
        slotPushTick();
    else if (timerID == availabilityTimer)
        updateAvailability (juce::Time::getMillisecondCounter());
}

//==============================================================================
namespace
{
/** The first child of the first DEVICES node whose `selected` reads true. */
juce::ValueTree selectedRingSlot (const juce::ValueTree& root)
{
    const auto devices = root.getChildWithName (ID::DEVICES);

    for (const auto& slot : devices)
        if (static_cast<bool> (slot[ID::selected]))
            return slot;

    return {};
}

juce::ValueTree selectedPresetOf (const juce::ValueTree& bank)
{
    if (! bank.isValid())
        return {};

    // A ring's preset that could not be read is nothing to edit or play.
    const auto selected = bank.getChildWithProperty (ID::id, bank[ID::selected_id]);
    return (bool) selected[ID::unreadable] ? juce::ValueTree() : selected;
}
} // namespace

juce::ValueTree TesselAudioProcessor::getCurrentPreset() const
{
    const auto slot = selectedRingSlot (state);

    if (slot.isValid() && slot.hasProperty (ID::editing) && slot[ID::editing].toString() != ID::STANDALONE.toString())
        return slot.getChildWithName (ID::QUINTOR);

    return selectedPresetOf (getSelectingBank());
}

juce::ValueTree TesselAudioProcessor::getSelectingBank() const
{
    const auto slot = selectedRingSlot (state);

    if (slot.isValid() && slot.hasProperty (ID::editing))
        return slot[ID::editing].toString() == ID::STANDALONE.toString() ? slot.getChildWithName (ID::PRESET_BANK)
                                                                          : juce::ValueTree();

    return state.getChildWithName (ID::PRESET_BANK);
}

juce::ValueTree TesselAudioProcessor::getPresetBank() const
{
    const auto slot = selectedRingSlot (state);

    if (slot.isValid() && slot.hasProperty (ID::editing))
        return slot.getChildWithName (ID::PRESET_BANK);

    return state.getChildWithName (ID::PRESET_BANK);
}

//==============================================================================
void TesselAudioProcessor::addDevices (juce::ValueTree& root, juce::ValueTree availableDevices)
{
    juce::ValueTree devices (ID::DEVICES);
    devices.appendChild (juce::ValueTree (ID::EMPTY_SLOT), nullptr);
    devices.appendChild (juce::ValueTree (ID::EMPTY_SLOT), nullptr);

    if (availableDevices.isValid())
        root.appendChild (availableDevices, nullptr);

    setDefaultActiveState();
    root.appendChild (devices, nullptr);
}

juce::String TesselAudioProcessor::getAnonymousUserId()
{
    if (state.hasProperty (ID::user_id))
        return state[ID::user_id].toString();

    const auto id = juce::Uuid().toString();
    state.setProperty (ID::user_id, id, nullptr);
    return id;
}

void TesselAudioProcessor::setDefaultActiveState() const
{
    // The task holds the slots and the preset as they are now; a later switch posts its own task.
    juce::MessageManager::callAsync (
        [devices = state.getChildWithName (ID::DEVICES), preset = getCurrentPreset()]() mutable
        {
            const auto active = static_cast<bool> (preset[ID::active_by_default]);

            for (auto ring : devices)
                if (ring.hasType (ID::ZERRA))
                    ring.setProperty (ID::active, active, nullptr);
        });
}

void TesselAudioProcessor::logAnalyticsEvent (const juce::Identifier& name,
                                              std::initializer_list<std::pair<juce::String, juce::String>> parameters,
                                              AnalyticsEventType type) const
{
    if (! static_cast<bool> (state[ID::analytics_enabled]) || analytics == nullptr)
        return;

    juce::StringPairArray pairs (true);

    for (const auto& [key, value] : parameters)
        pairs.set (key, value);

    analytics->logEvent (name.toString(), pairs, static_cast<int> (type));
}

//==============================================================================
void TesselAudioProcessor::recordChange (const juce::Identifier& id)
{
    const juce::ScopedLock lock (changedIdsLock);
    changedIds.insert (id);
}

std::vector<juce::Identifier> TesselAudioProcessor::getChangedIds() const
{
    const juce::ScopedLock lock (changedIdsLock);
    return { changedIds.begin(), changedIds.end() };
}
