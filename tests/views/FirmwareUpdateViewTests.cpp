#include "ComponentSnapshot.h"
#include "MessagePump.h"
#include "ViewFixture.h"

#include "bluetooth/SimulatedBleBackend.h"
#include "bluetooth/SimulatedDfuTarget.h"
#include "bluetooth/SimulatedUpdatableRing.h"
#include "common/firmware/TestFirmware.h"
#include "views/firmware/FirmwareUpdateView.h"
#include "vocabulary/AdapterIdentifiers.h"

#include <gtest/gtest.h>

using namespace tessel::test;

namespace
{
/** The view as its dialog window shows it: on the window's background (the view paints none). */
struct DialogFrame final : juce::Component
{
    template <typename... Args>
    explicit DialogFrame (Args&&... args)
        : content (std::forward<Args> (args)...)
    {
        addAndMakeVisible (content);
    }

    void paint (juce::Graphics& g) override { g.fillAll (TesselLookAndFeel::functionBox); }
    void resized() override { content.setBounds (getLocalBounds()); }

    FirmwareUpdateView content;
};

/** The part of the bar that is filled as it is drawn, 0..1: the bar is painted on its own and its
    dark fill is looked for in a pixel row above the percentage text. The rounded ends make this
    short of the value by up to 1 %. */
double shownProgress (juce::ProgressBar& bar)
{
    const auto image = renderComponent (bar);
    const int row = 2;
    int filledTo = 0;

    for (int x = 0; x < image.getWidth(); ++x)
    {
        const auto pixel = image.getPixelAt (x, row);
        if (pixel.getAlpha() > 128 && pixel.getBrightness() < 0.1f)
            filledTo = x + 1;
    }

    return (double) filledTo / (double) image.getWidth();
}

constexpr double barTolerance = 0.02;

/** What the processor hands its firmware dialog; closing it is what the dialog window's closing does. */
struct RecordingDialog final : FirmwareDialogPresenter
{
    void open (const juce::ValueTree& node, const juce::ValueTree& deviceNode, Zerra::Version version, juce::Component*,
               std::function<void()> whenClosed) override
    {
        firmwareNode = node;
        device = deviceNode;
        newVersion = version;
        onClosed = std::move (whenClosed);
        opened = true;
    }

    bool isOpen() const override { return opened; }

    void close() override
    {
        if (std::exchange (opened, false))
            if (auto call = std::exchange (onClosed, nullptr))
                call();
    }

    juce::ValueTree firmwareNode, device;
    Zerra::Version newVersion {};
    std::function<void()> onClosed;
    bool opened = false;
};

/** The update dialog's view over the processor's update of a ring waiting in its bootloader. */
class FirmwareDialogTest : public ViewTest
{
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        auto ring = TestFirmware::ring();
        FirmwareImages images;
        images.ring = FirmwareImage { ring.initPacket, ring.image, Dfu::ringImageVersion };
        processor->setFirmwareImages (images);
        ASSERT_TRUE (pumpUntil ([&] { return (int) processor->adapter.tree[ID::status] == 2; }));
        target = std::make_unique<SimulatedDfuTarget> (dynamic_cast<SimulatedBleBackend&> (processor->adapter.getBackend()), 1,
                                                       DfuBootloaderCore::Kind::ring, true);
        processor->startScan();
        ASSERT_TRUE (pumpUntil ([&] { return processor->isFirmwareDialogOpen(); }));
        device = processor->adapter.tree.getChildWithProperty (ID::address, target->bootloader.getAddress());
        device.setProperty (ID::serial_number, "ZR-000123", nullptr);
        node = processor->getFirmwareUpdater()->getNode();
    }

    void TearDown() override
    {
        viewUnderTest.reset();
        processor.reset();
        target.reset();
        ViewTest::TearDown();
    }

    std::unique_ptr<SimulatedDfuTarget> target;
    juce::ValueTree device, node;
};
} // namespace

TEST_F (FirmwareDialogTest, ThePromptStartsTheUpdateAndTheDialogFollowsItToTheVerifiedEnd)
{
    auto& frame = makeView<DialogFrame> (node, device, Dfu::ringImageVersion);
    auto& dialog = frame.content;
    auto snapshot = show (frame, 300, 200);
    EXPECT_EQ (dialog.getUpdateButton().getButtonText(), "Click to update Kerrath Update");
    EXPECT_TRUE (dialog.getStatusText().isEmpty());
    snapshot.save ("firmware/prompt");

    // The device holds back its answers once 40 % has arrived, so that the dialog can be seen mid-way.
    auto& core = target->core;
    std::vector<std::vector<std::byte>> held;
    bool holding = true;
    core.notify = [&, original = core.notify] (std::vector<std::byte> bytes)
    {
        if (holding && core.getReceivedImage().size() > 176256 * 4 / 10)
            held.push_back (std::move (bytes));
        else
            original (std::move (bytes));
    };

    snapshot.click (dialog.getUpdateButton());
    EXPECT_FALSE (dialog.getUpdateButton().isVisible());
    // The click's own turn of the message loop may already carry the first answers on.
    EXPECT_TRUE (dialog.getStatusText() == "Starting update" || dialog.getStatusText() == "Your Zerra is being updated!")
        << dialog.getStatusText();

    ASSERT_TRUE (pumpUntil ([&] { return ! held.empty(); }, 30000));
    ASSERT_TRUE (pumpUntil ([&] { return dialog.getDisplayedProgress() == dialog.getProgress(); }));
    EXPECT_GT (dialog.getProgress(), 0.3);
    EXPECT_NEAR (shownProgress (dialog.getProgressBar()), dialog.getProgress(), barTolerance) << "the bar shows where the glide is";
    EXPECT_EQ (dialog.getStatusText(), "Your Zerra is being updated!");
    snapshot.save ("firmware/updating");

    holding = false;
    for (auto& bytes : std::exchange (held, {}))
        core.notify (std::move (bytes));

    // The whole image sent is not yet "up to date": the device verifies it first.
    ASSERT_TRUE (pumpUntil ([&] { return dialog.getProgress() >= 1.0; }, 30000));
    if (! processor->getFirmwareUpdater()->hasFinished())
    {
        EXPECT_NE (dialog.getStatusText(), "Your Zerra is up to date");
    }

    ASSERT_TRUE (pumpUntil ([&] { return dialog.getStatusText() == "Your Zerra is up to date"; }, 30000));
    ASSERT_TRUE (pumpUntil ([&] { return dialog.getDisplayedProgress() >= 1.0; }));
    EXPECT_NEAR (shownProgress (dialog.getProgressBar()), 1.0, barTolerance);
    snapshot.save ("firmware/finished");
}

TEST_F (FirmwareDialogTest, AFailedUpdateSaysSo)
{
    target->core.faults.failVerification = true;
    auto& frame = makeView<DialogFrame> (node, device, Dfu::ringImageVersion);
    auto& dialog = frame.content;
    auto snapshot = show (frame, 300, 200);
    snapshot.click (dialog.getUpdateButton());

    ASSERT_TRUE (pumpUntil ([&] { return dialog.getStatusText() == FirmwareUpdateView::failedText; }, 30000));
    snapshot.pump (600);
    EXPECT_NEAR (shownProgress (dialog.getProgressBar()), dialog.getDisplayedProgress(), barTolerance);
    snapshot.save ("firmware/failed");
}

TEST_F (FirmwareDialogTest, TheFirstProgressJumpsAndLaterProgressGlides)
{
    juce::ValueTree bare (ID::FIRMWARE_UPDATE, { { ID::firmware_size, 1000 } });
    auto& frame = makeView<DialogFrame> (bare, juce::ValueTree (ID::ZERRA, { { ID::firmware_version, "vv1.6.0" } }),
                                         Dfu::moduleImageVersion);
    auto& dialog = frame.content;
    auto snapshot = show (frame, 300, 200);

    bare.setProperty (ID::offset, 100, nullptr);
    bare.setProperty (ID::packet_size, 244, nullptr); // not progress: changes nothing
    snapshot.pump (30);
    EXPECT_DOUBLE_EQ (dialog.getDisplayedProgress(), 0.1);
    EXPECT_NEAR (shownProgress (dialog.getProgressBar()), 0.1, barTolerance) << "the bar jumps with the first progress";

    bare.setProperty (ID::offset, 600, nullptr);
    snapshot.pump (60);
    EXPECT_GT (dialog.getDisplayedProgress(), 0.1);
    EXPECT_LT (dialog.getDisplayedProgress(), 0.6);
    EXPECT_NEAR (shownProgress (dialog.getProgressBar()), dialog.getDisplayedProgress(), barTolerance) << "the bar glides with the view";
    ASSERT_TRUE (pumpUntil ([&] { return dialog.getDisplayedProgress() == 0.6; }, 2000));
    EXPECT_NEAR (shownProgress (dialog.getProgressBar()), 0.6, barTolerance);
    EXPECT_EQ (dialog.getStatusText(), "Your Zerra is being updated!");
    snapshot.save ("firmware/module-prompt-progress");
}

TEST_F (ViewTest, ARingsFinishedUpdateSaysSoOnlyOverAFullBarWithTheNewVersionAndStaysSoUntilTheDialogCloses)
{
    auto presenter = std::make_unique<RecordingDialog>();
    auto& dialogs = *presenter;
    processor->setFirmwareDialogPresenter (std::move (presenter));
    processor->setFirmwareImages (FirmwareImages::forSimulatedDevices());
    ASSERT_TRUE (pumpUntil ([&] { return (int) processor->adapter.tree[ID::status] == 2; }));

    // A ring with old firmware, found by the scan and marked to connect: its connection opens the prompt.
    auto& ring = SimulatedUpdatableRing::addTo (dynamic_cast<SimulatedBleBackend&> (processor->adapter.getBackend()), 1);
    ring.firmware = { 1, 6, 0 };
    processor->startScan();
    const auto entry = [&] { return root().getChildWithName (ID::BLUETOOTH_DEVICES).getChildWithProperty (ID::address, ring.getAddress()); };
    ASSERT_TRUE (pumpUntil ([&] { return entry().isValid(); }));
    entry().setProperty (ID::autoconnect, true, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return dialogs.isOpen(); }, 10000));

    auto& frame = makeView<DialogFrame> (dialogs.firmwareNode, dialogs.device, dialogs.newVersion);
    auto& dialog = frame.content;
    auto snapshot = show (frame, 300, 200);
    EXPECT_EQ (dialog.getCurrentVersionText(), juce::String ("1.6.0"));
    EXPECT_EQ (dialog.getUpdateButton().getButtonText(), "Click to update Zerra 1");
    snapshot.click (dialog.getUpdateButton());

    // At every turn of the loop: "up to date" is said only over a full bar, with the new version.
    const auto upToDate = [&] { return dialog.getStatusText() == "Your Zerra is up to date"; };
    ASSERT_TRUE (pumpUntil ([&]
                            {
                                if (upToDate())
                                {
                                    EXPECT_EQ (dialog.getDisplayedProgress(), 1.0);
                                    EXPECT_EQ (dialog.getCurrentVersionText(), juce::String ("1.7.2"));
                                }

                                return upToDate();
                            },
                            60000));
    const auto saidAt = juce::Time::getMillisecondCounter();
    EXPECT_NEAR (shownProgress (dialog.getProgressBar()), 1.0, barTolerance);
    snapshot.save ("firmware/ring-finished");

    // The processor closes the dialog a second after the update finished: so long the person reads it.
    ASSERT_TRUE (pumpUntil ([&] { return ! dialogs.isOpen(); }, 5000));
    EXPECT_GE (juce::Time::getMillisecondCounter() - saidAt, 800u);
    EXPECT_TRUE (upToDate());
    EXPECT_EQ (dialog.getDisplayedProgress(), 1.0);
    EXPECT_EQ (dialog.getCurrentVersionText(), juce::String ("1.7.2"));
}
