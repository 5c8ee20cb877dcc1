#include "app/StandalonePluginHolder.h"

#include "FakeAudioDevice.h"
#include "TestSupport.h"
#include "vocabulary/Identifiers.h"

#include <gtest/gtest.h>

namespace
{
using tessel::test::TemporaryFolder;

/** Stereo in/out processor that copies its input to the output, keeps a little state and counts
    how it was used, so the tests can see what the holder did to it. */
class ProbeProcessor final : public juce::AudioProcessor
{
public:
    ProbeProcessor()
        : AudioProcessor (BusesProperties()
                              .withInput ("In", juce::AudioChannelSet::stereo())
                              .withOutput ("Out", juce::AudioChannelSet::stereo()))
    {
        createdAs = wrapperType;
    }

    const juce::String getName() const override { return "Probe"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override { ++blocks; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& data) override
    {
        data.replaceAll (state.toRawUTF8(), state.getNumBytesAsUTF8());
    }
    void setStateInformation (const void* data, int size) override
    {
        ++restores;
        state = juce::String::fromUTF8 (static_cast<const char*> (data), size);
    }

    juce::String state { "fresh" };
    int restores = 0;
    std::atomic<int> blocks { 0 };
    WrapperType createdAs = wrapperType_Undefined;
};

struct HolderFixture : ::testing::Test
{
    HolderFixture()
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = -1;
        settings = std::make_unique<juce::PropertiesFile> (folder.getChildFile ("Tessel.settings"), options);
    }

    /** A holder over the probe; without an audio device unless the test offers one. */
    std::unique_ptr<StandalonePluginHolder> makeHolder (StandalonePluginHolder::DeviceTypesFactory devices = noAudioDevices)
    {
        return std::make_unique<StandalonePluginHolder> (
            settings.get(), [] { return std::make_unique<ProbeProcessor>(); }, std::move (devices));
    }

    static ProbeProcessor& probeOf (StandalonePluginHolder& holder)
    {
        return static_cast<ProbeProcessor&> (*holder.getProcessor());
    }

    TemporaryFolder folder;
    std::unique_ptr<juce::PropertiesFile> settings;
};
} // namespace

TEST_F (HolderFixture, FirstStartMutesInputAndAttachesTheRestoredProcessor)
{
    auto holder = makeHolder();
    auto& probe = probeOf (*holder);

    EXPECT_EQ (probe.createdAs, juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_EQ (probe.restores, 0) << "no saved state: the processor keeps its fresh state";
    EXPECT_EQ (holder->getPlayer().getCurrentProcessor(), &probe);
    EXPECT_TRUE (static_cast<bool> (holder->getMuteInputValue().getValue()));
    EXPECT_TRUE (holder->getProcessorHasPotentialFeedbackLoop());
}

TEST_F (HolderFixture, WithoutAnyAudioDeviceItRunsAndSaysSo)
{
    auto holder = makeHolder (noAudioDevices);

    ASSERT_EQ (holder->getDeviceManager().getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (holder->getAudioDeviceProblem().isNotEmpty());
    holder->saveAudioDeviceState();
    holder->savePluginState();
    holder->reapplySavedMidiInputs();
    EXPECT_TRUE (settings->containsKey (ID::audioSetup.toString()));
}

TEST_F (HolderFixture, StateIsSavedAsBase64AndRestoredBeforeThePlayerSeesTheProcessor)
{
    {
        auto holder = makeHolder();
        probeOf (*holder).state = "bank with three presets";
        holder->savePluginState();
    }

    const auto saved = settings->getValue (ID::filterState.toString());
    juce::MemoryBlock decoded;
    ASSERT_TRUE (decoded.fromBase64Encoding (saved));
    EXPECT_EQ (decoded.toString(), "bank with three presets");

    auto holder = makeHolder();
    EXPECT_EQ (probeOf (*holder).restores, 1);
    EXPECT_EQ (probeOf (*holder).state, "bank with three presets");
}

TEST_F (HolderFixture, UnusableSavedValuesFallBackToDefaults)
{
    struct Case
    {
        const char* description;
        const char* filterState;
        const char* audioSetup;
    };

    const Case cases[] = {
        { "filter state without the length dot", "not base64 at all", "" },
        { "filter state of zero bytes", "0.", "" },
        { "filter state claiming more bytes than it holds", "39999999999999999999.TUzTSUDS....", "" },
        { "filter state claiming a few bytes more than it holds", "100.TUzTSUDS....", "" },
        { "device setup of another kind", "",
          "<SOMETHINGELSE deviceType=\"ALSA\"><MIDIINPUT identifier=\"x\"/></SOMETHINGELSE>" },
        { "device setup that is no XML", "", "<DEVICESETUP" },
        { "saved device that no longer exists", "",
          "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"gone\"/>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        settings->setValue (ID::filterState.toString(), c.filterState);
        settings->setValue (ID::audioSetup.toString(), c.audioSetup);

        auto holder = makeHolder (onlyTheFakeDevice);
        EXPECT_EQ (probeOf (*holder).restores, 0);
        EXPECT_EQ (probeOf (*holder).state, "fresh");
        EXPECT_NE (holder->getDeviceManager().getCurrentAudioDevice(), nullptr) << "the default device opens";
        holder->reapplySavedMidiInputs();
        EXPECT_EQ (holder->getPlayer().getCurrentProcessor(), holder->getProcessor());
    }
}

TEST (SavedStateText, DecodesWhatTheHolderWrites)
{
    const juce::MemoryBlock bytes ("\x00\x01\xfe\xff state", 10);
    juce::MemoryBlock decoded;

    ASSERT_TRUE (StandalonePluginHolder::decodeSavedState (bytes.toBase64Encoding(), decoded));
    EXPECT_EQ (decoded, bytes);
    EXPECT_TRUE (StandalonePluginHolder::decodeSavedState ("0.", decoded));
    EXPECT_EQ (decoded.getSize(), 0u);
    EXPECT_FALSE (StandalonePluginHolder::decodeSavedState ("", decoded));
    EXPECT_FALSE (StandalonePluginHolder::decodeSavedState ("-5.abc", decoded));
}

TEST_F (HolderFixture, TimersSaveStateEveryTenSecondsAndDeviceChangesAtOnce)
{
    auto holder = makeHolder();
    holder->startPersisting();
    probeOf (*holder).state = "edited";

    // Timer 1 has a 10 s period; a device-manager change is written at once.
    settings->removeValue (ID::audioSetup.toString());
    holder->getDeviceManager().sendChangeMessage();
    EXPECT_TRUE (tessel::test::pumpUntil ([&] { return settings->containsKey (ID::audioSetup.toString()); }, 2000));
    EXPECT_FALSE (settings->containsKey (ID::filterState.toString()));

    EXPECT_TRUE (tessel::test::pumpUntil ([&] { return settings->containsKey (ID::filterState.toString()); }, 12000));
}

TEST_F (HolderFixture, MutedInputReachesTheProcessorAsSilence)
{
    auto holder = makeHolder();
    auto& manager = holder->getDeviceManager();
    auto* fakeType = new FakeAudioDeviceType();
    manager.addAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> (fakeType));
    manager.setCurrentAudioDeviceType ("Fake", true);

    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    ASSERT_NE (fakeType->lastCreated, nullptr);
    EXPECT_TRUE (holder->getAudioDeviceProblem().isEmpty());

    // The probe passes input to output untouched (processBlock leaves the buffer as it is).
    EXPECT_EQ (fakeType->lastCreated->render (0.5f), 0.0f) << "input muted at first start";

    // The switch reaches the audio thread's flag through the value's (asynchronous) listener.
    holder->getMuteInputValue() = false;
    tessel::test::runPendingMessages();
    EXPECT_EQ (fakeType->lastCreated->render (0.5f), 0.5f);

    holder->getMuteInputValue() = true;
    tessel::test::runPendingMessages();
    EXPECT_EQ (fakeType->lastCreated->render (0.5f), 0.0f);
    EXPECT_EQ (probeOf (*holder).blocks.load(), 3);

    holder->saveAudioDeviceState();
    const auto setup = settings->getXmlValue (ID::audioSetup.toString());
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("deviceType"), "Fake");
    EXPECT_TRUE (settings->getBoolValue (ID::shouldMuteInput.toString(), false));
}

TEST_F (HolderFixture, DestructionDetachesAndDeletesTheProcessorAndSavesTheDeviceSetup)
{
    auto holder = makeHolder();
    settings->removeValue (ID::audioSetup.toString());
    settings->removeValue (ID::filterState.toString());

    holder = nullptr;

    EXPECT_TRUE (settings->containsKey (ID::audioSetup.toString()));
    EXPECT_TRUE (settings->containsKey (ID::shouldMuteInput.toString()));
    EXPECT_FALSE (settings->containsKey (ID::filterState.toString()))
        << "a holder that never started persisting saves no state";
}

TEST_F (HolderFixture, WithoutSettingsNothingIsReadOrStored)
{
    StandalonePluginHolder holder (nullptr, [] { return std::make_unique<ProbeProcessor>(); });
    holder.savePluginState();
    holder.saveAudioDeviceState();
    holder.reapplySavedMidiInputs();
    EXPECT_TRUE (static_cast<bool> (holder.getMuteInputValue().getValue()));
    EXPECT_NE (holder.getProcessor(), nullptr);
}
