#include "model/Bank.h"

#include "model/EditHistory.h"

#include "vocabulary/Identifiers.h"
#include "vocabulary/Schema.h"
#include "vocabulary/TreeHelpers.h"

#include <limits>
#include <memory>

namespace Model
{
namespace
{
    void stripRuntimeProperties (juce::ValueTree node, bool leaveOutUnreadable)
    {
        for (int i = node.getNumProperties(); --i >= 0;)
        {
            const auto name = node.getPropertyName (i);

            if (Schema::isRuntimeOnly (node.getType(), name))
                node.removeProperty (name, nullptr);
        }

        for (int i = node.getNumChildren(); --i >= 0;)
        {
            // A preset the ring holds but that could not be read has nothing to keep.
            if (auto child = node.getChild (i); leaveOutUnreadable && Preset (child).isUnreadable())
                node.removeChild (i, nullptr);
            else
                stripRuntimeProperties (child, leaveOutUnreadable);
        }
    }

    bool hasRoom (const juce::ValueTree& bank) { return Bank (bank).getFreePlaces() > 0; }

    /** "A", "A" and "B", "A", "B" and "C", each in quotes. */
    juce::String quotedNames (const juce::StringArray& names)
    {
        juce::String text;

        for (int i = 0; i < names.size(); ++i)
            text += juce::String (i == 0 ? "" : i == names.size() - 1 ? " and " : ", ") + "\"" + names[i] + "\"";

        return text;
    }

    juce::String presetsText (int count) { return juce::String (count) + (count == 1 ? " preset" : " presets"); }

    /** Tells that the presets named are not added to a ring's bank whose places are taken, what takes
        them and what the user can do. */
    void tellFullRing (const Bank& bank, const juce::StringArray& names, juce::UndoManager* undoManager)
    {
        const auto several = names.size() > 1;
        const auto refused = quotedNames (names) + (several ? " are not added" : " is not added");
        const auto ring = bank.getRingName();

        if (! bank.isPresetCountKnown())
        {
            const auto then = bank.isPresetCountGivenUp()
                                  ? juce::String ("Tessel has stopped asking it; connect the ring again, then add ")
                                  : juce::String ("Tessel keeps asking it; add ");
            tellRefusal (undoManager, "Ring bank not read yet",
                         refused + ": " + ring + " has not said yet how many presets it holds, and a ring holds "
                             + juce::String (Schema::maxPresetsInRing) + ". " + then
                             + (several ? "them" : "the preset") + " once the ring's presets show.");
            return;
        }

        // Presets the ring holds that the bank does not show take places too; the user can delete only
        // those shown.
        const auto unshown = bank.getUnshownPresets();
        const auto also = unshown <= 0 ? juce::String()
                          : bank.isBeingRead()
                              ? " The ring also holds " + presetsText (unshown)
                                    + (unshown == 1 ? " that is" : " that are") + " still being read."
                              : " The ring also holds " + presetsText (unshown)
                                    + " that could not be read yet; Tessel asks the ring for them again.";
        const auto action = bank.getNumPresets() == 0 ? juce::String (" Once they show, delete one of them first.")
                            : several                 ? juce::String (" Delete some of its presets first.")
                                                      : juce::String (" Delete one of its presets first.");

        tellRefusal (undoManager, "Ring bank full",
                     "A ring holds " + juce::String (Schema::maxPresetsInRing) + " presets, and the bank of " + ring
                         + " is full: " + refused + "." + also + action);
    }

    /** Tells the refusal as things stand, then asks the ring at once for what it has not told yet. */
    void refuseFullRing (const juce::ValueTree& bankNode, const juce::StringArray& names, juce::UndoManager* undoManager)
    {
        Bank bank (bankNode);
        tellFullRing (bank, names, undoManager);
        bank.askForUnshownPresets();
    }

    /** A preset that could not be read had its place on the ring, and its record went with its
        removal: it cannot be put back. */
    void refuseUnreadable (const juce::ValueTree& bank, juce::UndoManager* undoManager)
    {
        tellRefusal (undoManager, "Preset not restored",
                     "The preset deleted from " + Bank (bank).getRingName()
                         + " could not be read from the ring, so its deletion took it off the ring for good: it "
                           "cannot be put back.");
    }

    /** One preset put into a bank or taken out of it, as an undo step. The preset is found by itself,
        not by its place, and goes in only while the bank has room: a ring's bank may have been filled
        since the step was made (an import, a read from the ring, which the history does not hold),
        and then the preset stays out, the refusal is told, and the step that would take it out again
        finds nothing to take. */
    class PresetPlacement final : public juce::UndoableAction
    {
    public:
        PresetPlacement (juce::ValueTree bankNode, juce::ValueTree presetNode, int place, bool putsIn,
                         juce::UndoManager* history)
            : bank (std::move (bankNode)), preset (std::move (presetNode)), index (place), adds (putsIn),
              undoManager (history)
        {
        }

        bool perform() override { return adds ? putIn() : takeOut(); }
        bool undo() override { return adds ? takeOut() : putIn(); }

    private:
        bool putIn()
        {
            if (preset.getParent().isValid())
                return true; // in the bank already, or moved elsewhere meanwhile: nothing to put back

            if (Preset (preset).isUnreadable())
            {
                refuseUnreadable (bank, undoManager);
                return true;
            }

            if (! hasRoom (bank))
            {
                refuseFullRing (bank, { Util::getPresetName (preset) }, undoManager);
                return true;
            }

            bank.addChild (preset, index, nullptr);
            return true;
        }

        bool takeOut()
        {
            const auto at = bank.indexOf (preset);

            if (at >= 0)
            {
                index = at;
                bank.removeChild (at, nullptr);
            }

            return true;
        }

        juce::ValueTree bank, preset;
        int index;
        const bool adds;
        juce::UndoManager* undoManager; // owns this step, so outlives it
    };

    void place (juce::ValueTree bank, juce::ValueTree preset, int index, bool putsIn, juce::UndoManager* undoManager)
    {
        auto step = std::make_unique<PresetPlacement> (bank, preset, index, putsIn, undoManager);

        if (undoManager != nullptr)
            undoManager->perform (step.release());
        else
            step->perform();
    }
} // namespace

juce::ValueTree createSavedCopy (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return {};

    auto copy = tree.createCopy();
    stripRuntimeProperties (copy, true);
    return copy;
}

void dropRuntimeProperties (juce::ValueTree tree)
{
    if (tree.isValid())
        stripRuntimeProperties (tree, false);
}

Bank::Bank (const juce::ValueTree& node)
    : Node (node, ID::PRESET_BANK)
{
}

juce::String Bank::getName() const { return tree[ID::name].toString(); }

std::vector<Preset> Bank::getPresets() const { return childrenOfType<Preset> (ID::PRESET); }

juce::String Bank::getSelectedId() const { return tree[ID::selected_id].toString(); }

Preset Bank::getSelectedPreset() const
{
    if (! tree.hasProperty (ID::selected_id))
        return {};

    return Preset (tree.getChildWithProperty (ID::id, tree[ID::selected_id]));
}

void Bank::select (const Preset& preset, juce::UndoManager* undoManager)
{
    tree.setProperty (ID::selected_id, preset.getId(), undoManager);
}

bool Bank::isHeldByRing() const { return Util::hasParentOfType (tree, ID::ZERRA); }

juce::String Bank::getRingName() const
{
    const auto name = Util::getParentWithType (tree, ID::ZERRA)[ID::name].toString();
    return name.isNotEmpty() ? name : juce::String ("this ring");
}

int Bank::getFreePlaces() const
{
    if (! isValid())
        return 0;

    if (! isHeldByRing())
        return std::numeric_limits<int>::max();

    // The places the ring's presets take that the bank does not show yet (or cannot) are taken too:
    // an add there would make the ring drop one of them.
    return juce::jmax (0, Schema::maxPresetsInRing - (int) getPresets().size() - getUnshownPresets());
}

bool Bank::isPresetCountKnown() const { return ! isHeldByRing() || ! static_cast<bool> (tree[ID::preset_count_unknown]); }

int Bank::getUnshownPresets() const { return isHeldByRing() ? juce::jmax (0, (int) tree[ID::unread_presets]) : 0; }

bool Bank::isBeingRead() const { return isHeldByRing() && static_cast<bool> (tree[ID::is_being_read]); }

bool Bank::isPresetCountGivenUp() const
{
    return isHeldByRing() && ! isPresetCountKnown() && static_cast<bool> (tree[ID::preset_count_given_up]);
}

juce::String Bank::describeCountGivenUp() const
{
    return getRingName() + " has not said how many presets it holds, so its stored presets cannot be shown and "
           "none can be added to it. Tessel has stopped asking: connect the ring again (switch it off and on) "
           "to read its presets.";
}

void Bank::askForUnshownPresets()
{
    if (isHeldByRing() && (! isPresetCountKnown() || getUnshownPresets() > 0))
        tree.setProperty (ID::read_requested, true, nullptr);
}

bool Bank::movePreset (const Preset& preset, int insertIndex, juce::UndoManager* undoManager)
{
    const auto from = indexOf (preset);

    if (from < 0)
        return false;

    const auto to = juce::jlimit (0, tree.getNumChildren() - 1, dropTarget (from, insertIndex));

    if (to == from)
        return false;

    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    tree.moveChild (from, to, undoManager);

    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    return true;
}

bool Bank::insertPreset (const juce::ValueTree& preset, int index, juce::UndoManager* undoManager)
{
    if (! isValid() || ! preset.hasType (ID::PRESET) || preset.getParent().isValid())
        return false;

    if (! hasRoom (tree))
    {
        refuseFullRing (tree, { Util::getPresetName (preset) }, undoManager);
        return false;
    }

    place (tree, preset, index, true, undoUnlessReplaying (undoManager));
    return true;
}

Preset Bank::duplicatePreset (const Preset& preset, juce::UndoManager* undoManager)
{
    const auto index = indexOf (preset);

    if (! preset.isValid() || index < 0 || preset.isUnreadable())
        return {};

    auto copy = preset.getTree().createCopy();
    copy.setProperty (ID::id, juce::Uuid().toString(), nullptr);
    return insertPreset (copy, index + 1, undoManager) ? Preset (copy) : Preset();
}

void Bank::removePreset (const Preset& preset, juce::UndoManager* undoManager)
{
    if (const auto index = indexOf (preset); index >= 0)
        place (tree, preset.getTree(), index, false, undoUnlessReplaying (undoManager));
}

Bank::ImportResult Bank::importPresets (const std::vector<juce::ValueTree>& presets, juce::UndoManager* history)
{
    ImportResult result;
    juce::StringArray leftOut;

    for (const auto& preset : presets)
    {
        if (! preset.hasType (ID::PRESET))
            continue;

        if (getFreePlaces() <= 0)
        {
            ++result.leftOut;
            leftOut.add (Util::getPresetName (preset));
            continue;
        }

        auto copy = preset.createCopy();
        dropRuntimeProperties (copy);
        const auto id = copy[ID::id].toString();

        if (id.isEmpty() || tree.getChildWithProperty (ID::id, id).isValid())
        {
            copy.setProperty (ID::id, juce::Uuid().toString(), nullptr);

            for (auto child : copy)
                if (child.hasType (ID::MAPPING))
                    child.setProperty (ID::id, juce::Uuid().toString(), nullptr);
        }

        tree.appendChild (copy, nullptr);
        ++result.imported;
    }

    if (! leftOut.isEmpty())
        refuseFullRing (tree, leftOut, history);

    return result;
}

juce::ValueTree Bank::createSavedCopy() const { return Model::createSavedCopy (tree); }
} // namespace Model
