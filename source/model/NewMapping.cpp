#include "model/NewMapping.h"

#include "common/zerra/CurvePoints.h"
#include "vocabulary/Constants.h"
#include "vocabulary/Identifiers.h"

namespace Helpers
{
juce::ValueTree createNewMapping (int type)
{
    const auto name = DefaultViewTypes.find (type);

    if (name == DefaultViewTypes.end())
        return {};

    juce::ValueTree mapping (ID::MAPPING);
    mapping.setProperty (ID::id, juce::Uuid().toString(), nullptr);
    mapping.setProperty (ID::type, type, nullptr);
    mapping.setProperty (ID::name, name->second, nullptr);

    switch (type)
    {
        case 16:
        case 17:
        case 18:
            mapping.setProperty (ID::points, Curve::Points (0.5f, 0.0f, 0.75f, 0.5f, 0.75f, 0.5f, 1.0f, 1.0f).toString(),
                                 nullptr);
            mapping.setProperty (ID::curve_type, 1, nullptr);
            mapping.setProperty (ID::center_value, 0.0, nullptr);
            break;
        case 19:
            mapping.setProperty (ID::sensitivity, 0.75, nullptr);
            break;
        case 20:
            mapping.setProperty (ID::tap_sensitivity, 0.5, nullptr);
            break;
        case 21:
            mapping.setProperty (ID::button_event, "1|6", nullptr);
            mapping.setProperty (ID::click_type, 1, nullptr);
            break;
        default:
            break;
    }

    return mapping;
}
} // namespace Helpers
