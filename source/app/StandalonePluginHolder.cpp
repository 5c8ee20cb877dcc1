#include "app/StandalonePluginHolder.h"

#include "app/ProcessorFactory.h"
#include "processor/TesselAudioProcessor.h"
#include "app/SettingsComponent.h"
#include "vocabulary/Identifiers.h"
#include "platform/Base64Block.h"
#include "platform/Logging.h"
#include "platform/PropertiesFileXml.h"
#include "platform/ThreadChecks.h"

#include <utility>

StandalonePluginHolder::StandalonePluginHolder (juce::PropertySet* settingsToUse, ProcessorFactory factory,
                                                DeviceTypesFactory deviceTypes)
    : settings (settingsToUse)
    , processorFactory (factory != nullptr ? std::move (factory) : ProcessorFactory (createTesselProcessor))
    , deviceManager (std::move (deviceTypes))
{
    shouldMuteInput.addListener (&muteMirror);
    shouldMuteInput = true;

    createPlugin();
    init (processor != nullptr && processor->getMainBusNumInputChannels() > 0, {});
}

StandalonePluginHolder::~StandalonePluginHolder()
{
    stopTimer (midiReapplyTimer);
    stopTimer (stateSaveTimer);
    deviceManager.removeChangeListener (this);

    // The last save of the processor state, the one the next start restores. By now what could still
    // change the state is closed (the window has closed its editor, keeping a name still being edited;
    // a quit has closed the dialogs and the rings), and the state-save timer has stopped: nothing
    // saves after this.
    if (persisting)
    {
        persisting = false;
        savePluginState();
    }

    deletePlugin();
    saveAudioDeviceState();

    deviceManager.removeMidiInputDeviceCallback ({}, &player);
    deviceManager.removeAudioCallback (this);

    if (auto* dialog = settingsDialog.getComponent())
        delete dialog;

    shouldMuteInput.removeListener (&muteMirror);
}

//==============================================================================
void StandalonePluginHolder::init (bool enableAudioInput, const juce::String& preferredDefaultDeviceName)
{
    deviceManager.addAudioCallback (this);
    deviceManager.addMidiInputDeviceCallback ({}, &player);

    std::unique_ptr<juce::XmlElement> savedSetup;

    if (settings != nullptr)
    {
        savedSetup = PropertiesFileXml::getXmlValue (*settings, ID::audioSetup.toString());
        shouldMuteInput = settings->getBoolValue (ID::shouldMuteInput.toString(), true);
    }

    const auto numIns = getNumInputChannels();
    const auto numOuts = getNumOutputChannels();

    const auto error = deviceManager.initialise (enableAudioInput ? numIns : 0, numOuts, savedSetup.get(), true,
                                                 preferredDefaultDeviceName, nullptr);
    reportDeviceState (error);

    // From here on the log, the processor and the saved setup follow every change of the devices.
    deviceManager.addChangeListener (this);

    if (settings != nullptr && processor != nullptr)
    {
        const auto savedState = settings->getValue (ID::filterState.toString());
        juce::MemoryBlock data;

        if (decodeSavedState (savedState, data))
        {
            if (data.getSize() > 0)
                processor->setStateInformation (data.getData(), static_cast<int> (data.getSize()));
        }
        else if (savedState.isNotEmpty())
        {
            Logging::logMessage ("The saved processor state is damaged ({} characters); starting with a fresh state",
                                 savedState.length());
        }
    }

    // Attached only now that the processor is fully built and restored: from here on the audio
    // thread may call it.
    player.setProcessor (processor.get());

    // Lets notes queued before the device starts (hidden computer keyboard) reach the processor.
    player.getMidiMessageCollector().reset (44100.0);

    startTimer (midiReapplyTimer, midiReapplyIntervalMs);
}

void StandalonePluginHolder::startPersisting()
{
    persisting = true;
    startTimer (stateSaveTimer, stateSaveIntervalMs);
}

void StandalonePluginHolder::reportDeviceState (const juce::String& initialiseError)
{
    lastDeviceError = initialiseError;
    logAudioDevice (initialiseError);

    if (getOpenAudioDevice() == nullptr && juce::MidiInput::getAvailableDevices().isEmpty())
        Logging::logMessage ("No MIDI input device is present");
}

juce::AudioIODevice* StandalonePluginHolder::getOpenAudioDevice() const
{
    // The device manager starts every device it opens before the message thread runs again, so an open
    // device that does not play has stopped by itself: JACK's device, when its server goes, stops on
    // the server's thread and only a moment later counts as closed.
    auto* device = deviceManager.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying() ? device : nullptr;
}

juce::String StandalonePluginHolder::describeOpenAudioDevice() const
{
    if (auto* device = getOpenAudioDevice())
        return juce::String::fromUTF8 (fmt::format ("Audio device: {} ({}), {} Hz, {} samples", device->getName(),
                                                    device->getTypeName(), device->getCurrentSampleRate(),
                                                    device->getCurrentBufferSizeSamples())
                                           .c_str());

    return {};
}

void StandalonePluginHolder::logAudioDevice (const juce::String& whyNone)
{
    loggedDevice = describeOpenAudioDevice();

    if (loggedDevice.isNotEmpty())
    {
        Logging::logMessage (loggedDevice);
        return;
    }

    juce::StringArray typeNames;

    for (auto* type : deviceManager.getAvailableDeviceTypes())
        typeNames.add (type->getTypeName());

    Logging::logMessage ("No audio device is open ({}); running without sound. Device types: {}",
                         whyNone.isNotEmpty() ? whyNone : juce::String ("no device found"),
                         typeNames.isEmpty() ? juce::String ("none") : typeNames.joinIntoString (", "));
}

bool StandalonePluginHolder::followAudioDevice()
{
    if (describeOpenAudioDevice() == loggedDevice)
        return false;

    jackServerListed.reset(); // the lists date from before the device opened or closed

    const auto whyNone = describeClosedAudioDevice();
    logAudioDevice (whyNone);

    if (getOpenAudioDevice() != nullptr)
    {
        // The error of the start's attempt is no longer the last word on the device.
        lastDeviceError.clear();
        return true;
    }

    // The settings say so too: a device that stopped by itself is still the chosen one, and choosing
    // it again opens it.
    lastDeviceError = whyNone;

    // The player has released the processor as the device stopped, and nothing calls it now.
    if (auto* tessel = dynamic_cast<TesselAudioProcessor*> (processor.get()))
        tessel->audioDeviceClosed();

    return true;
}

void StandalonePluginHolder::followStoppedDevice()
{
    if (followAudioDevice())
        deviceManager.sendChangeMessage();
}

bool StandalonePluginHolder::openChosenAudioDeviceAgain()
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    if (getOpenAudioDevice() != nullptr)
        return true;

    auto* type = deviceManager.getCurrentDeviceTypeObject();

    if (type == nullptr)
        return false;

    // The type's list dates from when it last looked: a JACK server that went away and came back may
    // not be in it, or not with the clients it has now.
    type->scanForDevices();

    const auto setup = getChosenSetup (*type);
    auto error = whyNotListed (*type, setup);

    // A device that is not there is not asked for: the one that stopped by itself stays the device
    // manager's, so the settings show what they showed before (its rows, empty), with the reason.
    if (error.isEmpty() && (setup.outputDeviceName.isNotEmpty() || setup.inputDeviceName.isNotEmpty()))
    {
        // A device that stopped by itself stays the device manager's until it is let go, and a setup
        // equal to the one it has counts as no change while it does: let go first, the device is made
        // anew. The setup names the device again, so the settings keep it as the chosen one.
        deviceManager.closeAudioDevice();
        error = deviceManager.setAudioDeviceSetup (setup, true);
    }

    // The device manager says nothing of a failed opening, nor of one whose setup it already had.
    deviceManager.sendChangeMessage();

    if (getOpenAudioDevice() == nullptr)
    {
        lastDeviceError = error;
        logAudioDevice (error);
        return false;
    }

    followAudioDevice();
    return true;
}

bool StandalonePluginHolder::followDeviceLists()
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    auto* type = deviceManager.getCurrentDeviceTypeObject();

    // While a device runs its lists are left alone: looking makes a client on a JACK server.
    if (type == nullptr || getOpenAudioDevice() != nullptr)
    {
        jackServerListed.reset();
        return false;
    }

    // JACK's lists change only with the server (or with its clients, which are not followed): the
    // type looks when the server's socket is not the one its lists last agreed with.
    std::optional<std::uint64_t> server;

    if (type->getTypeName() == "JACK")
    {
        server = jackServerWatch.listeningSocket();

        if (server.has_value() && server == jackServerListed)
            return false;
    }

    const auto listedBefore = std::pair (type->getDeviceNames (false), type->getDeviceNames (true));
    type->scanForDevices();
    const auto listed = std::pair (type->getDeviceNames (false), type->getDeviceNames (true));

    // The lists agree with the socket when they offer devices just while a server listens. Until
    // they do, the type looks each time: a server that has only just started may not answer yet, and
    // one that no socket shows (a JACK of another kind) can only be followed by looking.
    const auto offered = ! listed.first.isEmpty() || ! listed.second.isEmpty();
    jackServerListed = server.has_value() && (*server != 0) == offered ? server : std::nullopt;

    if (listed == listedBefore)
        return false;

    // What an opening found missing may be there now, or what it found may have gone: the reason is
    // the device's that stopped again, until the next choice.
    lastDeviceError = describeClosedAudioDevice();
    deviceManager.sendChangeMessage();
    return true;
}

void StandalonePluginHolder::lookAtDevicesOfType (const juce::String& typeName)
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    if (typeName == deviceManager.getCurrentAudioDeviceType())
        return;

    for (auto* type : deviceManager.getAvailableDeviceTypes())
        if (type->getTypeName() == typeName)
            type->scanForDevices();
}

juce::String StandalonePluginHolder::whyNotListed (juce::AudioIODeviceType& type,
                                                   const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    const auto outputs = type.getDeviceNames (false);
    const auto inputs = type.getDeviceNames (true);

    // The JACK type lists the clients of the running server, and a running server has its own
    // (system); it lists none when no server answers.
    if (type.getTypeName() == "JACK" && outputs.isEmpty() && inputs.isEmpty())
        return "the JACK server is not running";

    for (const auto& [name, listed] :
         { std::pair (setup.outputDeviceName, outputs), std::pair (setup.inputDeviceName, inputs) })
        if (name.isNotEmpty() && ! listed.contains (name))
            return "No such device: " + name;

    return {};
}

juce::String StandalonePluginHolder::describeClosedAudioDevice() const
{
    if (auto* device = deviceManager.getCurrentAudioDevice();
        device != nullptr && getOpenAudioDevice() == nullptr)
        return device->getName() + " (" + device->getTypeName() + ") closed";

    return {};
}

juce::AudioDeviceManager::AudioDeviceSetup StandalonePluginHolder::getChosenSetup (juce::AudioIODeviceType& type) const
{
    auto setup = deviceManager.getAudioDeviceSetup();
    const auto named = [&setup] { return setup.outputDeviceName.isNotEmpty() || setup.inputDeviceName.isNotEmpty(); };

    // A failed opening leaves no device named in the device manager's setup; what the settings keep as
    // chosen names it still, when it is of this type.
    if (const auto chosen = deviceManager.createStateXml();
        ! named() && chosen != nullptr && chosen->getStringAttribute ("deviceType") == type.getTypeName())
    {
        setup.outputDeviceName = chosen->getStringAttribute ("audioOutputDeviceName");
        setup.inputDeviceName = chosen->getStringAttribute ("audioInputDeviceName");
    }

    if (! named())
    {
        setup.outputDeviceName = type.getDeviceNames (false)[type.getDefaultDeviceIndex (false)];
        setup.inputDeviceName = type.getDeviceNames (true)[type.getDefaultDeviceIndex (true)];
    }

    return setup;
}

juce::String StandalonePluginHolder::getAudioDeviceProblem() const
{
    if (getOpenAudioDevice() != nullptr)
        return {};

    if (lastDeviceError.isNotEmpty())
        return "No audio device is open: " + lastDeviceError.upToFirstOccurrenceOf ("\n", false, false);

    return "No audio device found: Tessel runs without sound until one is chosen below.";
}

bool StandalonePluginHolder::decodeSavedState (const juce::String& text, juce::MemoryBlock& result)
{
    return Base64Block::decode (text, result);
}

//==============================================================================
void StandalonePluginHolder::createPlugin()
{
    if (processor != nullptr)
        deletePlugin();

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    processor = processorFactory();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    if (processor == nullptr)
        return;

    if (auto* tessel = dynamic_cast<TesselAudioProcessor*> (processor.get()))
        tessel->setHost (*this);

    processor->disableNonMainBuses();
    processor->setRateAndBufferSizeDetails (44100.0, 64);
    processorHasPotentialFeedbackLoop = getNumInputChannels() > 0 && getNumOutputChannels() > 0;
}

void StandalonePluginHolder::deletePlugin()
{
    // Detached first, so the audio thread has stopped calling the processor before it goes.
    player.setProcessor (nullptr);
    processor = nullptr;
}

int StandalonePluginHolder::getNumInputChannels() const
{
    if (processor == nullptr)
        return 0;

    return channelConfiguration.isEmpty() ? processor->getMainBusNumInputChannels() : channelConfiguration[0].numIns;
}

int StandalonePluginHolder::getNumOutputChannels() const
{
    if (processor == nullptr)
        return 0;

    return channelConfiguration.isEmpty() ? processor->getMainBusNumOutputChannels() : channelConfiguration[0].numOuts;
}

//==============================================================================
void StandalonePluginHolder::savePluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;

    juce::MemoryBlock data;
    processor->getStateInformation (data);
    settings->setValue (ID::filterState.toString(), data.toBase64Encoding());
}

void StandalonePluginHolder::saveStateNow()
{
    // Before persisting starts, the state on disk is the one just restored (or there is none yet), and
    // the processor's may still be its default: writing that would lose the user's.
    if (! persisting)
        return;

    savePluginState();

    if (auto* file = dynamic_cast<juce::PropertiesFile*> (settings))
        if (! file->saveIfNeeded())
            Logging::logMessage ("The settings file {} could not be written", file->getFile().getFullPathName());
}

void StandalonePluginHolder::saveAudioDeviceState()
{
    if (settings == nullptr)
        return;

    const auto xml = deviceManager.createStateXml();
    settings->setValue (ID::audioSetup.toString(), xml.get());
    settings->setValue (ID::shouldMuteInput.toString(), static_cast<bool> (shouldMuteInput.getValue()));
}

//==============================================================================
void StandalonePluginHolder::audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                                               int numInputChannels, float* const* outputChannelData,
                                                               int numOutputChannels, int numSamples,
                                                               const juce::AudioIODeviceCallbackContext& context)
{
    if (muteInput.load())
    {
        if (numSamples <= silentInput.getNumSamples())
        {
            if (! silentInput.hasBeenCleared())
                silentInput.clear();

            inputChannelData = silentInput.getArrayOfReadPointers();
            numInputChannels = silentInput.getNumChannels();
        }
        else
        {
            // A block longer than the device announced: no input at all is still silence.
            inputChannelData = nullptr;
            numInputChannels = 0;
        }
    }

    player.audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData, numOutputChannels,
                                             numSamples, context);
}

void StandalonePluginHolder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    silentInput.setSize (device->getActiveInputChannels().countNumberOfSetBits(),
                         device->getCurrentBufferSizeSamples());
    silentInput.clear();

    player.audioDeviceAboutToStart (device);

    // The player swaps its MIDI output under its own callback lock.
    player.setMidiOutput (deviceManager.getDefaultMidiOutput());
}

void StandalonePluginHolder::audioDeviceStopped()
{
    player.setMidiOutput (nullptr);
    player.audioDeviceStopped();

    if (ThreadChecks::isMessageThread())
    {
        silentInput.setSize (0, 0);
        return;
    }

    // A device that stopped by itself, on a thread of its own: the message thread follows it (the
    // device manager's own word of the stop can be handled before the device counts as closed, and
    // is not counted on). The silent input stays as it is until the next start sizes it.
    stoppedByItself.post();
}

//==============================================================================
void StandalonePluginHolder::timerCallback (int timerId)
{
    if (timerId == stateSaveTimer)
        savePluginState();
    else if (timerId == midiReapplyTimer)
        reapplySavedMidiInputs();
}

void StandalonePluginHolder::reapplySavedMidiInputs()
{
    if (settings == nullptr)
        return;

    const auto savedSetup = PropertiesFileXml::getXmlValue (*settings, ID::audioSetup.toString());

    if (savedSetup == nullptr || ! savedSetup->getTagName().equalsIgnoreCase ("DEVICESETUP"))
        return;

    const auto available = juce::MidiInput::getAvailableDevices();

    for (const auto* child : savedSetup->getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase ("MIDIINPUT"))
            continue;

        const auto identifier = child->getStringAttribute ("identifier");

        for (const auto& device : available)
            if (device.identifier == identifier && ! deviceManager.isMidiInputDeviceEnabled (identifier))
                deviceManager.setMidiInputDeviceEnabled (identifier, true);
    }
}

void StandalonePluginHolder::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &deviceManager)
        return;

    followAudioDevice();

    if (persisting)
        saveAudioDeviceState();
}

//==============================================================================
void StandalonePluginHolder::showAudioSettingsDialog()
{
    if (settingsDialog != nullptr)
    {
        closeAudioSettingsDialog();
        return;
    }

    auto content = std::make_unique<SettingsComponent> (*this);

    auto viewport = std::make_unique<juce::Viewport>();
    viewport->setScrollBarsShown (true, false);
    viewport->setViewedComponent (content.release(), true);
    viewport->setSize (500 + viewport->getScrollBarThickness(), 550);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Audio/MIDI Settings";
    options.dialogBackgroundColour = viewport->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.content.setOwned (viewport.release());
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;

    settingsDialog = options.launchAsync();

    SettingsComponent::logPageView (*this);
}

void StandalonePluginHolder::closeAudioSettingsDialog()
{
    if (auto* dialog = settingsDialog.getComponent())
        dialog->exitModalState (0);
}
