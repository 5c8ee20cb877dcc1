#include "views/main/BluetoothOverlay.h"

#include "model/RememberedDevice.h"
#include "model/Root.h"
#include "vocabulary/Identifiers.h"

namespace
{
constexpr int rowHeight = 40;
}

//==============================================================================
BluetoothOverlay::BluetoothDeviceList::Button::Button (juce::ValueTree deviceNode)
    : device (std::move (deviceNode))
{
    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (nameButton);
    addChildComponent (forgetButton);
    forgetButton.setVisible (Model::RememberedDevice (device).isMarkedForConnection());
    updateButton();

    nameButton.onClick = [this] { Model::RememberedDevice (device).markForConnection (true); };
    forgetButton.onClick = [this] { Model::RememberedDevice (device).markForConnection (false); };

    device.addListener (this);
    addMouseListener (this, true);
}

BluetoothOverlay::BluetoothDeviceList::Button::~Button()
{
    removeMouseListener (this);
    device.removeListener (this);
    setLookAndFeel (nullptr);
}

void BluetoothOverlay::BluetoothDeviceList::Button::updateButton()
{
    const Model::RememberedDevice remembered (device);
    const auto state = remembered.needsFirmwareUpdate() ? " - Needs a firmware update" : (remembered.isConnected() ? " - Connected" : "");
    nameButton.setButtonText (remembered.getName() + state);
    nameButton.setEnabled (remembered.isAvailable());
    setAlpha (remembered.isAvailable() ? 1.0f : 0.6f);
}

void BluetoothOverlay::BluetoothDeviceList::Button::paint (juce::Graphics& g)
{
    if (isMouseOver (true))
        g.fillAll (findColour (juce::TextButton::buttonColourId));
}

void BluetoothOverlay::BluetoothDeviceList::Button::resized()
{
    nameButton.setBounds (getLocalBounds());

    if (forgetButton.isVisible())
    {
        const auto side = juce::jmin (getWidth(), getHeight());
        forgetButton.setBounds (getWidth() - side, 0, side, getHeight());
    }
}

void BluetoothOverlay::BluetoothDeviceList::Button::valueTreePropertyChanged (juce::ValueTree& tree,
                                                                              const juce::Identifier& property)
{
    if (tree != device)
        return;

    if (property == ID::status || property == ID::is_available || property == ID::is_connected
        || property == ID::needs_firmware_update)
    {
        triggerAsyncUpdate();
    }
    else if (property == ID::autoconnect)
    {
        forgetButton.setVisible (Model::RememberedDevice (device).isMarkedForConnection());
        resized();
    }
}

//==============================================================================
BluetoothOverlay::BluetoothDeviceList::Rows::Rows (BluetoothDeviceList& owner, juce::ValueTree devices)
    : Model::ChildrenList<Button> (std::move (devices))
    , list (owner)
{
    rebuild();
}

bool BluetoothOverlay::BluetoothDeviceList::Rows::isSuitableType (const juce::ValueTree& child) const
{
    return child.hasType (ID::BLUETOOTH_DEVICE);
}

std::unique_ptr<BluetoothOverlay::BluetoothDeviceList::Button>
BluetoothOverlay::BluetoothDeviceList::Rows::createObject (const juce::ValueTree& child)
{
    auto row = std::make_unique<Button> (child);
    list.addAndMakeVisible (*row);
    return row;
}

BluetoothOverlay::BluetoothDeviceList::BluetoothDeviceList (const juce::ValueTree& root)
    : rows (*this, root.getChildWithName (ID::BLUETOOTH_DEVICES))
{
    handleAsyncUpdate();
}

BluetoothOverlay::BluetoothDeviceList::~BluetoothDeviceList() { cancelPendingUpdate(); }

void BluetoothOverlay::BluetoothDeviceList::handleAsyncUpdate()
{
    setSize (getWidth(), rowHeight * rows.size());
    resized();
}

void BluetoothOverlay::BluetoothDeviceList::resized()
{
    auto area = getLocalBounds();

    for (auto* row : rows.getObjects())
        row->setBounds (area.removeFromTop (rowHeight));
}

//==============================================================================
BluetoothOverlay::BluetoothOverlay (juce::ValueTree rootNode)
    : root (std::move (rootNode))
{
    setLookAndFeel (&lookAndFeel);
    title.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (title);
    addAndMakeVisible (viewport);
    addAndMakeVisible (closeButton);

    viewport.setScrollBarsShown (false, false, true, false);
    auto owned = std::make_unique<BluetoothDeviceList> (root);
    list = owned.get();
    viewport.setViewedComponent (owned.release(), true);

    closeButton.onClick = [this] { Model::Root (root).setBluetoothOverlayVisible (false); };
}

BluetoothOverlay::~BluetoothOverlay() { setLookAndFeel (nullptr); }

void BluetoothOverlay::paint (juce::Graphics& g)
{
    OverlayLook::paintBackdrop (*this, g);
}

void BluetoothOverlay::resized()
{
    const auto x = (int) ((float) getWidth() * 0.25f);
    const auto y = (int) ((float) getHeight() * 0.25f);
    const auto w = juce::jmax (0, getWidth() - 2 * x);
    const auto h = juce::jmax (0, getHeight() - 2 * y);
    const auto t = juce::jmin (h, 50);
    const auto c = juce::jmin (h - t, 40);

    title.setBounds (x, y, w, t);
    closeButton.setBounds (x, y + h - c, w, c);
    viewport.setBounds (x, y + t, w, h - t - c);
    list->setSize (w, list->getHeight());
}
