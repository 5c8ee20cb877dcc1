#include "processor/FirmwareDialogPresenter.h"

namespace
{
class HeadlessFirmwareDialog final : public FirmwareDialogPresenter
{
public:
    void open (const juce::ValueTree&, const juce::ValueTree&, Zerra::Version, juce::Component*, std::function<void()> whenClosed) override
    {
        onClosed = std::move (whenClosed);
        shown = true;
    }

    bool isOpen() const override { return shown; }

    void close() override
    {
        if (! shown)
            return;

        shown = false;

        if (auto call = std::exchange (onClosed, nullptr))
            call();
    }

private:
    bool shown = false;
    std::function<void()> onClosed;
};
} // namespace

std::unique_ptr<FirmwareDialogPresenter> FirmwareDialogPresenter::createHeadless() { return std::make_unique<HeadlessFirmwareDialog>(); }
