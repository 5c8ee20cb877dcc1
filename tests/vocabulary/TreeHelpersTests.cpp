#include "vocabulary/Identifiers.h"
#include "platform/Logging.h"
#include "vocabulary/TreeHelpers.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
juce::ValueTree node (const juce::Identifier& type,
                      std::initializer_list<std::pair<juce::Identifier, juce::var>> properties = {},
                      std::initializer_list<juce::ValueTree> children = {})
{
    juce::ValueTree tree (type);
    for (const auto& [name, value] : properties)
        tree.setProperty (name, value, nullptr);
    for (auto child : children)
        tree.appendChild (child, nullptr);
    return tree;
}

// Records what a tree's listeners see.
struct Recorder : juce::ValueTree::Listener
{
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override
    {
        added.add (child.getType().toString());
        if (removeOnAdd)
            parent.removeChild (child, nullptr);
    }

    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int) override
    {
        removed.add (child.getType().toString());
    }

    juce::StringArray added, removed;
    bool removeOnAdd = false;
};
} // namespace

TEST (TreeHelpers, AncestorSearches)
{
    const auto ringMapping = node (ID::MAPPING);
    const auto ringBank = node (ID::PRESET_BANK, {}, { node (ID::PRESET, {}, { ringMapping }) });
    const auto root = node (ID::TESSEL, {},
                            { node (ID::PRESET_BANK), node (ID::DEVICES, {}, { node (ID::ZERRA, {}, { ringBank }) }) });

    EXPECT_FALSE (Util::hasParentOfType (root, ID::TESSEL));
    EXPECT_FALSE (Util::hasParentOfType (ringBank, ID::PRESET_BANK)) << "the tree's own type does not count";
    EXPECT_FALSE (Util::hasParentOfType ({}, ID::TESSEL));
    EXPECT_TRUE (Util::hasParentOfType (ringMapping, ID::ZERRA));
    EXPECT_TRUE (Util::hasParentOfType (ringMapping, ID::TESSEL));

    EXPECT_EQ (Util::getParentWithType (ringMapping, ID::PRESET_BANK), ringBank) << "the nearest bank";
    EXPECT_FALSE (Util::getParentWithType (ringMapping, ID::QUINTOR).isValid());
    EXPECT_FALSE (Util::getParentWithType ({}, ID::QUINTOR).isValid());
}

TEST (TreeHelpers, ChildrenOfTypeSkipOtherTypes)
{
    const auto first = node (ID::MAPPING, { { ID::id, "a" } });
    const auto second = node (ID::MAPPING, { { ID::id, "b" } });
    const auto preset = node (ID::PRESET, {}, { node (ID::PLUGIN), first, second });

    const auto mappings = Util::getChildrenWithType (preset, ID::MAPPING);
    ASSERT_EQ (mappings.size(), 2u);
    EXPECT_EQ (mappings[0], first);
    EXPECT_EQ (mappings[1], second);
    EXPECT_TRUE (Util::getChildrenWithType (preset, ID::mapping).empty());
    EXPECT_TRUE (Util::getChildrenWithType ({}, ID::MAPPING).empty());
    EXPECT_TRUE (Util::getChildrenWithType (node (ID::TESSEL, {}, { preset }), ID::MAPPING).empty())
        << "no grandchildren";
}

TEST (TreeHelpers, PresetNames)
{
    const std::pair<juce::ValueTree, const char*> cases[] = {
        { node (ID::PRESET, { { ID::custom_preset_name, "" } }, { node (ID::PLUGIN, { { ID::name, "Velora" } }) }),
          "" },
        { node (ID::PRESET, { { ID::custom_preset_name, "Mine" } }), "Mine" },
        { node (ID::PRESET, {}, { node (ID::MAPPING), node (ID::PLUGIN, { { ID::name, "Velora" } }) }), "Velora" },
        { node (ID::PRESET, {}, { node (ID::PLUGIN) }), "" },
        { node (ID::PRESET, { { ID::name, "Preset" } }), "New Preset" },
        { juce::ValueTree(), "New Preset" },
    };

    for (const auto& [preset, expected] : cases)
        EXPECT_EQ (Util::getPresetName (preset), expected);
}

TEST (TreeHelpers, SelectedPreset)
{
    const auto orphan = node (ID::PRESET, { { ID::id, "abc" } });
    EXPECT_FALSE (Util::isSelectedPreset (orphan));

    const auto selected = node (ID::PRESET, { { ID::id, "abc" } });
    const auto other = node (ID::PRESET, { { ID::id, "ABC" } });
    const auto bank = node (ID::PRESET_BANK, { { ID::selected_id, "abc" } }, { selected, other });
    EXPECT_TRUE (Util::isSelectedPreset (selected));
    EXPECT_FALSE (Util::isSelectedPreset (other)) << "the comparison is case-sensitive";

    const auto withoutId = node (ID::PRESET);
    const auto bankWithoutSelection = node (ID::PRESET_BANK, {}, { withoutId });
    EXPECT_TRUE (Util::isSelectedPreset (withoutId)) << "two empty texts are equal";
}

TEST (TreeHelpers, SiblingSolo)
{
    const auto only = node (ID::MAPPING, { { ID::solo, true } });
    EXPECT_FALSE (Util::siblingIsSolo (only));
    const auto preset = node (ID::PRESET, {}, { only });
    EXPECT_FALSE (Util::siblingIsSolo (only));

    const auto soloed = node (ID::MAPPING, { { ID::solo, "1" } });
    const auto twin = node (ID::MAPPING); // same properties as the next one: identity decides
    const auto plain = node (ID::MAPPING);
    const auto other = node (ID::PRESET, {}, { node (ID::PLUGIN), soloed, twin, plain });
    EXPECT_FALSE (Util::siblingIsSolo (soloed));
    EXPECT_TRUE (Util::siblingIsSolo (twin));
    EXPECT_TRUE (Util::siblingIsSolo (plain));
}

TEST (TreeHelpers, MessageAddsAndRemovesABareCommand)
{
    auto root = node (ID::TESSEL, {}, { node (ID::PRESET_BANK) });
    Recorder recorder;
    root.addListener (&recorder);

    message (root, ID::INCREMENT_PRESET);
    EXPECT_EQ (recorder.added, juce::StringArray ("INCREMENT_PRESET"));
    EXPECT_EQ (recorder.removed, juce::StringArray ("INCREMENT_PRESET"));
    EXPECT_EQ (root.getNumChildren(), 1);

    // A listener that removes the command itself: nothing else is removed.
    recorder.removeOnAdd = true;
    message (root, ID::DECREMENT_PRESET);
    EXPECT_EQ (root.getNumChildren(), 1);
    EXPECT_TRUE (root.getChild (0).hasType (ID::PRESET_BANK));
    EXPECT_EQ (recorder.removed.size(), 2);

    // Ancestors' listeners see a command sent to a child node.
    message (root.getChild (0), ID::LOAD_STANDALONE_BANK);
    EXPECT_TRUE (recorder.added.contains ("LOAD_STANDALONE_BANK"));

    juce::ValueTree invalid;
    message (invalid, ID::INCREMENT_PRESET); // notifies nobody, does not fail
    EXPECT_EQ (recorder.added.size(), 3);
    root.removeListener (&recorder);
}

TEST (TreeHelpers, LoadSvgNeverGivesNull)
{
    tessel::test::TemporaryFolder folder;
    auto logger = Logging::createLogFile (folder.get());
    juce::Logger::setCurrentLogger (logger.get());

    const auto valid =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10" fill="#ffffff"/></svg>)";
    const char latin1[] =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><title>\xe9</title><rect width=\"4\" height=\"4\"/></svg>";
    const char* broken[] = { "", "not xml", "<svg", "<html><body/></html>", "<svg>\xff\xfe", nullptr };

    auto drawable = Util::loadSVG (valid);
    ASSERT_NE (drawable, nullptr);
    EXPECT_FALSE (drawable->getDrawableBounds().isEmpty());
    EXPECT_TRUE (drawable->replaceColour (juce::Colours::white, juce::Colours::red));

    // A text read before comes back as a drawable of its own: what a caller did to the first does not
    // reach it.
    auto again = Util::loadSVG (valid);
    ASSERT_NE (again, nullptr);
    EXPECT_NE (again.get(), drawable.get());
    EXPECT_EQ (again->getDrawableBounds(), drawable->getDrawableBounds());
    EXPECT_TRUE (again->replaceColour (juce::Colours::white, juce::Colours::red)) << "the first recolouring reached the copy";

    ASSERT_NE (Util::loadSVG (latin1), nullptr);
    EXPECT_FALSE (Util::loadSVG (latin1)->getDrawableBounds().isEmpty())
        << "bytes above 0x7f are characters, not UTF-8";

    for (const auto* text : broken)
    {
        auto empty = Util::loadSVG (text);
        ASSERT_NE (empty, nullptr);
        empty->replaceColour (juce::Colours::white, juce::Colours::red); // what callers do at once
        EXPECT_TRUE (empty->getDrawableBounds().isEmpty());
    }

    EXPECT_NE (Util::loadSVG (juce::String()), nullptr);
    juce::Logger::setCurrentLogger (nullptr);
    EXPECT_TRUE (logger->getLogFile().loadFileAsString().contains ("Could not read an SVG document"));
}
