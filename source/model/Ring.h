#pragma once

#include "common/zerra/ButtonEventSet.h"
#include "model/Bank.h"
#include "model/ModelNode.h"

#include <optional>
#include <vector>

namespace Model
{
/** A name as the ring stores it: at most 16 bytes of UTF-8, cut at a character boundary (a character
    that does not fit whole is left out). Ring names and the names of ring-stored presets are kept so. */
juce::String cutToRingText (const juce::String& text);

/** The number of UTF-8 bytes of a text. */
int utf8Length (const juce::String& text);

/** One of a ring's three buttons (a BUTTON node): the command of a single click (`click`) and of a long
    or momentary press (`hold`), and whether the press acts momentarily (`is_momentary`).

    The settings panel offers the commands in two menus whose item ids carry the command and the
    momentary flag: (momentary x 256) + (command x 4 + 4), and noneItemId for "None". */
class RingButton : public Node
{
public:
    RingButton() = default;
    explicit RingButton (const juce::ValueTree& node);

    /** The button (`id`): 0 up, 1 middle, 2 down. */
    int getButtonId() const;

    bool isMomentary() const;

    static constexpr int noneItemId = 0x7fffffff;

    /** The menu item of a command and momentary flag. */
    static constexpr int encodeMenuItem (int command, bool momentary) noexcept
    {
        return (momentary ? 256 : 0) + command * 4 + 4;
    }

    struct MenuChoice
    {
        int command = 0;
        bool momentary = false;
    };

    /** The command and momentary flag of a menu item (any id, not only those of the menu). */
    static constexpr MenuChoice decodeMenuItem (int itemId) noexcept
    {
        return { ((itemId / 4) % 64) - 1, ((itemId / 256) % 2) != 0 };
    }

    /** The menu item that shows `click` or `hold`, 0 when the property is absent. */
    int getMenuItemId (const juce::Identifier& property) const;

    /** What choosing a menu item writes, through the undo manager: "None" removes `is_momentary` and
        the property; any other item sets the property to its command and `is_momentary` to its flag,
        and a momentary item sets both `click` and `hold` to its command. */
    void choose (const juce::Identifier& property, int itemId, juce::UndoManager* undoManager);

    /** Removes `hold`, `click` and `is_momentary`, in this order. */
    void clearCommands (juce::UndoManager* undoManager);
};

/** A connected ring (a ZERRA node): its name, battery, orientation, activation, the editing mode of its
    slot, its settings panel's visibility and its buttons. */
class Ring : public Node
{
public:
    Ring() = default;
    explicit Ring (const juce::ValueTree& node);

    juce::String getAddress() const;

    juce::String getName() const;

    /** Stores a new name, cut to what the ring stores; an empty name stores "Zerra". */
    void setName (const juce::String& newName, juce::UndoManager* undoManager);

    /** The battery text: the level in whole percent (truncated) and "%", empty without a level above 0. */
    juce::String getBatteryText() const;

    /** `orientation` when present (0 left, 1 right, read as one byte). */
    std::optional<int> getOrientation() const;

    /** Sets `orientation` to 1 when its low byte is 0 (or it is absent), else to 0. */
    void toggleOrientation (juce::UndoManager* undoManager);

    bool isActive() const;
    /** Writes `active` without undo: activation is a live state of the ring, not an edit. */
    void setActive (bool shouldBeActive);

    /** `editing`: "STANDALONE", "QUINTOR" or empty. */
    juce::String getEditing() const;
    void setEditing (const juce::Identifier& mode, juce::UndoManager* undoManager);
    void clearEditing (juce::UndoManager* undoManager);

    bool isSettingsVisible() const;
    /** Writes `settings_visible` without undo. */
    void setSettingsVisible (bool shouldBeVisible);

    std::vector<RingButton> getButtons() const;

    /** Puts the button commands back to the defaults: every button's commands are cleared, then the
        default button events are written, all through the undo manager. */
    void resetButtonsToDefaults (juce::UndoManager* undoManager);

    /** The ring's stored bank. */
    Bank getBank() const;
};

/** A ring slot: a child of DEVICES, either an EMPTY_SLOT or a ZERRA ring. */
class RingSlot : public Node
{
public:
    RingSlot() = default;
    explicit RingSlot (const juce::ValueTree& node);

    bool isEmpty() const;
    Ring getRing() const { return Ring (tree); }

    /** The slot's index in DEVICES (0 ring A, 1 ring B), -1 without a parent. */
    int getIndex() const;

    bool isSelected() const;

    /** Writes `selected` through the undo manager. */
    void setSelected (bool shouldBeSelected, juce::UndoManager* undoManager);
};

/** The two ring slots (DEVICES). */
class RingSlots : public Node
{
public:
    RingSlots() = default;
    explicit RingSlots (const juce::ValueTree& node);

    int getNumSlots() const { return tree.getNumChildren(); }
    RingSlot getSlot (int index) const { return RingSlot (tree.getChild (index)); }

    /** Moves the slot at `from` to the drop position `insertIndex` (past the end: the last place),
        without undo; false when nothing moved. */
    bool moveSlot (int from, int insertIndex);

    /** Asks for the Bluetooth device picker: the root's `bluetooth_overlay_visible`, without undo. */
    void openDevicePicker();
};
} // namespace Model

namespace Util
{
/** Writes a button configuration into the BUTTON children of a ring node: for each command 1..7 and
    each event bound to it, the BUTTON whose `id` is the event's button gets `click`, `hold` and
    `is_momentary` by the event's kind. Only sets properties (never removes them); writes go through
    the undo manager given, which may be null. */
void populateWithButtonConfig (juce::ValueTree ring, const Zerra::ButtonConfig& config, juce::UndoManager* undoManager);
} // namespace Util
