#include "model/Mapping.h"

#include "vocabulary/Identifiers.h"
#include "vocabulary/TreeHelpers.h"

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
    tree.setProperty (ID::parameter_id, index, undoManager);
    tree.setProperty (ID::parameter_name, name, undoManager);
    takeParameterFromSiblings();
}

void Mapping::clearParameter (juce::UndoManager* undoManager)
{
    tree.removeProperty (ID::parameter_id, undoManager);
    tree.removeProperty (ID::parameter_name, undoManager);
}

void Mapping::takeParameterFromSiblings()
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
            sibling.removeProperty (ID::parameter_id, nullptr);
            sibling.removeProperty (ID::parameter_name, nullptr);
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
    tree.setProperty (ID::center_value, angle, undoManager);
}

bool Mapping::movesRelatively() const { return static_cast<bool> (tree.getParent()[ID::accumulative_movements]); }

bool Mapping::hasDisplayValue() const { return tree.hasProperty (ID::display_norm_t); }

double Mapping::getDisplayValue() const { return static_cast<double> (tree[ID::display_norm_t]); }

void Mapping::setDisplayValue (double value) { tree.setProperty (ID::display_norm_t, value, nullptr); }
} // namespace Model
