#pragma once

#include "look/TesselLookAndFeel.h"
#include "processor/ProcessorFace.h"
#include "views/main/DeviceTreeView.h"
#include "views/main/PresetTreeView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The left column of the editor window: the ring slots at the top, a band with the bank controls
    (the bank's name, "+" for a new preset, load and save) and the preset tree of the bank being
    edited. 264 pixels wide when expanded; 45 when collapsed, where only the slots, the preset tree
    and the "+" at the bottom remain.

    The main view swaps the preset tree and the bank name when the edited bank changes (a ring's own
    bank while its presets are edited), and disables and dims the bank controls while a ring's output
    module is edited. Renames and new presets go through the undo manager; saving and loading a new
    bank are requests to the processor, adding presets from a file opens the import dialog.
    Message thread only. */
class SidebarView final : public juce::Component, private juce::ComponentListener
{
public:
    /** The "+": no background, the normal text colour, grey under the mouse. */
    class NewPresetLookAndFeel final : public TesselLookAndFeel
    {
    public:
        NewPresetLookAndFeel();

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;
    };

    /** The load menu's items. */
    enum LoadChoice
    {
        loadNew = 1,
        addToBank = 2
    };

    SidebarView (const juce::ValueTree& bank, const juce::ValueTree& devices, juce::UndoManager& undoManager,
                 ProcessorFace& processor, bool sidebarVisible);
    ~SidebarView() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int expandedWidth = 264;
    static constexpr int collapsedWidth = 45;

    /** Shows another bank: a new preset tree over it and its name (the main view's swap). */
    void showBank (const juce::ValueTree& bank);

    /** The bank the preset tree shows. */
    const juce::ValueTree& getShownBank() const noexcept { return shownBank; }

    /** What a chosen file does: "Load new" asks the processor to replace the bank in use by the bank
        the file holds, and refuses any file that holds no preset bank with an alert naming it; "Add to
        bank" opens the import dialog over the file's tree. An unreadable file is reported, never
        ignored. */
    void loadFile (LoadChoice choice, const juce::File& file);

    DeviceTreeView& getDeviceTree() noexcept { return deviceTree; }
    PresetTreeView& getPresetTree() noexcept { return *presetTree; }
    juce::Label& getBankName() noexcept { return bankName; }
    juce::TextButton& getNewPresetButton() noexcept { return newPresetButton; }
    juce::DrawableButton& getSaveButton() noexcept { return saveButton; }
    juce::DrawableButton& getLoadButton() noexcept { return loadButton; }

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void showLoadMenu();
    void chooseFile (LoadChoice choice);

    juce::UndoManager& undoManager;
    ProcessorFace& processor;
    DeviceTreeView deviceTree;
    juce::Label bankName;
    juce::ValueTree shownBank;
    std::unique_ptr<PresetTreeView> presetTree;
    NewPresetLookAndFeel newPresetLookAndFeel;
    juce::TextButton newPresetButton { "+" };
    juce::DrawableButton saveButton { "save", juce::DrawableButton::ImageStretched };
    juce::DrawableButton loadButton { "load", juce::DrawableButton::ImageStretched };
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SidebarView)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SidebarView)
};
