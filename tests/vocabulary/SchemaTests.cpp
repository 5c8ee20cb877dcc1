#include "vocabulary/Schema.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using Schema::ValueKind;

// A sample value of the kind a property's writers store; doubles alternate between a whole value and
// one that needs all 17 significant digits.
juce::var sampleValue (ValueKind kind, int index)
{
    switch (kind)
    {
        case ValueKind::integer:
            return index % 2 == 0 ? 16 : -100;
        case ValueKind::boolean:
            return index % 2 == 0;
        case ValueKind::floating:
            return index % 2 == 0 ? 3.0 : 0.2454369068145752;
        case ValueKind::text:
            return juce::String::fromUTF8 ("text \xc3\xa9 ") + juce::String (index);
        case ValueKind::none:
            break;
    }

    return {};
}

// Builds a node of the info with every property set, and one child of every child type (the count a
// node must hold when it has a minimum), recursively.
juce::ValueTree buildNode (const Schema::NodeInfo& info)
{
    juce::ValueTree node (info.type);
    int index = 0;

    for (const auto& property : info.properties)
        if (property.kind != ValueKind::none)
            node.setProperty (property.name, sampleValue (property.kind, index++), nullptr);

    for (const auto& child : info.children)
        if (const auto* childInfo = Schema::findNode (child.type, info.tree))
            for (int i = 0; i < std::max (1, child.minCount); ++i)
                node.appendChild (buildNode (*childInfo), nullptr);

    return node;
}

void collectTypes (const juce::ValueTree& tree, std::set<juce::String>& types)
{
    types.insert (tree.getType().toString());

    for (const auto& child : tree)
        collectTypes (child, types);
}

// Every property of the read tree converts back to the written value by the kind its info names.
void expectConvertsBack (const juce::ValueTree& written, const juce::ValueTree& read, Schema::Tree tree, bool fromXml)
{
    ASSERT_EQ (written.getType(), read.getType());
    const auto* info = Schema::findNode (written.getType(), tree);
    ASSERT_NE (info, nullptr) << written.getType().toString();
    ASSERT_EQ (written.getNumProperties(), read.getNumProperties());

    for (int i = 0; i < written.getNumProperties(); ++i)
    {
        const auto name = written.getPropertyName (i);
        const auto& before = written[name];
        const auto& after = read[name];
        const auto* property = info->findProperty (name);
        ASSERT_NE (property, nullptr) << name.toString();
        SCOPED_TRACE (info->type.toString() + "." + name.toString());

        if (fromXml)
        {
            EXPECT_TRUE (after.isString());
        }

        switch (property->kind)
        {
            case ValueKind::integer:
                EXPECT_EQ ((int) after, (int) before);
                EXPECT_TRUE (fromXml || after.isInt());
                break;
            case ValueKind::boolean:
                EXPECT_EQ ((bool) after, (bool) before);
                EXPECT_TRUE (fromXml || after.isBool());
                break;
            case ValueKind::floating:
                EXPECT_EQ ((double) after, (double) before);
                EXPECT_TRUE (fromXml || after.isDouble());
                break;
            case ValueKind::text:
                EXPECT_EQ (after.toString(), before.toString());
                break;
            case ValueKind::none:
                break;
        }

        EXPECT_TRUE (after == before) << "equality compares values, not kinds";
    }

    ASSERT_EQ (written.getNumChildren(), read.getNumChildren());

    for (int i = 0; i < written.getNumChildren(); ++i)
        expectConvertsBack (written.getChild (i), read.getChild (i), tree, fromXml);
}

juce::ValueTree throughXml (const juce::ValueTree& tree) { return juce::ValueTree::fromXml (tree.toXmlString()); }

juce::ValueTree throughBinary (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    return juce::ValueTree::readFromData (stream.getData(), stream.getDataSize());
}
} // namespace

TEST (Schema, TreesWithEveryNodeTypeSurviveXmlAndBinaryForms)
{
    const std::pair<juce::Identifier, Schema::Tree> roots[] = { { ID::TESSEL, Schema::Tree::state },
                                                                { ID::BLUETOOTH_ADAPTER, Schema::Tree::adapter },
                                                                { ID::RESPONSE, Schema::Tree::response },
                                                                { ID::DFU_RESPONSE, Schema::Tree::response } };
    std::set<juce::String> seen;

    for (const auto& [rootType, treeKind] : roots)
    {
        const auto tree = buildNode (*Schema::findNode (rootType, treeKind));
        collectTypes (tree, seen);

        EXPECT_TRUE (tree.isEquivalentTo (throughXml (tree)));
        expectConvertsBack (tree, throughXml (tree), treeKind, true);
        expectConvertsBack (tree, throughBinary (tree), treeKind, false);
    }

    for (const auto& node : Schema::nodes())
        EXPECT_EQ (seen.count (node.type.toString()), 1u) << node.type.toString() << " is not reachable from a root";
}

TEST (Schema, XmlTextFormsOfTheValueKinds)
{
    juce::ValueTree mapping (ID::MAPPING);
    mapping.setProperty (ID::center_value, 0.0, nullptr);
    mapping.setProperty (ID::sensitivity, 0.2454369068145752, nullptr);
    mapping.setProperty (ID::tap_sensitivity, 0.25, nullptr);
    mapping.setProperty (ID::mute, true, nullptr);
    mapping.setProperty (ID::solo, false, nullptr);
    mapping.setProperty (ID::type, 16, nullptr);

    const auto xml = mapping.createXml();
    EXPECT_EQ (xml->getStringAttribute (ID::center_value), "0.0");
    EXPECT_EQ (xml->getStringAttribute (ID::sensitivity), "0.2454369068145752");
    EXPECT_EQ (xml->getStringAttribute (ID::tap_sensitivity), "0.25");
    EXPECT_EQ (xml->getStringAttribute (ID::mute), "1");
    EXPECT_EQ (xml->getStringAttribute (ID::solo), "0");

    // Readers convert texts: leading integer, leading number, non-zero or "true".
    const auto read = juce::ValueTree::fromXml (*xml);
    EXPECT_EQ ((int) read[ID::type], 16);
    EXPECT_TRUE (read[ID::type] == juce::var (16));
    EXPECT_TRUE ((bool) read[ID::mute]);
    EXPECT_TRUE ((bool) juce::var ("true"));
    EXPECT_EQ ((int) juce::var ("16abc"), 16);
    EXPECT_EQ ((double) juce::var ("0.5x"), 0.5);
    EXPECT_EQ ((int) juce::var ("none"), 0);
}

TEST (Schema, CommandsEventsAndSettingsKeys)
{
    EXPECT_EQ (Schema::commands().size(), 17u);
    EXPECT_EQ (std::count_if (Schema::commands().begin(), Schema::commands().end(),
                              [] (const auto& c) { return c.tree == Schema::Tree::state; }),
               9);

    for (const auto& command : Schema::commands())
    {
        EXPECT_EQ (Schema::findNode (command.type, command.tree), nullptr) << "a command is no state node";

        for (const auto& target : command.targets)
            EXPECT_NE (Schema::findNode (target, command.tree), nullptr) << command.type.toString();
    }

    EXPECT_TRUE (Schema::isCommand (ID::NEW_DEVICE));
    EXPECT_FALSE (Schema::isCommand (ID::STANDALONE));
    EXPECT_EQ (Schema::findNode (ID::STANDALONE), nullptr) << "STANDALONE is only ever a value of editing";

    EXPECT_EQ (Schema::analyticsEvents().size(), 17u);
    EXPECT_EQ (std::count_if (Schema::analyticsEvents().begin(), Schema::analyticsEvents().end(),
                              [] (const auto& e) { return ! e.logged; }),
               6);

    EXPECT_EQ (Schema::settingsKeys().size(), 8u);
    for (const auto& key : Schema::settingsKeys())
    {
        if (key.key == ID::windowW)
        {
            EXPECT_EQ ((int) key.defaultValue, 830);
        }
    }

    for (const auto& [node, property, runtime] :
         { std::tuple { ID::MAPPING, ID::display_norm_t, true }, std::tuple { ID::MAPPING, ID::mapping, true },
           std::tuple { ID::PRESET, ID::midi_learn, true }, std::tuple { ID::PLUGIN, ID::node_id, true },
           std::tuple { ID::PLUGIN, ID::state, false }, std::tuple { ID::MAPPING, ID::points, false },
           std::tuple { ID::PRESET_BANK, ID::editing, true }, std::tuple { ID::PRESET, ID::active, true },
           // never saved on their nodes: they live only while the program runs as well
           std::tuple { ID::TESSEL, ID::is_quitting, true }, std::tuple { ID::ZERRA, ID::is_sending_edits, true },
           std::tuple { ID::BLUETOOTH_DEVICE, ID::rssi, true }, std::tuple { ID::BLUETOOTH_DEVICE, ID::autoconnect, false },
           std::tuple { ID::PRESET, ID::selected_id, false } })
        EXPECT_EQ (Schema::isRuntimeOnly (node, property), runtime) << node.toString() << "." << property.toString();
}
