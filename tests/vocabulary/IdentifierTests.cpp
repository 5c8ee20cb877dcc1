#include "vocabulary/Identifiers.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

TEST (Identifiers, TextsAreTheirOwnNames)
{
    for (const auto& [id, text] :
         { std::pair { ID::TESSEL, "TESSEL" }, std::pair { ID::ZERRA, "ZERRA" }, std::pair { ID::QUINTOR, "QUINTOR" },
           std::pair { ID::zerra_id, "zerra_id" }, std::pair { ID::quintor_output_id, "quintor_output_id" },
           std::pair { ID::zerra_connected, "zerra_connected" }, std::pair { ID::modSpeed, "modSpeed" },
           std::pair { ID::shouldMuteInput, "shouldMuteInput" },
           std::pair { ID::NOTIFICATIONS_ARE_ENABLED, "NOTIFICATIONS_ARE_ENABLED" },
           std::pair { ID::drum_select_2, "drum_select_2" } })
    {
        EXPECT_EQ (id.toString(), text);
    }

    EXPECT_NE (ID::filterState, ID::state);
    EXPECT_NE (ID::MAPPING, ID::mapping);
}

TEST (Identifiers, NamesReadFromXmlMatchTheConstants)
{
    const auto bank = juce::ValueTree::fromXml (
        R"(<PRESET_BANK name="b"><PRESET id="p"><MAPPING type="16"/></PRESET></PRESET_BANK>)");

    ASSERT_TRUE (bank.hasType (ID::PRESET_BANK));
    const auto preset = bank.getChildWithName (ID::PRESET);
    EXPECT_TRUE (preset.getChildWithName (ID::MAPPING).isValid());
    EXPECT_FALSE (preset.getChildWithName (ID::mapping).isValid());
    EXPECT_TRUE (preset.hasProperty (ID::id));
}
