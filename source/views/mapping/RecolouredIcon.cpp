#include "views/mapping/RecolouredIcon.h"

#include "vocabulary/TreeHelpers.h"

namespace Util
{
std::unique_ptr<juce::Drawable> recolouredIcon (const juce::String& svgText, juce::Colour colour)
{
    auto drawable = loadSVG (svgText);
    drawable->replaceColour (juce::Colour (0xffffffff), colour);
    return drawable;
}

void setIconImages (juce::DrawableButton& button, const juce::String& svgText, juce::Colour normal, juce::Colour over,
                    std::optional<juce::Colour> down)
{
    const auto normalImage = recolouredIcon (svgText, normal);
    const auto overImage = recolouredIcon (svgText, over);

    if (down.has_value())
    {
        const auto downImage = recolouredIcon (svgText, *down);
        button.setImages (normalImage.get(), overImage.get(), nullptr, nullptr, downImage.get(), downImage.get());
    }
    else
    {
        button.setImages (normalImage.get(), overImage.get());
    }
}
} // namespace Util
