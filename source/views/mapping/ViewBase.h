#pragma once

#include "model/Mapping.h"
#include "views/mapping/AuxMidiSelection.h"
#include "views/mapping/ButtonRowLookAndFeel.h"
#include "views/mapping/ExtendedComboBox.h"
#include "views/mapping/InputSelection.h"
#include "views/mapping/KeyCommand.h"
#include "views/mapping/QuintorOutput.h"
#include "views/mapping/ViewLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

/** The common base of the function views (movement, vibrato, tap, click): one view edits one MAPPING.

    It builds the controls every function has and binds each to the mapping: gesture type, delete,
    plug-in parameter (when the preset hosts a plug-in) or name, ring badge A/B, direction and curve
    buttons, mute and solo, extra MIDI, key command and output-module output. It listens to the ring
    slots (DEVICES) to refresh the badge and paints the view's square. It answers the changes of the
    mapping that every view shows alike (the common properties, mute, the live value, which it hands to
    the subclass's asynchronous update) and lays out the frame and the bottom row of controls every
    view has; the subclass listens to the mapping, adds its own controls to the row and the muted
    look, and answers its own properties in functionPropertyChanged.

    A mapping under a preset of a ring's stored bank or under the output module (QUINTOR) shows no badge
    and no parameter selector. Building a view writes nothing that makes an undo step and changes no
    ring setting; the one write it makes gives a function without a ring ring A, without undo.
    Message thread only. */
class ViewBase
    : public juce::Component
    , public juce::ValueTree::Listener
    , protected juce::AsyncUpdater
{
public:
    ViewBase (juce::ValueTree mapping, juce::UndoManager& undoManager,
              const std::optional<juce::StringArray>& parameterNames);
    ~ViewBase() override;

    void paint (juce::Graphics&) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;

    /** The properties every view hands to handlePropertyChange. */
    static bool isCommonProperty (const juce::Identifier& id);

    /** The shared reaction to a change of a common property of the mapping. */
    void handlePropertyChange (const juce::ValueTree& tree, const juce::Identifier& id);

    /** Gives a function without a ring ring A, shows the badge and binds its click. */
    void initZerraSelection (const juce::ValueTree& devices);

    /** Shows the badge of ring slot 0 (A) or 1 (B); any other index shows A's letter dimmed. */
    void updateZerraSelection (int index);

    /** The ring slot node that drives the function (a ZERRA or an EMPTY_SLOT), or an invalid tree. */
    juce::ValueTree getZerra() const;

    /** Turns a direction button to show which way the function's output runs. */
    void updateInvertIcon (juce::DrawableButton& button);

    /** Applies the muted look: alpha 0.5 while muted; the controls that edit the function (the common
        ones and the view's own, getMutedControls) are enabled exactly when not muted. Delete, mute and
        solo stay enabled. */
    void displayMuted (bool muted);

    /** True for a function of a preset stored in a ring. */
    bool isRingPresetMapping() const;
    /** True for a function of the output module. */
    bool isOutputModuleMapping() const;

    juce::ValueTree state;
    juce::ValueTree devices;
    juce::UndoManager& undoManager;

protected:
    Model::Mapping model;
    ButtonRowLookAndFeel buttonRowLookAndFeel;

public:
    InputSelection typeSelector;
    juce::DrawableButton deleteButton { juce::String(), juce::DrawableButton::ImageFitted };
    ExtendedComboBox parameterSelector;
    juce::Label nameLabel { juce::String(), juce::String() };
    juce::DrawableButton zerraSelector { juce::String(), juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton directionButton { juce::String(), juce::DrawableButton::ImageFitted };
    juce::DrawableButton curveButton { juce::String(), juce::DrawableButton::ImageFitted };
    juce::TextButton muteButton { "M" };
    juce::TextButton soloButton { "S" };
    AuxMidiSelection auxMidiSelection;
    KeyCommand keyCommand;
    QuintorOutput quintorOutput;

protected:
    /** The view's own controls that muting disables. */
    virtual std::vector<juce::Component*> getMutedControls() = 0;

    /** A change of a property of the mapping other than the common ones, `mute` and the live value. */
    virtual void functionPropertyChanged (const juce::Identifier&) {}

    /** A change of a property of another node the view listens to (the ring slots, a parent). */
    virtual void otherPropertyChanged (juce::ValueTree&, const juce::Identifier&) {}

    /** Whether the function is silenced (muted, or another function soloed) and not soloed itself. */
    bool isSilenced() const { return model.isSilenced(); }

    /** The cells of the bottom row from the right: the view's leading cells, then the output-module
        output for a function of the output module or else extra MIDI, solo and mute, then the view's
        trailing cells. */
    std::vector<juce::Component*> bottomRow (std::vector<juce::Component*> leading,
                                             std::initializer_list<juce::Component*> trailing = {});

    /** What the strip layout leaves to the view: the rest of the bottom strip (left of the cells) and
        the middle, less 30 pixels on its right. */
    struct Strips
    {
        juce::Rectangle<int> bottom, middle;
    };

    /** The strip layout of the movement and vibrato views: the bounds made square, the left column
        (type selector, badge at its foot), the top strip (name or parameter, delete) and the bottom
        strip reduced by 6 left and right and 4 top and bottom, whose cells of width h + 4 are cut from
        its right end and reduced by 2 left and right. Strip sizes are min(30, what there is). */
    Strips layOutStrips (const std::vector<juce::Component*>& cells);

    /** The frame layout of the tap and click views (Layout::frameLayout) with the cells placed in the
        frame's bottom slots from the right. */
    Layout::Frame layOutFrame (const std::vector<juce::Component*>& cells);

private:
    void setUpParameters (const juce::StringArray& names);
    void setUpName();
    void parameterChosen();
    void soloClicked();
    void badgeClicked();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewBase)
};
