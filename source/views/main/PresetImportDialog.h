#pragma once

#include "model/Bank.h"
#include "views/main/PresetRows.h"
#include "vocabulary/Identifiers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The import dialog's content: the presets of a bank file, each with its functions below it, ticked
    like check boxes (all ticked at first); "OK" appends copies of the ticked presets to the bank being
    edited, "Cancel" leaves it untouched.

    Unlike the sidebar's preset tree, its rows do not follow the file's tree and offer no editing: the
    file's tree lives only in the dialog. The copies are appended without undo; a copy whose id is
    already in the bank gets fresh ids, and a ring's bank takes only as many as fit in its 12 places.
    Before the user presses "OK" a note says how many fit and why, following the bank while the ring's
    presets are read; the presets left out at "OK" are named in a warning, which the model tells
    through the undo manager (the edit history). A ring that has not told all it holds is asked again
    when the dialog opens with more ticked than fit. */
class PresetTreeView_Window final
    : public juce::Component
    , public juce::DragAndDropContainer
    , private juce::AsyncUpdater
    , private juce::ValueTree::Listener
{
public:
    PresetTreeView_Window (juce::ValueTree fileTree, juce::ValueTree destinationBank, juce::UndoManager& history);
    ~PresetTreeView_Window() override;

    /** Opens the dialog, modal and asynchronous, titled with the file's name without extension; it
        deletes itself when dismissed (OK, Cancel, Escape or its close button). */
    static void show (const juce::File& file, juce::ValueTree fileTree, juce::ValueTree destinationBank,
                      juce::UndoManager& history);

    void paint (juce::Graphics&) override {}
    void resized() override;

    /** What OK does before the dialog closes: appends the ticked presets to the destination bank. */
    Model::Bank::ImportResult importTicked();

    /** The file's preset nodes that are ticked now, in row order. */
    std::vector<juce::ValueTree> getTickedPresets() const;

    /** Lays the dialog out again and updates the note about a full ring bank (the rows call it when
        their ticks change; the bank's changes do it too). */
    void ticksChanged() { triggerAsyncUpdate(); }

    juce::TreeView treeView;
    juce::TextButton okButton { "OK" };
    juce::TextButton cancelButton { "Cancel" };
    juce::Label note;

private:
    void handleAsyncUpdate() override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void dismiss();
    juce::String noteText() const;

    juce::ValueTree file;
    juce::ValueTree destination;
    juce::UndoManager& history; // carries the refusal of what does not fit; the import is not undone
    std::unique_ptr<juce::TreeViewItem> root;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetTreeView_Window)
};

/** A row of the import dialog over one node of the file. */
class ValueTreeItem_Window : public PresetRows::NodeItem
{
public:
    using PresetRows::NodeItem::NodeItem;

    /** The row for a child node: a bank, preset or function row; null for other types. */
    static std::unique_ptr<ValueTreeItem_Window> create (const juce::ValueTree& child);

    void itemOpennessChanged (bool isNowOpen) override;

    /** Makes a row per child (and theirs, rows being open by default). */
    void buildSubItems();
};

class PresetBank_Window final
    : public ValueTreeItem_Window
    , public juce::ChangeBroadcaster
{
public:
    using ValueTreeItem_Window::ValueTreeItem_Window;
    void paint (juce::Graphics&, int width, int height) override;
};

/** A preset row: ticked while selected; a click toggles it, leaving the other rows alone. */
class Preset_Window final : public ValueTreeItem_Window
{
public:
    explicit Preset_Window (juce::ValueTree node);

    void itemClicked (const juce::MouseEvent&) override;
    /** A double-click is two clicks that toggle the tick twice; it does not fold the row. */
    void itemDoubleClicked (const juce::MouseEvent&) override {}
    void itemSelectionChanged (bool isNowSelected) override;
    void paint (juce::Graphics&, int width, int height) override;

    /** The row's text: the preset's number in the file, ". " and its name. */
    juce::String getRowText() const;
};

/** A function line: the gesture's icon and the parameter's (else the function's own) name. */
class Mapping_Window final : public ValueTreeItem_Window
{
public:
    using ValueTreeItem_Window::ValueTreeItem_Window;

    bool mightContainSubItems() override { return false; }
    bool canBeSelected() const override { return false; }
    void paint (juce::Graphics&, int width, int height) override;

private:
    PresetRows::FunctionIcon icon;
};
