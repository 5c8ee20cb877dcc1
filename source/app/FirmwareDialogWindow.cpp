#include "app/FirmwareDialogWindow.h"

#include "look/TesselLookAndFeel.h"
#include "platform/ThreadChecks.h"
#include "views/firmware/FirmwareUpdateView.h"

namespace
{
class FirmwareDialogWindow final : public FirmwareDialogPresenter
{
public:
    ~FirmwareDialogWindow() override
    {
        // The processor goes: the dialog goes with it, without calling back.
        onClosed = nullptr;

        if (window != nullptr)
            window->exitModalState (-1);
    }

    void open (const juce::ValueTree& firmwareNode, const juce::ValueTree& device, Zerra::Version newVersion,
               juce::Component* centreAround, std::function<void()> whenClosed) override
    {
        TESSEL_ASSERT_MESSAGE_THREAD;
        onClosed = std::move (whenClosed);

        juce::DialogWindow::LaunchOptions options;
        options.dialogTitle = "Firmware update available";
        options.dialogBackgroundColour = TesselLookAndFeel::functionBox;
        options.componentToCentreAround = centreAround;
        options.escapeKeyTriggersCloseButton = false;
        options.useNativeTitleBar = true;
        options.resizable = false;
        options.useBottomRightCornerResizer = false;
        options.content.setOwned (new FirmwareUpdateView (firmwareNode, device, newVersion));

        window = options.launchAsync(); // modal, deleted when dismissed

        if (window != nullptr)
            juce::ModalComponentManager::getInstance()->attachCallback (window, juce::ModalCallbackFunction::create ([this, alive = std::weak_ptr<bool> (token)] (int)
            {
                if (alive.expired())
                    return;

                window = nullptr;

                if (auto call = std::exchange (onClosed, nullptr))
                    call();
            }));
    }

    bool isOpen() const override { return window != nullptr; }

    void close() override
    {
        if (window != nullptr)
            window->exitModalState (-1);
    }

private:
    juce::Component::SafePointer<juce::DialogWindow> window;
    std::function<void()> onClosed;
    std::shared_ptr<bool> token = std::make_shared<bool> (true);
};
} // namespace

std::unique_ptr<FirmwareDialogPresenter> createFirmwareDialogWindow() { return std::make_unique<FirmwareDialogWindow>(); }
