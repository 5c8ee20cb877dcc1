#include "model/Mapping.h"

#include "vocabulary/Identifiers.h"
#include "vocabulary/TreeHelpers.h"

#include <cmath>

namespace Model
{
Mapping::Mapping (const juce::ValueTree& node)
    : Node (node, ID::MAPPING)
{
}

juce::String Mapping::getId() const { return tree[ID::id].toString(); }

int Mapping::getType() const { return static_cast<int> (tree[ID::type]); }

void Mapping::setType (int type, juce::UndoManager* undoManager) { tree.setProperty (ID::type, type, undoManager); }

bool Mapping::isMuted() const { return static_cast<bool> (tree[ID::mute]); }

void Mapping::setMuted (bool shouldBeMuted) { tree.setProperty (ID::mute, shouldBeMuted, nullptr); }

bool Mapping::isSolo() const { return static_cast<bool> (tree[ID::solo]); }

void Mapping::setSolo (bool shouldBeSolo, bool keepOthers)
{
    if (! isValid())
        return;

    if (! keepOthers)
        for (auto sibling : tree.getParent())
            if (sibling != tree && sibling.hasType (ID::MAPPING))
                sibling.removeProperty (ID::solo, nullptr);

    tree.setProperty (ID::solo, shouldBeSolo, nullptr);
}

bool Mapping::siblingIsSolo() const { return Util::siblingIsSolo (tree); }

std::optional<int> Mapping::getParameterIndex() const
{
    if (! tree.hasProperty (ID::parameter_id))
        return {};

    return static_cast<int> (tree[ID::parameter_id]);
}

juce::String Mapping::getParameterName() const { return tree[ID::parameter_name].toString(); }

void Mapping::setParameter (int index, const juce::String& name, juce::UndoManager* undoManager)
{
    // The siblings lose the parameter first, so that the removal is part of this step (a listener that
    // takes the parameter from the siblings once this function has it then finds nothing to take).
    for (auto sibling : tree.getParent())
    {
        if (sibling != tree && sibling.hasType (ID::MAPPING) && sibling.hasProperty (ID::parameter_id)
            && sibling[ID::parameter_id] == juce::var (index))
        {
            sibling.removeProperty (ID::parameter_id, undoManager);
            sibling.removeProperty (ID::parameter_name, undoManager);
        }
    }

    tree.setProperty (ID::parameter_id, index, undoManager);
    tree.setProperty (ID::parameter_name, name, undoManager);
}

void Mapping::clearParameter (juce::UndoManager* undoManager)
{
    tree.removeProperty (ID::parameter_id, undoManager);
    tree.removeProperty (ID::parameter_name, undoManager);
}

void Mapping::takeParameterFromSiblings (juce::UndoManager* undoManager)
{
    if (! tree.hasProperty (ID::parameter_id))
        return;

    const auto parameter = tree[ID::parameter_id];

    for (auto sibling : tree.getParent())
    {
        if (sibling == tree || ! sibling.hasType (ID::MAPPING) || ! sibling.hasProperty (ID::parameter_id))
            continue;

        if (sibling[ID::parameter_id] == parameter)
        {
            sibling.removeProperty (ID::parameter_id, undoManager);
            sibling.removeProperty (ID::parameter_name, undoManager);
        }
    }
}

Curve::Points Mapping::getPoints() const { return Curve::Points (tree[ID::points].toString()); }

void Mapping::setPoints (const Curve::Points& points, juce::UndoManager* undoManager)
{
    tree.setProperty (ID::points, points.toString(), undoManager);
}

Zerra::CurveType Mapping::getCurveType() const
{
    return static_cast<Zerra::CurveType> (static_cast<int> (tree.getProperty (ID::curve_type, 1)));
}

float Mapping::getCenterValue() const { return static_cast<float> (tree[ID::center_value]); }

void Mapping::setCenterValue (float angle, juce::UndoManager* undoManager)
{
    tree.setProperty (ID::center_value, static_cast<double> (angle), undoManager);
}

bool Mapping::movesRelatively() const { return static_cast<bool> (tree.getParent()[ID::accumulative_movements]); }

bool Mapping::isCurveViewVisible() const { return static_cast<bool> (tree[ID::curve_view_visible]); }

void Mapping::setCurveViewVisible (bool visible, juce::UndoManager* undoManager)
{
    tree.setProperty (ID::curve_view_visible, visible, undoManager);
}

void Mapping::setCurveType (Zerra::CurveType type, juce::UndoManager* undoManager)
{
    tree.setProperty (ID::curve_type, static_cast<int> (type), undoManager);
}

float Mapping::getSensitivity() const { return static_cast<float> (tree[ID::sensitivity]); }

bool Mapping::isVibratoInverted() const { return std::signbit (getSensitivity()); }

void Mapping::setSensitivity (double sensitivity, juce::UndoManager* undoManager)
{
    // A stored 0 and -0 compare equal, so writing one over the other would change nothing: the old
    // one is taken away first.
    if (const auto stored = static_cast<double> (tree[ID::sensitivity]);
        tree.hasProperty (ID::sensitivity) && stored == 0.0 && sensitivity == 0.0
        && std::signbit (stored) != std::signbit (sensitivity))
        tree.removeProperty (ID::sensitivity, undoManager);

    tree.setProperty (ID::sensitivity, sensitivity, undoManager);
}

std::optional<juce::String> Mapping::getCustomName() const
{
    if (! tree.hasProperty (ID::custom_mapping_name))
        return {};

    return tree[ID::custom_mapping_name].toString();
}

void Mapping::setCustomName (const juce::String& name, juce::UndoManager* undoManager)
{
    tree.setProperty (ID::custom_mapping_name, name, undoManager);
}

void Mapping::clearCustomName (juce::UndoManager* undoManager) { tree.removeProperty (ID::custom_mapping_name, undoManager); }

int Mapping::getZerraIndex() const { return static_cast<int> (tree[ID::zerra_id]); }

bool Mapping::hasZerraIndex() const { return tree.hasProperty (ID::zerra_id); }

void Mapping::setZerraIndex (int index) { tree.setProperty (ID::zerra_id, index, nullptr); }

int Mapping::getOutput() const { return static_cast<int> (tree[ID::quintor_output_id]); }

void Mapping::setOutput (int output, juce::UndoManager* undoManager)
{
    if (output != 0)
        tree.setProperty (ID::quintor_output_id, output, undoManager);
    else
        tree.removeProperty (ID::quintor_output_id, undoManager);
}

int Mapping::getTapVelocityOutput() const { return static_cast<int> (tree[ID::tap_velocity_output_id]); }

void Mapping::setTapVelocityOutput (int output, juce::UndoManager* undoManager)
{
    if (output != 0)
        tree.setProperty (ID::tap_velocity_output_id, output, undoManager);
    else
        tree.removeProperty (ID::tap_velocity_output_id, undoManager);
}

bool Mapping::hasAuxMidi() const { return tree.hasProperty (ID::aux_midi); }

juce::String Mapping::getAuxMidi() const { return tree[ID::aux_midi].toString(); }

void Mapping::setAuxMidi (const juce::String& text) { tree.setProperty (ID::aux_midi, text, nullptr); }

void Mapping::clearAuxMidi() { tree.removeProperty (ID::aux_midi, nullptr); }

bool Mapping::isLearningMidi() const { return static_cast<bool> (tree[ID::midi_learn]); }

void Mapping::setLearningMidi (bool learning)
{
    if (learning)
        tree.setProperty (ID::midi_learn, true, nullptr);
    else
        tree.removeProperty (ID::midi_learn, nullptr);
}

bool Mapping::isLearningKey() const { return static_cast<bool> (tree[ID::key_learn]); }

void Mapping::setLearningKey (bool learning)
{
    if (learning)
        tree.setProperty (ID::key_learn, true, nullptr);
    else
        tree.removeProperty (ID::key_learn, nullptr);
}

juce::String Mapping::getKeyCommand() const { return tree[ID::key_command].toString(); }

void Mapping::setKeyCommand (const juce::String& description, juce::UndoManager* undoManager)
{
    tree.setProperty (ID::key_command, description, undoManager);
}

void Mapping::clearKeyCommand (juce::UndoManager* undoManager) { tree.removeProperty (ID::key_command, undoManager); }

bool Mapping::hasTapSensitivity() const { return tree.hasProperty (ID::tap_sensitivity); }

float Mapping::getTapSensitivity() const { return static_cast<float> (tree[ID::tap_sensitivity]); }

juce::String Mapping::getButtonEventText() const { return tree[ID::button_event].toString(); }

void Mapping::setButtonEvent (int button, int kind, juce::UndoManager* undoManager)
{
    tree.setProperty (ID::button_event, juce::String (button) + "|" + juce::String (kind), undoManager);
}

int Mapping::getClickType() const { return static_cast<int> (tree[ID::click_type]); }

void Mapping::setClickType (int clickType, juce::UndoManager* undoManager)
{
    tree.setProperty (ID::click_type, clickType, undoManager);
}

void Mapping::setUsesVelocity (bool usesVelocity, juce::UndoManager* undoManager)
{
    tree.setProperty (ID::use_velocity, usesVelocity, undoManager);
}

bool Mapping::remove (juce::UndoManager* undoManager)
{
    auto parent = tree.getParent();

    if (! parent.isValid())
        return false;

    parent.removeChild (tree, undoManager);
    return true;
}

bool Mapping::hasDisplayValue() const { return tree.hasProperty (ID::display_norm_t); }

double Mapping::getDisplayValue() const { return static_cast<double> (tree[ID::display_norm_t]); }

void Mapping::setDisplayValue (double value) { tree.setProperty (ID::display_norm_t, value, nullptr); }
} // namespace Model
