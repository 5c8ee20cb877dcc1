#include "model/Ring.h"

#include "common/zerra/RecordText.h"
#include "vocabulary/Constants.h"
#include "vocabulary/Identifiers.h"
#include "vocabulary/Schema.h"

#include <array>
#include <cmath>

namespace Model
{
juce::String cutToRingText (const juce::String& text)
{
    std::array<char, Schema::ringNameMaxBytes + 1> field {};
    Zerra::RecordText::write (text, field.data(), field.size());
    return juce::String::fromUTF8 (field.data());
}

int utf8Length (const juce::String& text) { return (int) text.getNumBytesAsUTF8(); }

//==============================================================================
RingButton::RingButton (const juce::ValueTree& node)
    : Node (node, ID::BUTTON)
{
}

int RingButton::getButtonId() const { return static_cast<int> (tree[ID::id]); }

bool RingButton::isMomentary() const { return static_cast<bool> (tree[ID::is_momentary]); }

int RingButton::getMenuItemId (const juce::Identifier& property) const
{
    if (! tree.hasProperty (property))
        return 0;

    return encodeMenuItem (static_cast<int> (tree[property]), isMomentary());
}

void RingButton::choose (const juce::Identifier& property, int itemId, juce::UndoManager* undoManager)
{
    if (itemId == noneItemId)
    {
        tree.removeProperty (ID::is_momentary, undoManager);
        tree.removeProperty (property, undoManager);
        return;
    }

    const auto choice = decodeMenuItem (itemId);
    tree.setProperty (property, choice.command, undoManager);
    tree.setProperty (ID::is_momentary, choice.momentary, undoManager);

    // A momentary press has one command for the press and the release: both menus show it.
    if (choice.momentary)
        tree.setProperty (property == ID::click ? ID::hold : ID::click, choice.command, undoManager);
}

void RingButton::clearCommands (juce::UndoManager* undoManager)
{
    tree.removeProperty (ID::hold, undoManager);
    tree.removeProperty (ID::click, undoManager);
    tree.removeProperty (ID::is_momentary, undoManager);
}

//==============================================================================
Ring::Ring (const juce::ValueTree& node)
    : Node (node, ID::ZERRA)
{
}

juce::String Ring::getAddress() const { return tree[ID::address].toString(); }

juce::String Ring::getName() const { return tree[ID::name].toString(); }

void Ring::setName (const juce::String& newName, juce::UndoManager* undoManager)
{
    auto name = cutToRingText (newName);

    if (name.isEmpty())
        name = "Zerra";

    tree.setProperty (ID::name, name, undoManager);
}

juce::String Ring::getBatteryText() const
{
    if (! tree.hasProperty (ID::battery_level))
        return {};

    const auto level = static_cast<float> (static_cast<double> (tree[ID::battery_level]));

    // A level that is not a number (a damaged report) shows nothing, as a level of 0 does.
    if (! (level > 0.0f) || ! std::isfinite (level))
        return {};

    return juce::String ((juce::int64) level) + "%";
}

std::optional<int> Ring::getOrientation() const
{
    if (! tree.hasProperty (ID::orientation))
        return std::nullopt;

    return static_cast<int> (tree[ID::orientation]) & 0xff;
}

void Ring::toggleOrientation (juce::UndoManager* undoManager)
{
    const auto current = getOrientation().value_or (Schema::Orientation::left);
    tree.setProperty (ID::orientation, current == 0 ? Schema::Orientation::right : Schema::Orientation::left,
                      undoManager);
}

bool Ring::isActive() const { return static_cast<bool> (tree[ID::active]); }

void Ring::setActive (bool shouldBeActive) { tree.setProperty (ID::active, shouldBeActive, nullptr); }

juce::String Ring::getEditing() const { return tree[ID::editing].toString(); }

void Ring::setEditing (const juce::Identifier& mode, juce::UndoManager* undoManager)
{
    tree.setProperty (ID::editing, mode.toString(), undoManager);
}

void Ring::clearEditing (juce::UndoManager* undoManager) { tree.removeProperty (ID::editing, undoManager); }

bool Ring::isSettingsVisible() const { return static_cast<bool> (tree[ID::settings_visible]); }

void Ring::setSettingsVisible (bool shouldBeVisible)
{
    tree.setProperty (ID::settings_visible, shouldBeVisible, nullptr);
}

std::vector<RingButton> Ring::getButtons() const { return childrenOfType<RingButton> (ID::BUTTON); }

void Ring::resetButtonsToDefaults (juce::UndoManager* undoManager)
{
    if (! isValid())
        return;

    for (auto& button : getButtons())
        button.clearCommands (undoManager);

    Util::populateWithButtonConfig (tree, Zerra::DefaultButtonEvents, undoManager);
}

Bank Ring::getBank() const { return Bank (tree.getChildWithName (ID::PRESET_BANK)); }

//==============================================================================
RingSlot::RingSlot (const juce::ValueTree& node)
{
    if (node.hasType (ID::ZERRA) || node.hasType (ID::EMPTY_SLOT))
        tree = node;
}

bool RingSlot::isEmpty() const { return tree.hasType (ID::EMPTY_SLOT); }

int RingSlot::getIndex() const { return tree.getParent().indexOf (tree); }

bool RingSlot::isSelected() const { return static_cast<bool> (tree[ID::selected]); }

void RingSlot::setSelected (bool shouldBeSelected, juce::UndoManager* undoManager)
{
    tree.setProperty (ID::selected, shouldBeSelected, undoManager);
}

//==============================================================================
RingSlots::RingSlots (const juce::ValueTree& node)
    : Node (node, ID::DEVICES)
{
}

bool RingSlots::moveSlot (int from, int insertIndex)
{
    const auto count = getNumSlots();

    if (! juce::isPositiveAndBelow (from, count))
        return false;

    const auto to = juce::jlimit (0, count - 1, insertIndex);

    if (to == from)
        return false;

    tree.moveChild (from, to, nullptr);
    return true;
}

void RingSlots::openDevicePicker()
{
    auto root = tree.getParent();

    if (root.hasType (ID::TESSEL))
        root.setProperty (ID::bluetooth_overlay_visible, true, nullptr);
}
} // namespace Model

//==============================================================================
namespace Util
{
namespace
{
    juce::ValueTree findButton (const juce::ValueTree& ring, int button)
    {
        for (const auto& child : ring)
            if (child.hasType (ID::BUTTON) && static_cast<int> (child[ID::id]) == button)
                return child;

        return {};
    }
} // namespace

void populateWithButtonConfig (juce::ValueTree ring, const Zerra::ButtonConfig& config, juce::UndoManager* undoManager)
{
    using namespace Zerra::ButtonEventKind;

    for (int command = 1; command <= Zerra::numButtonCommands; ++command)
    {
        const auto& set = config[static_cast<std::size_t> (command - 1)];

        for (const auto& event : set)
        {
            auto button = findButton (ring, event.button);

            if (! button.isValid())
                continue;

            switch (event.kind)
            {
                case click:
                    button.setProperty (ID::click, command, undoManager);
                    break;
                case longPress:
                    button.setProperty (ID::hold, command, undoManager);
                    break;
                case 0:
                case momentary:
                case 5:
                    button.setProperty (ID::is_momentary, true, undoManager);
                    button.setProperty (ID::hold, command, undoManager);
                    break;
                case momentoggle:
                    button.setProperty (ID::is_momentary, true, undoManager);
                    button.setProperty (set.contains ({ event.button, momentary }) ? ID::hold : ID::click, command,
                                        undoManager);
                    break;
                default:
                    break;
            }
        }
    }
}
} // namespace Util
