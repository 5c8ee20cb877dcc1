#pragma once

#include "platform/JackServerWatch.h"
#include "platform/PostedCall.h"
#include "processor/ProcessorHost.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

/** Sits between the computer's audio and MIDI devices and the one central processor.

    It creates and owns the processor, the audio device manager and the processor player; opens the
    devices from the saved setup, feeds the device callback to the player (silencing the audio input
    while input is muted), restores the processor from the saved state, re-enables the saved MIDI
    inputs as they appear (timer 0, every 500 ms), saves the processor state (timer 1, every 10 s, and
    a last time as it goes) and writes the device setup back whenever it changes. All of it runs on the
    message thread except the three device callbacks, which run on the audio thread; a device that
    stops by itself (a JACK server that went away) calls audioDeviceStopped on a thread of its own, and
    the holder follows the device on the message thread then (stoppedByItself).

    The settings are not owned and may be absent; without them nothing is read or stored.
*/
class StandalonePluginHolder
    : public ProcessorHost
    , private juce::AudioIODeviceCallback
    , private juce::MultiTimer
    , private juce::ChangeListener
{
public:
    struct PluginInOuts
    {
        short numIns, numOuts;
    };

    class SettingsComponent;

    enum TimerIds
    {
        midiReapplyTimer = 0,
        stateSaveTimer = 1
    };

    static constexpr int midiReapplyIntervalMs = 500;
    static constexpr int stateSaveIntervalMs = 10000;

    using ProcessorFactory = std::function<std::unique_ptr<juce::AudioProcessor>()>;

    /** Fills in the audio device types the device manager offers and opens its device from. */
    using DeviceTypesFactory = std::function<void (juce::OwnedArray<juce::AudioIODeviceType>&)>;

    /** Creates the processor with the given factory (the application's own by default) and opens the
        devices, of the given types (by default the machine's own: ALSA and JACK). */
    explicit StandalonePluginHolder (juce::PropertySet* settingsToUse, ProcessorFactory factory = {},
                                     DeviceTypesFactory deviceTypes = {});
    ~StandalonePluginHolder() override;

    /** Opens the devices, restores the processor state, attaches the processor to the player and
        starts re-applying the saved MIDI inputs. Called once by the constructor. */
    void init (bool enableAudioInput, const juce::String& preferredDefaultDeviceName);

    /** Starts the 10-second state saves and the saving of every device change. The window calls this
        once it owns the holder. From then on the destructor saves the processor state one last time,
        before the processor goes. */
    void startPersisting();

    virtual void createPlugin();
    virtual void deletePlugin();

    void savePluginState();
    void saveAudioDeviceState();

    /** Once persisting has started: saves the processor state and writes the settings file now. */
    void saveStateNow() override;

    /** Opens the Audio/MIDI settings dialog, or closes it when it is open. */
    void showAudioSettingsDialog();
    void closeAudioSettingsDialog();
    juce::DialogWindow* getAudioSettingsDialog() const noexcept { return settingsDialog.getComponent(); }

    juce::AudioProcessor* getProcessor() const noexcept { return processor.get(); }
    juce::AudioDeviceManager& getDeviceManager() noexcept override { return deviceManager; }
    juce::AudioProcessorPlayer& getPlayer() noexcept { return player; }
    juce::Value& getMuteInputValue() noexcept { return shouldMuteInput; }
    bool getProcessorHasPotentialFeedbackLoop() const noexcept { return processorHasPotentialFeedbackLoop; }
    juce::PropertySet* getSettings() const noexcept { return settings; }

    int getNumInputChannels() const;
    int getNumOutputChannels() const;

    /** Empty while an audio device is open; otherwise a sentence for the user saying that there is no
        sound and why (no device found, or the error of the last attempt). */
    juce::String getAudioDeviceProblem() const;

    /** The device manager's audio device while it is open and calls the holder; null when there is
        none, or it has closed or stopped (a JACK server that went away leaves its device in place,
        stopped at once and closed a moment later). */
    juce::AudioIODevice* getOpenAudioDevice() const;

    /** Opens the chosen audio device again while none runs: what choosing, in the settings, the device
        type or the device that is already chosen does (the device manager takes such a choice for no
        change). The type looks for its devices first, so that a JACK server that has come back is
        found; a device that stopped by itself is let go and made anew from its setup. When the type
        does not list the device (the JACK server is not running), nothing is let go and the reason is
        said. Without a device named in the device manager's setup (an opening failed), the one last
        chosen of this type is opened, or else the type's default. The log names the device that runs, or says why none does,
        as for any opening, and the device manager tells its listeners. Nothing changes while a device
        runs. True when a device runs afterwards. Message thread. */
    bool openChosenAudioDeviceAgain();

    /** While no audio device runs, the device type chosen looks for its devices again: a JACK server
        that came back (or went) is offered in the settings' lists (or no longer). When the lists
        changed, the device manager's listeners hear, and a reason an opening gave gives way to the
        one of the device that stopped. Nothing while a device runs. True when the lists changed.
        JACK's type looks by opening a client on the server, which its other clients see come and go:
        it looks only when the server started or ended since its lists last agreed with it (found
        without connecting), or when a device opened or closed since. Message thread. */
    bool followDeviceLists();

    /** A device type the user chooses in the settings looks for its devices before it is made the
        current one, which opens the device its lists name: lists that date from when it was last
        current may miss a JACK server that came back since (the settings follow only the current
        type's). Nothing for the current type, or for a name that is no device type. Message thread. */
    void lookAtDevicesOfType (const juce::String& typeName);

    /** Decodes a saved processor state ("filterState": byte count, ".", base-64 characters). Fails
        on text without the dot, and on a byte count that the characters cannot hold or that no
        processor state reaches, so that a damaged file never makes the decoder reserve memory for
        bytes that are not there. */
    static bool decodeSavedState (const juce::String& text, juce::MemoryBlock& result);

    /** Re-enables the saved MIDI inputs that are present now (what timer 0 does). */
    void reapplySavedMidiInputs();

private:
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    void timerCallback (int timerId) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    void reportDeviceState (const juce::String& initialiseError);

    /** "<name> (<type>) closed" while the device manager keeps a device that does not run; empty
        otherwise. */
    juce::String describeClosedAudioDevice() const;

    /** Why the device type cannot open what the setup names: the JACK server is not running, or a
        device named is not in the type's lists (as it last looked); empty when it can try. */
    static juce::String whyNotListed (juce::AudioIODeviceType& type,
                                      const juce::AudioDeviceManager::AudioDeviceSetup& setup);

    void logAudioDevice (const juce::String& whyNone);
    juce::String describeOpenAudioDevice() const;

    /** The setup to open the current type's chosen device from (openChosenAudioDeviceAgain). */
    juce::AudioDeviceManager::AudioDeviceSetup getChosenSetup (juce::AudioIODeviceType& type) const;

    /** A change of the device manager: when the audio device opened, closed or changed since the log
        last said, the log says what runs now, and without a device the processor lets its instruments
        go, as at a start without one (the next device's preparation makes them again). True when it
        had changed. */
    bool followAudioDevice();

    /** Follows a device that stopped on a thread of its own (stoppedByItself), and tells the device
        manager's listeners again when that changed what runs. */
    void followStoppedDevice();

    /** The framework's device manager, offering the device types the holder was given. */
    class DeviceManager final : public juce::AudioDeviceManager
    {
    public:
        explicit DeviceManager (DeviceTypesFactory typesToOffer)
            : types (std::move (typesToOffer))
        {
        }

        void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& list) override
        {
            if (types != nullptr)
                types (list);
            else
                juce::AudioDeviceManager::createAudioDeviceTypes (list);
        }

    private:
        DeviceTypesFactory types;
    };

    juce::PropertySet* settings = nullptr;
    ProcessorFactory processorFactory;
    std::unique_ptr<juce::AudioProcessor> processor;
    DeviceManager deviceManager;
    juce::AudioProcessorPlayer player;
    juce::Array<PluginInOuts> channelConfiguration;
    bool processorHasPotentialFeedbackLoop = true;

    // The mute switch is edited on the message thread (settings dialog); its value is mirrored into
    // an atomic flag that the audio callback reads without locking.
    juce::Value shouldMuteInput;
    std::atomic<bool> muteInput { true };
    struct MuteMirror final : juce::Value::Listener
    {
        explicit MuteMirror (std::atomic<bool>& flagToSet)
            : flag (flagToSet)
        {
        }
        void valueChanged (juce::Value& value) override { flag.store (static_cast<bool> (value.getValue())); }
        std::atomic<bool>& flag;
    } muteMirror { muteInput };

    // Sized in audioDeviceAboutToStart and freed in audioDeviceStopped on the message thread, which the
    // device calls while no audio callback runs (one that stops on a thread of its own leaves it to the
    // next start); the callback only clears it, so it never allocates.
    juce::AudioBuffer<float> silentInput;

    juce::String lastDeviceError;
    juce::String loggedDevice; // describeOpenAudioDevice() when the log last spoke of the device

    // The JACK server's listening socket (JackServerWatch) when the JACK type's lists last agreed with
    // it, since the device last opened or closed; nothing when they have to be looked at again.
    std::optional<std::uint64_t> jackServerListed;
    JackServerWatch::Watch jackServerWatch;

    // A device that stopped on a thread of its own (audioDeviceStopped) is followed on the message
    // thread. The device let its callback go before it called: once the post is answered, the device
    // no longer counts as playing (PostedCall tells how the post orders the two threads). The device
    // manager's listeners may have heard of the stop before the holder knew of it: they hear again.
    PostedCall stoppedByItself { [this] { followStoppedDevice(); } };
    juce::Component::SafePointer<juce::DialogWindow> settingsDialog;
    bool persisting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandalonePluginHolder)
};
