#include "views/main/Icons.h"

#include "platform/EmbeddedResources.h"
#include "vocabulary/TreeHelpers.h"

namespace Icons
{
std::unique_ptr<juce::Drawable> load (const juce::String& fileName, juce::Colour white)
{
    auto drawable = Util::loadSVG (EmbeddedResources::find (fileName).asText());
    drawable->replaceColour (juce::Colours::white, white);
    return drawable;
}

void setImages (juce::DrawableButton& button, const juce::String& fileName, juce::Colour normal, juce::Colour over)
{
    const auto normalImage = load (fileName, normal);
    const auto overImage = load (fileName, over);
    button.setImages (normalImage.get(), overImage.get());
}
} // namespace Icons
