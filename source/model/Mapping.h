#pragma once

#include "common/zerra/ActionSlot.h"
#include "common/zerra/CurvePoints.h"
#include "model/ModelNode.h"

#include <optional>

namespace Model
{
/** One function of a preset (a MAPPING node): the gesture that drives it and what it drives. */
class Mapping : public Node
{
public:
    Mapping() = default;
    explicit Mapping (const juce::ValueTree& node);

    juce::String getId() const;

    /** The gesture type code (16 Tilt .. 21 Click), 0 when absent. */
    int getType() const;
    void setType (int type, juce::UndoManager* undoManager);

    /** The preset (or output-module node) that holds the function, or an invalid tree. */
    juce::ValueTree getParent() const { return tree.getParent(); }

    //==============================================================================
    /** Mute and solo are written without undo. A function is heard when it is soloed, or when it is
        not muted and no sibling is soloed. */
    bool isMuted() const;
    void setMuted (bool shouldBeMuted);

    bool isSolo() const;

    /** Writes `solo`. Switching it on normally takes it from every sibling first (exclusive solo);
        with keepOthers the siblings keep theirs. Switching it off leaves `solo` false on the node. */
    void setSolo (bool shouldBeSolo, bool keepOthers = false);

    /** True when another function of the same parent is soloed. */
    bool siblingIsSolo() const;

    /** Whether the function is silenced by mute or by another function's solo. */
    bool isSilenced() const { return (isMuted() || siblingIsSolo()) && ! isSolo(); }

    //==============================================================================
    /** The hosted plug-in parameter the function drives. */
    std::optional<int> getParameterIndex() const;
    juce::String getParameterName() const;

    /** Points the function at a parameter (index and shown name), through the undo manager, and takes
        that parameter from every sibling in the same undo step, so one parameter drives at most one
        function of a preset and one undo gives the sibling its parameter back. */
    void setParameter (int index, const juce::String& name, juce::UndoManager* undoManager);

    /** Removes the parameter from this function only. */
    void clearParameter (juce::UndoManager* undoManager);

    /** Removes `parameter_id` and `parameter_name` from every sibling that drives the same parameter as
        this function, through the undo manager when one is given. Also what a listener calls, without
        undo, when the parameter changed by a road that did not take it from the siblings itself (a
        listener leaves undo and redo alone: they restore both functions as they were). */
    void takeParameterFromSiblings (juce::UndoManager* undoManager = nullptr);

    //==============================================================================
    /** The curve (`points`, read as Curve::Points) of a movement or vibrato function. */
    Curve::Points getPoints() const;
    void setPoints (const Curve::Points& points, juce::UndoManager* undoManager);

    /** The shape of a movement's curve (`curve_type`); a function without one is drawn and evaluated
        as a Line. */
    Zerra::CurveType getCurveType() const;

    /** The centre of a relative movement (`center_value`): an angle in radians, input·pi - pi/2;
        0 when absent. */
    float getCenterValue() const;
    void setCenterValue (float angle, juce::UndoManager* undoManager);

    /** True when the function's parent (a preset or the output module) makes movements relative
        (`accumulative_movements`): the movement then has a centre. */
    bool movesRelatively() const;

    /** Whether the curve editor rather than the movement slider is shown (`curve_view_visible`). */
    bool isCurveViewVisible() const;
    void setCurveViewVisible (bool visible, juce::UndoManager* undoManager);

    void setCurveType (Zerra::CurveType type, juce::UndoManager* undoManager);

    /** The vibrato sensitivity (`sensitivity`), negative for the inverted direction; 0 when absent.
        Its sign bit is the direction, also for a zero (-0 is an inverted vibrato at its shortest). */
    float getSensitivity() const;
    bool isVibratoInverted() const;

    /** Writes the signed sensitivity; turning the sign of a zero is a change too, in one undo step. */
    void setSensitivity (double sensitivity, juce::UndoManager* undoManager);

    //==============================================================================
    /** The name the user gave the function (`custom_mapping_name`), when there is one (also empty). */
    std::optional<juce::String> getCustomName() const;
    void setCustomName (const juce::String& name, juce::UndoManager* undoManager);
    void clearCustomName (juce::UndoManager* undoManager);

    /** The ring slot (0 A, 1 B) that drives the function (`zerra_id`), written without undo. */
    int getZerraIndex() const;
    bool hasZerraIndex() const;
    void setZerraIndex (int index);

    /** The output of the output module the function drives (`quintor_output_id`, a gesture code); 0 for
        none, which removes the property. */
    int getOutput() const;
    void setOutput (int output, juce::UndoManager* undoManager);

    /** The output that receives a tap's velocity (`tap_velocity_output_id`); 0 for none. */
    int getTapVelocityOutput() const;
    void setTapVelocityOutput (int output, juce::UndoManager* undoManager);

    /** The extra MIDI message (`aux_midi`) as text; empty when absent. Writes go without undo. */
    bool hasAuxMidi() const;
    juce::String getAuxMidi() const;
    void setAuxMidi (const juce::String& text);
    void clearAuxMidi();

    /** The learn flags (`midi_learn`, `key_learn`): run-time only, present only while learning, never
        written with undo. */
    bool isLearningMidi() const;
    void setLearningMidi (bool learning);
    bool isLearningKey() const;
    void setLearningKey (bool learning);

    /** The computer key the function presses (`key_command`, a key description); empty when none. */
    juce::String getKeyCommand() const;
    void setKeyCommand (const juce::String& description, juce::UndoManager* undoManager);
    void clearKeyCommand (juce::UndoManager* undoManager);

    /** The tap sensitivity (`tap_sensitivity`) mirrored from the ring, 0..1. */
    bool hasTapSensitivity() const;
    float getTapSensitivity() const;

    /** The ring button and press kind of a click (`button_event`, "button|kind"). */
    juce::String getButtonEventText() const;
    void setButtonEvent (int button, int kind, juce::UndoManager* undoManager);

    /** Trigger (1) or latching (2) click (`click_type`). */
    int getClickType() const;
    void setClickType (int clickType, juce::UndoManager* undoManager);

    void setUsesVelocity (bool usesVelocity, juce::UndoManager* undoManager);

    /** Takes the function out of its parent through the undo manager; false when it has none. */
    bool remove (juce::UndoManager* undoManager);

    //==============================================================================
    /** True when the function carries a live value (`display_norm_t`). */
    bool hasDisplayValue() const;

    /** The live value of the function (`display_norm_t`), written without undo by the processor. */
    double getDisplayValue() const;
    void setDisplayValue (double value);
};
} // namespace Model
