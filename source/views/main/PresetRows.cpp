#include "views/main/PresetRows.h"

#include "look/TesselLookAndFeel.h"
#include "vocabulary/Constants.h"
#include "vocabulary/TreeHelpers.h"

namespace PresetRows
{
juce::Colour defaultTextColour()
{
    if (auto* v4 = dynamic_cast<juce::LookAndFeel_V4*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        return v4->getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::defaultText);

    return juce::Colours::white;
}

void paintBankRow (juce::Graphics& g, const juce::String& name, juce::Colour colour, int width, int height)
{
    g.setColour (colour);
    g.setFont (15.0f);
    g.drawText (name, 4, 0, width - 4, height, juce::Justification::centredLeft, true);
}

juce::String functionLineText (const juce::ValueTree& mapping)
{
    if (mapping.hasProperty (ID::parameter_name))
        return mapping[ID::parameter_name].toString();

    if (mapping.hasProperty (ID::custom_mapping_name))
        return mapping[ID::custom_mapping_name].toString();

    return {};
}

const juce::Drawable* FunctionIcon::get (const juce::ValueTree& mapping)
{
    const auto wanted = static_cast<int> (mapping[ID::type]);

    if (wanted != type)
    {
        type = wanted;
        icon.reset();

        if (const auto found = action_icons.find (type); found != action_icons.end())
        {
            icon = Util::loadSVG (found->second);
            icon->replaceColour (juce::Colours::white, TesselLookAndFeel::brown);
        }
    }

    return icon.get();
}

void paintFunctionLine (juce::Graphics& g, const juce::Drawable* icon, juce::RectanglePlacement iconPlacement,
                        const juce::String& text, int width, int height)
{
    g.fillAll (TesselLookAndFeel::sideBar);

    if (icon != nullptr)
    {
        const auto side = (float) juce::jmax (0, height - 10);
        icon->drawWithin (g, { 5.0f, 5.0f, side, side }, iconPlacement, 1.0f);
    }

    if (text.isEmpty())
        return;

    g.setColour (defaultTextColour());
    g.setFont (15.0f);
    g.drawText (text, height + 5, 0, width - height, height - 5, juce::Justification::centredLeft, true);
}
} // namespace PresetRows
