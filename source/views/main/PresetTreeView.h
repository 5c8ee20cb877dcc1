#pragma once

#include "model/Bank.h"
#include "vocabulary/Identifiers.h"
#include "views/main/PresetRows.h"
#include "views/main/TreeItemChildren.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

/** The list of presets in the sidebar: one bank (the application's, or a ring's stored bank while it is
    edited), a row per preset with its number, name and delete button, and below an expanded preset a
    line per function with the gesture's icon and the driven parameter's name.

    A click selects a preset (the bank's `selected_id`, through the undo manager); a double-click on the
    selected preset's name renames it; the pop-up menu duplicates it; dragging a row reorders the
    presets. A press of the mouse made before the rows last moved (a bank put in place, presets
    added, removed, reordered, opened or closed, the list scrolled by whatever scrolls it, the tree
    laid out anew) does none of these: it was aimed at what was shown then, and handling it only now,
    with the events that waited behind a busy moment, would act on whatever row lies there since.
    What a press's own handling moves (its row selected and scrolled into view) does not count against
    it for the rest of its gesture. Everything is written into the tree through the model, and the
    rows follow the tree: they mirror the bank's children, the selection follows `selected_id` and an
    expanded row follows its preset's `mappings_visible_in_sidebar`. The selected preset's row is
    brought into view when the tree is first laid out with a height and whenever the selection
    changes; a change of the rows leaves the list where it was, as far as the rows allow. A scroll
    bar shows while the rows do not fit.

    Bound to its PRESET_BANK node, which it does not own. Message thread only. */
class PresetTreeView
    : public juce::Component
    , public juce::DragAndDropContainer
    , public juce::SettableTooltipClient
    , private juce::ValueTree::Listener
    , private juce::ComponentListener
    , private juce::AsyncUpdater
{
public:
    PresetTreeView (juce::ValueTree bank, juce::UndoManager& undoManager);
    ~PresetTreeView() override;

    /** A tree view that leaves every key press to the components around it. */
    class TreeViewNoKeyPress final : public juce::TreeView
    {
    public:
        bool keyPressed (const juce::KeyPress&) override { return false; }
    };

    class ValueTreeItem;
    class PresetBank;
    class Preset;
    class Mapping;

    juce::TreeView& getTreeView() noexcept { return treeView; }

    /** The item of a preset, or null. */
    Preset* getItemFor (const juce::ValueTree& preset) const;

    /** Whether a press of the mouse at that time, on the clock the mouse events are stamped by
        (InputClock), was made before the rows last moved: the press of the mouse's current gesture,
        which is weighed once, when it is first asked about, and keeps that verdict to its end. */
    bool wasPressedBeforeRowsMoved (juce::Time mouseDownTime);

    /** The same for the press that the mouse's current gesture began with, in the tree that shows
        the component or item; false outside a tree. */
    static bool wasPressedBeforeRowsMoved (const juce::Component* inTree);
    static bool wasPressedBeforeRowsMoved (const juce::TreeViewItem& item);

    /** The rule a press is weighed by: whether a press stamped `pressedAt` was aimed at the rows as
        they were before the move stamped `movedAt` (both on InputClock), the move having been
        `msSinceMove` ago on the monotonic counter. A press stamped in the move's millisecond counts as
        made before it: the display counts whole milliseconds, and nobody aims at rows that have been
        shown for less than one. A move 12 days ago or more came before any press weighed now,
        whatever the events' clock (which compares over 24.8 days only) says. */
    static bool isPressBeforeMove (juce::Time pressedAt, juce::Time movedAt, double msSinceMove) noexcept;

    /** When the rows last moved, on InputClock, as presses are weighed against it: a move is timed
        when the moved rows are first painted or a press is first weighed after it, and now when
        asked before either. A press stamped later is aimed at the rows as they are shown. */
    juce::Time whenRowsMoved();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override {}
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void moved() override;

private:
    void handleAsyncUpdate() override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void repaintRows();
    void rowsChanged();
    void rowsMoved();
    void showSelectedRow();
    bool areRowsLaidOut() const;

    juce::ValueTree bank;

    // When the rows last moved, on the mouse events' clock. Asking that clock is a round trip to the
    // display, so a move only marks the time as due, and it is taken when the moved rows are first
    // painted or a press is weighed, whichever comes first: a press stamped at it or before was aimed
    // at the rows as they were shown before they moved, one stamped after it at the rows as they are
    // painted (isPressBeforeMove).
    // The same moment on the monotonic clock (Time::getMillisecondCounterHiRes(), which the
    // display's clock also counts, in 32 bits) tells rows that moved longer ago than the events'
    // clock can be compared over.
    juce::Time rowsMovedAt;
    double rowsMovedAtCounter = 0.0;
    bool rowsMovedTimeDue = true;

    // The verdict on the last press weighed, kept for the rest of its gesture (a gesture is one count
    // of the desktop's mouse-down counter).
    struct WeighedPress
    {
        int gesture = 0;
        juce::Time pressedAt;
        bool beforeRowsMoved = false;
    };

    std::optional<WeighedPress> weighedPress;

    // The rows changed: the selected row is brought into view on this view's update (handleAsyncUpdate),
    // once every item of the change has joined the tree and the tree view has laid the rows out.
    bool rowsChanging = false;

    // How many turns of the loop this view's update has waited for the tree view to lay out the rows.
    int turnsWaitedForLayout = 0;
    static constexpr int maxTurnsToWaitForLayout = 10;

    // The selected row is to be brought into view once the tree has a height and the rows their
    // places: at the start, and after a change of the selection.
    bool selectedRowDue = true;

    std::unique_ptr<PresetBank> root;
    TreeViewNoKeyPress treeView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetTreeView)
};

/** A row of the preset tree over one node, with the undo manager of the tree. Its sub-items mirror the
    node's children while it is open. */
class PresetTreeView::ValueTreeItem
    : public PresetRows::NodeItem
    , protected juce::ValueTree::Listener
{
public:
    ValueTreeItem (juce::ValueTree node, juce::UndoManager& undoManager);
    ~ValueTreeItem() override;

    /** The item for a child node: a PresetBank, Preset or Mapping; null for other types. */
    static std::unique_ptr<ValueTreeItem> create (const juce::ValueTree& child, juce::UndoManager& undoManager);

    void itemOpennessChanged (bool isNowOpen) override;

    /** Makes the sub-items (or drops them) now; the tree calls it through itemOpennessChanged. */
    void showChildren (bool shouldShow);

protected:
    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier&) override;

    juce::UndoManager& undoManager;
    std::unique_ptr<MainViews::TreeItemChildren> children;
};

/** The hidden root: the bank. It follows `selected_id` and takes preset drops. */
class PresetTreeView::PresetBank final
    : public PresetTreeView::ValueTreeItem
    , public juce::ChangeBroadcaster
{
public:
    using ValueTreeItem::ValueTreeItem;

    void paint (juce::Graphics&, int width, int height) override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override;
    void itemDropped (const juce::DragAndDropTarget::SourceDetails&, int insertIndex) override;

    /** Selects the row of the preset that `selected_id` names, and no other, writing nothing. */
    void followSelection();

private:
    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier&) override;
};

/** A preset row; its row component draws it. Selecting it selects the preset. */
class PresetTreeView::Preset final : public PresetTreeView::ValueTreeItem
{
public:
    Preset (juce::ValueTree node, juce::UndoManager& undoManager);

    class ContentComponent;

    /** A ring's preset that could not be read is never selected (nor renamed, duplicated or dragged):
        its row only holds its place, and its delete button takes it off the ring. */
    bool canBeSelected() const override;
    std::unique_ptr<juce::Component> createItemComponent() override;
    void itemClicked (const juce::MouseEvent&) override;
    void itemDoubleClicked (const juce::MouseEvent&) override;
    void itemSelectionChanged (bool isNowSelected) override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override { return false; }
    juce::var getDragSourceDescription() override;
    void itemOpennessChanged (bool isNowOpen) override;

    /** The row component while it exists. */
    ContentComponent* getRow() const;

    /** What the pop-up menu's "Duplicate preset" does. */
    void duplicate();

private:
    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier&) override;

    juce::Component::SafePointer<juce::Component> row;
};

/** A function line below an expanded preset: the gesture's icon and the driven parameter's name. It is
    never selected; a click selects its preset. */
class PresetTreeView::Mapping final : public PresetTreeView::ValueTreeItem
{
public:
    using ValueTreeItem::ValueTreeItem;

    bool mightContainSubItems() override { return false; }
    bool canBeSelected() const override { return false; }
    void itemClicked (const juce::MouseEvent&) override;
    void paint (juce::Graphics&, int width, int height) override;

    /** The text of the line: `parameter_name`, else `custom_mapping_name`, else nothing. */
    juce::String getLineText() const;

private:
    PresetRows::FunctionIcon icon;
};

/** The row of a preset: its number and tab (painted), its name label and its delete button. Clicks
    anywhere but on the delete button (and an open name editor) reach the tree. */
class PresetTreeView::Preset::ContentComponent final
    : public juce::Component
    , public juce::SettableTooltipClient
    , private juce::ValueTree::Listener
{
public:
    ContentComponent (juce::ValueTree preset, juce::UndoManager& undoManager);
    ~ContentComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The number text, "3. " for the third preset ("0. " for one not in its bank). */
    juce::String getNumberText() const;

    /** Where the number's digits and full stop are drawn, in the row's coordinates. The rows of a
        bank start their numbers at one place, and the longest ends within the row. */
    juce::Rectangle<float> getNumberBounds() const;

    /** The delete button, which ignores a press made before the rows last moved. */
    class DeleteButton final : public juce::DrawableButton
    {
    public:
        DeleteButton()
            : juce::DrawableButton ("delete", juce::DrawableButton::ImageFitted)
        {
        }

        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

    private:
        bool wasPressedBeforeRowsMoved (const juce::MouseEvent&);
    };

    juce::Label nameLabel;
    DeleteButton deleteButton;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void showPresetName();
    juce::Font getRowFont() const;
    juce::Font getRowFont (bool selected) const;
    bool isMouseOverRow() const;

    juce::ValueTree preset;
    juce::UndoManager& undoManager;
    bool nameChangedWhileEditing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentComponent)
};
