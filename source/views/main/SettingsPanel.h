#pragma once

#include "look/TesselLookAndFeel.h"
#include "model/Ring.h"
#include "processor/ProcessorFace.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** The settings of a connected ring, the sub-item that hangs below its row in the ring slot tree while
    its `settings_visible` is set: orientation, activation, recentring, the commands of each of the three
    buttons on a single click and on a long or momentary press, and the reset of those commands.

    Every control writes into the ring node or its BUTTON children through the model (the ring
    connection sends them to the ring); recentring is posted to the processor. Building or refreshing
    the panel writes nothing: only a person's choice does.

    Bound to its ZERRA node, which it does not own. Message thread only. */
class SettingsPanel final : public juce::TreeViewItem
{
public:
    SettingsPanel (juce::ValueTree ring, juce::UndoManager& undoManager, ProcessorFace& processor);

    class ContentComponent;

    bool mightContainSubItems() override { return false; }
    int getItemHeight() const override { return 140; }
    std::unique_ptr<juce::Component> createItemComponent() override;
    void paintItem (juce::Graphics&, int, int) override {}
    juce::var getDragSourceDescription() override { return ring.getType().toString(); }
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override { return false; }

    /** The panel component while it exists. */
    ContentComponent* getPanel() const;

private:
    juce::ValueTree ring;
    juce::UndoManager& undoManager;
    ProcessorFace& processor;
    juce::Component::SafePointer<juce::Component> panel;
};

class SettingsPanel::ContentComponent final
    : public juce::Component
    , private juce::ValueTree::Listener
{
public:
    ContentComponent (juce::ValueTree ring, juce::UndoManager& undoManager, ProcessorFace& processor);
    ~ContentComponent() override;

    class ButtonRow;

    /** The panel's look: labels in brown, combo boxes white, buttons drawn only while toggled on. */
    class LookAndFeel final : public TesselLookAndFeel
    {
    public:
        LookAndFeel();
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted,
                                   bool down) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                           int buttonW, int buttonH, juce::ComboBox&) override;
        juce::Font getComboBoxFont (juce::ComboBox&) override;
        void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    };

    /** The reset button's look: plain left-aligned text. */
    class ResetButtonLookAndFeel final : public TesselLookAndFeel
    {
    public:
        ResetButtonLookAndFeel();
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    };

    void paint (juce::Graphics&) override;
    void resized() override;

    const std::vector<std::unique_ptr<ButtonRow>>& getRows() const noexcept { return rows; }

private:
    juce::ValueTree ring;
    juce::UndoManager& undoManager;
    ProcessorFace& processor;
    LookAndFeel lookAndFeel;
    ResetButtonLookAndFeel resetLookAndFeel;

public:
    juce::Label clickLabel { {}, "Click" };
    juce::Label holdLabel { {}, "Long Press" };
    juce::TextButton orientationButton;
    juce::TextButton resetButton { "Reset button configuration" };
    juce::DrawableButton activateButton { "activate", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton recenterButton { "recenter", juce::DrawableButton::ImageOnButtonBackground };

private:
    std::vector<std::unique_ptr<ButtonRow>> rows;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void showOrientation();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentComponent)
};

/** One ring button: its icon, the command of a single click and the command of a long or momentary
    press. The menus show the node's commands and follow it; a choice writes through the model. */
class SettingsPanel::ContentComponent::ButtonRow final
    : public juce::Component
    , public juce::SettableTooltipClient
    , private juce::ValueTree::Listener
    , private juce::AsyncUpdater
{
public:
    ButtonRow (juce::ValueTree button, juce::UndoManager& undoManager);
    ~ButtonRow() override;

    /** A command menu: repaints when the mouse enters or leaves it, so its text follows the hover. */
    class CommandMenu final : public juce::ComboBox
    {
    public:
        CommandMenu() { addMouseListener (this, true); }
        void mouseEnter (const juce::MouseEvent&) override { repaint(); }
        void mouseExit (const juce::MouseEvent&) override { repaint(); }
    };

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Fills both menus from the node and shows its commands, writing nothing. */
    void updateAvailableCommands();

    CommandMenu clickMenu, holdMenu;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void handleAsyncUpdate() override { updateAvailableCommands(); }
    void fill (CommandMenu& menu, const juce::Identifier& property);
    void chosen (CommandMenu& menu, const juce::Identifier& property);

    juce::ValueTree button;
    juce::UndoManager& undoManager;
    std::unique_ptr<juce::Drawable> icon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonRow)
};
