#pragma once

#include "look/TesselLookAndFeel.h"
#include "model/Ring.h"
#include "processor/ProcessorFace.h"
#include "processor/ProcessorMessages.h"
#include "views/main/TreeItemChildren.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class DeviceSlot;

/** The two ring slots of the sidebar, A above B. An empty slot's row invites the user to connect a ring
    (a click opens the device picker); a ring's row shows its letter, name and battery and three icon
    buttons: the editing modes (the ring's stored bank, the output module) and its settings panel, which
    hangs below the row. A click on a ring row asks the ring to identify itself; dragging a ring row
    swaps the slots; the name label's menu renames the ring.

    Every choice is written into the tree through the model; the rows follow the tree. The view sets its
    own height to that of its rows (50 px for two closed slots, 140 px more per open settings panel).

    Bound to the DEVICES node, which it does not own. Message thread only. */
class DeviceTreeView
    : public juce::Component
    , public juce::DragAndDropContainer
    , private juce::ValueTree::Listener
    , private juce::AsyncUpdater
{
public:
    DeviceTreeView (juce::ValueTree devices, juce::UndoManager& undoManager, ProcessorFace& processor);
    ~DeviceTreeView() override;

    class DevicesRoot;

    juce::TreeView& getTreeView() noexcept { return treeView; }

    /** The slot item of a slot node, or null. */
    DeviceSlot* getSlotItem (const juce::ValueTree& slot) const;

    /** The height of the rows: the tree's total height without the hidden root. */
    int getRowsHeight() const;

    void resized() override;

private:
    void handleAsyncUpdate() override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;

    juce::ValueTree devices;
    std::unique_ptr<DevicesRoot> root;
    juce::TreeView treeView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceTreeView)
};

/** The hidden root over DEVICES: one slot item per child, in child order; takes ring drops. */
class DeviceTreeView::DevicesRoot final : public juce::TreeViewItem
{
public:
    DevicesRoot (juce::ValueTree devices, juce::UndoManager& undoManager, ProcessorFace& processor);
    ~DevicesRoot() override;

    bool mightContainSubItems() override { return true; }
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override;
    void itemDropped (const juce::DragAndDropTarget::SourceDetails&, int insertIndex) override;

    DeviceSlot* getSlotItem (const juce::ValueTree& slot) const;

private:
    juce::ValueTree devices;
    juce::UndoManager& undoManager;
    ProcessorFace& processor;
    std::unique_ptr<MainViews::TreeItemChildren> slots;
    bool building = true;
};

/** One ring slot's row; a ring's settings panel is its only sub-item. */
class DeviceSlot final
    : public juce::TreeViewItem
    , private juce::ValueTree::Listener
{
public:
    DeviceSlot (juce::ValueTree slot, juce::UndoManager& undoManager, ProcessorFace& processor);
    ~DeviceSlot() override;

    /** Asks the processor to make the ring at an address identify itself. */
    using IdentifyZerra = IdentifyZerraMessage;

    class ContentComponent;

    const juce::ValueTree& getNode() const noexcept { return slot; }

    bool mightContainSubItems() override { return true; }
    int getItemHeight() const override { return 25; }
    std::unique_ptr<juce::Component> createItemComponent() override;
    void itemClicked (const juce::MouseEvent&) override;
    void itemDoubleClicked (const juce::MouseEvent&) override {}
    void itemSelectionChanged (bool isNowSelected) override;
    juce::String getTooltip() override;
    juce::var getDragSourceDescription() override { return slot.getType().toString(); }
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override { return false; }

    /** Builds the ring's settings panel again (a ring slot only) and opens the row when its settings are
        shown. */
    void refreshTree();

    /** The row component while it exists. */
    ContentComponent* getRow() const;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;

    juce::ValueTree slot;
    juce::UndoManager& undoManager;
    ProcessorFace& processor;
    juce::Component::SafePointer<juce::Component> row;
};

/** The row of a slot: letter, and for a ring its name, battery and the three icon buttons. */
class DeviceSlot::ContentComponent final
    : public juce::Component
    , private juce::ValueTree::Listener
{
public:
    ContentComponent (juce::ValueTree slot, juce::UndoManager& undoManager, DeviceSlot& item);
    ~ContentComponent() override;

    /** Icon buttons without background; text buttons grey while the mouse is over them. */
    class LookAndFeel final : public TesselLookAndFeel
    {
    public:
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    };

    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::ValueTree slot;
    juce::UndoManager& undoManager;
    LookAndFeel lookAndFeel;
    std::unique_ptr<juce::Drawable> letter;
    int letterIndex = -1;

public:
    juce::Label nameLabel;
    juce::Label batteryLabel;
    juce::DrawableButton settingsButton { {}, juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton standaloneButton { {}, juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton quintorButton { {}, juce::DrawableButton::ImageOnButtonBackground };

private:
    DeviceSlot& item;

    bool isRing() const { return slot.hasType (ID::ZERRA); }
    void setUpModeButton (juce::DrawableButton& button, const juce::Identifier& mode, const char* iconFile);
    void showBattery();
    void showEditing();
    void selectSlot();
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentComponent)
};
