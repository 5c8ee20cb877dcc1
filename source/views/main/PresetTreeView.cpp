#include "views/main/PresetTreeView.h"

#include "look/TesselLookAndFeel.h"
#include "model/Preset.h"
#include "platform/EmbeddedResources.h"
#include "platform/InputClock.h"
#include "platform/ThreadChecks.h"
#include "views/main/RingTextFilter.h"
#include "views/mapping/RecolouredIcon.h"
#include "vocabulary/Constants.h"
#include "vocabulary/TreeHelpers.h"

#include <cmath>
#include <utility>

namespace
{
/** Whether the item, and the rows below it while it is open, have the places the tree view gives them
    from `top` down, as it lays them out; `top` ends below them. */
bool isLaidOut (const juce::TreeViewItem& item, int& top)
{
    const auto start = top;
    const auto placed = item.getItemPosition (false); // its place and the height of its rows
    top += item.getItemHeight();

    if (item.isOpen())
        for (int i = 0; i < item.getNumSubItems(); ++i)
            if (! isLaidOut (*item.getSubItem (i), top))
                return false;

    return placed.getY() == start && placed.getHeight() == top - start;
}
} // namespace

//==============================================================================
PresetTreeView::PresetTreeView (juce::ValueTree bankToShow, juce::UndoManager& undoManager)
    : bank (std::move (bankToShow))
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    rowsMoved();
    root = std::make_unique<PresetBank> (bank, undoManager);

    addAndMakeVisible (treeView);
    treeView.getViewport()->setScrollBarsShown (true, false, true, false);
    treeView.setDefaultOpenness (true);
    treeView.setMultiSelectEnabled (false);
    treeView.setRootItemVisible (false);
    treeView.setOpenCloseButtonsVisible (false);
    treeView.setIndentSize (10);

    // Last: the root given, the tree view opens it (which makes the rows) and places the rows at once,
    // where any later change of its settings places them again only on a later turn of the loop, so
    // the selected row could not be scrolled to before then.
    treeView.setRootItem (root.get());
    root->showChildren (true);

    bank.addListener (this);
    addMouseListener (this, true);

    // The rows scroll by moving the component that holds them inside the viewport.
    treeView.getViewport()->getViewedComponent()->addComponentListener (this);
    treeView.getViewport()->addComponentListener (this);
}

PresetTreeView::~PresetTreeView()
{
    treeView.getViewport()->removeComponentListener (this);

    if (auto* rows = treeView.getViewport()->getViewedComponent())
        rows->removeComponentListener (this);

    removeMouseListener (this);
    bank.removeListener (this);
    treeView.setRootItem (nullptr);
}

PresetTreeView::Preset* PresetTreeView::getItemFor (const juce::ValueTree& preset) const
{
    for (int i = 0; i < root->getNumSubItems(); ++i)
        if (auto* item = dynamic_cast<Preset*> (root->getSubItem (i)); item != nullptr && item->getNode() == preset)
            return item;

    return nullptr;
}

bool PresetTreeView::wasPressedBeforeRowsMoved (const juce::Component* inTree)
{
    auto* tree = inTree != nullptr ? inTree->findParentComponentOfClass<PresetTreeView>() : nullptr;
    return tree != nullptr
           && tree->wasPressedBeforeRowsMoved (juce::Desktop::getInstance().getMainMouseSource().getLastMouseDownTime());
}

bool PresetTreeView::wasPressedBeforeRowsMoved (const juce::TreeViewItem& item)
{
    return wasPressedBeforeRowsMoved (item.getOwnerView());
}

bool PresetTreeView::wasPressedBeforeRowsMoved (juce::Time mouseDownTime)
{
    // A press is weighed once, as it is first handled, against the rows that were shown then. What its
    // own handling moves (the row it selects, scrolled into view) does not undo its gesture: the
    // pop-up menu it asks for, or the drag it goes on to, belong to the row it was aimed at.
    const auto gesture = juce::Desktop::getInstance().getMouseButtonClickCounter();

    if (weighedPress.has_value() && weighedPress->gesture == gesture && weighedPress->pressedAt == mouseDownTime)
        return weighedPress->beforeRowsMoved;

    const auto movedAt = whenRowsMoved();
    const auto before = isPressBeforeMove (mouseDownTime, movedAt, juce::Time::getMillisecondCounterHiRes() - rowsMovedAtCounter);

    weighedPress = WeighedPress { gesture, mouseDownTime, before };
    return before;
}

bool PresetTreeView::isPressBeforeMove (juce::Time pressedAt, juce::Time movedAt, double msSinceMove) noexcept
{
    // The events' clock compares over 24.8 days; a press is weighed within moments of being made, so
    // one weighed 12 days or more after the rows moved came after them. (Both clocks stop while the
    // machine sleeps.)
    constexpr double longAgoMs = 12.0 * 24 * 60 * 60 * 1000;
    return msSinceMove < longAgoMs && InputClock::isAtOrBefore (pressedAt, movedAt);
}

void PresetTreeView::rowsMoved() { rowsMovedTimeDue = true; }

juce::Time PresetTreeView::whenRowsMoved()
{
    if (std::exchange (rowsMovedTimeDue, false))
    {
        rowsMovedAt = InputClock::now();
        rowsMovedAtCounter = juce::Time::getMillisecondCounterHiRes();
    }

    return rowsMovedAt;
}

// Called after the rows have painted themselves, on every paint that shows any of them.
void PresetTreeView::paintOverChildren (juce::Graphics&) { whenRowsMoved(); }

// Laid out anew, or moved in the window (the device list above grew by a ring): the rows lie elsewhere
// under the pointer.
void PresetTreeView::moved() { rowsMoved(); }

void PresetTreeView::resized()
{
    rowsMoved();
    treeView.setBounds (getLocalBounds());

    // Built before the window is laid out, the tree has had no height to show the row in until now.
    showSelectedRow();
}

void PresetTreeView::componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized)
{
    // The part of the rows shown moved (the selected row brought into view, the scroll bar, the wheel,
    // a key, the list held at its end as rows go) or changed its size.
    if ((&component == treeView.getViewport()->getViewedComponent() && wasMoved)
        || (&component == treeView.getViewport() && wasResized))
        rowsMoved();
}

// Only where the rows have their places (the tree view lays changed rows out on a later turn of the
// loop, and until then a new row's place is the top and the list is as long as before): on a change
// of the selection at once, unless the rows are changing too, then on this view's update, which waits
// for that layout.
void PresetTreeView::showSelectedRow()
{
    if (! selectedRowDue || rowsChanging)
        return;

    if (treeView.getViewport()->getMaximumVisibleHeight() <= 0)
        return; // every row would be out of view: scrolling would only push the first ones away

    // A selection that names no row yet stays due: the preset comes with the rows' next change.
    if (auto* item = getItemFor (Model::Bank (bank).getSelectedPreset().getTree()))
    {
        selectedRowDue = false;
        treeView.scrollToKeepItemVisible (item);
    }
}

// Whether the tree view has laid out the rows as they are now. It lays out changed rows on a turn of
// the loop of its own, which may come before or after this view's update, as the two were asked for
// (in the order the framework calls the listeners of the bank, which follows where their trees lie in
// memory): its places, and the length of the list, are then those from before the change.
bool PresetTreeView::areRowsLaidOut() const
{
    const auto* rows = treeView.getViewport()->getViewedComponent(); // the component that holds the rows

    if (rows == nullptr)
        return true; // nothing is laid out, so there is nothing to wait for

    // The hidden root's row lies above the first preset's.
    const auto start = treeView.isRootItemVisible() ? 0 : -root->getItemHeight();
    auto bottom = start;
    return isLaidOut (*root, bottom) && rows->getHeight() == bottom;
}

// Heard for every press in the tree, after the row or button pressed has had it: a press that none of
// them weighed (one on the selected row, which it does not select again) is weighed here, as it comes,
// and not only once its drag begins.
void PresetTreeView::mouseDown (const juce::MouseEvent& e) { wasPressedBeforeRowsMoved (e.mouseDownTime); }

void PresetTreeView::mouseMove (const juce::MouseEvent&) { repaintRows(); }
void PresetTreeView::mouseEnter (const juce::MouseEvent&) { repaintRows(); }
void PresetTreeView::mouseExit (const juce::MouseEvent&) { repaintRows(); }

void PresetTreeView::repaintRows()
{
    if (! isEnabled())
        return;

    for (int i = 0; i < root->getNumSubItems(); ++i)
        root->getSubItem (i)->repaintItem();

    for (int i = 0; i < root->getNumSubItems(); ++i)
        if (auto* item = dynamic_cast<Preset*> (root->getSubItem (i)))
            if (auto* row = item->getRow())
                row->repaint();
}

void PresetTreeView::handleAsyncUpdate()
{
    // Every item of the change has joined the tree by now (the items follow the tree as they hear of
    // it); the tree view may still have to lay them out, on its own update: this one waits for it,
    // whichever of the two was asked for first. The tree view's update is then ahead of this one in
    // the queue, so one turn is the wait; the bound only keeps a layout that never came from keeping
    // the loop busy.
    if (! areRowsLaidOut() && ++turnsWaitedForLayout <= maxTurnsToWaitForLayout)
    {
        triggerAsyncUpdate();
        return;
    }

    turnsWaitedForLayout = 0;

    // The rows are painted in their new places on the next repaint. The list stays where it was as
    // far as the rows allow: only a selection that changed meanwhile brings its row into view.
    rowsMoved();
    rowsChanging = false;
    showSelectedRow();

    // A preset added, removed or moved renumbers the rows after it, and a row keeps its size when its
    // number grows from one digit to two: each row places its name after its number again.
    for (int i = 0; i < root->getNumSubItems(); ++i)
        if (auto* item = dynamic_cast<Preset*> (root->getSubItem (i)))
            if (auto* row = item->getRow())
                row->resized();

    repaint();
}

void PresetTreeView::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    // Another preset selected (a click, a digit key, an arrow, a ring's button, an undo, a new or
    // duplicated preset): its row comes into view.
    if (changed == bank && property == ID::selected_id)
    {
        selectedRowDue = true;

        // Selected along with a change of the rows that this view has not heard of yet, or that the
        // tree view has yet to lay out: the row is shown on this view's update.
        if (! areRowsLaidOut())
            rowsChanged();

        showSelectedRow();
    }

    if (changed.hasType (ID::PRESET) && property == ID::mappings_visible_in_sidebar)
        rowsChanged();
}

void PresetTreeView::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) { rowsChanged(); }

void PresetTreeView::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) { rowsChanged(); }

void PresetTreeView::valueTreeChildOrderChanged (juce::ValueTree&, int, int) { rowsChanged(); }

// The rows' items follow the tree in listener calls of their own, before or after this one.
void PresetTreeView::rowsChanged()
{
    rowsMoved();
    rowsChanging = true;
    triggerAsyncUpdate();
}

//==============================================================================
PresetTreeView::ValueTreeItem::ValueTreeItem (juce::ValueTree nodeToShow, juce::UndoManager& um)
    : PresetRows::NodeItem (std::move (nodeToShow)),
      undoManager (um)
{
    node.addListener (this);
}

PresetTreeView::ValueTreeItem::~ValueTreeItem()
{
    node.removeListener (this);
    children.reset();
}

std::unique_ptr<PresetTreeView::ValueTreeItem> PresetTreeView::ValueTreeItem::create (const juce::ValueTree& child,
                                                                                      juce::UndoManager& um)
{
    if (child.hasType (ID::PRESET_BANK))
        return std::make_unique<PresetBank> (child, um);

    if (child.hasType (ID::PRESET))
        return std::make_unique<Preset> (child, um);

    if (child.hasType (ID::MAPPING))
        return std::make_unique<Mapping> (child, um);

    return nullptr;
}

void PresetTreeView::ValueTreeItem::itemOpennessChanged (bool isNowOpen) { showChildren (isNowOpen); }

void PresetTreeView::ValueTreeItem::showChildren (bool shouldShow)
{
    if (! shouldShow)
    {
        children.reset();
        return;
    }

    if (children != nullptr)
        return;

    auto& um = undoManager;
    children = std::make_unique<MainViews::TreeItemChildren> (
        *this, node,
        [&um] (const juce::ValueTree& child) -> std::unique_ptr<juce::TreeViewItem>
        {
            auto item = create (child, um);

            // A new preset row opens as its preset is stored, before it joins the tree (which would
            // open it by default first): showing the tree writes nothing back.
            if (item != nullptr && child.hasType (ID::PRESET))
                item->setOpenness (Model::Preset (child).areMappingsVisibleInSidebar()
                                       ? juce::TreeViewItem::Openness::opennessOpen
                                       : juce::TreeViewItem::Openness::opennessClosed);

            return item;
        },
        [] (juce::TreeViewItem& item, const juce::ValueTree& child)
        {
            // Selected when `selected_id` names it, without writing it back.
            if (child.hasType (ID::PRESET))
                item.setSelected (Util::isSelectedPreset (child), false, juce::dontSendNotification);
        });
}

void PresetTreeView::ValueTreeItem::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier&)
{
    if (changed == node)
        repaintItem();
}

//==============================================================================
void PresetTreeView::PresetBank::paint (juce::Graphics& g, int width, int height)
{
    PresetRows::paintBankRow (g, getDisplayText(),
                              juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::Label::textColourId), width, height);
}

bool PresetTreeView::PresetBank::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details)
{
    // Only a row of this tree: a drop moves the preset selected here, which a preset dragged from
    // another tree (the import dialog's) is not.
    return details.description == ID::PRESET.toString() && details.sourceComponent == getOwnerView();
}

void PresetTreeView::PresetBank::itemDropped (const juce::DragAndDropTarget::SourceDetails&, int insertIndex)
{
    auto* view = getOwnerView();

    if (view == nullptr)
        return;

    // The tree selects a row when the mouse goes down on it: the selected preset is the dragged one.
    for (int i = 0; i < view->getNumSelectedItems(); ++i)
    {
        if (auto* dragged = dynamic_cast<Preset*> (view->getSelectedItem (i)))
        {
            Model::Bank (node).movePreset (Model::Preset (dragged->getNode()), insertIndex, &undoManager);
            return;
        }
    }
}

void PresetTreeView::PresetBank::followSelection()
{
    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto* item = dynamic_cast<Preset*> (getSubItem (i)))
            item->setSelected (Util::isSelectedPreset (item->getNode()), false, juce::dontSendNotification);
}

void PresetTreeView::PresetBank::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    ValueTreeItem::valueTreePropertyChanged (changed, property);

    if (changed == node && property == ID::selected_id)
        followSelection();
}

//==============================================================================
PresetTreeView::Preset::Preset (juce::ValueTree presetNode, juce::UndoManager& um)
    : ValueTreeItem (std::move (presetNode), um)
{
}

bool PresetTreeView::Preset::canBeSelected() const { return ! Model::Preset (node).isUnreadable(); }

std::unique_ptr<juce::Component> PresetTreeView::Preset::createItemComponent()
{
    auto component = std::make_unique<ContentComponent> (node, undoManager);
    row = component.get();
    return component;
}

PresetTreeView::Preset::ContentComponent* PresetTreeView::Preset::getRow() const
{
    return dynamic_cast<ContentComponent*> (row.getComponent());
}

void PresetTreeView::Preset::itemClicked (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu() || getRow() == nullptr || wasPressedBeforeRowsMoved (*this))
        return;

    juce::PopupMenu menu;
    menu.addItem (1, "Duplicate preset", ! Model::Preset (node).isUnreadable());

    // The menu outlives nothing: its answer goes through a pointer to the row, and this item is
    // deleted with the row's tree. A row that has gone away does nothing.
    juce::Component::SafePointer<juce::Component> safeRow (getRow());
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (getRow()),
                        [safeRow, this] (int chosen)
                        {
                            if (chosen == 1 && safeRow != nullptr)
                                duplicate();
                        });
}

void PresetTreeView::Preset::duplicate()
{
    Model::Bank (node.getParent()).duplicatePreset (Model::Preset (node), &undoManager);
}

juce::var PresetTreeView::Preset::getDragSourceDescription()
{
    // Nothing to drag: a drop moves the selected preset, which a press made before the rows moved
    // has not selected, nor a press on a preset that cannot be selected.
    if (wasPressedBeforeRowsMoved (*this) || ! canBeSelected())
        return {};

    return ValueTreeItem::getDragSourceDescription();
}

void PresetTreeView::Preset::itemDoubleClicked (const juce::MouseEvent& e)
{
    auto* content = getRow();

    if (content == nullptr || ! Util::isSelectedPreset (node) || wasPressedBeforeRowsMoved (*this))
        return;

    if (content->nameLabel.getBounds().contains (e.getPosition()))
        content->nameLabel.showEditor();
}

void PresetTreeView::Preset::itemSelectionChanged (bool isNowSelected)
{
    if (! isNowSelected || Util::isSelectedPreset (node))
        return;

    // Selected by a press aimed at what was there before the rows moved: the rows go back to the
    // bank's selection and nothing is written.
    if (wasPressedBeforeRowsMoved (*this))
    {
        if (auto* bankItem = dynamic_cast<PresetBank*> (getParentItem()))
            bankItem->followSelection();

        return;
    }

    Model::Bank (node.getParent()).select (Model::Preset (node), Model::undoUnlessReplaying (&undoManager));
}

void PresetTreeView::Preset::itemOpennessChanged (bool isNowOpen)
{
    Model::Preset (node).setMappingsVisibleInSidebar (isNowOpen, Model::undoUnlessReplaying (&undoManager));
    ValueTreeItem::itemOpennessChanged (isNowOpen);
}

void PresetTreeView::Preset::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    ValueTreeItem::valueTreePropertyChanged (changed, property);

    // The row follows its preset's expanded state, also when an undo or another view changes it.
    if (changed == node && property == ID::mappings_visible_in_sidebar)
        setOpen (Model::Preset (node).areMappingsVisibleInSidebar());
}

//==============================================================================
juce::String PresetTreeView::Mapping::getLineText() const { return PresetRows::functionLineText (node); }

void PresetTreeView::Mapping::itemClicked (const juce::MouseEvent&)
{
    if (auto* preset = getParentItem())
        preset->setSelected (true, true);
}

void PresetTreeView::Mapping::paint (juce::Graphics& g, int width, int height)
{
    PresetRows::paintFunctionLine (g, icon.get (node), juce::RectanglePlacement::centred, getLineText(), width, height);
}

//==============================================================================
PresetTreeView::Preset::ContentComponent::ContentComponent (juce::ValueTree presetNode, juce::UndoManager& um)
    : preset (std::move (presetNode)),
      undoManager (um)
{
    addAndMakeVisible (nameLabel);
    addAndMakeVisible (deleteButton);
    setInterceptsMouseClicks (false, true);
    nameLabel.setInterceptsMouseClicks (false, true);

    Util::setIconImages (deleteButton, EmbeddedResources::find ("delete.svg").asText(), TesselLookAndFeel::white,
                         TesselLookAndFeel::lightgrey);
    deleteButton.onClick = [this]
    { Model::Bank (preset.getParent()).removePreset (Model::Preset (preset), &undoManager); };

    nameLabel.setText (Util::getPresetName (preset), juce::dontSendNotification);
    nameLabel.setMinimumHorizontalScale (1.0f);
    nameLabel.setEditable (true, false, false);
    nameLabel.onEditorShow = [this]
    {
        if (auto* editor = nameLabel.getCurrentTextEditor(); editor != nullptr && Model::Preset (preset).isHeldByRing())
            editor->setInputFilter (new MainViews::RingTextFilter(), true);
    };

    // A name that changed while the editor was open is shown once the editor has gone (the label
    // hears of the edit only after this callback), unless the edit itself replaces it.
    nameLabel.onEditorHide = [this]
    {
        if (! nameChangedWhileEditing)
            return;

        nameChangedWhileEditing = false;
        juce::MessageManager::callAsync ([row = juce::Component::SafePointer<ContentComponent> (this)]
                                         {
                                             if (row != nullptr)
                                                 row->showPresetName();
                                         });
    };
    nameLabel.onTextChange = [this]
    {
        Model::Preset (preset).setCustomName (nameLabel.getText(), &undoManager);
        nameLabel.setText (Util::getPresetName (preset), juce::dontSendNotification);
    };

    setTooltip ("Click and drag the preset up or down to move it");
    nameLabel.setTooltip ("Click to rename this preset");
    deleteButton.setTooltip ("Delete this preset");

    if (Model::Preset (preset).isUnreadable())
    {
        // The ring holds a preset here that it could not send whole: the row keeps the ring's place
        // and offers only its deletion.
        const juce::String why = "The ring holds a preset here that could not be read. It keeps its place; "
                                 "delete it to free the place";
        nameLabel.setEditable (false, false, false);
        nameLabel.setColour (juce::Label::textColourId, TesselLookAndFeel::lightergrey);
        setTooltip (why);
        nameLabel.setTooltip (why);
    }

    preset.addListener (this);
}

PresetTreeView::Preset::ContentComponent::~ContentComponent() { preset.removeListener (this); }

bool PresetTreeView::Preset::ContentComponent::DeleteButton::wasPressedBeforeRowsMoved (const juce::MouseEvent& e)
{
    auto* tree = findParentComponentOfClass<PresetTreeView>();
    return tree != nullptr && tree->wasPressedBeforeRowsMoved (e.mouseDownTime);
}

void PresetTreeView::Preset::ContentComponent::DeleteButton::mouseDown (const juce::MouseEvent& e)
{
    if (! wasPressedBeforeRowsMoved (e))
        juce::DrawableButton::mouseDown (e);
}

void PresetTreeView::Preset::ContentComponent::DeleteButton::mouseUp (const juce::MouseEvent& e)
{
    // Nor is its release a click: the button shows itself pressed while the mouse is held down over
    // it, also when it was shown (a row scrolled under the pointer) after the press.
    if (wasPressedBeforeRowsMoved (e))
        setState (juce::Button::buttonNormal);
    else
        juce::DrawableButton::mouseUp (e);
}

juce::String PresetTreeView::Preset::ContentComponent::getNumberText() const
{
    return juce::String (preset.getParent().indexOf (preset) + 1) + ". ";
}

juce::Font PresetTreeView::Preset::ContentComponent::getRowFont() const
{
    return getRowFont (Util::isSelectedPreset (preset));
}

juce::Font PresetTreeView::Preset::ContentComponent::getRowFont (bool selected) const
{
    if (selected)
        if (auto* look = dynamic_cast<TesselLookAndFeel*> (&getLookAndFeel()))
            return look->boldFont;

    return juce::Font (16.0f);
}

juce::Rectangle<float> PresetTreeView::Preset::ContentComponent::getNumberBounds() const
{
    // A number starts 14 px in, unless the row is too narrow for the bank's longest number: beside the
    // scroll bar the collapsed sidebar's rows are 37 px wide, and "100." takes 32. Then every row of
    // the bank starts its number further left, by as much, so that the longest ends at the row's edge
    // instead of under the scroll bar. The digits are all of one width, so the longest number is the
    // last one; it is measured in the plain and the bold font, so that the rows agree whichever of
    // them is selected.
    const auto widthOf = [this] (const juce::String& text)
    { return juce::jmax (getRowFont (false).getStringWidthFloat (text), getRowFont (true).getStringWidthFloat (text)); };

    const auto longest = widthOf (juce::String (juce::jmax (1, preset.getParent().getNumChildren())) + ".");
    const auto x = juce::jlimit (0, 14, getWidth() - (int) std::ceil (longest));
    const auto number = getNumberText().trimEnd();
    return { (float) x, 0.0f, getRowFont().getStringWidthFloat (number), (float) getHeight() };
}

bool PresetTreeView::Preset::ContentComponent::isMouseOverRow() const
{
    const auto position = getLocalPoint (nullptr, juce::Desktop::getMousePosition());
    return getLocalBounds().contains (position) && isShowing();
}

void PresetTreeView::Preset::ContentComponent::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto wide = width >= 46;

    nameLabel.setVisible (wide);
    deleteButton.setVisible (wide && (isMouseOverRow() || Util::isSelectedPreset (preset)));

    if (! wide)
        return;

    const auto areaWidth = juce::jmax (0, width - 22);
    const auto side = juce::jmin (areaWidth, height);
    deleteButton.setBounds (juce::Rectangle<int> (10 + areaWidth - side, 0, side, side).reduced (5));

    // The name follows the number and its space (the label's own border insets the name by 5 px).
    const auto numberWidth = (int) std::ceil (getRowFont().getStringWidthFloat (getNumberText()));
    const auto nameX = (int) getNumberBounds().getX() - 4 + numberWidth;
    nameLabel.setBounds (nameX, 0, juce::jmax (0, 10 + areaWidth - side - nameX), height);
}

void PresetTreeView::Preset::ContentComponent::paint (juce::Graphics& g)
{
    const auto selected = Util::isSelectedPreset (preset);
    const auto over = isMouseOverRow();
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    deleteButton.setVisible (getWidth() >= 46 && (over || selected));

    g.fillAll (TesselLookAndFeel::sideBar);

    auto tabColour = selected ? TesselLookAndFeel::brown : TesselLookAndFeel::sideBar;

    if (over)
        tabColour = tabColour.withBrightness (juce::jmin (1.0f, tabColour.getBrightness() * (selected ? 0.9f : 1.25f)));

    // The tab narrows to its point over the last 12 px of the row, or over what is left of them after
    // the number, which the tab covers whole: beside the scroll bar in the collapsed sidebar, "488."
    // ends at the row's end, and the tab is square there.
    const auto numberEnd = std::ceil (getNumberBounds().getRight());
    const auto point = juce::jlimit (0.0f, juce::jmax (0.0f, width), juce::jmax (width - 12.0f, numberEnd));
    juce::Path tab;
    tab.startNewSubPath (0.0f, 0.0f);
    tab.lineTo (point, 0.0f);
    tab.lineTo (width, height / 2.0f);
    tab.lineTo (point, height);
    tab.lineTo (0.0f, height);
    tab.closeSubPath();
    g.setColour (tabColour);
    g.fillPath (tab);

    const auto font = getRowFont();
    const auto number = getNumberText();
    const auto numberWidth = (int) std::ceil (font.getStringWidthFloat (number));
    g.setFont (font);
    g.setColour (nameLabel.findColour (juce::Label::textColourId));
    g.drawText (number, (int) getNumberBounds().getX(), 0, numberWidth, getHeight(), juce::Justification::centredLeft,
                false);

    if (nameLabel.getFont() != font)
    {
        nameLabel.setFont (font);
        resized();
        nameLabel.repaint();
    }
}

void PresetTreeView::Preset::ContentComponent::showPresetName()
{
    // Setting a label's text closes its editor and throws away what was typed. The instrument's node
    // changes without the person doing anything (its state is saved into it every few seconds while a
    // ring moves a parameter), so an open editor is left alone and the name shown when it goes.
    if (nameLabel.isBeingEdited())
        nameChangedWhileEditing = true;
    else
        nameLabel.setText (Util::getPresetName (preset), juce::dontSendNotification);
}

void PresetTreeView::Preset::ContentComponent::valueTreePropertyChanged (juce::ValueTree& changed,
                                                                         const juce::Identifier& property)
{
    if ((changed == preset && property == ID::custom_preset_name)
        || (changed.hasType (ID::PLUGIN) && changed.getParent() == preset))
        showPresetName();

    // Live values of the functions change many times a second; only the preset's own changes show here.
    if (changed == preset)
        repaint();
}

void PresetTreeView::Preset::ContentComponent::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child,
                                                                      int)
{
    if (parent == preset && child.hasType (ID::PLUGIN))
        showPresetName();
}
