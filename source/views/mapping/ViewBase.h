#pragma once

#include "model/Mapping.h"
#include "views/mapping/AuxMidiSelection.h"
#include "views/mapping/ButtonRowLookAndFeel.h"
#include "views/mapping/ExtendedComboBox.h"
#include "views/mapping/InputSelection.h"
#include "views/mapping/KeyCommand.h"
#include "views/mapping/QuintorOutput.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** The common base of the function views (movement, vibrato, tap, click): one view edits one MAPPING.

    It builds the controls every function has and binds each to the mapping: gesture type, delete,
    plug-in parameter (when the preset hosts a plug-in) or name, ring badge A/B, direction and curve
    buttons, mute and solo, extra MIDI, key command and output-module output. It listens to the ring
    slots (DEVICES) to refresh the badge, paints the view's square and leaves layout and the reaction to
    the mapping's own properties to the subclass, which forwards the common ones to
    handlePropertyChange.

    A mapping under a preset of a ring's stored bank or under the output module (QUINTOR) shows no badge
    and no parameter selector. Building a view writes nothing that makes an undo step and changes no
    ring setting; the one write it makes gives a function without a ring ring A, without undo.
    Message thread only. */
class ViewBase
    : public juce::Component
    , public juce::ValueTree::Listener
{
public:
    ViewBase (juce::ValueTree mapping, juce::UndoManager& undoManager,
              const std::optional<juce::StringArray>& parameterNames);
    ~ViewBase() override;

    void paint (juce::Graphics&) override;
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
    /** The muted look shared by the views: alpha 0.5 while muted; the controls are enabled exactly when
        not muted. */
    void setMutedLook (bool muted, std::initializer_list<juce::Component*> controls);

    /** Whether the function is silenced (muted, or another function soloed) and not soloed itself. */
    bool isSilenced() const { return model.isSilenced(); }

private:
    void setUpParameters (const juce::StringArray& names);
    void setUpName();
    void parameterChosen();
    void soloClicked();
    void badgeClicked();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewBase)
};
