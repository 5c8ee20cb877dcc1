#include "model/Bank.h"
#include "model/ChildrenList.h"
#include "model/Mapping.h"
#include "model/Preset.h"
#include "vocabulary/Identifiers.h"
#include "vocabulary/Schema.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
juce::ValueTree mappingNode (const juce::String& id, int type = 16)
{
    return juce::ValueTree (ID::MAPPING, { { ID::id, id }, { ID::type, type } });
}

juce::ValueTree presetWith (int mappings)
{
    juce::ValueTree preset (ID::PRESET, { { ID::id, "p" } });
    for (int i = 0; i < mappings; ++i)
        preset.appendChild (mappingNode ("m" + juce::String (i)), nullptr);
    return preset;
}

/** The object of the list under test: remembers the child it was made for. */
struct Item
{
    juce::String id;
};

struct ItemList final : Model::ChildrenList<Item>
{
    explicit ItemList (const juce::ValueTree& parent)
        : ChildrenList (parent)
    {
        rebuild();
    }

    juce::String ids() const
    {
        juce::StringArray shown;
        for (auto* item : getObjects())
            shown.add (item->id);
        return shown.joinIntoString (" ");
    }

    bool isSuitableType (const juce::ValueTree& child) const override { return child.hasType (ID::MAPPING); }
    std::unique_ptr<Item> createObject (const juce::ValueTree& child) override
    {
        return std::make_unique<Item> (Item { child[ID::id].toString() });
    }
    void objectAdded (Item&, int) override { ++added; }
    void objectAboutToBeRemoved (Item&) override { ++removed; }

    int added = 0, removed = 0;
};

juce::String treeIds (const juce::ValueTree& parent)
{
    juce::StringArray shown;
    for (const auto& child : parent)
        if (child.hasType (ID::MAPPING))
            shown.add (child[ID::id].toString());
    return shown.joinIntoString (" ");
}
} // namespace

TEST (ChildrenList, StaysInTreeOrderThroughAnySequenceOfEditsUndosAndRedos)
{
    auto preset = presetWith (3);
    preset.addChild (juce::ValueTree (ID::PLUGIN), 1, nullptr); // a child that gets no object
    juce::UndoManager undo;
    ItemList list (preset);
    ASSERT_EQ (list.ids(), "m0 m1 m2");

    std::mt19937 random (7);
    int next = 3;

    for (int step = 0; step < 400; ++step)
    {
        undo.beginNewTransaction();
        const auto count = preset.getNumChildren();

        switch (random() % 5)
        {
            case 0:
                preset.addChild (mappingNode ("m" + juce::String (next++)), (int) (random() % (unsigned) (count + 1)),
                                 &undo);
                break;
            case 1:
                if (count > 0)
                    preset.removeChild ((int) (random() % (unsigned) count), &undo);
                break;
            case 2:
                if (count > 1)
                    preset.moveChild ((int) (random() % (unsigned) count), (int) (random() % (unsigned) count), &undo);
                break;
            case 3:
                undo.undo();
                break;
            default:
                undo.redo();
                break;
        }

        ASSERT_EQ (list.ids(), treeIds (preset)) << "after step " << step;
        for (int i = 0; i < list.size(); ++i)
            ASSERT_EQ (list.getObject (i), list.getObjectFor (list.getTree (i)));
    }

    EXPECT_EQ (list.added - list.removed, list.size()) << "every object made was told of, and every one removed";
}

TEST (ChildrenList, IgnoresGrandchildrenAndOtherParents)
{
    auto preset = presetWith (2);
    ItemList list (preset);

    preset.getChild (0).appendChild (mappingNode ("nested"), nullptr);
    presetWith (1).appendChild (mappingNode ("elsewhere"), nullptr);

    EXPECT_EQ (list.ids(), "m0 m1");
}

TEST (Mapping, SoloIsExclusiveUnlessTheOthersAreKept)
{
    auto preset = presetWith (3);
    const Model::Mapping first (preset.getChild (0)), second (preset.getChild (1)), third (preset.getChild (2));

    Model::Mapping (first).setSolo (true);
    Model::Mapping (second).setSolo (true, true);
    EXPECT_TRUE (first.isSolo());
    EXPECT_TRUE (second.isSolo());
    EXPECT_TRUE (third.isSilenced());
    EXPECT_FALSE (first.isSilenced());

    Model::Mapping (third).setSolo (true);
    EXPECT_FALSE (preset.getChild (0).hasProperty (ID::solo));
    EXPECT_FALSE (preset.getChild (1).hasProperty (ID::solo));
    EXPECT_TRUE (third.isSolo());

    Model::Mapping (third).setSolo (false);
    EXPECT_TRUE (preset.getChild (2).hasProperty (ID::solo)) << "switching solo off leaves false on the node";
    EXPECT_FALSE (first.isSilenced());
}

TEST (Mapping, OneParameterDrivesAtMostOneFunctionOfAPreset)
{
    auto preset = presetWith (3);
    juce::UndoManager undo;
    Model::Mapping first (preset.getChild (0)), second (preset.getChild (1)), third (preset.getChild (2));

    first.setParameter (3, "Cutoff", &undo);
    third.setParameter (4, "Drive", &undo);
    undo.beginNewTransaction();
    second.setParameter (3, "Cutoff", &undo);

    EXPECT_FALSE (first.getParameterIndex().has_value());
    EXPECT_EQ (first.getParameterName(), "");
    EXPECT_EQ (second.getParameterIndex(), 3);
    EXPECT_EQ (third.getParameterIndex(), 4) << "another parameter stays";

    undo.undo();
    EXPECT_FALSE (second.getParameterIndex().has_value());
    EXPECT_EQ (first.getParameterIndex(), 3) << "one undo step takes the choice back and gives the parameter back";
    EXPECT_EQ (first.getParameterName(), "Cutoff");

    undo.redo();
    EXPECT_EQ (second.getParameterIndex(), 3);
    EXPECT_FALSE (first.getParameterIndex().has_value());
}

TEST (Model, ListenerWritesDuringUndoAndRedoGoWithoutUndo)
{
    juce::ValueTree tree (ID::PRESET);
    juce::UndoManager undo;

    // A listener that mirrors one property into another, as the views' reactions do.
    struct Mirror : juce::ValueTree::Listener
    {
        juce::UndoManager& undoManager;
        explicit Mirror (juce::UndoManager& u)
            : undoManager (u)
        {
        }
        void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& p) override
        {
            if (p == ID::name)
                t.setProperty (ID::custom_preset_name, t[ID::name], Model::undoUnlessReplaying (&undoManager));
        }
    } mirror (undo);
    tree.addListener (&mirror);

    undo.beginNewTransaction();
    tree.setProperty (ID::name, "one", &undo);
    undo.beginNewTransaction();
    tree.setProperty (ID::name, "two", &undo);

    undo.undo();
    EXPECT_EQ (tree[ID::custom_preset_name].toString(), "one");
    undo.redo();
    EXPECT_EQ (tree[ID::custom_preset_name].toString(), "two");
    undo.undo();
    undo.undo();
    EXPECT_EQ (tree[ID::custom_preset_name].toString(), "");
    EXPECT_EQ (Model::undoUnlessReplaying (&undo), &undo);
    EXPECT_EQ (Model::undoUnlessReplaying (nullptr), nullptr);
}

TEST (Preset, HoldsAtMostEightFunctionsAndReadsItsChannelInRange)
{
    auto tree = presetWith (7);
    Model::Preset preset (tree);
    EXPECT_TRUE (preset.addMapping (mappingNode ("m7"), nullptr));
    EXPECT_FALSE (preset.addMapping (mappingNode ("m8"), nullptr));
    EXPECT_FALSE (preset.addMapping (juce::ValueTree (ID::PLUGIN), nullptr));
    EXPECT_EQ (preset.getNumMappings(), 8);
    EXPECT_EQ (preset.getMapping (7).getId(), "m7");

    for (const auto& [stored, read] :
         { std::pair { juce::var(), 0 }, { 5, 5 }, { 15, 15 }, { 16, 15 }, { -3, 0 }, { 200, 15 } })
    {
        tree.setProperty (ID::midi_channel, stored, nullptr);
        EXPECT_EQ (preset.getMidiChannel(), read) << stored.toString();
    }

    EXPECT_FALSE (Model::Preset (juce::ValueTree (ID::MAPPING)).isValid());
    EXPECT_FALSE (Model::Preset (juce::ValueTree (ID::MAPPING)).canAddMapping());
}

TEST (Bank, SavedCopyLeavesOutEveryPropertyTheSchemaMarksRuntimeOnly)
{
    juce::ValueTree bank (ID::PRESET_BANK, { { ID::name, "b" }, { ID::selected_id, "p" } });
    auto preset = presetWith (2);
    preset.appendChild (juce::ValueTree (ID::PLUGIN, { { ID::id, "x" } }), nullptr);
    bank.appendChild (preset, nullptr);

    // Every property of every node type the bank holds, each with a value; but for the mark of a ring's
    // preset that could not be read, which leaves the whole preset out (below).
    for (auto node : { bank, preset, preset.getChild (0), preset.getChild (1), preset.getChild (2) })
        if (const auto* info = Schema::findNode (node.getType()))
            for (const auto& property : info->properties)
                if (property.name != ID::unreadable)
                    node.setProperty (property.name, 1, nullptr);

    const auto saved = Model::Bank (bank).createSavedCopy();

    std::function<void (const juce::ValueTree&, const juce::ValueTree&)> compare =
        [&] (const auto& original, const auto& copy)
    {
        const auto* info = Schema::findNode (original.getType());
        ASSERT_NE (info, nullptr);
        for (const auto& property : info->properties)
            EXPECT_EQ (copy.hasProperty (property.name), property.saved != Schema::Saved::runtime)
                << original.getType().toString() << "." << property.name.toString();
        ASSERT_EQ (copy.getNumChildren(), original.getNumChildren());
        for (int i = 0; i < original.getNumChildren(); ++i)
            compare (original.getChild (i), copy.getChild (i));
    };
    compare (bank, saved);

    EXPECT_TRUE (bank.getChild (0).getChild (0).hasProperty (ID::display_norm_t)) << "the bank in use keeps them";
    EXPECT_EQ (Model::Bank (bank).getSelectedPreset().getId(), "1");

    // A ring's preset that could not be read only held its place on the ring: nothing of it is saved.
    bank.appendChild (juce::ValueTree (ID::PRESET, { { ID::id, "u" }, { ID::unreadable, true } }), nullptr);
    EXPECT_EQ (Model::Bank (bank).createSavedCopy().getNumChildren(), 1);
}
