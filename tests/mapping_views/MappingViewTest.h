#pragma once

#include "ViewFixture.h"

#include "model/Bank.h"
#include "vocabulary/Identifiers.h"

namespace mapping_test
{
/** The view fixture with one movement function in the selected preset of the processor's bank, put
    there without undo (the preset's own functions are taken out first), and an empty undo history. */
class MappingViewTest : public tessel::test::ViewTest
{
protected:
    juce::ValueTree makeMapping (int type, bool relative, const juce::String& points, float centre = 0.0f)
    {
        auto preset = Model::Bank (bank()).getSelectedPreset().getTree();

        for (auto i = preset.getNumChildren(); --i >= 0;)
            if (preset.getChild (i).hasType (ID::MAPPING))
                preset.removeChild (i, nullptr);

        preset.setProperty (ID::accumulative_movements, relative, nullptr);

        juce::ValueTree mapping (ID::MAPPING);
        mapping.setProperty (ID::id, juce::Uuid().toString(), nullptr);
        mapping.setProperty (ID::type, type, nullptr);
        mapping.setProperty (ID::points, points, nullptr);
        mapping.setProperty (ID::curve_type, 1, nullptr);
        mapping.setProperty (ID::center_value, centre, nullptr);
        preset.appendChild (mapping, nullptr);

        tessel::test::runPendingMessages();
        undo().clearUndoHistory();
        return mapping;
    }
};
} // namespace mapping_test
