#include "views/main/DeviceTreeView.h"

#include "platform/EmbeddedResources.h"
#include "platform/ThreadChecks.h"
#include "views/main/RingTextFilter.h"
#include "views/main/SettingsPanel.h"
#include "vocabulary/Constants.h"
#include "vocabulary/Identifiers.h"
#include "vocabulary/TreeHelpers.h"

namespace
{
std::unique_ptr<juce::Drawable> iconOf (const char* fileName, juce::Colour colour)
{
    auto drawable = Util::loadSVG (EmbeddedResources::find (fileName).asText());
    drawable->replaceColour (juce::Colours::white, colour);
    return drawable;
}

/** An item's height with all its open sub-items. */
int totalHeight (juce::TreeViewItem& item)
{
    auto height = item.getItemHeight();

    if (item.isOpen())
        for (int i = 0; i < item.getNumSubItems(); ++i)
            height += totalHeight (*item.getSubItem (i));

    return height;
}
} // namespace

//==============================================================================
DeviceTreeView::DeviceTreeView (juce::ValueTree devicesNode, juce::UndoManager& undoManager, ProcessorFace& processor)
    : devices (std::move (devicesNode))
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    root = std::make_unique<DevicesRoot> (devices, undoManager, processor);

    addAndMakeVisible (treeView);
    treeView.setRootItem (root.get());
    treeView.setOpenCloseButtonsVisible (false);
    treeView.setRootItemVisible (false);
    treeView.setIndentSize (0);
    treeView.setMultiSelectEnabled (false);
    treeView.getViewport()->setScrollBarsShown (false, false, true, false);

    devices.addListener (this);
    setSize (getWidth(), getRowsHeight());
}

DeviceTreeView::~DeviceTreeView()
{
    cancelPendingUpdate();
    devices.removeListener (this);
    treeView.setRootItem (nullptr);
}

DeviceSlot* DeviceTreeView::getSlotItem (const juce::ValueTree& slot) const { return root->getSlotItem (slot); }

int DeviceTreeView::getRowsHeight() const { return totalHeight (*root) - root->getItemHeight(); }

void DeviceTreeView::resized() { treeView.setBounds (getLocalBounds()); }

void DeviceTreeView::handleAsyncUpdate() { setSize (getWidth(), getRowsHeight()); }

void DeviceTreeView::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    if (changed.hasType (ID::ZERRA) && property == ID::settings_visible)
        triggerAsyncUpdate();
}

void DeviceTreeView::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) { triggerAsyncUpdate(); }
void DeviceTreeView::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) { triggerAsyncUpdate(); }

//==============================================================================
DeviceTreeView::DevicesRoot::DevicesRoot (juce::ValueTree devicesNode, juce::UndoManager& um, ProcessorFace& face)
    : devices (std::move (devicesNode)),
      undoManager (um),
      processor (face)
{
    slots = std::make_unique<MainViews::TreeItemChildren> (
        *this, devices,
        [this] (const juce::ValueTree& child) -> std::unique_ptr<juce::TreeViewItem>
        {
            if (! child.hasType (ID::ZERRA) && ! child.hasType (ID::EMPTY_SLOT))
                return nullptr;

            return std::make_unique<DeviceSlot> (child, undoManager, processor);
        },
        [this] (juce::TreeViewItem& item, const juce::ValueTree& child)
        {
            auto& slotItem = static_cast<DeviceSlot&> (item);

            if (building)
            {
                slotItem.setSelected (Model::RingSlot (child).isSelected(), false, juce::dontSendNotification);
            }
            else
            {
                // A ring that takes a slot (or a slot that becomes free) becomes the selected slot.
                slotItem.setSelected (true, true, juce::sendNotification);
            }

            slotItem.refreshTree();
        });
    building = false;
}

DeviceTreeView::DevicesRoot::~DevicesRoot() { slots.reset(); }

DeviceSlot* DeviceTreeView::DevicesRoot::getSlotItem (const juce::ValueTree& slot) const
{
    return dynamic_cast<DeviceSlot*> (slots->getItemFor (slot));
}

bool DeviceTreeView::DevicesRoot::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details)
{
    return details.description == ID::ZERRA.toString();
}

void DeviceTreeView::DevicesRoot::itemDropped (const juce::DragAndDropTarget::SourceDetails&, int insertIndex)
{
    auto* view = getOwnerView();

    if (view == nullptr)
        return;

    // The tree selects a row when the mouse goes down on it: the selected slot is the dragged ring.
    for (int i = 0; i < view->getNumSelectedItems(); ++i)
    {
        if (auto* dragged = dynamic_cast<DeviceSlot*> (view->getSelectedItem (i)))
        {
            const auto from = devices.indexOf (dragged->getNode());

            if (from >= 0 && insertIndex != from)
                Model::RingSlots (devices).moveSlot (from, insertIndex);

            return;
        }
    }
}

//==============================================================================
DeviceSlot::DeviceSlot (juce::ValueTree slotNode, juce::UndoManager& um, ProcessorFace& face)
    : slot (std::move (slotNode)),
      undoManager (um),
      processor (face)
{
    slot.addListener (this);
}

DeviceSlot::~DeviceSlot()
{
    slot.removeListener (this);
    clearSubItems();
}

std::unique_ptr<juce::Component> DeviceSlot::createItemComponent()
{
    auto component = std::make_unique<ContentComponent> (slot, undoManager, *this);
    row = component.get();
    return component;
}

DeviceSlot::ContentComponent* DeviceSlot::getRow() const
{
    return dynamic_cast<ContentComponent*> (row.getComponent());
}

void DeviceSlot::itemClicked (const juce::MouseEvent&)
{
    const Model::Ring ring (slot);

    if (ring.isValid())
        processor.post (new IdentifyZerra (ring.getAddress()));
}

void DeviceSlot::itemSelectionChanged (bool isNowSelected)
{
    Model::RingSlot model (slot);

    if (model.isSelected() != isNowSelected)
        model.setSelected (isNowSelected, Model::undoUnlessReplaying (&undoManager));
}

juce::String DeviceSlot::getTooltip()
{
    return slot.hasType (ID::EMPTY_SLOT) ? "Click to connect Zerra" : "Click the settings icon to configure this Zerra";
}

void DeviceSlot::refreshTree()
{
    const Model::Ring ring (slot);

    if (! ring.isValid())
        return;

    clearSubItems();
    addSubItem (new SettingsPanel (slot, undoManager, processor));

    if (ring.isSettingsVisible())
        setOpen (true);
}

void DeviceSlot::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    if (changed != slot || property != ID::selected)
        return;

    // A change of the selected slot ends the editing of a ring's stored bank or output module.
    Model::Ring (slot).clearEditing (nullptr);

    const auto shouldBeSelected = Model::RingSlot (slot).isSelected();

    if (shouldBeSelected != isSelected())
        setSelected (shouldBeSelected, shouldBeSelected, juce::dontSendNotification);

    // The panel follows the ring's properties by itself; it is not rebuilt for them, so that a battery
    // report never closes a menu that is open in it.
}

void DeviceSlot::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent == slot && child.hasType (ID::BUTTON))
        refreshTree();
}

void DeviceSlot::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (parent == slot && child.hasType (ID::BUTTON))
        refreshTree();
}

//==============================================================================
void DeviceSlot::ContentComponent::LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                                bool highlighted, bool)
{
    const auto colour = highlighted ? TesselLookAndFeel::grey
                                    : button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                                 : juce::TextButton::textColourOffId);
    TesselLookAndFeel::drawButtonText (g, button, colour, juce::Justification::centred, false, false);
}

DeviceSlot::ContentComponent::ContentComponent (juce::ValueTree slotNode, juce::UndoManager& um, DeviceSlot& owner)
    : slot (std::move (slotNode)),
      undoManager (um),
      item (owner)
{
    if (! isRing())
        return; // the row shows its letter and "Connect Zerra", and takes clicks itself

    addAndMakeVisible (nameLabel);
    addAndMakeVisible (batteryLabel);
    addAndMakeVisible (quintorButton);
    addAndMakeVisible (standaloneButton);
    addAndMakeVisible (settingsButton);
    setInterceptsMouseClicks (false, true);
    nameLabel.addMouseListener (this, false);

    const Model::Ring ring (slot);
    nameLabel.setText (ring.getName(), juce::dontSendNotification);
    nameLabel.onEditorShow = [this]
    {
        if (auto* editor = nameLabel.getCurrentTextEditor())
            editor->setInputFilter (new MainViews::RingTextFilter(), true);
    };
    nameLabel.onTextChange = [this]
    {
        Model::Ring (slot).setName (nameLabel.getText(), &undoManager);
        nameLabel.setText (Model::Ring (slot).getName(), juce::dontSendNotification);
    };

    batteryLabel.setJustificationType (juce::Justification::centredRight);
    batteryLabel.setInterceptsMouseClicks (false, false);
    showBattery();

    settingsButton.setLookAndFeel (&lookAndFeel);
    {
        auto normal = iconOf ("Settings-01.svg", TesselLookAndFeel::white);
        auto over = iconOf ("Settings-01.svg", TesselLookAndFeel::lightgrey);
        settingsButton.setImages (normal.get(), over.get());
    }
    settingsButton.onClick = [this]
    {
        Model::Ring model (slot);
        model.setSettingsVisible (! model.isSettingsVisible());
    };

    setUpModeButton (standaloneButton, ID::STANDALONE, "standalonemode-16px.svg");
    setUpModeButton (quintorButton, ID::QUINTOR, "quintormode-16px.svg");

    standaloneButton.setTooltip ("Open Standalone Mode editor");
    quintorButton.setTooltip ("Open Quintor Mode editor");
    batteryLabel.setTooltip ("Displays the current battery level");
    settingsButton.setTooltip ("Expand settings for this Zerra");

    slot.addListener (this);
}

DeviceSlot::ContentComponent::~ContentComponent()
{
    slot.removeListener (this);
    nameLabel.removeMouseListener (this);

    for (auto* button : { &settingsButton, &standaloneButton, &quintorButton })
        button->setLookAndFeel (nullptr);
}

void DeviceSlot::ContentComponent::setUpModeButton (juce::DrawableButton& button, const juce::Identifier& mode,
                                                    const char* iconFile)
{
    button.setClickingTogglesState (true);
    button.setToggleState (Model::Ring (slot).getEditing() == mode.toString(), juce::dontSendNotification);
    button.setLookAndFeel (&lookAndFeel);

    auto normal = iconOf (iconFile, TesselLookAndFeel::white);
    auto over = iconOf (iconFile, TesselLookAndFeel::lightgrey);
    auto on = iconOf (iconFile, TesselLookAndFeel::black);
    auto onOver = iconOf (iconFile, TesselLookAndFeel::lightgrey);
    button.setImages (normal.get(), over.get(), nullptr, nullptr, on.get(), onOver.get());

    button.onClick = [this, &button, mode]
    {
        // Selecting the ring first ends any editing of the rings whose selection changes; the mode is
        // written after that.
        Model::RingSlot (slot).setSelected (true, &undoManager);

        Model::Ring ring (slot);

        if (button.getToggleState())
            ring.setEditing (mode, &undoManager);
        else
            ring.clearEditing (&undoManager);
    };
}

void DeviceSlot::ContentComponent::showBattery()
{
    batteryLabel.setText (Model::Ring (slot).getBatteryText(), juce::dontSendNotification);
}

void DeviceSlot::ContentComponent::showEditing()
{
    const auto editing = Model::Ring (slot).getEditing();
    standaloneButton.setToggleState (editing == ID::STANDALONE.toString(), juce::dontSendNotification);
    quintorButton.setToggleState (editing == ID::QUINTOR.toString(), juce::dontSendNotification);
}

void DeviceSlot::ContentComponent::selectSlot()
{
    item.setSelected (true, true, juce::sendNotification);
    repaint();
}

void DeviceSlot::ContentComponent::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent == &nameLabel && e.mods.isPopupMenu())
    {
        juce::PopupMenu menu;
        menu.addItem (1, "Rename");
        juce::Component::SafePointer<ContentComponent> safeThis (this);
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&nameLabel),
                            [safeThis] (int chosen)
                            {
                                if (chosen == 1 && safeThis != nullptr)
                                    safeThis->nameLabel.showEditor();
                            });
    }

    selectSlot();
}

void DeviceSlot::ContentComponent::mouseUp (const juce::MouseEvent& e)
{
    repaint();

    if (isRing() || e.eventComponent != this)
        return;

    Model::RingSlots (slot.getParent()).openDevicePicker();
}

void DeviceSlot::ContentComponent::paint (juce::Graphics& g)
{
    auto colour = item.isSelected() ? TesselLookAndFeel::brown : TesselLookAndFeel::sideBar;

    if (! isRing() && isMouseButtonDown())
        colour = colour.contrasting (0.1f);

    g.fillAll (colour);

    const auto index = slot.getParent().indexOf (slot);

    if (index != letterIndex)
    {
        letterIndex = index;
        letter.reset();

        if (juce::isPositiveAndBelow (index, (int) letter_icons.size()))
        {
            letter = Util::loadSVG (letter_icons[(size_t) index]);
            letter->replaceColour (juce::Colours::white, TesselLookAndFeel::white);
        }
    }

    const auto width = juce::jmax (0, getWidth() - 20);
    const auto side = juce::jmin (width, getHeight());

    if (letter != nullptr)
        letter->drawWithin (g, juce::Rectangle<int> (10, 0, side, side).reduced (4).toFloat(),
                            juce::RectanglePlacement::centred, 1.0f);

    if (! isRing() && getWidth() >= 46)
    {
        g.setFont (getLookAndFeel().getLabelFont (nameLabel));
        g.setColour (isMouseOver (true) ? TesselLookAndFeel::lightergrey : TesselLookAndFeel::grey);
        g.drawText ("Connect Zerra", 40, 0, getWidth() - 44, getHeight(), juce::Justification::centredLeft, true);
    }
}

void DeviceSlot::ContentComponent::resized()
{
    auto area = getLocalBounds().reduced (10, 0);
    area.setWidth (juce::jmax (0, getWidth() - 20));
    const auto side = juce::jmin (area.getWidth(), getHeight());
    area.removeFromLeft (side);

    const auto wide = getWidth() >= 46;

    for (auto* component : std::initializer_list<juce::Component*> { &settingsButton, &batteryLabel, &nameLabel,
                                                                     &standaloneButton, &quintorButton })
        component->setVisible (wide && isRing());

    if (! wide)
        return;

    settingsButton.setBounds (area.removeFromRight (25));
    standaloneButton.setBounds (area.removeFromRight (25));
    quintorButton.setBounds (area.removeFromRight (25));
    batteryLabel.setBounds (area.removeFromRight (50));
    nameLabel.setBounds (area);
}

void DeviceSlot::ContentComponent::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    if (changed != slot)
        return;

    if (property == ID::name)
        nameLabel.setText (Model::Ring (slot).getName(), juce::dontSendNotification);
    else if (property == ID::battery_level)
        showBattery();
    else if (property == ID::settings_visible)
        item.setOpen (Model::Ring (slot).isSettingsVisible());
    else if (property == ID::editing)
        showEditing();

    repaint();
}
