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
        that parameter from every sibling, so one parameter drives at most one function of a preset. */
    void setParameter (int index, const juce::String& name, juce::UndoManager* undoManager);

    /** Removes the parameter from this function only. */
    void clearParameter (juce::UndoManager* undoManager);

    /** Removes `parameter_id` and `parameter_name`, without undo, from every sibling that drives the
        same parameter as this function. Also what a listener calls when the parameter changed by any
        road (a menu, parameter learning, undo or redo): undoing a choice does not hand the parameter
        back to the sibling that lost it. */
    void takeParameterFromSiblings();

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

    /** True when the function carries a live value (`display_norm_t`). */
    bool hasDisplayValue() const;

    /** The live value of the function (`display_norm_t`), written without undo by the processor. */
    double getDisplayValue() const;
    void setDisplayValue (double value);
};
} // namespace Model
