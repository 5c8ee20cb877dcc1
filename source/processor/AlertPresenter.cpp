#include "processor/AlertPresenter.h"

namespace
{
class WindowAlertPresenter final : public AlertPresenter
{
public:
    void showOkCancel (const juce::String& title,
                       const juce::String& message,
                       juce::Component* associatedComponent,
                       std::function<void (bool)> onClosed) override
    {
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::NoIcon,
                                            title,
                                            message,
                                            "Ok",
                                            "Cancel",
                                            associatedComponent,
                                            juce::ModalCallbackFunction::create (
                                                [callback = std::move (onClosed)] (int result)
                                                {
                                                    if (callback != nullptr)
                                                        callback (result == 1);
                                                }));
    }

    void showWarning (const juce::String& title, const juce::String& message) override
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
    }
};
} // namespace

std::unique_ptr<AlertPresenter> AlertPresenter::createWindowPresenter()
{
    return std::make_unique<WindowAlertPresenter>();
}
