#include "views/main/PresetImportDialog.h"

#include "look/TesselLookAndFeel.h"
#include "platform/Logging.h"
#include "platform/ThreadChecks.h"
#include "vocabulary/Constants.h"
#include "vocabulary/Schema.h"
#include "vocabulary/TreeHelpers.h"

namespace
{
juce::Colour textColour() { return PresetRows::defaultTextColour(); }
} // namespace

//==============================================================================
PresetTreeView_Window::PresetTreeView_Window (juce::ValueTree fileTree, juce::ValueTree destinationBank,
                                              juce::UndoManager& undoManager)
    : file (std::move (fileTree)),
      destination (std::move (destinationBank)),
      history (undoManager)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    root = std::make_unique<PresetBank_Window> (file);

    treeView.setDefaultOpenness (true);
    treeView.setMultiSelectEnabled (true);
    treeView.setRootItem (root.get());
    treeView.setOpenCloseButtonsVisible (false);
    treeView.setRootItemVisible (false);
    treeView.setIndentSize (10);
    treeView.setColour (juce::ScrollBar::thumbColourId, TesselLookAndFeel::functionBox);
    static_cast<ValueTreeItem_Window&> (*root).buildSubItems();

    addAndMakeVisible (treeView);
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);
    addChildComponent (note);

    note.setFont (juce::Font (13.0f));
    note.setColour (juce::Label::textColourId, TesselLookAndFeel::lightergrey);
    note.setJustificationType (juce::Justification::centredLeft);

    okButton.onClick = [this]
    {
        importTicked();
        dismiss();
    };
    cancelButton.onClick = [this] { dismiss(); };

    // The note follows the bank: a ring's presets read, its count told, presets added or deleted.
    destination.addListener (this);
    handleAsyncUpdate();

    // More ticked than fit: the ring is asked at once for what it has not told yet.
    if ((int) getTickedPresets().size() > Model::Bank (destination).getFreePlaces())
        Model::Bank (destination).askForUnshownPresets();
}

PresetTreeView_Window::~PresetTreeView_Window()
{
    destination.removeListener (this);
    cancelPendingUpdate();
    treeView.setRootItem (nullptr);
}

void PresetTreeView_Window::show (const juce::File& bankFile, juce::ValueTree fileTree, juce::ValueTree destinationBank,
                                  juce::UndoManager& history)
{
    auto content = std::make_unique<PresetTreeView_Window> (std::move (fileTree), std::move (destinationBank), history);
    content->setSize (350, 550);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = TRANS (bankFile.getFileNameWithoutExtension());
    options.dialogBackgroundColour = content->getLookAndFeel().findColour (juce::PopupMenu::backgroundColourId);
    options.content.setOwned (content.release());
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.launchAsync();
}

std::vector<juce::ValueTree> PresetTreeView_Window::getTickedPresets() const
{
    std::vector<juce::ValueTree> presets;

    for (int row = 0; row < treeView.getNumRowsInTree(); ++row)
        if (auto* item = dynamic_cast<Preset_Window*> (treeView.getItemOnRow (row)))
            if (item->isSelected() && item->getNode().getParent().isValid())
                presets.push_back (item->getNode());

    return presets;
}

Model::Bank::ImportResult PresetTreeView_Window::importTicked()
{
    Model::Bank bank (destination);
    const auto result = bank.importPresets (getTickedPresets(), &history);

    if (result.leftOut > 0)
        Logging::logMessage (juce::String (result.leftOut) + " ticked presets were not imported: a ring holds "
                             + juce::String (Schema::maxPresetsInRing) + " presets");

    return result;
}

juce::String PresetTreeView_Window::noteText() const
{
    const Model::Bank bank (destination);
    const auto free = bank.getFreePlaces();
    const auto ticked = (int) getTickedPresets().size();

    if (ticked <= free)
        return {};

    const auto fit = "A ring holds " + juce::String (Schema::maxPresetsInRing) + " presets: only " + juce::String (free)
                     + " of the " + juce::String (ticked) + " ticked fit";

    // What takes the places beyond the presets shown, while the ring has not told all it holds.
    if (! bank.isPresetCountKnown())
        return fit + ", as " + bank.getRingName() + " has not said yet how many it holds";

    if (const auto unshown = bank.getUnshownPresets(); unshown > 0)
        return fit + ", as " + juce::String (unshown) + (unshown == 1 ? " place holds a preset" : " places hold presets")
               + (bank.isBeingRead() ? " still being read" : " not read yet");

    return fit;
}

void PresetTreeView_Window::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    if (changed == destination
        && (property == ID::unread_presets || property == ID::is_being_read || property == ID::preset_count_unknown))
        triggerAsyncUpdate();
}

void PresetTreeView_Window::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    if (parent == destination)
        triggerAsyncUpdate();
}

void PresetTreeView_Window::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    if (parent == destination)
        triggerAsyncUpdate();
}

void PresetTreeView_Window::dismiss()
{
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (0);
}

void PresetTreeView_Window::handleAsyncUpdate()
{
    const auto text = noteText();
    note.setText (text, juce::dontSendNotification);
    note.setVisible (text.isNotEmpty());
    resized();
    repaint();
}

void PresetTreeView_Window::resized()
{
    const auto w = juce::jmax (0, getWidth() - 40);
    const auto h = juce::jmax (0, getHeight() - 40);

    // The note takes two lines above the buttons while it shows.
    const auto noteSpace = note.isVisible() ? 40 : 0;
    const auto rows = 25 * treeView.getNumRowsInTree();
    const auto t = juce::jmax (0, juce::jmin (rows, h - 25 - noteSpace, h));
    treeView.setBounds (20, 20, w, t);

    const auto b = juce::jmax (0, juce::jmin (h - t, 30));
    const auto y = 20 + h - b;
    const auto o = juce::jmin (w, 90);
    okButton.setBounds (20 + w - o, y, o, b);
    cancelButton.setBounds (20, y, juce::jmin (w - o, 90), b);
    note.setBounds (20, juce::jmax (20 + t, y - 40), w, 36);
}

//==============================================================================
std::unique_ptr<ValueTreeItem_Window> ValueTreeItem_Window::create (const juce::ValueTree& child)
{
    if (child.hasType (ID::PRESET_BANK))
        return std::make_unique<PresetBank_Window> (child);

    if (child.hasType (ID::PRESET))
        return std::make_unique<Preset_Window> (child);

    if (child.hasType (ID::MAPPING))
        return std::make_unique<Mapping_Window> (child);

    return nullptr;
}

void ValueTreeItem_Window::buildSubItems()
{
    clearSubItems();

    for (const auto& child : node)
    {
        if (auto item = create (child))
        {
            auto* added = item.release();
            addSubItem (added);
            static_cast<ValueTreeItem_Window*> (added)->buildSubItems();
        }
    }
}

void ValueTreeItem_Window::itemOpennessChanged (bool isNowOpen)
{
    if (isNowOpen && getNumSubItems() == 0)
        buildSubItems();
    else
        clearSubItems();
}

//==============================================================================
void PresetBank_Window::paint (juce::Graphics& g, int width, int height)
{
    PresetRows::paintBankRow (g, getDisplayText(), textColour(), width, height);
}

//==============================================================================
Preset_Window::Preset_Window (juce::ValueTree presetNode)
    : ValueTreeItem_Window (std::move (presetNode))
{
    setSelected (true, false, juce::dontSendNotification);
}

void Preset_Window::itemClicked (const juce::MouseEvent&)
{
    setSelected (! isSelected(), false, juce::dontSendNotification);

    if (auto* view = getOwnerView())
        if (auto* dialog = dynamic_cast<PresetTreeView_Window*> (view->getParentComponent()))
            dialog->ticksChanged();
}

void Preset_Window::itemSelectionChanged (bool isNowSelected)
{
    // The tree's own click handling selects the clicked row and deselects the others; every such change
    // is reverted here (the bank row above is never selected), so the rows act as check boxes that only
    // itemClicked toggles.
    const auto parentSelected = getParentItem() != nullptr && getParentItem()->isSelected();
    setSelected (isNowSelected != ! parentSelected, false, juce::dontSendNotification);
}

juce::String Preset_Window::getRowText() const
{
    auto name = node[ID::custom_preset_name].toString();

    if (! node.hasProperty (ID::custom_preset_name))
    {
        const auto plugin = node.getChildWithName (ID::PLUGIN);
        name = plugin.isValid() ? plugin[ID::name].toString() : juce::String ("Preset");
    }

    return juce::String (node.getParent().indexOf (node) + 1) + ". " + name;
}

void Preset_Window::paint (juce::Graphics& g, int width, int height)
{
    g.fillAll (isSelected() ? TesselLookAndFeel::brown : TesselLookAndFeel::sideBar);
    g.setColour (textColour());
    g.setFont (15.0f);
    g.drawText (getRowText(), 4, 0, width - 34, height, juce::Justification::centredLeft, true);
}

//==============================================================================
void Mapping_Window::paint (juce::Graphics& g, int width, int height)
{
    PresetRows::paintFunctionLine (g, icon.get (node), juce::RectanglePlacement::stretchToFit,
                                   PresetRows::functionLineText (node), width, height);
}
