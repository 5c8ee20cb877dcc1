#include "views/main/BluetoothAlert.h"

#include "vocabulary/Schema.h"

#include <memory>

namespace
{
/** A hyperlink that opens its page through Browser. */
class HelpLink final : public juce::HyperlinkButton
{
public:
    HelpLink (const juce::String& linkText, const juce::URL& linkUrl, Browser::PresenterSource tellUserToUse)
        : juce::HyperlinkButton (linkText, linkUrl)
        , tellUser (std::move (tellUserToUse))
    {
    }

    void clicked() override { Browser::open (getURL(), tellUser); }

private:
    Browser::PresenterSource tellUser;
};
} // namespace

void BluetoothAlert::show (int status, juce::Component* associatedComponent, Browser::PresenterSource tellUser)
{
    if (window != nullptr)
        return;

    const auto poweredOff = status == Schema::BluetoothStatus::poweredOff;
    message = poweredOff
                                     ? "Bluetooth seems to be turned off. Please turn Bluetooth on to connect Zerra."
                                     : "No Bluetooth LE adapter found. Please make sure you have a compatible "
                                       "Bluetooth adapter installed and enabled.";
    const juce::String linkText = poweredOff ? juce::String() : juce::String ("Click here to view our FAQ & Troubleshooting guide");
    const auto link = poweredOff ? juce::URL() : Browser::bluetoothHelpPage;

    // The window is placed once; it keeps no pointer to the component, which may go before it closes.
    auto alert = std::make_shared<juce::AlertWindow> (title, message, juce::MessageBoxIconType::NoIcon, nullptr);
    auto hyperlink = std::make_shared<HelpLink> (linkText, link, std::move (tellUser));

    if (linkText.isNotEmpty() && ! link.isEmpty())
    {
        hyperlink->setSize (400, 25);
        hyperlink->setName ({});
        alert->addCustomComponent (hyperlink.get());
    }

    alert->addButton ("Close", 1);

    if (associatedComponent != nullptr && associatedComponent->isShowing())
        alert->centreAroundComponent (associatedComponent, alert->getWidth(), alert->getHeight());
    alert->enterModalState (true, juce::ModalCallbackFunction::create ([alert, hyperlink] (int) {}), false);
    window = alert.get();
}

void BluetoothAlert::dismiss()
{
    if (window != nullptr)
        window->exitModalState (0);
}
